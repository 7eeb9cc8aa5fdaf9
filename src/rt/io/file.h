// The one seam between the platform and the operating system's files:
// open, positional read and write, size, truncate, sync, byte-range locks,
// rename and remove. Every call reports failure as a Status. A fault-
// injecting implementation stands behind the same interface for tests that
// need a short write, a full disk or a lock that never comes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/status.h"

namespace rt::io {

enum class Open {
  kRead,       // existing file, read only
  kReadWrite,  // existing file
  kCreate,     // create or truncate, read-write
  kKeep,       // existing file kept as it is, else a new empty one; read-write
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at off; *got says how many (fewer only at end of file).
  virtual Status read(uint64_t off, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at off, or fails (kIo, with the system's reason).
  virtual Status write(uint64_t off, const void* buf, size_t n) = 0;
  virtual Result<uint64_t> size() = 0;
  virtual Status truncate(uint64_t len) = 0;
  virtual Status sync() = 0;
  // Non-blocking byte-range lock belonging to this open file (not to the
  // process): kLocked when another open file holds a conflicting range.
  virtual Status lock(uint64_t off, uint64_t len, bool exclusive) = 0;
  virtual Status unlock(uint64_t off, uint64_t len) = 0;
  // Identity of the file on disk (device, inode), to tell two opens of one file.
  virtual std::pair<uint64_t, uint64_t> identity() = 0;
  // Asks that reads be served from a shared mapping of the file, which sees
  // other processes' writes without a system call per read. Granted only on
  // local file systems, whose page cache makes the mapping as fresh as a
  // read; a network share or a wrapper keeps plain reads (false). The
  // mapping follows the size the file had at the last size() and is dropped
  // by truncate(); reads beyond it fall back to the system call.
  virtual bool mapForReading() { return false; }
  // read() past the mapping: a long sequential scan reads through the
  // system call into the caller's buffer, so the pages it passes do not
  // stay mapped into this process.
  virtual Status readUnmapped(uint64_t off, void* buf, size_t n, size_t* got) {
    return read(off, buf, n, got);
  }
  const std::string& path() const { return path_; }

  // read() that fails with kCorrupt unless all n bytes were there.
  Status readExact(uint64_t off, void* buf, size_t n);

 protected:
  explicit File(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

struct DirEntry {
  std::string name;
  bool is_dir = false;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch
};

class Fs {
 public:
  virtual ~Fs() = default;
  virtual Result<std::unique_ptr<File>> open(const std::string& path, Open mode) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Atomic replacement of `to` by `from` on one file system.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  virtual Status makeDirs(const std::string& path) = 0;
  virtual Result<std::vector<DirEntry>> list(const std::string& dir) = 0;

  // The real file system of this machine.
  static Fs& real();
};

// Wraps another Fs and fails on demand: tests break a write at a chosen
// point and check that nothing half-written remains.
class FaultFs : public Fs {
 public:
  explicit FaultFs(Fs& base) : base_(base) {}
  // Called before every write with the file's path and the running count
  // of writes through this Fs; a non-ok Status is returned instead of writing.
  std::function<Status(const std::string& path, int write_no)> on_write;
  // Called before every read with the file's path and the running count of
  // reads: what another process does between two reads of one caller.
  std::function<void(const std::string& path, int read_no)> on_read;
  // A short write: only this many bytes of the failing write reach the file.
  size_t short_write_bytes = 0;
  // When set, every lock() answers kLocked.
  bool locks_never_come = false;

  Result<std::unique_ptr<File>> open(const std::string& path, Open mode) override;
  bool exists(const std::string& path) override { return base_.exists(path); }
  Status remove(const std::string& path) override { return base_.remove(path); }
  Status rename(const std::string& from, const std::string& to) override;
  Status makeDirs(const std::string& path) override { return base_.makeDirs(path); }
  Result<std::vector<DirEntry>> list(const std::string& dir) override { return base_.list(dir); }

  int writes() const { return writes_; }
  // Reads through this Fs so far (a test of what is read, not only when).
  int reads() const { return reads_; }

 private:
  friend class FaultFile;
  Fs& base_;
  int writes_ = 0;
  int reads_ = 0;
};

// Whole-file helpers over an Fs.
Result<std::string> readWholeFile(Fs& fs, const std::string& path);
// Writes to path + ".tmp", syncs, then renames over path: a reader sees the
// old content or the new, never a torn file.
Status writeFileAtomic(Fs& fs, const std::string& path, const std::string& data);

}  // namespace rt::io
