// ZIP archives on libzip: writing files into a new archive with deflate,
// listing its members with what a reader must distrust (links, folders,
// the name as stored), reading a member whole with its CRC checked, and
// extracting one member to a file. Knows nothing of what the files hold;
// which names are acceptable is for the caller to decide.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"

namespace rt::io {

struct ZipMember {
  uint64_t index = 0;
  std::string name;  // as stored: either separator, any bytes
  uint64_t size = 0;
  uint32_t crc = 0;
  bool is_dir = false;   // a name ending in a separator
  bool is_link = false;  // a symbolic link (Unix attributes) or a special file
};

// A new archive at `path`, replacing whatever is there when closed.
// Nothing is read from the sources before close(), so the files added must
// stay in place until then.
class ZipWriter {
 public:
  static Result<ZipWriter> create(const std::string& path);
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();  // without close(): nothing is written

  // The file `source` stored as `member` ('/' between folders), deflated
  // at `level` (1-9).
  Status addFile(const std::string& member, const std::string& source, int level);
  // Reads every source and writes the archive; `progress(member)` is told
  // each member as it is compressed.
  Status close(const std::function<void(const std::string&)>& progress = {});
  size_t count() const { return names_.size(); }

 private:
  ZipWriter() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> names_;
};

class ZipReader {
 public:
  static Result<ZipReader> open(const std::string& path);
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  const std::vector<ZipMember>& members() const { return members_; }
  // The member's bytes in pieces, in order; kCorrupt when the data does
  // not inflate or its CRC differs from the stored one.
  Status read(const ZipMember& m, const std::function<Status(std::string_view)>& sink);
  // The member written to `dest` (created or truncated, synced).
  Status extract(const ZipMember& m, const std::string& dest);

 private:
  ZipReader() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<ZipMember> members_;
};

// Reads every member of the archive at `path` through its CRC; `check` is
// also given each member's first `head_bytes` bytes for a test of its own.
Status testZip(const std::string& path,
               const std::function<Status(const ZipMember&, std::string_view head)>& check = {},
               size_t head_bytes = 32);

}  // namespace rt::io
