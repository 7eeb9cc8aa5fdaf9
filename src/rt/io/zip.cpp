/*
 * Writes and reads ZIP archives through libzip. A writer collects members with addFile() and does
 * the real work in close(), where the sources are read and compressed; dropped before that, it
 * discards everything. A reader lists the members when it opens, then streams them through read(),
 * on which both extract() and testZip() are built. Each side keeps its libzip handle in an Impl
 * whose destructor discards a handle still set, so close() clears the pointer once libzip has
 * freed it.
 */
#include "rt/io/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

namespace rt::io {

namespace {

std::string zipError(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

std::string openError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string m = zip_error_strerror(&e);
  zip_error_fini(&e);
  return m;
}

}  // namespace

// Owns the handle until close() gives it up. zip_discard() frees it without writing, so a writer
// dropped early leaves the target as it was.
struct ZipWriter::Impl {
  zip_t* za = nullptr;
  std::string path;
  std::vector<uint64_t> sizes;  // of the sources, to tell which member is being compressed
  ~Impl() {
    if (za) zip_discard(za);
  }
};

Result<ZipWriter> ZipWriter::create(const std::string& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return Status::Io(path + ": " + openError(err));
  ZipWriter w;
  w.impl_ = std::make_unique<Impl>();
  w.impl_->za = za;
  w.impl_->path = path;
  return w;
}

ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Status ZipWriter::addFile(const std::string& member, const std::string& source, int level) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0)
    return Status::NotFound(source + ": " + std::strerror(errno));
  // Only the file's own bytes are archived: a link or a device in the data
  // tree is not followed into an archive a restore would trust.
  if (!S_ISREG(st.st_mode)) return Status::Invalid(source + ": not a regular file");
  zip_t* za = impl_->za;
  zip_error_t e;
  zip_error_init(&e);
  zip_source_t* src = zip_source_file_create(source.c_str(), 0, -1, &e);
  if (!src) {
    Status s = Status::Io(source + ": " + zip_error_strerror(&e));
    zip_error_fini(&e);
    return s;
  }
  zip_error_fini(&e);
  // Once this succeeds the archive owns src and frees it; only after a failure is it still ours to
  // free.
  const zip_int64_t idx = zip_file_add(za, member.c_str(), src, ZIP_FL_ENC_GUESS);
  if (idx < 0) {
    zip_source_free(src);
    return Status::Io(member + ": " + zipError(za));
  }
  // The Unix mode goes in the upper 16 bits, where ZipReader::open() looks for it: S_IFREG | 0644
  // is 0x81A4, stored as 0x81A40000. Members get this mode whatever the source file has.
  if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE,
                               static_cast<zip_uint32_t>(level)) != 0 ||
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFREG | 0644) << 16) != 0 ||
      zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), st.st_mtime, 0) != 0)
    return Status::Io(member + ": " + zipError(za));
  // names_ and sizes grow together, so that one index means the same member in both when
  // onProgress() looks it up.
  names_.push_back(member);
  impl_->sizes.push_back(static_cast<uint64_t>(st.st_size));
  return Status::Ok();
}

namespace {

// Holds pointers to what close() already has. `shown` starts at a value no index reaches, so that
// member 0 counts as new.
struct ProgressState {
  const std::function<void(const std::string&)>* fn;
  const std::vector<std::string>* names;
  const std::vector<uint64_t>* sizes;
  uint64_t total = 0;
  size_t shown = SIZE_MAX;
};

// Turns the overall fraction into a member by adding up source sizes. With sizes 100, 300 and 600,
// done = 0.25 is byte 250: the first member is passed, the second reaches to 400, so index 1 is
// reported. The loop stops at the last member, which keeps done = 1 in range. Calls come in steps,
// so a small member can be passed over unreported.
void onProgress(zip_t*, double done, void* ud) {
  auto* p = static_cast<ProgressState*>(ud);
  const double at = done * static_cast<double>(p->total);
  double sum = 0;
  size_t i = 0;
  while (i + 1 < p->sizes->size() && sum + static_cast<double>((*p->sizes)[i]) <= at)
    sum += static_cast<double>((*p->sizes)[i++]);
  if (i != p->shown && i < p->names->size()) {
    p->shown = i;
    (*p->fn)((*p->names)[i]);
  }
}

}  // namespace

Status ZipWriter::close(const std::function<void(const std::string&)>& progress) {
  ProgressState state{&progress, &names_, &impl_->sizes};
  for (uint64_t n : impl_->sizes) state.total += n;
  if (progress && !names_.empty())
    zip_register_progress_callback_with_state(impl_->za, 0.01, onProgress, nullptr, &state);
  // An archive of nothing is still written, so that a caller never keeps
  // an older one under the new name by mistake.
  if (names_.empty()) {
    // libzip writes no file for an archive without members, so the handle is dropped and the file
    // written by hand.
    zip_discard(impl_->za);
    impl_->za = nullptr;
    // The end-of-directory record alone makes a valid archive: four signature bytes and 18 zeros,
    // which say that there are no members.
    static const unsigned char kEmpty[22] = {'P', 'K', 5, 6};
    const int fd = ::open(impl_->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Status::Io(impl_->path + ": " + std::strerror(errno));
    const bool ok = ::write(fd, kEmpty, sizeof kEmpty) == static_cast<ssize_t>(sizeof kEmpty);
    ::close(fd);
    return ok ? Status::Ok() : Status::Io(impl_->path + ": short write");
  }
  if (zip_close(impl_->za) != 0) {
    Status s = Status::Io(impl_->path + ": " + zipError(impl_->za));
    return s;  // the destructor discards what was begun
  }
  // zip_close() has freed the handle; left set, it would be discarded a second time by ~Impl.
  impl_->za = nullptr;
  return Status::Ok();
}

struct ZipReader::Impl {
  zip_t* za = nullptr;
  std::string path;
  ~Impl() {
    if (za) zip_discard(za);
  }
};

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(const std::string& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) {
    // A missing file is told apart from a damaged one; the other open errors count as corrupt.
    if (err == ZIP_ER_NOENT) return Status::NotFound(path + ": " + openError(err));
    return Status::Corrupt(path + ": " + openError(err));
  }
  ZipReader r;
  r.impl_ = std::make_unique<Impl>();
  r.impl_->za = za;
  r.impl_->path = path;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const auto idx = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, idx, ZIP_FL_ENC_RAW, &st) != 0)
      return Status::Corrupt(path + ": member " + std::to_string(i) + ": " + zipError(za));
    ZipMember m;
    m.index = idx;
    m.name = st.name ? st.name : "";
    m.size = st.size;
    m.crc = st.crc;
    m.is_dir = !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\');
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, idx, 0, &opsys, &attr) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      const mode_t mode = static_cast<mode_t>(attr >> 16);
      const mode_t type = mode & S_IFMT;
      // A mode without type bits is taken as a plain file. A symbolic link stored with attributes
      // 0xA1FF0000 gives mode 0xA1FF and type 0xA000, which is S_IFLNK.
      m.is_link = type != 0 && type != S_IFREG && type != S_IFDIR;
    }
    r.members_.push_back(std::move(m));
  }
  return r;
}

// The buffer is used again for the next piece, so the sink must copy what it wants to keep. An
// error from the sink ends the reading and is returned as it is.
Status ZipReader::read(const ZipMember& m, const std::function<Status(std::string_view)>& sink) {
  zip_t* za = impl_->za;
  zip_file_t* f = zip_fopen_index(za, m.index, 0);
  const std::string where = impl_->path + ": " + m.name;
  if (!f) return Status::Corrupt(where + ": " + zipError(za));
  std::vector<char> buf(1 << 16);
  uint64_t total = 0;
  Status out;
  for (;;) {
    const zip_int64_t got = zip_fread(f, buf.data(), buf.size());
    if (got < 0) {
      out = Status::Corrupt(where + ": " + zip_error_strerror(zip_file_get_error(f)));
      break;
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    out = sink(std::string_view(buf.data(), static_cast<size_t>(got)));
    if (!out.ok()) break;
  }
  zip_fclose(f);
  if (!out.ok()) return out;
  // libzip checks the CRC of a stream read to its end (a mismatch fails
  // the last read); the size is counted here.
  if (total != m.size) return Status::Corrupt(where + ": size differs from the stored one");
  return Status::Ok();
}

// O_NOFOLLOW refuses a `dest` that is itself a symbolic link. After an error the file may hold
// part of the member, and removing it is left to the caller.
Status ZipReader::extract(const ZipMember& m, const std::string& dest) {
  const int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Io(dest + ": " + std::strerror(errno));
  Status st = read(m, [&](std::string_view piece) {
    const char* p = piece.data();
    size_t left = piece.size();
    while (left > 0) {
      // write() may take less than it was given, so the loop goes on from where it stopped.
      const ssize_t w = ::write(fd, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        return Status::Io(dest + ": " + std::strerror(errno));
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
    return Status::Ok();
  });
  if (st.ok() && ::fsync(fd) != 0) st = Status::Io(dest + ": " + std::strerror(errno));
  if (::close(fd) != 0 && st.ok()) st = Status::Io(dest + ": " + std::strerror(errno));
  return st;
}

Status testZip(const std::string& path,
               const std::function<Status(const ZipMember&, std::string_view head)>& check,
               size_t head_bytes) {
  auto r = ZipReader::open(path);
  if (!r.ok()) return r.status();
  for (const ZipMember& m : r->members()) {
    std::string head;
    RT_TRY(r->read(m, [&](std::string_view piece) {
      // The head may have to be put together from several pieces: for 32 bytes and pieces of 20 it
      // takes 20 and then 12. `check` runs only after the whole member was read without error.
      if (head.size() < head_bytes) head.append(piece.substr(0, head_bytes - head.size()));
      return Status::Ok();
    }));
    if (check) RT_TRY(check(m, head));
  }
  return Status::Ok();
}

}  // namespace rt::io
