/*
 * Restores an archive in stages ordered so that a refusal comes before any table is touched: names
 * and contents are checked, the files to be replaced are archived, the members are extracted into
 * a work folder, and only then are files renamed. memberPath is the one rule for names;
 * checkMembers applies it to the whole list, and restoreArchive relies on that pass when it takes
 * the paths again. Each Item carries flags for how far its swap got, and the rollback undoes just
 * what they record.
 */
#include "maintenance/restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "maintenance/archive.h"
#include "rt/core/xtext.h"
#include "store/station.h"

namespace maintenance {

namespace {

namespace fs = std::filesystem;

// An empty string is refused explicitly, because all_of is true for an empty range.
bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isYear(std::string_view s) { return s.size() == 2 && digits(s); }
// Comparing as text is enough here, since both sides are exactly two digits: "00" and "13" fall
// outside, "03" inside.
bool isMonth(std::string_view s) { return s.size() == 2 && digits(s) && s >= "01" && s <= "12"; }

// A plain file name: a stem of letters, digits and "_$-", one extension.
bool plainName(std::string_view n, std::string* stem, std::string* ext) {
  // Exactly one dot is allowed and not in front: "as.dbf" splits into "as" and "dbf", while
  // ".bashrc" and "a.b.c" are refused.
  const size_t dot = n.find('.');
  if (dot == 0 || dot == std::string_view::npos || n.find('.', dot + 1) != std::string_view::npos)
    return false;
  *stem = std::string(n.substr(0, dot));
  *ext = std::string(n.substr(dot + 1));
  if (stem->size() > 32 || ext->empty() || ext->size() > 3) return false;
  // Capitals are missing on purpose: memberPath lowers each part before it gets here.
  auto ok = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '-';
  };
  return std::all_of(stem->begin(), stem->end(), ok) && std::all_of(ext->begin(), ext->end(), ok);
}

bool isTable(const std::string& ext) { return ext == "dbf" || ext == "dbt"; }

enum class Folder { kNone, kWorking, kYear, kPeriod, kFvZal, kFvZam, kPojemnik, kWzor };

// Classifies the first n parts only. A file passes the count without its own name, a folder entry
// the full count: "14/03/as.dbf" is asked with n = 2 and gives kPeriod.
Folder folderOf(const std::vector<std::string>& parts, size_t n) {
  if (n == 0) return Folder::kWorking;
  if (n == 1) {
    if (isYear(parts[0])) return Folder::kYear;
    if (parts[0] == "fv_zal") return Folder::kFvZal;
    if (parts[0] == "fv_zam") return Folder::kFvZam;
    if (parts[0] == "pojemnik") return Folder::kPojemnik;
    if (parts[0] == "wzor") return Folder::kWzor;
  }
  if (n == 2 && isYear(parts[0]) && isMonth(parts[1])) return Folder::kPeriod;
  return Folder::kNone;
}

// Local time as yymmdd_hhmmss: 5 March 2014 at noon gives "140305_120000".
std::string stamp(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char b[32];
  std::snprintf(b, sizeof b, "%02d%02d%02d_%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return b;
}

// Folders of restores that were killed: removed unless their process runs.
void removeDebris(const std::string& root) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) {
    const std::string n = e.path().filename().string();
    if (!n.starts_with(".odtw.")) continue;
    // The process number follows the six characters of ".odtw."; a name without one gives 0, and
    // its folder is removed.
    const long pid = std::strtol(n.c_str() + 6, nullptr, 10);
    // Signal 0 delivers nothing and only asks whether the process exists. A folder under our own
    // number is left from an earlier process that had it, so it is removed too.
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
    fs::remove_all(e.path(), ec);
  }
}

rt::Status makeParent(const std::string& path) {
  // Folders that already exist are no error for create_directories, so this can be called for
  // every file.
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return rt::Status::Io(fs::path(path).parent_path().string() + ": " + ec.message());
  return rt::Status::Ok();
}

}  // namespace

std::optional<std::string> memberPath(std::string_view name, bool* folder) {
  if (folder) *folder = false;
  std::string n(name);
  for (char& c : n) {
    // Backslashes are turned first, so the tests for a leading "/", for ".." and for empty parts
    // below cover both separators.
    if (c == '\\') c = '/';
    // Control bytes and ':' (a drive letter, a stream of another system)
    // have no place in a name the copies write.
    if (static_cast<unsigned char>(c) < 0x20 || c == ':') return std::nullopt;
  }
  if (n.empty() || n.front() == '/') return std::nullopt;
  const bool is_dir = n.back() == '/';
  // Without this the loop would meet an empty last part and refuse every folder entry.
  if (is_dir) n.pop_back();
  std::vector<std::string> parts;
  size_t pos = 0;
  // The "<=" lets the loop see an empty part at the end: "14//" loses one slash above, and the
  // remaining "14/" yields "14" and then "", which is refused.
  while (pos <= n.size()) {
    size_t next = n.find('/', pos);
    if (next == std::string::npos) next = n.size();
    std::string part = rt::lowerAscii(n.substr(pos, next - pos));
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.push_back(std::move(part));
    pos = next + 1;
  }
  if (is_dir) {
    const Folder f = folderOf(parts, parts.size());
    if (f == Folder::kNone || f == Folder::kWorking) return std::nullopt;
    if (folder) *folder = true;
    return std::string();
  }
  std::string stem, ext;
  if (!plainName(parts.back(), &stem, &ext)) return std::nullopt;
  bool ok = false;
  switch (folderOf(parts, parts.size() - 1)) {
    case Folder::kWorking:
      ok = isTable(ext) || ext == "mem" || parts.back() == "vat.ini";
      break;
    case Folder::kPeriod:
    case Folder::kPojemnik:
      ok = isTable(ext);
      break;
    case Folder::kFvZal:
      ok = isTable(ext) && stem.starts_with("dowod");
      break;
    case Folder::kFvZam:
      ok = isTable(ext) && stem.starts_with("dow");
      break;
    case Folder::kWzor:
      ok = stem == "wzor";
      break;
    // Takes kYear and kNone: a year folder may appear as a folder entry but holds no files of its
    // own, so "14/as.dbf" is refused.
    default:
      break;
  }
  if (!ok) return std::nullopt;
  std::string out;
  // Built from the lowered parts, so "14\03\AS.DBF" comes out as "14/03/as.dbf".
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

rt::Status checkMembers(const std::vector<rt::io::ZipMember>& members) {
  // Holds the normalised paths, so two spellings of one file count as a duplicate; otherwise the
  // second would replace the first during the swap.
  std::set<std::string> seen;
  for (const auto& m : members) {
    if (m.is_link)
      return rt::Status::Invalid("Niedozwolony plik w archiwum (dowiazanie): " + m.name);
    bool folder = false;
    const auto rel = memberPath(m.name, &folder);
    if (!rel) return rt::Status::Invalid("Niedozwolona nazwa w archiwum: " + m.name);
    // Skipped before the duplicate test, because every folder entry gives the same empty path.
    if (folder) continue;
    if (!seen.insert(*rel).second)
      return rt::Status::Invalid("Plik dwa razy w archiwum: " + m.name);
  }
  return rt::Status::Ok();
}

rt::Status checkArchive(const std::string& path) {
  auto reader = rt::io::ZipReader::open(path);
  if (!reader.ok()) return reader.status();
  RT_TRY(checkMembers(reader->members()));
  return testArchive(path);
}

rt::Status restoreArchive(shell::Session& s, const std::string& path, Restored* out) {
  auto reader = rt::io::ZipReader::open(path);
  if (!reader.ok()) return reader.status();
  RT_TRY(checkMembers(reader->members()));
  RT_TRY(testArchive(path));

  struct Item {
    // Points into the reader's member list, so the reader must outlive the items.
    const rt::io::ZipMember* member;
    std::string rel, target, fresh, old;
    // existed is fixed before any change; moved_old and placed are set as soon as the matching
    // rename succeeds.
    bool existed = false, moved_old = false, placed = false;
  };
  std::vector<Item> items;
  for (const auto& m : reader->members()) {
    bool folder = false;
    // Dereferenced without a test: checkMembers has already accepted every name of this same
    // reader.
    const std::string rel = *memberPath(m.name, &folder);
    if (folder) continue;
    Item it{&m, rel, s.path(rel), "", ""};
    it.existed = s.fs().exists(it.target);
    items.push_back(std::move(it));
  }
  Restored done;

  // What is about to be replaced is kept in an archive of its own, in the
  // same layout, so that it can be restored in its turn.
  ArchivePlan saved{"PRZED_" + stamp(s.clock().now()) + ".ZIP", {}, false, false};
  for (const Item& it : items)
    if (it.existed) saved.members.push_back({it.rel, it.target});
  // When no target exists yet there is nothing to keep, and done.saved stays empty.
  if (!saved.members.empty()) {
    const std::string dir = s.paths().root() + "/odtworz";
    RT_TRY(s.fs().makeDirs(dir));
    RT_TRY(writeArchive(dir, saved).context("Kopia zbiorow przed odtworzeniem"));
    done.saved = dir + "/" + saved.file;
  }

  const std::string root = s.paths().root();
  removeDebris(root);
  const std::string work = root + "/.odtw." + std::to_string(::getpid());
  auto cleanup = [&] {
    std::error_code ec;
    fs::remove_all(work, ec);
  };
  cleanup();
  // All members are extracted before the first swap, so a full disk or a bad member is met while
  // the old tables are still in place.
  for (Item& it : items) {
    it.fresh = work + "/new/" + it.rel;
    it.old = work + "/old/" + it.rel;
    rt::Status st = makeParent(it.fresh);
    if (st.ok()) st = reader->extract(*it.member, it.fresh);
    if (!st.ok()) {
      cleanup();
      return st;
    }
  }

  // Swapped one by one by rename; a failure puts every file back as it
  // was, newest first.
  auto rollback = [&] {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      // A new file that replaced nothing is deleted. Where an old file was moved aside, the rename
      // on the next line puts it over the new one instead. moved_old is cleared only on success,
      // so a flag still set afterwards marks a file stranded in the work folder.
      if (it->placed && !it->moved_old) store::logFailure(s, s.fs().remove(it->target), it->target);
      if (it->moved_old && s.fs().rename(it->old, it->target).ok()) it->moved_old = false;
    }
  };
  for (Item& it : items) {
    rt::Status st = makeParent(it.target);
    if (st.ok() && it.existed) {
      st = makeParent(it.old);
      if (st.ok()) st = s.fs().rename(it.target, it.old);
      if (st.ok()) it.moved_old = true;
    }
    // The target name is free by now: either it never existed or it was just moved aside.
    if (st.ok()) st = s.fs().rename(it.fresh, it.target);
    if (st.ok()) it.placed = true;
    if (!st.ok()) {
      rollback();
      // An old file that could not be put back stays in the work folder,
      // never deleted; the message names it.
      for (const Item& i : items)
        if (i.moved_old) return st.context("Odtworzenie przerwane, stary plik w " + i.old);
      // Reached only when no old file is left in the work folder, which this deletes whole.
      cleanup();
      return st;
    }
    done.files.push_back(it.rel);
  }
  cleanup();
  // Indexes beside restored tables describe the records replaced: removed,
  // so that the opening of the period or the next re-indexing builds them.
  std::set<std::string> dirs;
  // A set, so a folder with several restored tables is listed once. A memo file alone does not add
  // its folder.
  for (const Item& it : items)
    if (it.rel.ends_with(".dbf")) dirs.insert(fs::path(it.target).parent_path().string());
  // The new tables are in place by now, so an index that cannot be removed is logged and does not
  // turn the restore into a failure.
  for (const std::string& dir : dirs) {
    auto list = s.fs().list(dir);
    if (!list.ok()) continue;
    for (const auto& e : *list)
      if (!e.is_dir && rt::upperAscii(e.name).ends_with(".NTX"))
        store::logFailure(s, s.fs().remove(dir + "/" + e.name), dir + "/" + e.name);
  }
  // Filled only on success; after an error the caller's structure is as it was passed in.
  if (out) *out = std::move(done);
  return rt::Status::Ok();
}

}  // namespace maintenance
