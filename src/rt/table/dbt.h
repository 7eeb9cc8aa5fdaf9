// The DBT memo file beside a table: 512-byte blocks, block 0 the header
// with the next free block in bytes 0-3, each memo text starting on a block
// of its own and ending with 0x1A 0x1A. A record keeps the block number of
// its text in a 10-byte field; 0 or blanks mean an empty memo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "rt/io/file.h"

namespace rt::table {

constexpr uint32_t kDbtBlock = 512;

class DbtFile {
 public:
  // A new memo file with nothing in it (next free block 1).
  static Status create(io::Fs& fs, const std::string& path);
  // `shared`: other processes may append too, so the next free block is
  // taken under a lock.
  static Result<std::unique_ptr<DbtFile>> open(io::Fs& fs, const std::string& path, bool shared,
                                               bool read_only = false);

  // The text starting at `block`; block 0 is the empty memo.
  Result<std::string> read(uint32_t block);
  // Stores `text` and returns its block (0 for empty text). The old text's
  // blocks are reused when the new one fits in them; the caller holds the
  // record's lock, which guards them. Otherwise the text goes to the end.
  Result<uint32_t> write(std::string_view text, uint32_t old_block);
  // Back to an empty memo file (ZAP).
  Status clear();

  const std::string& path() const { return file_->path(); }

  // The 10-byte field value for a block, and back. A field that is neither
  // blank nor a number is kCorrupt.
  static std::string blockField(uint32_t block);
  static Result<uint32_t> parseBlockField(std::string_view field);

 private:
  DbtFile(std::unique_ptr<io::File> file, bool shared) : file_(std::move(file)), shared_(shared) {}
  Result<uint32_t> appendText(std::string_view text);
  Result<size_t> textLength(uint32_t block);

  std::unique_ptr<io::File> file_;
  bool shared_;
};

}  // namespace rt::table
