/*
 * Opens tables kept beside the main set, making the table or its index when either is missing, and
 * can swap a table for one with other fields while its records are kept. Opening looks under a
 * shared lock on the folder first and takes the exclusive one only to create. A rebuild instead
 * holds the old table exclusively, renames the new file over it and drops the index, which the
 * next opening makes again.
 */
#include "documents/post_side_tables.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "store/station.h"
#include "store/tworz.h"

namespace documents {

namespace {

// Held while a table of the folder is opened (shared) or made (alone): a
// station never opens a table or index another is still writing.
class FolderLock {
 public:
  FolderLock(const std::filesystem::path& dir, bool alone) {
    fd_ = ::open((dir / "tworz.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, alone ? LOCK_EX : LOCK_SH) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    // Closing the descriptor also gives up the flock, so the lock lasts as long as the object's
    // scope.
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

rt::Status openSideTable(shell::Session& s, rt::table::WorkArea& a, const SideTable& t) {
  const std::string dbf = s.path(t.name + ".dbf");
  const std::string ntx = s.path(t.name + ".ntx");
  const std::filesystem::path dir = std::filesystem::path(dbf).parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return rt::Status::Io("Problem z " + t.name + ": " + ec.message());
  // With both files present the shared pass opens them and returns. Otherwise the lock is dropped
  // and taken alone, and existence is tested again, since another station may have made them
  // between the two passes.
  for (const bool alone : {false, true}) {
    FolderLock lock(dir, alone);
    if (!lock.held()) return rt::Status::Io("Problem z " + t.name);
    const bool whole = s.fs().exists(dbf) && s.fs().exists(ntx);
    if (!whole && !alone) continue;
    if (!whole) {
      if (!s.fs().exists(dbf) && !store::TWORZ(s, t.name + "," + t.fields))
        return rt::Status::Io("Problem z " + t.name);
      if (!s.fs().exists(ntx)) {
        RT_TRY(a.open(dbf));
        rt::Status made = a.orderCreate(ntx, t.key);
        // Closed even when the index could not be made; the index's error is returned ahead of the
        // closing one.
        rt::Status closed = a.close();
        RT_TRY(made);
        RT_TRY(closed);
      }
    }
    RT_TRY(a.open(dbf));
    RT_TRY(a.orderAdd(ntx));
    return a.setOrder(1);
  }
  return rt::Status::Io("Problem z " + t.name);
}

rt::Status rebuildSideTable(shell::Session& s, const SideTable& t) {
  const std::string dbf = s.path(t.name + ".dbf");
  const std::string kept = s.path(t.name + "_k.dbf");
  const std::string made = t.name + "_n";
  rt::table::WorkArea old;
  if (!old.open(dbf, {}, rt::table::Share::kExclusive).ok())
    return rt::Status::Locked("Problem z " + t.name);
  if (s.fs().exists(kept)) RT_TRY(s.fs().remove(kept));
  rt::Status st = old.copyTo(kept);
  if (st.ok() && !store::TWORZ(s, made + "," + t.fields))
    st = rt::Status::Io("Problem z " + t.name);
  if (st.ok()) {
    rt::table::WorkArea fresh;
    st = fresh.open(s.path(made + ".dbf"));
    if (st.ok()) st = fresh.appendFrom(kept);
    rt::Status closed = fresh.close();
    if (st.ok()) st = closed;
  }
  // Put in place while the old table is still held: no station opens it
  // between.
  if (st.ok()) st = s.fs().rename(s.path(made + ".dbf"), dbf);
  const std::string ntx = s.path(t.name + ".ntx");
  // The old index was built over the replaced file. With it gone, openSideTable finds the table
  // not whole and builds the index from the new records.
  if (st.ok() && s.fs().exists(ntx)) st = s.fs().remove(ntx);
  rt::Status closed = old.close();
  if (s.fs().exists(kept)) store::logFailure(s, s.fs().remove(kept), t.name);
  return st.ok() ? closed : st;
}

}  // namespace documents
