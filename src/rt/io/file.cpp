#include "rt/io/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace rt::io {

Status File::readExact(uint64_t off, void* buf, size_t n) {
  size_t got = 0;
  RT_TRY(read(off, buf, n, &got));
  if (got != n) return Status::Corrupt(path() + ": file ends too early");
  return Status::Ok();
}

namespace {

Status errnoStatus(const std::string& what, const std::string& path, int err) {
  return Status::Io(what + " " + path + ": " + std::strerror(err));
}

// A mapped page whose file was cut short under it (another process rolling
// back a failed append) faults with SIGBUS instead of reading short. A read
// from a mapping runs under this guard: the fault returns to the read, which
// drops the mapping and asks the system instead.
thread_local sigjmp_buf* t_bus_guard = nullptr;

void onBus(int sig, siginfo_t*, void*) {
  if (t_bus_guard) siglongjmp(*t_bus_guard, 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void guardBusOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onBus;
    // Not blocked inside the handler, so leaving it by a jump needs no mask restore.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, nullptr);
  });
}

// Copies from a mapping; false when the pages are no longer there.
bool copyGuarded(void* to, const uint8_t* from, size_t n) {
  sigjmp_buf jb;
  if (sigsetjmp(jb, 0) != 0) {
    t_bus_guard = nullptr;
    return false;
  }
  t_bus_guard = &jb;
  // Keeps the copy between the two stores as the handler sees them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_bus_guard = nullptr;
  return true;
}

class PosixFile : public File {
 public:
  PosixFile(std::string path, int fd) : File(std::move(path)), fd_(fd) {}
  ~PosixFile() override {
    unmap();
    ::close(fd_);
  }

  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    if (map_ && off + n <= map_len_ && off + n >= off) {
      if (copyGuarded(buf, map_ + off, n)) {
        *got = n;
        return Status::Ok();
      }
      unmap();
    }
    return readUnmapped(off, buf, n, got);
  }

  Status readUnmapped(uint64_t off, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r =
          ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errnoStatus("read", path(), errno);
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::Ok();
  }

  Status write(uint64_t off, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                           static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errnoStatus("write", path(), errno);
      }
      done += static_cast<size_t>(r);
    }
    return Status::Ok();
  }

  Result<uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errnoStatus("stat", path(), errno);
    if (map_wanted_) follow(static_cast<uint64_t>(st.st_size));
    return static_cast<uint64_t>(st.st_size);
  }

  Status truncate(uint64_t len) override {
    // A mapped page beyond the new end would fault on the next read.
    unmap();
    if (::ftruncate(fd_, static_cast<off_t>(len)) != 0)
      return errnoStatus("truncate", path(), errno);
    return Status::Ok();
  }

  bool mapForReading() override {
    if (!map_wanted_) {
      struct statfs fs;
      if (::fstatfs(fd_, &fs) != 0 || !coherentFileSystem(fs.f_type)) return false;
      guardBusOnce();
      map_wanted_ = true;
    }
    return size().ok() && map_ != nullptr;
  }

  Status sync() override {
    if (::fdatasync(fd_) != 0) return errnoStatus("sync", path(), errno);
    return Status::Ok();
  }

  Status lock(uint64_t off, uint64_t len, bool exclusive) override {
    return setLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
  }

  Status unlock(uint64_t off, uint64_t len) override { return setLock(F_UNLCK, off, len); }

  std::pair<uint64_t, uint64_t> identity() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return {0, 0};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }

 private:
  // Open-file-description locks: they belong to this open file, so two
  // opens in one process conflict as two stations would, and closing one
  // descriptor does not drop the locks of another. Shares that refuse them
  // (EINVAL) fall back to classic process locks.
  Status setLock(short type, uint64_t off, uint64_t len) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    for (;;) {
      int cmd = ofd_ ? F_OFD_SETLK : F_SETLK;
      if (::fcntl(fd_, cmd, &fl) == 0) return Status::Ok();
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return Status::Locked(path() + " is locked");
      if (errno == EINVAL && ofd_) {
        ofd_ = false;
        continue;
      }
      return errnoStatus("lock", path(), errno);
    }
  }

  // File systems whose mappings share the page cache that every reader and
  // writer of the file goes through. Network and user-space file systems
  // may cache pages of their own, so they are left out.
  static bool coherentFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
      case 0xEF53:      // ext2/3/4
      case 0x58465342:  // xfs
      case 0x9123683E:  // btrfs
      case 0x01021994:  // tmpfs
      case 0x794C7630:  // overlayfs
      case 0x2FC12FC1:  // zfs
      case 0xF2F52010:  // f2fs
        return true;
      default:
        return false;
    }
  }

  // Maps the first `len` bytes (never beyond the end of the file, where a
  // read would fault). A failure only leaves reads on the system call.
  void follow(uint64_t len) {
    if (len == map_len_ && map_) return;
    unmap();
    if (len == 0 || len > (uint64_t{1} << 40)) return;
    void* p = ::mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return;
    map_ = static_cast<const uint8_t*>(p);
    map_len_ = len;
  }

  void unmap() {
    if (map_) ::munmap(const_cast<uint8_t*>(map_), static_cast<size_t>(map_len_));
    map_ = nullptr;
    map_len_ = 0;
  }

  int fd_;
  bool ofd_ = true;
  bool map_wanted_ = false;
  const uint8_t* map_ = nullptr;
  uint64_t map_len_ = 0;
};

class PosixFs : public Fs {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, Open mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case Open::kRead:
        flags |= O_RDONLY;
        break;
      case Open::kReadWrite:
        flags |= O_RDWR;
        break;
      case Open::kCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case Open::kKeep:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      if (errno == ENOENT) return Status::NotFound("no file " + path);
      return errnoStatus("open", path, errno);
    }
    return std::unique_ptr<File>(new PosixFile(path, fd));
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  Status remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errnoStatus("remove", path, errno);
    return Status::Ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errnoStatus("rename", from, errno);
    return Status::Ok();
  }

  Status makeDirs(const std::string& path) override {
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
      size_t next = path.find('/', pos);
      if (next == std::string::npos) next = path.size();
      cur = path.substr(0, next);
      if (!cur.empty() && ::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST)
        return errnoStatus("mkdir", cur, errno);
      pos = next + 1;
    }
    return Status::Ok();
  }

  Result<std::vector<DirEntry>> list(const std::string& dir) override {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errnoStatus("list", dir, errno);
    std::vector<DirEntry> out;
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      DirEntry de;
      de.name = name;
      if (::stat((dir + "/" + name).c_str(), &st) == 0) {
        de.is_dir = S_ISDIR(st.st_mode);
        de.size = static_cast<uint64_t>(st.st_size);
        de.mtime = st.st_mtime;
      }
      out.push_back(std::move(de));
    }
    ::closedir(d);
    return out;
  }
};

}  // namespace

Fs& Fs::real() {
  static PosixFs fs;
  return fs;
}

class FaultFile : public File {
 public:
  FaultFile(FaultFs& fs, std::unique_ptr<File> base)
      : File(base->path()), fs_(fs), base_(std::move(base)) {}

  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    const int no = ++fs_.reads_;
    if (fs_.on_read) fs_.on_read(path(), no);
    return base_->read(off, buf, n, got);
  }
  Status write(uint64_t off, const void* buf, size_t n) override {
    int no = ++fs_.writes_;
    if (fs_.on_write) {
      Status s = fs_.on_write(path(), no);
      if (!s.ok()) {
        if (fs_.short_write_bytes > 0)
          (void)base_->write(off, buf, std::min(n, fs_.short_write_bytes));
        return s;
      }
    }
    return base_->write(off, buf, n);
  }
  Result<uint64_t> size() override { return base_->size(); }
  Status truncate(uint64_t len) override { return base_->truncate(len); }
  Status sync() override { return base_->sync(); }
  Status lock(uint64_t off, uint64_t len, bool exclusive) override {
    if (fs_.locks_never_come) return Status::Locked(path() + " is locked");
    return base_->lock(off, len, exclusive);
  }
  Status unlock(uint64_t off, uint64_t len) override { return base_->unlock(off, len); }
  std::pair<uint64_t, uint64_t> identity() override { return base_->identity(); }

 private:
  FaultFs& fs_;
  std::unique_ptr<File> base_;
};

Result<std::unique_ptr<File>> FaultFs::open(const std::string& path, Open mode) {
  auto f = base_.open(path, mode);
  if (!f.ok()) return f.status();
  return std::unique_ptr<File>(new FaultFile(*this, std::move(f.value())));
}

Status FaultFs::rename(const std::string& from, const std::string& to) {
  if (on_write) RT_TRY(on_write(to, ++writes_));
  return base_.rename(from, to);
}

Result<std::string> readWholeFile(Fs& fs, const std::string& path) {
  auto f = fs.open(path, Open::kRead);
  if (!f.ok()) return f.status();
  auto sz = (*f)->size();
  if (!sz.ok()) return sz.status();
  std::string data(*sz, '\0');
  size_t got = 0;
  RT_TRY((*f)->read(0, data.data(), data.size(), &got));
  data.resize(got);
  return data;
}

Status writeFileAtomic(Fs& fs, const std::string& path, const std::string& data) {
  std::string tmp = path + ".tmp";
  {
    auto f = fs.open(tmp, Open::kCreate);
    if (!f.ok()) return f.status();
    Status s = (*f)->write(0, data.data(), data.size());
    if (s.ok()) s = (*f)->sync();
    if (!s.ok()) {
      f.value().reset();
      (void)fs.remove(tmp);
      return s;
    }
  }
  Status s = fs.rename(tmp, path);
  if (!s.ok()) (void)fs.remove(tmp);
  return s;
}

}  // namespace rt::io
