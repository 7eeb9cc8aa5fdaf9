// One open DBF table: its header and field descriptors, one record buffer,
// the reading and writing of field values, appends, and the byte-range
// locks that let several processes share the file. Each open is its own
// open file description, so two opens of one table (two work areas, two
// stations) exclude each other's locks alike. The memo file, when the table
// has memo fields, is opened and owned here too.
//
// Lock bytes (far past any data, so they never block reads):
//   1,000,000,000            append lock (while the count changes)
//   1,000,000,000 + n        record n
//   1,000,000,001, 1e9 long  the whole table (covers every record lock)
//   0x7FFFFFFF               held shared by every shared open and exclusive
//                            by an exclusive open, from open to close
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/io/file.h"
#include "rt/table/cache_budget.h"
#include "rt/table/dbt.h"
#include "rt/table/structure.h"

namespace rt::table {

constexpr uint64_t kAppendLockOff = 1'000'000'000;
constexpr uint64_t kFileLockOff = 1'000'000'001;
constexpr uint64_t kFileLockLen = 1'000'000'000;
constexpr uint64_t kOpenLockOff = 0x7FFFFFFF;

enum class Share { kShared, kExclusive };

struct OpenOptions {
  Share share = Share::kShared;
  // Opened for reading only: no writes, no locks but the shared open lock.
  // Not with kExclusive.
  bool read_only = false;
};

class DbfFile {
 public:
  // Writes an empty table (and its memo file when a field is M). `fields`
  // are checked (checkFields). An existing file of that name is replaced.
  static Status create(io::Fs& fs, const std::string& path, std::vector<FieldDef> fields);
  // kNotFound without the file (or without its memo file), kLocked when the
  // open conflicts with another (exclusive against any), kCorrupt when the
  // header does not describe a table of this family.
  static Result<std::unique_ptr<DbfFile>> open(io::Fs& fs, const std::string& path,
                                               OpenOptions opt = {});
  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  // Writes what is pending, the header when this open changed the table,
  // and releases every lock. The object is unusable afterwards.
  Status close();

  const std::string& path() const { return path_; }
  io::Fs& fs() const { return *fs_; }
  bool exclusive() const { return exclusive_; }
  bool readOnly() const { return read_only_; }

  // Structure.
  const std::vector<FieldDef>& fields() const { return fields_; }
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  // -1 when there is no such field; the name is compared without case.
  int fieldIndex(std::string_view name) const;
  int fieldOffset(int i) const { return offsets_[i]; }
  int recordLen() const { return record_len_; }
  int headerLen() const { return header_len_; }
  uint8_t version() const { return version_; }
  bool hasMemo() const { return dbt_ != nullptr; }
  DbtFile* memo() const { return dbt_.get(); }

  // The number of records as last seen. refreshCount() takes it from the
  // file size in shared mode (another process may have appended); an
  // exclusive open keeps its own count.
  uint32_t recCount() const { return count_; }
  Status refreshCount();

  // The record buffer. read(n) loads record n with one read; a number
  // outside 1..recCount() (after a refresh) gives the blank phantom record
  // recCount()+1 that stands for the end of the table.
  Status read(uint32_t recno);
  // read(n) that leaves the reading to the first look at the buffer (a
  // field, the deletion flag, the image), so moving over records nobody
  // looks at reads nothing. A read that fails then leaves a blank buffer;
  // ready() and get() tell why.
  Status point(uint32_t recno);
  Status ready() const {
    fill();
    return stale_error_;
  }
  void loadPhantom();
  uint32_t recno() const { return recno_; }
  bool phantom() const { return recno_ == 0 || recno_ > count_; }
  std::string_view buffer() const {
    fill();
    return buf_;
  }
  std::string_view raw(int i) const {
    fill();
    return std::string_view(buf_).substr(offsets_[i], fields_[i].len);
  }

  // A field of the buffered record, parsed on demand. A numeric field that
  // is not a number (e.g. overflow asterisks) reads as 0, an invalid date as
  // the empty date; only a damaged memo pointer is an error.
  Result<Value> get(int i) const;
  // Into the buffer; the record reaches the file at flush(). A memo's text
  // is written to the memo file at once. Errors: kInvalid for a value of
  // another type, kOverflow for a number that does not fit its width.
  // The caller checks locking (canWrite).
  Status put(int i, const Value& v);
  // Whether put(i, v) would take the value (type and width), writing nothing.
  Status check(int i, const Value& v) const;
  bool deleted() const {
    fill();
    return !buf_.empty() && buf_[0] == '*';
  }
  void setDeleted(bool on);
  // Copies a whole record image (same structure) into the buffer.
  void setBuffer(std::string_view image);
  // Makes `image`, record `recno` as a scan read it from the file, the
  // buffered record, as read(recno) would.
  void setImage(uint32_t recno, std::string_view image);
  // Records first .. first + n - 1 as the file holds them, in one read past
  // any mapping of the file (a scan of the whole table).
  Status readRecords(uint32_t first, uint32_t n, char* out);
  bool dirty() const { return dirty_; }
  Status flush();
  // Drops the buffered change of a stored record (not of an exclusive
  // append still pending); the next read comes from the file.
  void discard();

  // Appends a blank record and makes it the buffered one. Shared: under the
  // append lock, with the count taken from the file size, the new record
  // locked (other record locks of this open released); kLocked when another
  // process holds the append lock or the table lock.
  // `before_write`, when given, hears the new record's number before the
  // blank record reaches the file; its failure writes nothing. `add` keeps
  // this open's other record locks.
  Status appendBlank(const std::function<Status(uint32_t recno)>& before_write = {},
                     bool add = false);

  // Locks of this open. A record lock releases this open's other record
  // locks unless `add` asks to keep them (a step that must hold several
  // records at once). In exclusive mode every lock succeeds at once.
  Status lockRecord(uint32_t recno, bool add = false);
  Status unlockRecord(uint32_t recno);
  Status lockFile();
  Status unlockAll();
  bool fileLocked() const { return file_locked_; }
  bool recordLocked(uint32_t recno) const;
  const std::vector<uint32_t>& lockedRecords() const { return rec_locks_; }
  // Whether this open may write record `recno` now.
  bool canWrite(uint32_t recno) const {
    return !read_only_ && (exclusive_ || file_locked_ || recordLocked(recno));
  }

  // The budget the record cache of an unmapped exclusive open draws on
  // (null: its own bound). The budget outlives the open.
  void setBudget(CacheBudget* b);

  // Exclusive only: every record removed (ZAP), the memo file emptied.
  Status zap();
  // Exclusive only: deleted records removed (PACK). The table is written
  // anew beside the old one and renamed over it; memo blocks stay put.
  Status pack();

 private:
  DbfFile() = default;
  Status init(bool read_only);
  Status parseHeader(const std::string& head, uint64_t size);
  Status writeHeaderCount();
  Status checkOpen() const;
  Status releaseRecordLocks(uint32_t keep);

  io::Fs* fs_ = nullptr;
  std::unique_ptr<io::File> file_;
  std::unique_ptr<DbtFile> dbt_;
  std::string path_;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool closed_ = false;

  uint8_t version_ = 0x03;
  int header_len_ = 0;
  int record_len_ = 0;
  std::vector<FieldDef> fields_;
  std::vector<int> offsets_;
  uint32_t count_ = 0;
  bool header_dirty_ = false;  // exclusive: count or date to write at close

  std::string buf_;
  // point() named recno_ and nothing has read it yet. The buffer's readers
  // are const, and reading it in does not change the record they see.
  bool stale_ = false;
  Status stale_error_;
  void fill() const {
    if (stale_) const_cast<DbfFile*>(this)->fillNow();
  }
  void fillNow();
  Status loadRecord();
  uint32_t recno_ = 0;
  bool dirty_ = false;
  bool pending_new_ = false;  // exclusive: appended, not yet in the file

  bool mapped_ = false;        // reads come from a mapping of the file
  std::vector<uint8_t> seen_;  // 4 KB pages of the file a record was read from
  Status readImage(uint64_t off);
  CacheBudget* budget_ = nullptr;

  // Records read or written through an exclusive open of a file that cannot
  // be mapped (a network share): nobody else writes the file, so they stay
  // valid until we change them. Bounded; when full it starts again empty
  // rather than paying for an eviction order.
  static constexpr size_t kRecordCacheBytes = 64u << 20;
  bool cached(uint32_t recno);
  void remember(uint32_t recno);
  void forgetAll();
  std::unordered_map<uint32_t, uint32_t> cache_slot_;
  std::string cache_;

  bool file_locked_ = false;
  std::vector<uint32_t> rec_locks_;
};

// The records of a table in ascending order, read a megabyte at a time
// into a buffer of its own: the record buffer and the caches stay as they
// are. For builds and checks, which visit every record once.
class RecordScan {
 public:
  RecordScan(DbfFile& t, uint32_t count);
  // The image of record `recno` (1..count, never lower than the last asked).
  Result<const char*> at(uint32_t recno);

 private:
  DbfFile& t_;
  uint32_t count_;
  uint32_t batch_;
  uint32_t first_ = 0, n_ = 0;
  std::vector<char> buf_;
};

// The field descriptors of a DBF header, read on their 32-byte grid from
// byte 32 of `head` (the file's first bytes) up to the end mark, whatever the
// header length says: the open and the repair judge the length against them.
struct FieldDescriptors {
  std::vector<FieldDef> fields;
  int record_len = 1;  // the deletion flag and every field
  int end = -1;        // offset of the end mark; -1: `head` ended first
};
// A header is at most this long (its length is 16 bits).
constexpr size_t kMaxHeaderBytes = 65536;
// kCorrupt (or kUnsupported) for the first descriptor that is not sound.
Result<FieldDescriptors> readFieldDescriptors(std::string_view head, const std::string& path);
// Empty when the header length fits the descriptors and the file (`head`
// holds at least the header and the first record's flag where the file
// has them), else what is wrong, for the operator.
std::string headerLengthFault(std::string_view head, const FieldDescriptors& d, uint64_t header_len,
                              uint64_t size);
// Empty when the file holds every record the header counts, else what is
// wrong: too high a count, or a last record cut short.
std::string countFault(uint32_t header_count, uint64_t header_len, int record_len, uint64_t size);

// The value of a number field's bytes. Anything but an optionally signed
// decimal number (overflow asterisks, stray letters) reads as 0.
double parseNumberField(std::string_view s);

// The table file path for a name given with or without ".dbf", and the
// memo or index file beside it (the extension keeps the case of the
// table's).
std::string withExtension(std::string_view path, std::string_view ext);
std::string siblingPath(std::string_view dbf_path, std::string_view ext);

}  // namespace rt::table
