/*
 * Rebuilds a DBF header from its field descriptors and the size of the file, and writes the
 * records out again behind it. repairDbf holds an exclusive lock on the old file while it works
 * out header length, whole records and leftover bytes, noting as faults what it finds wrong. With
 * no fault it just tests that the table opens. Otherwise the backup and the cut-off bytes are
 * stored first, then the new table is built under a temporary name and renamed over the old one.
 * Both paths end in opensWith, which needs that lock released.
 */
#include "rt/table/dbf_repair.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "rt/table/dbf.h"
#include "rt/table/le_bytes.h"

namespace rt::table {

namespace {

constexpr char kEof = 0x1A;

// `base`, or base.1, base.2 … when it exists: an earlier repair's files are
// never overwritten.
std::string freeName(io::Fs& fs, const std::string& base) {
  if (!fs.exists(base)) return base;
  for (int i = 1;; ++i) {
    std::string name = base + "." + std::to_string(i);
    if (!fs.exists(name)) return name;
  }
}

Status copyRange(io::File& in, uint64_t from, uint64_t n, io::File& out, uint64_t at) {
  // At most 1 MiB at a time, so memory use does not grow with the table: 2.5 MiB goes over in
  // three pieces. With n of 0 the buffer is empty and nothing is read.
  std::string buf(static_cast<size_t>(std::min<uint64_t>(n, 1 << 20)), '\0');
  while (n > 0) {
    size_t k = static_cast<size_t>(std::min<uint64_t>(n, buf.size()));
    RT_TRY(in.readExact(from, buf.data(), k));
    RT_TRY(out.write(at, buf.data(), k));
    from += k;
    at += k;
    n -= k;
  }
  return Status::Ok();
}

// The whole of `in` as a new file `path`, which appears only once complete.
Status copyFile(io::Fs& fs, io::File& in, uint64_t size, const std::string& path) {
  const std::string tmp = path + ".tmp";
  Status s;
  {
    auto f = fs.open(tmp, io::Open::kCreate);
    if (!f.ok()) return f.status();
    s = copyRange(in, 0, size, **f, 0);
    // Synced before the rename below, so that the final name does not stand for half-written data.
    // The end of the block closes the file first.
    if (s.ok()) s = (*f)->sync();
  }
  if (s.ok()) s = fs.rename(tmp, path);
  if (!s.ok()) (void)fs.remove(tmp);
  return s;
}

// Whether the engine now opens the table with `records` records.
Status opensWith(io::Fs& fs, const std::string& path, uint64_t records) {
  auto t = DbfFile::open(fs, path, {Share::kShared, true});
  if (!t.ok()) return t.status();
  Status s;
  if ((*t)->recCount() != records)
    s = Status::Corrupt(path + ": holds " + std::to_string((*t)->recCount()) +
                        " records instead of " + std::to_string(records));
  (void)(*t)->close();
  return s;
}

}  // namespace

Result<DbfRepair> repairDbf(io::Fs& fs, const std::string& path) {
  auto bad = [&](const std::string& why) { return Status::Corrupt(path + ": " + why); };
  auto opened = fs.open(path, io::Open::kReadWrite);
  if (!opened.ok()) return opened.status();
  std::unique_ptr<io::File> in = std::move(opened.value());
  // As an exclusive open: no station reads the table while it is replaced,
  // and none is halfway through an append that the repair would cut off.
  Status s = in->lock(kOpenLockOff, 1, true);
  if (!s.ok()) {
    if (s.code() == Code::kLocked)
      return Status::Locked(path + " is open in another program; close it there first");
    return s;
  }
  auto size_or = in->size();
  if (!size_or.ok()) return size_or.status();
  const uint64_t size = *size_or;
  std::string head(static_cast<size_t>(std::min<uint64_t>(size, kMaxHeaderBytes)), '\0');
  size_t got = 0;
  RT_TRY(in->read(0, head.data(), head.size(), &got));
  head.resize(got);
  if (head.size() < 32) return bad("shorter than a table header");
  const auto version = static_cast<uint8_t>(head[0]);
  // The low three bits must be 3: 0x03 and 0x83 pass, 0x55 gives 5 and is refused.
  if ((version & 0x07) != 0x03) {
    char v[8];
    std::snprintf(v, sizeof v, "0x%02X", version);
    return bad(std::string("not a table this repair knows (version ") + v + ")");
  }
  auto desc = readFieldDescriptors(head, path);
  if (!desc.ok())
    return Status(desc.status().code(),
                  desc.status().message() + "; the header cannot be rebuilt from the descriptors");
  if (desc->end < 0 || desc->fields.empty())
    return bad("the field descriptors have no end mark; the header cannot be rebuilt from them");
  const int rl = getU16(&head[10]);
  if (rl != desc->record_len)
    return bad("record length " + std::to_string(rl) + " disagrees with the fields (" +
               std::to_string(desc->record_len) + "); records cannot be told apart, not repaired");

  DbfRepair out;
  uint64_t hl = getU16(&head[8]);
  std::string fault = headerLengthFault(head, *desc, hl, size);
  if (!fault.empty()) {
    // The data begins after the end mark, or after the 0x00 that some
    // writers put there.
    const uint64_t end = static_cast<uint64_t>(desc->end);
    // With the end mark at 160, a 0x00 at 161 puts the first record at 162; without it the data
    // starts at 161.
    hl = end + 1 < head.size() && head[end + 1] == '\0' ? end + 2 : end + 1;
    if (hl > 0xFFFF) return bad(fault + "; too many field descriptors to rebuild it");
    // A record begins with its deletion flag, a blank or '*'. Another byte there means the rebuilt
    // length is wrong too. The test is skipped when the file has no room for a whole record.
    if (hl < head.size() && size >= hl + uint64_t(rl) && head[hl] != ' ' && head[hl] != '*')
      return bad(fault + "; no record begins after the descriptors either, not repaired");
    out.faults.push_back(fault + "; set to " + std::to_string(hl));
  }
  // For a 162-byte header, 31-byte records and a file of 334 bytes, the 172 data bytes give 5
  // whole records and 17 bytes left over.
  const uint64_t whole = (size - hl) / uint64_t(rl);
  const uint64_t rest = (size - hl) % uint64_t(rl);
  if (whole > 0xFFFFFFFFull) return bad("too many records");
  char last = 0;
  if (rest > 0) RT_TRY(in->readExact(size - 1, &last, 1));
  // One leftover 0x1A is the normal end mark. A single other byte counts as a cut record, and no
  // leftover at all is accepted as it is.
  const uint64_t partial = rest == 1 && last == kEof ? 0 : rest;
  if (partial > 0)
    out.faults.push_back("last record cut short (" + std::to_string(partial) + " of " +
                         std::to_string(rl) + " bytes)");
  const uint32_t count = getU32(&head[4]);
  if (count != whole)
    out.faults.push_back("record count " + std::to_string(count) + " in the header is " +
                         (count > whole ? "more" : "less") + " than the file holds (" +
                         std::to_string(whole) + " whole records)");
  out.records = static_cast<uint32_t>(whole);
  if (out.faults.empty()) {
    // Gives up the exclusive lock, which would otherwise stand in the way of opening the table
    // again.
    in.reset();
    Status now = opensWith(fs, path, whole);
    if (!now.ok())
      return Status(now.code(),
                    "nothing this repair mends, yet the table does not open: " + now.message());
    return out;
  }

  // Everything that leaves the table is on disk before the table changes.
  out.backup = freeName(fs, path + ".bak");
  RT_TRY(copyFile(fs, *in, size, out.backup).context("copy of " + path));
  // First byte after the last whole record: the new table's records end here and the cut-off bytes
  // begin.
  const uint64_t data_end = hl + whole * uint64_t(rl);
  if (partial > 0) {
    out.partial = freeName(fs, path + ".partial");
    std::string bytes(static_cast<size_t>(partial), '\0');
    RT_TRY(in->readExact(data_end, bytes.data(), bytes.size()));
    RT_TRY(io::writeFileAtomic(fs, out.partial, bytes));
  }

  const std::string tmp = path + ".tmp";
  {
    auto nf = fs.open(tmp, io::Open::kCreate);
    if (!nf.ok()) return nf.status();
    std::unique_ptr<io::File> table = std::move(nf.value());
    auto fail = [&](const Status& st) {
      table.reset();
      (void)fs.remove(tmp);
      return st.context("repair of " + path);
    };
    // Held before the new file has the table's name, as PACK does.
    s = table->lock(kOpenLockOff, 1, true);
    // The old header bytes are kept but for the count at 4 and the length at 8; the record length
    // at 10 has already been found to agree with the fields.
    std::string newhead = head.substr(0, static_cast<size_t>(hl));
    putU32(&newhead[4], static_cast<uint32_t>(whole));
    putU16(&newhead[8], static_cast<uint16_t>(hl));
    // Each step runs only if those before it worked, starting with the lock, and the first error
    // is the one reported. The rename comes after the sync, so the table's name goes from the old
    // file straight to the complete new one.
    if (s.ok()) s = table->write(0, newhead.data(), newhead.size());
    if (s.ok()) s = copyRange(*in, hl, data_end - hl, *table, hl);
    if (s.ok()) s = table->write(data_end, &kEof, 1);
    if (s.ok()) s = table->sync();
    if (s.ok()) s = fs.rename(tmp, path);
    if (!s.ok()) return fail(s);
  }
  in.reset();

  Status after = opensWith(fs, path, whole);
  if (!after.ok())
    return Status::Corrupt("after the repair the table still does not open: " + after.message() +
                           "; the original is in " + out.backup);
  return out;
}

}  // namespace rt::table
