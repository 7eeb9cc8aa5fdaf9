#include "rt/table/journal.h"

#include <charconv>

namespace rt::table {

namespace {

std::string_view relative(std::string_view path, const std::string& root) {
  if (!root.empty() && path.size() > root.size() && path.starts_with(root) &&
      path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return path;
}

std::string absolute(std::string_view path, const std::string& root) {
  if (root.empty() || path.starts_with('/')) return std::string(path);
  return root + "/" + std::string(path);
}

}  // namespace

Status FileJournal::begin(const void* who, const WriteIntent& intent) {
  std::string line = intent.append ? "A " : "R ";
  line += std::to_string(intent.recno);
  line += '\t';
  line += relative(intent.table, root_);
  for (const std::string& o : intent.orders) {
    line += '\t';
    line += relative(o, root_);
  }
  line += '\n';
  lines_[who] = std::move(line);
  Status s = store();
  if (!s.ok()) lines_.erase(who);
  return s;
}

void FileJournal::end(const void* who) {
  if (lines_.erase(who) == 0) return;
  // An entry that outlives its write only causes a repair that finds
  // nothing to mend.
  (void)store();
}

// Written, not synced: the entry reaches the page cache before the data
// writes it announces, so it outlives any death of the process, which is
// what it is for. A power failure kills every station; the first start
// after it re-indexes the whole period, and a sync per save (3 ms on a
// plain disk) would make bulk posting many times slower.
Status FileJournal::store() {
  if (!file_) {
    auto f = fs_.exists(path_) ? fs_.open(path_, io::Open::kReadWrite)
                               : fs_.open(path_, io::Open::kCreate);
    if (!f.ok()) return f.status().context("write journal");
    file_ = std::move(f.value());
    auto size = file_->size();
    written_ = size.ok() ? static_cast<size_t>(*size) : 0;
  }
  buf_.clear();
  for (const auto& [who, line] : lines_) buf_ += line;
  if (buf_.size() < written_) buf_.resize(written_, '\n');
  written_ = buf_.size();
  Status s = file_->write(0, buf_.data(), buf_.size());
  return s.ok() ? s : s.context("write journal " + path_);
}

Result<std::vector<WriteIntent>> FileJournal::read(io::Fs& fs, const std::string& path,
                                                   const std::string& root) {
  if (!fs.exists(path)) return std::vector<WriteIntent>{};
  auto text = io::readWholeFile(fs, path);
  if (!text.ok()) return text.status();
  return parse(*text, path, root);
}

Result<std::vector<WriteIntent>> FileJournal::parse(std::string_view text, const std::string& path,
                                                    const std::string& root) {
  std::vector<WriteIntent> out;
  size_t pos = 0;
  int line_no = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + pos, nl - pos);
    pos = nl + 1;
    ++line_no;
    if (line.empty()) continue;
    auto bad = [&] {
      return Status::Corrupt(path + ": line " + std::to_string(line_no) + " is not a write entry");
    };
    if (line.size() < 3 || (line[0] != 'R' && line[0] != 'A') || line[1] != ' ') return bad();
    WriteIntent w;
    w.append = line[0] == 'A';
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return bad();
    auto [end, ec] = std::from_chars(line.data() + 2, line.data() + tab, w.recno);
    if (ec != std::errc() || end != line.data() + tab) return bad();
    std::vector<std::string> parts;
    size_t start = tab + 1;
    while (true) {
      size_t t = line.find('\t', start);
      parts.push_back(
          absolute(line.substr(start, t == std::string_view::npos ? t : t - start), root));
      if (t == std::string_view::npos) break;
      start = t + 1;
    }
    if (parts.front().empty()) return bad();
    w.table = std::move(parts.front());
    w.orders.assign(parts.begin() + 1, parts.end());
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace rt::table
