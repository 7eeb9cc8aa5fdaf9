/*
 * Creates, opens, reads and changes dBASE III style tables: a header with field descriptors,
 * records of fixed length and an end mark, with memo text in a .dbt file beside them. One record
 * at a time sits in a buffer: point() chooses it, its bytes are loaded when wanted, put() changes
 * them and flush() writes them back. point(), appendBlank(), unlockAll() and close() flush before
 * they go on. Whether the table is held exclusively, locked whole or shared decides where the
 * record count comes from and when an append reaches the file.
 */
#include "rt/table/dbf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "rt/core/xtext.h"
#include "rt/table/le_bytes.h"

namespace rt::table {

namespace {

constexpr char kEof = 0x1A;

// Bytes 1-3 of the header: the date of the last change, year - 1900.
// Appends write it every time, so the calendar is consulted once a minute.
void putToday(char* p) {
  thread_local std::time_t last = 0;
  thread_local char ymd[3];
  std::time_t now = std::time(nullptr);
  // A zero `last` marks the thread's first call. Midnight starts a new minute, so the date changes
  // on time. For 5 March 2024 the bytes are 124, 3 and 5.
  if (now / 60 != last / 60 || last == 0) {
    std::tm tm;
    localtime_r(&now, &tm);
    ymd[0] = static_cast<char>(tm.tm_year & 0xFF);
    ymd[1] = static_cast<char>(tm.tm_mon + 1);
    ymd[2] = static_cast<char>(tm.tm_mday);
    last = now;
  }
  std::memcpy(p, ymd, 3);
}

// Right-aligned with exactly `dec` decimals after rounding to them; false
// when it does not fit (the classic asterisks would lose the value).
bool formatNumber(double x, int len, int dec, char* out) {
  if (!std::isfinite(x)) return false;
  double r = roundHalfAway(x, dec);
  char tmp[420];
  int n = std::snprintf(tmp, sizeof tmp, "%.*f", dec, r);
  // snprintf() returns the length it needed, so text too long for tmp is caught here as well as
  // text too wide for the field. In N 6,2 the value 3.14159 becomes "3.14" after two blanks, while
  // 1234.5 needs the seven characters of "1234.50" and is refused. `out` is written only after
  // this test, so a refusal leaves the old digits.
  if (n < 0 || n >= static_cast<int>(sizeof tmp) || n > len) return false;
  std::memset(out, ' ', static_cast<size_t>(len - n));
  std::memcpy(out + (len - n), tmp, static_cast<size_t>(n));
  return true;
}

Status overflow(const FieldDef& f, double x) {
  char val[64];
  std::snprintf(val, sizeof val, "%.15g", x);
  return Status::Overflow("field " + f.name + " (N " + std::to_string(f.len) + "," +
                          std::to_string(f.dec) + ") cannot hold " + val);
}

bool hasMemoField(const std::vector<FieldDef>& fields) {
  for (const FieldDef& f : fields)
    if (f.type == Type::kMemo) return true;
  return false;
}

}  // namespace

// Text of a number field. Anything but an optionally signed decimal number
// (overflow asterisks, stray letters) reads as 0, as the classic runtimes
// read it; refusing would make a whole table unreadable for one bad field.
double parseNumberField(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  if (s.empty()) return 0.0;
  // from_chars() accepts no leading plus, so the sign is taken off by hand.
  bool neg = false;
  if (s.front() == '-' || s.front() == '+') {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return 0.0;
  }
  // Only digits and points get this far, which keeps out exponents and words such as "nan".
  // "-12.50" is read as 12.5 and then negated; "1.2.3", "1E5" and a lone "-" give 0.
  if (digits == 0 || points > 1) return 0.0;
  double v = 0.0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || p != s.data() + s.size()) return 0.0;
  return neg ? -v : v;
}

// A dot counts only after the last slash. With ".dbf" added, "/a.b/c" becomes "/a.b/c.dbf", while
// "c.old" stays as it is.
std::string withExtension(std::string_view path, std::string_view ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    return std::string(path);
  return std::string(path) + std::string(ext);
}

// Follows the letter case of the extension it replaces, since file names may differ by case alone:
// "A.DBF" leads to "A.DBT" and "a.dbf" to "a.dbt". One lower-case letter is enough for lower case,
// and so is having no extension.
std::string siblingPath(std::string_view dbf_path, std::string_view ext) {
  size_t slash = dbf_path.find_last_of('/');
  size_t dot = dbf_path.find_last_of('.');
  std::string base(dbf_path);
  bool upper = false;
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view old = dbf_path.substr(dot + 1);
    upper = !old.empty() &&
            std::all_of(old.begin(), old.end(), [](char c) { return !(c >= 'a' && c <= 'z'); });
    base.resize(dot);
  }
  std::string e(ext);
  return base + (upper ? upperAscii(e) : lowerAscii(e));
}

Status DbfFile::create(io::Fs& fs, const std::string& path, std::vector<FieldDef> fields) {
  RT_TRY(checkFields(fields).context("create " + path));
  bool memo = hasMemoField(fields);
  size_t n = fields.size();
  // The header proper and each field take 32 bytes; then come 0x0D, a zero byte and the end mark.
  // With two fields the header length is 98: 0x0D stands at 96, the zero left from the fill at 97,
  // and 0x1A at 98, where the first record will go.
  std::string h(32 * n + 34 + 1, '\0');
  h[0] = static_cast<char>(memo ? 0x83 : 0x03);
  putToday(&h[1]);
  putU32(&h[4], 0);
  putU16(&h[8], static_cast<uint16_t>(32 * n + 34));
  // Starts at 1 for the deletion flag ahead of the fields: C 10 and N 8,2 make a record of 19
  // bytes.
  int rec_len = 1;
  for (const FieldDef& f : fields) rec_len += f.len;
  putU16(&h[10], static_cast<uint16_t>(rec_len));
  h[29] = 0x64;  // language driver: code page 852, so readers that honour it decode the text
  for (size_t i = 0; i < n; ++i) {
    char* d = &h[32 + 32 * i];
    const FieldDef& f = fields[i];
    std::memcpy(d, f.name.data(), f.name.size());
    d[11] = static_cast<char>(f.type);
    // A width of 300 is stored as 44 here and 1 in the next byte; readFieldDescriptors() joins
    // them again as 44 + 256 * 1.
    d[16] = static_cast<char>(f.len & 0xFF);
    // A text field's width continues in the decimals byte.
    d[17] = static_cast<char>(f.type == Type::kChar ? (f.len >> 8) : f.dec);
  }
  h[32 * n + 32] = 0x0D;
  h[32 * n + 34] = kEof;
  // The memo file goes first: if it cannot be written, no table is created that would refer to it.
  if (memo) {
    std::string block(kDbtBlock, '\0');
    block[0] = 1;
    block[16] = 0x03;
    RT_TRY(io::writeFileAtomic(fs, siblingPath(path, ".dbt"), block));
  }
  return io::writeFileAtomic(fs, path, h);
}

// Takes the open lock before reading the header, shared or exclusive as asked, so an exclusive
// user and the others keep each other out. The lock stays until close() drops the file.
Result<std::unique_ptr<DbfFile>> DbfFile::open(io::Fs& fs, const std::string& path,
                                               OpenOptions opt) {
  bool excl = opt.share == Share::kExclusive;
  if (excl && opt.read_only) return Status::Invalid(path + ": cannot open read-only exclusively");
  auto f = fs.open(path, opt.read_only ? io::Open::kRead : io::Open::kReadWrite);
  if (!f.ok()) return f.status();
  std::unique_ptr<DbfFile> t(new DbfFile());
  t->fs_ = &fs;
  t->file_ = std::move(f.value());
  t->path_ = path;
  t->exclusive_ = excl;
  t->read_only_ = opt.read_only;
  Status s = t->file_->lock(kOpenLockOff, 1, excl);
  if (!s.ok()) {
    // Keeps the destructor from running close() on a table that was never set up.
    t->closed_ = true;
    if (s.code() == Code::kLocked)
      return Status::Locked(path + (excl ? " is in use by another program"
                                         : " is opened exclusively by another program"));
    return s;
  }
  // Shared readers must see other stations' writes on every read; a mapping
  // does that without a system call per record. Exclusive reads go the same
  // way; only a file that cannot be mapped keeps a cache of records.
  t->mapped_ = t->file_->mapForReading();
  s = t->init(opt.read_only);
  if (!s.ok()) {
    t->closed_ = true;  // nothing of a table that failed to open is written back
    return s;
  }
  return t;
}

// Reads the header in two steps, because its length stands in the first 32 bytes. After
// parseHeader() has accepted it, the memo file is opened if a field needs one, and the cursor is
// left past the last record.
Status DbfFile::init(bool read_only) {
  auto size = file_->size();
  if (!size.ok()) return size.status();
  char head32[32];
  size_t got = 0;
  RT_TRY(file_->read(0, head32, 32, &got));
  if (got < 32) return Status::Corrupt(path_ + ": header cut short");
  // The header as its length field gives it and the first record's flag
  // byte, but never past the end of the file: a length that points there is
  // damage to name, not a short read.
  uint64_t want = std::max<uint64_t>(32, getU16(head32 + 8)) + 1;
  // For a header length of 98 this is 99 bytes if the file has them. headerLengthFault() uses the
  // extra byte to see what stands where the first record should begin.
  std::string head(static_cast<size_t>(std::min(want, *size)), '\0');
  RT_TRY(file_->read(0, head.data(), head.size(), &got));
  if (got < head.size()) return Status::Corrupt(path_ + ": header cut short");
  // The size again after the count was read: another station appending
  // writes the record before the count, so a count read first never
  // exceeds the size read after it.
  size = file_->size();
  if (!size.ok()) return size.status();
  RT_TRY(parseHeader(head, *size));
  if (hasMemoField(fields_)) {
    auto dbt = DbtFile::open(*fs_, siblingPath(path_, ".dbt"), !exclusive_, read_only);
    if (!dbt.ok()) return dbt.status();
    dbt_ = std::move(dbt.value());
  }
  loadPhantom();
  return Status::Ok();
}

// Walks the 32-byte descriptors up to the end mark and adds up their widths. A list that runs out
// of bytes before its mark is not an error here: parseHeader() sees it by a negative `end` and may
// try again with more of the file. A malformed descriptor is an error at once.
Result<FieldDescriptors> readFieldDescriptors(std::string_view h, const std::string& path) {
  auto bad = [&](const std::string& why) { return Status::Corrupt(path + ": " + why); };
  FieldDescriptors out;
  size_t pos = 32;
  while (pos < h.size()) {
    // dBASE III+ ends the descriptors with 0x0D alone, others add 0x00;
    // some writers use 0x0A.
    if (h[pos] == 0x0D || h[pos] == 0x0A) {
      out.end = static_cast<int>(pos);
      return out;
    }
    if (pos + 32 > h.size()) break;
    const char* d = &h[pos];
    // A name that fills all 11 bytes has no zero after it, so the count must stop there by itself.
    size_t nlen = 0;
    while (nlen < 11 && d[nlen] != '\0') ++nlen;
    std::string name = trimRight(std::string_view(d, nlen));
    std::string where = "field " + std::to_string(out.fields.size() + 1);
    if (name.empty()) return bad(where + " has no name");
    for (char c : name)
      if (static_cast<unsigned char>(c) < 0x20) return bad(where + " has a bad name");
    FieldDef f;
    // fieldIndex() relies on this: it raises only the name it is asked for.
    f.name = upperAscii(name);
    char type = d[11];
    int len = static_cast<unsigned char>(d[16]);
    int dec = static_cast<unsigned char>(d[17]);
    where = "field " + f.name;
    switch (type) {
      case 'C':
        f.type = Type::kChar;
        f.len = len + 256 * dec;
        break;
      case 'N':
      case 'F':  // float: a number written the same way
        f.type = Type::kNum;
        f.len = len;
        f.dec = dec;
        // Decimals need room for the point as well, so N 3,3 is refused and N 3,2 accepted.
        if (len < 1 || (dec > 0 && dec >= len)) return bad(where + " has a bad width");
        break;
      case 'D':
        f.type = Type::kDate;
        f.len = len;
        if (len != 8) return bad(where + " has a bad width");
        break;
      case 'L':
        f.type = Type::kLogic;
        f.len = len;
        if (len != 1) return bad(where + " has a bad width");
        break;
      case 'M':
        f.type = Type::kMemo;
        f.len = len;
        if (len != 10) return bad(where + " has a bad width");
        break;
      default:
        if (static_cast<unsigned char>(type) >= 'A' && static_cast<unsigned char>(type) <= 'Z')
          return Status::Unsupported(path + ": " + where + " has type " + std::string(1, type) +
                                     ", which this engine does not read");
        return bad(where + " has no valid type");
    }
    if (f.len < 1) return bad(where + " has width 0");
    out.record_len += f.len;
    out.fields.push_back(std::move(f));
    pos += 32;
  }
  return out;
}

// Returns the reason why the length cannot be right, or an empty string. With the end mark at 96,
// a length of 97 is normal, and so is 98 if byte 97 is zero. But 97 is refused when byte 97 is
// zero and the file has at least 98 bytes plus one record, because each record would then be read
// one byte too early.
std::string headerLengthFault(std::string_view head, const FieldDescriptors& d, uint64_t header_len,
                              uint64_t size) {
  const uint64_t end = static_cast<uint64_t>(d.end);
  bool fits = header_len > end && header_len <= size;
  // Between the end mark and the data only the 0x00 some writers add, or
  // more zeros; anything else is the start of the first record.
  for (uint64_t i = end + 1; fits && i < header_len; ++i) fits = i < head.size() && head[i] == '\0';
  // A length that stops right after the end mark where a 0x00 follows and a
  // whole record fits beyond it took that 0x00 for the first record's flag.
  if (fits && header_len == end + 1 && head.size() > end + 1 && head[end + 1] == '\0' &&
      size >= end + 2 + uint64_t(d.record_len))
    fits = false;
  if (fits) return std::string();
  return "header length " + std::to_string(header_len) +
         " does not match the field descriptors, which end at byte " + std::to_string(end);
}

// record_len must not be 0, which parseHeader() checks beforehand. A header of 98, records of 20
// and a size of 143 leave 45 bytes, that is two records and 5 bytes over. A count of 2 is
// accepted; a count of 3 is reported as a last record with 5 of its 20 bytes.
std::string countFault(uint32_t header_count, uint64_t header_len, int record_len, uint64_t size) {
  const uint64_t data = size > header_len ? size - header_len : 0;
  const uint64_t whole = data / uint64_t(record_len);
  const uint64_t rest = data % uint64_t(record_len);
  if (header_count <= whole) return std::string();
  std::string says = "record count " + std::to_string(header_count) +
                     " in the header is more than the file holds (" + std::to_string(whole) +
                     " whole records)";
  // One byte past the records is the end-of-file mark.
  if (rest > 1)
    return "last record cut short (" + std::to_string(rest) + " of " + std::to_string(record_len) +
           " bytes); " + says;
  return says;
}

// The order of the checks carries the arithmetic below: the header length is known to lie within
// the file before it is subtracted from the size, and the record length to be at least 2 before
// anything is divided by it.
Status DbfFile::parseHeader(const std::string& h, uint64_t size) {
  auto bad = [&](const std::string& why) { return Status::Corrupt(path_ + ": " + why); };
  version_ = static_cast<uint8_t>(h[0]);
  // dBASE III and later with or without memo share the low bits 011.
  if ((version_ & 0x07) != 0x03) {
    if (version_ == 0x30 || version_ == 0x31 || version_ == 0x32 || version_ == 0xF5 ||
        version_ == 0xFB || version_ == 0x04)
      return Status::Unsupported(path_ + ": a DBF variant this engine does not read (version 0x" +
                                 [&] {
                                   char b[4];
                                   std::snprintf(b, sizeof b, "%02X", version_);
                                   return std::string(b);
                                 }() +
                                 ")");
    return bad("not a DBF file");
  }
  uint32_t hdr_count = getU32(&h[4]);
  header_len_ = getU16(&h[8]);
  record_len_ = getU16(&h[10]);
  auto desc = readFieldDescriptors(h, path_);
  if (!desc.ok()) return desc.status();
  if (desc->end < 0) {
    // The descriptors run past the header length: look further to name it.
    if (h.size() < size && h.size() < kMaxHeaderBytes) {
      std::string more(static_cast<size_t>(std::min<uint64_t>(size, kMaxHeaderBytes)), '\0');
      size_t got = 0;
      RT_TRY(file_->read(0, more.data(), more.size(), &got));
      more.resize(got);
      auto wider = readFieldDescriptors(more, path_);
      if (wider.ok() && wider->end >= 0 && !wider->fields.empty())
        return bad(headerLengthFault(more, *wider, header_len_, size));
    }
    return bad("field descriptors have no end mark");
  }
  if (desc->fields.empty()) return bad("no fields");
  if (record_len_ < 2) return bad("record length " + std::to_string(record_len_));
  if (desc->record_len != record_len_)
    return bad("record length " + std::to_string(record_len_) + " disagrees with the fields (" +
               std::to_string(desc->record_len) + ")");
  std::string fault = headerLengthFault(h, *desc, header_len_, size);
  if (!fault.empty()) return bad(fault);
  fields_ = std::move(desc->fields);
  // Byte 0 of a record is its deletion flag, so C 10 followed by N 8,2 get the offsets 1 and 11.
  int offset = 1;
  for (const FieldDef& f : fields_) {
    offsets_.push_back(offset);
    offset += f.len;
  }
  // The end mark drops out in the division, since a record has at least two bytes.
  uint64_t by_size = (size - header_len_) / record_len_;
  if (by_size > 0xFFFFFFFFull) return bad("too many records");
  // A count beyond the data means the file was cut; whole records past the
  // count were appended by a writer that died before the header, and count.
  fault = countFault(hdr_count, header_len_, record_len_, size);
  if (!fault.empty()) return bad(fault);
  count_ = static_cast<uint32_t>(by_size);
  // Remembers that the header lags behind the file, so that close() after exclusive use puts the
  // count right.
  header_dirty_ = count_ != hdr_count;
  return Status::Ok();
}

// The result is lost here. A caller who must know whether the last change was written calls
// close() itself.
DbfFile::~DbfFile() {
  if (!closed_) (void)close();
}

Status DbfFile::checkOpen() const {
  if (closed_ || !file_) return Status::Invalid(path_ + ": table is closed");
  return Status::Ok();
}

// A second call does nothing. closed_ is set last because flush() and unlockAll() go through
// checkOpen(), and it is set even after a failed write, so the destructor does not try again.
Status DbfFile::close() {
  if (closed_) return Status::Ok();
  Status s = flush();
  // Only an exclusive user may cut the file, as another station could be appending to a shared
  // one. With a header of 98 and three records of 19, the end mark goes to byte 155 and the file
  // is 156 bytes long.
  if (s.ok() && exclusive_ && header_dirty_ && !read_only_) {
    s = writeHeaderCount();
    uint64_t end = uint64_t(header_len_) + uint64_t(count_) * record_len_;
    if (s.ok()) s = file_->write(end, &kEof, 1);
    if (s.ok()) s = file_->truncate(end + 1);
  }
  if (!read_only_) (void)unlockAll();
  dbt_.reset();
  forgetAll();
  file_.reset();  // closing the description drops its locks, the open lock too
  closed_ = true;
  return s.context("close " + path_);
}

// Letter case and spaces at either end do not matter. An unknown name gives -1, which must not be
// passed on to get(), put() or check(): they use the index as it is.
int DbfFile::fieldIndex(std::string_view name) const {
  std::string_view n = name;
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string& f = fields_[i].name;
    if (f.size() != n.size()) continue;
    bool eq = true;
    for (size_t k = 0; k < n.size() && eq; ++k) {
      char c = n[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      eq = c == f[k];
    }
    if (eq) return static_cast<int>(i);
  }
  return -1;
}

Status DbfFile::refreshCount() {
  RT_TRY(checkOpen());
  // Under our table lock nobody else appends (an append needs the lock of
  // its new record), and our own pending append is not in the file yet.
  if (exclusive_ || file_locked_) return Status::Ok();
  auto size = file_->size();
  if (!size.ok()) return size.status();
  if (*size < static_cast<uint64_t>(header_len_))
    return Status::Corrupt(path_ + ": file shorter than its header");
  // Counts by size and not by the header: 156 bytes less a header of 98 leave 58, which is three
  // records of 19 and the end mark.
  uint64_t c = (*size - header_len_) / record_len_;
  count_ = static_cast<uint32_t>(std::min<uint64_t>(c, 0xFFFFFFFFu));
  return Status::Ok();
}

// Puts the cursor on a blank record one past the last. This is the state after opening, after a
// move beyond the end and after a failed read().
void DbfFile::loadPhantom() {
  // appendBlank() counted the record in advance, so its place has to be given back.
  if (pending_new_) {
    // An append never written is dropped whole.
    --count_;
    pending_new_ = false;
  }
  // The spare byte lets flush() add the end mark without a new allocation.
  buf_.reserve(static_cast<size_t>(record_len_) + 1);
  buf_.assign(static_cast<size_t>(record_len_), ' ');
  recno_ = count_ + 1;
  dirty_ = false;
  stale_ = false;
  stale_error_ = Status::Ok();
}

// Moves the cursor without reading: the buffer is only marked stale, and fillNow() or read() loads
// it later. The old record is flushed first because the buffer is about to be reused.
Status DbfFile::point(uint32_t recno) {
  RT_TRY(checkOpen());
  RT_TRY(flush());
  // A number past the known count may belong to a record another station has just appended, so the
  // file is counted again. If it is still out of range, the cursor goes to the blank record, and
  // that is no error.
  if (recno == 0 || recno > count_) {
    RT_TRY(refreshCount());
    if (recno == 0 || recno > count_) {
      loadPhantom();
      return Status::Ok();
    }
  }
  buf_.resize(static_cast<size_t>(record_len_));
  recno_ = recno;
  dirty_ = false;
  stale_ = true;
  stale_error_ = Status::Ok();
  return Status::Ok();
}

// recno_ into the buffer.
Status DbfFile::loadRecord() {
  if (cached(recno_)) return Status::Ok();
  uint64_t off = uint64_t(header_len_) + uint64_t(recno_ - 1) * record_len_;
  Status s = readImage(off);
  if (!s.ok())
    return s.code() == Code::kCorrupt
               ? Status::Corrupt(path_ + ": record " + std::to_string(recno_) + " cut short")
               : s;
  remember(recno_);
  return Status::Ok();
}

// Returns nothing, so the error is kept in stale_error_, and the buffer is blanked so that it does
// not show the bytes of the record before.
void DbfFile::fillNow() {
  stale_ = false;
  stale_error_ = loadRecord();
  if (!stale_error_.ok()) buf_.assign(static_cast<size_t>(record_len_), ' ');
}

// Does what point() does but loads at once and returns the error. After a failed load the cursor
// leaves the record, so that put() cannot change one that was never read.
Status DbfFile::read(uint32_t recno) {
  RT_TRY(point(recno));
  if (!stale_) return Status::Ok();  // the end of the table
  stale_ = false;
  Status s = loadRecord();
  if (!s.ok()) loadPhantom();
  return s;
}

// The first touch of a mapped page costs more than a read of the record,
// so a page's first record is read; from its second on the page is worth
// mapping in (a walk then reads the rest of it without system calls).
Status DbfFile::readImage(uint64_t off) {
  if (!mapped_) return file_->readExact(off, buf_.data(), buf_.size());
  // Pages are 4096 bytes, so offset 10000 lies in page 2. A record that runs into the next page
  // counts for the one it starts in.
  size_t page = static_cast<size_t>(off >> 12);
  // Grows by an eighth more than needed, so a walk through the file does not resize at each new
  // page.
  if (page >= seen_.size()) seen_.resize(page + 1 + page / 8, 0);
  if (seen_[page]) return file_->readExact(off, buf_.data(), buf_.size());
  seen_[page] = 1;
  size_t got = 0;
  RT_TRY(file_->readUnmapped(off, buf_.data(), buf_.size(), &got));
  if (got < buf_.size()) return Status::Corrupt(path_ + ": short read");
  return Status::Ok();
}

// The cache serves only a table that is held exclusively and not mapped. With other writers about,
// a kept copy could be out of date.
bool DbfFile::cached(uint32_t recno) {
  if (!exclusive_ || mapped_) return false;
  auto it = cache_slot_.find(recno);
  if (it == cache_slot_.end()) return false;
  std::memcpy(buf_.data(), cache_.data() + size_t(it->second) * record_len_, buf_.size());
  return true;
}

void DbfFile::remember(uint32_t recno) {
  if (!exclusive_ || mapped_ || buf_.size() != static_cast<size_t>(record_len_)) return;
  auto it = cache_slot_.find(recno);
  if (it == cache_slot_.end()) {
    // A full cache is emptied whole. Slots therefore have no gaps, and the next one is the size
    // divided by the record length: 190 bytes of 19-byte records give slot 10.
    if (cache_.size() + buf_.size() > kRecordCacheBytes || (budget_ && budget_->over()))
      forgetAll();
    it = cache_slot_.emplace(recno, static_cast<uint32_t>(cache_.size() / record_len_)).first;
    cache_.resize(cache_.size() + buf_.size());
    // The record and its slot in the map.
    if (budget_) budget_->charge(buf_.size() + 32);
  }
  std::memcpy(cache_.data() + size_t(it->second) * record_len_, buf_.data(), buf_.size());
}

// The cache is emptied while the old budget is still set, so that budget gets back what it was
// charged and the new one is never asked to release it.
void DbfFile::setBudget(CacheBudget* b) {
  forgetAll();
  budget_ = b;
}

void DbfFile::forgetAll() {
  // Must mirror the charges in remember(): ten records of 19 bytes were charged 51 each, and 190 +
  // 10 * 32 gives back the same 510.
  if (budget_) budget_->release(cache_.size() + cache_slot_.size() * 32);
  cache_slot_.clear();
  cache_.clear();
}

// Decodes the field from the buffer each time. A memo field holds only a block number there, so
// its text is fetched from the memo file.
Result<Value> DbfFile::get(int i) const {
  RT_TRY(ready());
  const FieldDef& f = fields_[i];
  std::string_view r = raw(i);
  switch (f.type) {
    case Type::kChar:
      return Value(std::string(r));
    case Type::kNum:
      return Value(parseNumberField(r));
    case Type::kDate:
      return Value(Date::fromDtos(r));
    case Type::kLogic: {
      char c = r[0];
      // Any other byte, a blank included, reads as false.
      return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    case Type::kMemo: {
      if (!dbt_) return Value::memo("");
      auto block = DbtFile::parseBlockField(r);
      if (!block.ok())
        return block.status().context(path_ + ": record " + std::to_string(recno_) + " field " +
                                      f.name);
      auto text = dbt_->read(*block);
      if (!text.ok())
        return text.status().context("record " + std::to_string(recno_) + " field " + f.name);
      return Value::memo(std::move(text.value()));
    }
    default:
      return Value();
  }
}

// Changes the buffer and sets dirty_; the record reaches the file with the next flush(). A value
// that is refused leaves the field as it was.
Status DbfFile::put(int i, const Value& v) {
  RT_TRY(checkOpen());
  RT_TRY(ready());
  const FieldDef& f = fields_[i];
  if (read_only_) return Status::Invalid(path_ + " is open read-only");
  if (phantom())
    return Status::Invalid(path_ + ": no current record to write field " + f.name + " into");
  char* dst = buf_.data() + offsets_[i];
  auto mismatch = [&] {
    return Status::Invalid("type mismatch: field " + f.name + " is " + typeName(f.type) +
                           ", the value is " + typeName(v.type()));
  };
  switch (f.type) {
    case Type::kChar: {
      if (!v.isText()) return mismatch();
      const std::string& t = v.text();
      // Text that is too long is cut without an error and short text is padded: "abcdef" in a C 4
      // field becomes "abcd".
      size_t n = std::min(t.size(), static_cast<size_t>(f.len));
      std::memcpy(dst, t.data(), n);
      std::memset(dst + n, ' ', static_cast<size_t>(f.len) - n);
      break;
    }
    case Type::kNum: {
      if (!v.isNum()) return mismatch();
      if (!formatNumber(v.num(), f.len, f.dec, dst)) return overflow(f, v.num());
      break;
    }
    case Type::kDate: {
      if (!v.isDate()) return mismatch();
      std::string d = v.date().dtos();
      std::memcpy(dst, d.data(), 8);
      break;
    }
    case Type::kLogic:
      if (!v.isLogic()) return mismatch();
      *dst = v.logic() ? 'T' : 'F';
      break;
    case Type::kMemo: {
      if (!v.isText()) return mismatch();
      if (!dbt_) return Status::Invalid(path_ + ": memo field without a memo file");
      // The old block number is passed along, or 0 if it does not parse. The memo text is handed
      // over now, but the record's new block number waits in the buffer until flush().
      auto old = DbtFile::parseBlockField(raw(i));
      auto block = dbt_->write(v.text(), old.ok() ? *old : 0);
      if (!block.ok()) return block.status().context("field " + f.name);
      std::string field = DbtFile::blockField(*block);
      std::memcpy(dst, field.data(), 10);
      break;
    }
    default:
      return mismatch();
  }
  dirty_ = true;
  return Status::Ok();
}

// Makes the type and width tests of put() without touching the buffer or the memo file, so a
// caller can try a value before changing anything. Text too long for a character field passes,
// since put() cuts it.
Status DbfFile::check(int i, const Value& v) const {
  const FieldDef& f = fields_[i];
  bool type_ok = false;
  switch (f.type) {
    case Type::kChar:
    case Type::kMemo:
      type_ok = v.isText();
      break;
    case Type::kNum:
      type_ok = v.isNum();
      break;
    case Type::kDate:
      type_ok = v.isDate();
      break;
    case Type::kLogic:
      type_ok = v.isLogic();
      break;
    default:
      break;
  }
  if (!type_ok)
    return Status::Invalid("type mismatch: field " + f.name + " is " + typeName(f.type) +
                           ", the value is " + typeName(v.type()));
  if (f.type == Type::kNum) {
    std::string tmp(static_cast<size_t>(f.len), ' ');
    if (!formatNumber(v.num(), f.len, f.dec, tmp.data())) return overflow(f, v.num());
  }
  // In a dBASE III memo file this byte ends the text, so whatever follows it would be lost on
  // reading.
  if (f.type == Type::kMemo && v.text().find(kEof) != std::string::npos)
    return Status::Invalid("field " + f.name + ": memo text cannot hold the byte 0x1A");
  return Status::Ok();
}

void DbfFile::setDeleted(bool on) {
  if (phantom() || !ready().ok()) return;
  char c = on ? '*' : ' ';
  // Setting the flag to what it already is causes no write.
  if (buf_[0] != c) {
    buf_[0] = c;
    dirty_ = true;
  }
}

// Replaces the whole record, deletion flag included, as a change still to be written. An image of
// the wrong length is ignored.
void DbfFile::setBuffer(std::string_view image) {
  if (phantom() || !ready().ok() || image.size() != buf_.size()) return;
  buf_.assign(image);
  dirty_ = true;
}

// Takes bytes that stand in the file already, so unlike setBuffer() it marks nothing for writing.
// A change still waiting in the buffer is dropped, so it has to be flushed before. The image must
// be one record long.
void DbfFile::setImage(uint32_t recno, std::string_view image) {
  stale_ = false;
  stale_error_ = Status::Ok();
  buf_.assign(image);
  recno_ = recno;
  dirty_ = false;
}

// Goes straight to the file, past the buffer and the cache, so a change not yet flushed is not
// seen. `first` counts from 1.
Status DbfFile::readRecords(uint32_t first, uint32_t n, char* out) {
  RT_TRY(checkOpen());
  uint64_t off = uint64_t(header_len_) + uint64_t(first - 1) * record_len_;
  size_t len = size_t(n) * size_t(record_len_), got = 0;
  RT_TRY(file_->readUnmapped(off, out, len, &got));
  // With first = 10, records of 20 bytes and 50 bytes read, records 10 and 11 are whole and 12 is
  // the one named.
  if (got < len)
    return Status::Corrupt(path_ + ": record " + std::to_string(first + got / record_len_) +
                           " cut short");
  return Status::Ok();
}

// A batch is about one megabyte: records of 100 bytes come 10485 at a time. The count is fixed for
// the whole scan, so records appended later are not visited.
RecordScan::RecordScan(DbfFile& t, uint32_t count)
    : t_(t), count_(count), batch_(std::max<uint32_t>(1, (1u << 20) / t.recordLen())) {}

// The pointer holds until a call has to load another batch. A batch begins at the record asked
// for, so a walk forward reads it once, while a walk backward would read a batch for each record.
Result<const char*> RecordScan::at(uint32_t recno) {
  if (recno < first_ || recno >= first_ + n_) {
    if (recno == 0 || recno > count_)
      return Status::Invalid(t_.path() + ": no record " + std::to_string(recno) + " to scan");
    // The last batch is shorter: with 25000 records in batches of 10485, the third starts at 20971
    // and holds 4030.
    n_ = std::min<uint32_t>(batch_, count_ - recno + 1);
    first_ = recno;
    buf_.resize(size_t(n_) * t_.recordLen());
    Status s = t_.readRecords(recno, n_, buf_.data());
    if (!s.ok()) {
      // With an empty window the next call reads again instead of pointing into a half-filled
      // buffer.
      n_ = 0;
      return s;
    }
  }
  return buf_.data() + size_t(recno - first_) * t_.recordLen();
}

// Forgets a change without writing it. A pending append is left alone, because it has a place in
// count_ that loadPhantom() must take back.
void DbfFile::discard() {
  if (pending_new_) return;
  dirty_ = false;
  forgetAll();
}

// An existing record is overwritten in place. A pending append is written here for the first time,
// and if that fails it is undone in the file and in memory.
Status DbfFile::flush() {
  if (!dirty_) return Status::Ok();
  RT_TRY(checkOpen());
  uint64_t off = uint64_t(header_len_) + uint64_t(recno_ - 1) * record_len_;
  if (!pending_new_) {
    Status w = file_->write(off, buf_.data(), buf_.size());
    if (!w.ok()) {
      // The file may hold part of the new image: read it afresh next time.
      forgetAll();
      return w.context("write record " + std::to_string(recno_));
    }
    remember(recno_);
    dirty_ = false;
    // Makes close() stamp the header with the date of the change.
    if (exclusive_) header_dirty_ = true;
    return Status::Ok();
  }
  // A record appended exclusively or under our table lock reaches the file
  // only now, with the end mark in the same write, then the count.
  buf_.push_back(kEof);
  Status s = file_->write(off, buf_.data(), buf_.size());
  buf_.pop_back();
  if (s.ok()) {
    s = writeHeaderCount();
    if (!s.ok()) {
      // The header may already hold the new count. The old one is put back before the record is
      // cut off, because parseHeader() refuses a count larger than the file holds.
      count_ = recno_ - 1;
      (void)writeHeaderCount();
      count_ = recno_;
    }
  }
  if (!s.ok()) {
    (void)file_->truncate(off);
    (void)file_->write(off, &kEof, 1);
    count_ = recno_ - 1;
    // Must be cleared before loadPhantom(), which would otherwise lower count_ a second time.
    pending_new_ = false;
    loadPhantom();
    return s.context("append to " + path_);
  }
  pending_new_ = false;
  dirty_ = false;
  remember(recno_);
  return Status::Ok();
}

// Writes bytes 1 to 7 in one go, three of date and four of count, and leaves the version byte
// alone.
Status DbfFile::writeHeaderCount() {
  char h[7];
  putToday(h);
  putU32(h + 3, count_);
  RT_TRY(file_->write(1, h, sizeof h));
  header_dirty_ = false;
  return Status::Ok();
}

// Adds a blank record and makes it the current one. With the table held exclusively or locked
// whole, the record exists only in memory until flush(). In shared use it is written at once and
// stays locked on return. before_write is called only in shared use; it gets the new number and
// can stop the append.
Status DbfFile::appendBlank(const std::function<Status(uint32_t recno)>& before_write, bool add) {
  RT_TRY(checkOpen());
  if (read_only_) return Status::Invalid(path_ + " is open read-only");
  RT_TRY(flush());
  if (exclusive_ || file_locked_) {
    if (count_ == 0xFFFFFFFFu) return Status::Overflow(path_ + ": table full");
    // Nobody else counts records: the new one is written with its contents.
    ++count_;
    buf_.assign(static_cast<size_t>(record_len_), ' ');
    stale_ = false;
    stale_error_ = Status::Ok();
    recno_ = count_;
    dirty_ = true;
    pending_new_ = true;
    return Status::Ok();
  }
  bool shared = true;
  {
    // Held until the header has its new count. Otherwise two stations could count at the same time
    // and both take the same number.
    Status s = file_->lock(kAppendLockOff, 1, true);
    if (!s.ok())
      return s.code() == Code::kLocked ? Status::Locked(path_ + ": another program is appending")
                                       : s;
  }
  auto release = [&] {
    if (shared) (void)file_->unlock(kAppendLockOff, 1);
  };
  Status s = refreshCount();
  if (!s.ok()) {
    release();
    return s;
  }
  if (count_ == 0xFFFFFFFFu) {
    release();
    return Status::Overflow(path_ + ": table full");
  }
  uint32_t n = count_ + 1;
  if (shared && !file_locked_) {
    // A record's lock lies at kAppendLockOff plus its number. Numbers start at 1, so the byte of
    // the append lock itself never stands for a record.
    s = file_->lock(kAppendLockOff + n, 1, true);
    if (!s.ok()) {
      release();
      return s.code() == Code::kLocked ? Status::Locked(path_ + " is locked by another program")
                                       : s;
    }
  }
  uint64_t off = uint64_t(header_len_) + uint64_t(count_) * record_len_;
  if (before_write) {
    s = before_write(n);
    if (!s.ok()) {
      if (shared && !file_locked_) (void)file_->unlock(kAppendLockOff + n, 1);
      release();
      return s.context("append to " + path_);
    }
  }
  // The record goes over the old end mark and brings a new one in the same write.
  std::string rec(static_cast<size_t>(record_len_) + 1, ' ');
  rec.back() = kEof;
  s = file_->write(off, rec.data(), rec.size());
  if (s.ok()) {
    count_ = n;
    s = writeHeaderCount();
    if (!s.ok()) {
      // The header may be half written: put the old count back first.
      count_ = n - 1;
      (void)writeHeaderCount();
    }
  }
  if (!s.ok()) {
    // Take back what reached the file: no torn record may stay behind.
    (void)file_->truncate(off);
    (void)file_->write(off, &kEof, 1);
    if (shared && !file_locked_) (void)file_->unlock(kAppendLockOff + n, 1);
    release();
    return s.context("append to " + path_);
  }
  if (shared && !file_locked_) {
    // Earlier record locks are given up only now, when the append has succeeded.
    if (!add) (void)releaseRecordLocks(0);
    rec_locks_.push_back(n);
  }
  release();
  buf_.assign(static_cast<size_t>(record_len_), ' ');
  stale_ = false;
  stale_error_ = Status::Ok();
  recno_ = n;
  dirty_ = false;
  return Status::Ok();
}

bool DbfFile::recordLocked(uint32_t recno) const {
  return std::find(rec_locks_.begin(), rec_locks_.end(), recno) != rec_locks_.end();
}

// Unlocks all records but `keep`; 0 is no record number and so keeps none. A failure does not stop
// the rest, and the first one is returned.
Status DbfFile::releaseRecordLocks(uint32_t keep) {
  Status first;
  std::vector<uint32_t> kept;
  for (uint32_t r : rec_locks_) {
    if (r == keep) {
      kept.push_back(r);
      continue;
    }
    Status s = file_->unlock(kAppendLockOff + r, 1);
    if (!s.ok() && first.ok()) first = s;
  }
  rec_locks_ = std::move(kept);
  return first;
}

// Without `add` the new lock replaces those held. They are released before the new one is tried,
// so a refusal leaves none. Exclusive use or a table lock covers the record already, and then
// nothing is taken.
Status DbfFile::lockRecord(uint32_t recno, bool add) {
  RT_TRY(checkOpen());
  if (read_only_) return Status::Invalid(path_ + " is open read-only");
  if (exclusive_ || file_locked_) return Status::Ok();
  if (recno == 0 || recno > count_) {
    RT_TRY(refreshCount());
    if (recno == 0 || recno > count_)
      return Status::Invalid(path_ + ": no record " + std::to_string(recno) + " to lock");
  }
  if (recordLocked(recno)) return add ? Status::Ok() : releaseRecordLocks(recno);
  if (!add) RT_TRY(releaseRecordLocks(0));
  Status s = file_->lock(kAppendLockOff + recno, 1, true);
  if (!s.ok())
    return s.code() == Code::kLocked ? Status::Locked(path_ + ": record " + std::to_string(recno) +
                                                      " is locked by another program")
                                     : s;
  rec_locks_.push_back(recno);
  return Status::Ok();
}

Status DbfFile::unlockRecord(uint32_t recno) {
  RT_TRY(checkOpen());
  if (!recordLocked(recno)) return Status::Ok();
  // The lock goes whatever the write says; a change it could not write is
  // dropped, never written later without the lock.
  Status s = recno == recno_ ? flush() : Status::Ok();
  if (!s.ok()) discard();
  rec_locks_.erase(std::find(rec_locks_.begin(), rec_locks_.end(), recno));
  Status u = file_->unlock(kAppendLockOff + recno, 1);
  return s.ok() ? u : s;
}

Status DbfFile::lockFile() {
  RT_TRY(checkOpen());
  if (read_only_) return Status::Invalid(path_ + " is open read-only");
  if (file_locked_) return Status::Ok();
  // Nobody else can have the table open, so a flag is enough.
  if (exclusive_) {
    file_locked_ = true;
    return Status::Ok();
  }
  Status s = file_->lock(kFileLockOff, kFileLockLen, true);
  if (!s.ok())
    return s.code() == Code::kLocked ? Status::Locked(path_ + " is locked by another program") : s;
  // The table lock covers the record locks of this open; dropping them one
  // by one later would cut holes into it.
  rec_locks_.clear();
  // Has to run before file_locked_ is set, because refreshCount() returns early from then on and
  // count_ would keep its old value.
  s = refreshCount();
  if (!s.ok()) {
    (void)file_->unlock(kFileLockOff, kFileLockLen);
    return s;
  }
  file_locked_ = true;
  return Status::Ok();
}

// Flushes while the locks are still held. An error there does not stop the releases, and the first
// error is the one returned.
Status DbfFile::unlockAll() {
  RT_TRY(checkOpen());
  Status s = flush();
  if (!s.ok() && !exclusive_) discard();
  if (exclusive_) {
    file_locked_ = false;
    rec_locks_.clear();
    return s;
  }
  Status r = releaseRecordLocks(0);
  if (s.ok()) s = r;
  if (file_locked_) {
    r = file_->unlock(kFileLockOff, kFileLockLen);
    if (s.ok()) s = r;
    file_locked_ = false;
  }
  return s;
}

Status DbfFile::zap() {
  RT_TRY(checkOpen());
  if (!exclusive_ || read_only_)
    return Status::Invalid(path_ + ": ZAP needs the table exclusively");
  dirty_ = false;
  // Cleared by hand: with count_ at 0, loadPhantom() would take one off for the pending append and
  // wrap round.
  pending_new_ = false;
  forgetAll();
  count_ = 0;
  // The count goes to 0 before the records are cut off. The other way round, a stop in between
  // would leave a count larger than the file holds, and parseHeader() would refuse the table.
  RT_TRY(writeHeaderCount());
  RT_TRY(file_->truncate(static_cast<uint64_t>(header_len_)));
  RT_TRY(file_->write(static_cast<uint64_t>(header_len_), &kEof, 1));
  if (dbt_) RT_TRY(dbt_->clear());
  loadPhantom();
  return Status::Ok();
}

// Copies the records not marked deleted to a temporary file and renames it over the table. Until
// the rename the old file is whole, so fail() has only the copy to remove. Records move up: with 2
// and 4 of five deleted, record 5 becomes 3, so record numbers kept elsewhere no longer fit. The
// memo file is not touched, so the block numbers stay right.
Status DbfFile::pack() {
  RT_TRY(checkOpen());
  if (!exclusive_ || read_only_)
    return Status::Invalid(path_ + ": PACK needs the table exclusively");
  RT_TRY(flush());
  forgetAll();
  std::string tmp = path_ + ".tmp";
  auto nf = fs_->open(tmp, io::Open::kCreate);
  if (!nf.ok()) return nf.status();
  std::unique_ptr<io::File> out = std::move(nf.value());
  // Held before the new file has its name, so nobody can open it between
  // the rename and our taking it.
  Status s = out->lock(kOpenLockOff, 1, true);
  auto fail = [&](Status st) {
    out.reset();
    (void)fs_->remove(tmp);
    return st.context("pack " + path_);
  };
  if (!s.ok()) return fail(s);
  std::string head(static_cast<size_t>(header_len_), '\0');
  s = file_->readExact(0, head.data(), head.size());
  if (!s.ok()) return fail(s);
  // Works in blocks of about 256 KiB: 2621 records of 100 bytes at a time.
  const size_t batch = std::max<size_t>(1, (256 * 1024) / static_cast<size_t>(record_len_));
  std::string in(batch * record_len_, '\0');
  std::string keep;
  keep.reserve(in.size());
  uint32_t live = 0;
  uint64_t wpos = head.size();
  for (uint32_t first = 1; first <= count_;) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(batch, uint64_t(count_) - first + 1));
    uint64_t off = uint64_t(header_len_) + uint64_t(first - 1) * record_len_;
    s = file_->readExact(off, in.data(), size_t(n) * record_len_);
    if (!s.ok()) return fail(s);
    keep.clear();
    for (uint32_t k = 0; k < n; ++k) {
      const char* r = in.data() + size_t(k) * record_len_;
      if (r[0] == '*') continue;
      keep.append(r, static_cast<size_t>(record_len_));
      ++live;
    }
    s = out->write(wpos, keep.data(), keep.size());
    if (!s.ok()) return fail(s);
    wpos += keep.size();
    first += n;
  }
  s = out->write(wpos, &kEof, 1);
  // The header goes last, as the number of records kept is known only now. The sync comes before
  // the rename, so that the table's name does not pass to a copy that is not yet on disk.
  putToday(&head[1]);
  putU32(&head[4], live);
  if (s.ok()) s = out->write(0, head.data(), head.size());
  if (s.ok()) s = out->sync();
  if (s.ok()) s = fs_->rename(tmp, path_);
  if (!s.ok()) return fail(s);
  // The old file is let go here. The mapping and the pages noted in seen_ belonged to it, so both
  // start afresh.
  file_ = std::move(out);
  mapped_ = file_->mapForReading();
  seen_.clear();
  count_ = live;
  header_dirty_ = false;
  rec_locks_.clear();
  loadPhantom();
  return Status::Ok();
}

}  // namespace rt::table
