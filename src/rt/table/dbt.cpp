#include "rt/table/dbt.h"

#include <algorithm>
#include <cstring>

namespace rt::table {

namespace {

// Next-free updates are serialised with a lock far past any memo data, so
// readers of the header are never blocked on servers with mandatory locks.
constexpr uint64_t kDbtLockOff = 1'000'000'000;
constexpr char kEnd = 0x1A;
// dBASE IV writes a block header (FF FF 08 00, then the length including
// these 8 bytes) instead of end marks; such files are read, never written.
constexpr unsigned char kIvMark[4] = {0xFF, 0xFF, 0x08, 0x00};
// No memo of this system comes near it; a longer scan means a lost end mark.
constexpr size_t kMaxMemo = 16u << 20;

uint32_t getU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void putU32(unsigned char* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}

uint32_t blocksFor(size_t len) {
  return static_cast<uint32_t>((len + 2 + kDbtBlock - 1) / kDbtBlock);
}

std::string headerBlock(uint32_t next_free) {
  std::string h(kDbtBlock, '\0');
  putU32(reinterpret_cast<unsigned char*>(h.data()), next_free);
  h[16] = 0x03;
  return h;
}

}  // namespace

Status DbtFile::create(io::Fs& fs, const std::string& path) {
  auto f = fs.open(path, io::Open::kCreate);
  if (!f.ok()) return f.status();
  std::string h = headerBlock(1);
  return (*f)->write(0, h.data(), h.size());
}

Result<std::unique_ptr<DbtFile>> DbtFile::open(io::Fs& fs, const std::string& path, bool shared,
                                               bool read_only) {
  auto f = fs.open(path, read_only ? io::Open::kRead : io::Open::kReadWrite);
  if (!f.ok()) {
    if (f.status().code() == Code::kNotFound) return Status::NotFound("memo file missing: " + path);
    return f.status();
  }
  auto size = (*f)->size();
  if (!size.ok()) return size.status();
  if (*size < 4) return Status::Corrupt(path + ": memo file header cut short");
  return std::unique_ptr<DbtFile>(new DbtFile(std::move(f.value()), shared));
}

std::string DbtFile::blockField(uint32_t block) {
  if (block == 0) return std::string(10, ' ');
  std::string digits = std::to_string(block);
  return std::string(10 - digits.size(), ' ') + digits;
}

Result<uint32_t> DbtFile::parseBlockField(std::string_view field) {
  uint64_t v = 0;
  bool digits = false, ended = false;
  for (char c : field) {
    if (c == ' ' || c == '\0') {
      if (digits) ended = true;
      continue;
    }
    if (c < '0' || c > '9' || ended)
      return Status::Corrupt("memo pointer \"" + std::string(field) + "\" is not a block number");
    digits = true;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 0xFFFFFFFFu)
      return Status::Corrupt("memo pointer \"" + std::string(field) + "\" too large");
  }
  return static_cast<uint32_t>(v);
}

Result<std::string> DbtFile::read(uint32_t block) {
  if (block == 0) return std::string();
  auto size = file_->size();
  if (!size.ok()) return size.status();
  uint64_t off = uint64_t(block) * kDbtBlock;
  auto where = [&] { return path() + ": memo at block " + std::to_string(block); };
  if (off >= *size) return Status::Corrupt(where() + " lies past the end of the file");
  uint64_t avail = *size - off;
  std::string out;
  char buf[8 * kDbtBlock];
  size_t got = 0;
  RT_TRY(file_->read(off, buf, std::min<uint64_t>(sizeof buf, avail), &got));
  if (got >= 8 && std::memcmp(buf, kIvMark, 4) == 0) {
    uint32_t len = getU32(reinterpret_cast<unsigned char*>(buf) + 4);
    if (len < 8 || len - 8 > avail - 8) return Status::Corrupt(where() + " has a bad length");
    out.resize(len - 8);
    RT_TRY(file_->readExact(off + 8, out.data(), out.size()));
    return out;
  }
  for (;;) {
    const char* end = static_cast<const char*>(std::memchr(buf, kEnd, got));
    if (end) {
      out.append(buf, static_cast<size_t>(end - buf));
      return out;
    }
    out.append(buf, got);
    off += got;
    if (off >= *size || got == 0) return Status::Corrupt(where() + " has no end mark");
    if (out.size() > kMaxMemo) return Status::Corrupt(where() + " has no end mark in 16 MB");
    RT_TRY(file_->read(off, buf, std::min<uint64_t>(sizeof buf, *size - off), &got));
  }
}

Result<size_t> DbtFile::textLength(uint32_t block) {
  auto t = read(block);
  if (!t.ok()) return t.status();
  return t->size();
}

Result<uint32_t> DbtFile::write(std::string_view text, uint32_t old_block) {
  if (text.find(kEnd) != std::string_view::npos)
    return Status::Invalid(path() + ": memo text cannot hold the byte 0x1A");
  if (text.empty()) return 0u;
  if (old_block != 0) {
    // A damaged old pointer only means the old blocks are not reused.
    auto old_len = textLength(old_block);
    if (old_len.ok() && blocksFor(text.size()) <= blocksFor(*old_len)) {
      std::string data(text);
      data.append(2, kEnd);
      RT_TRY(file_->write(uint64_t(old_block) * kDbtBlock, data.data(), data.size()));
      return old_block;
    }
  }
  return appendText(text);
}

Result<uint32_t> DbtFile::appendText(std::string_view text) {
  if (shared_) RT_TRY(file_->lock(kDbtLockOff, 1, true).context("memo append lock"));
  auto unlock = [&] {
    if (shared_) (void)file_->unlock(kDbtLockOff, 1);
  };
  auto size = file_->size();
  if (!size.ok()) {
    unlock();
    return size.status();
  }
  // New text always goes at the end of the file: a writer that died between
  // its text and the header leaves blocks behind the pointer, and a damaged
  // pointer far past the end must not make a sparse giant of the file.
  uint64_t block = std::max<uint64_t>((*size + kDbtBlock - 1) / kDbtBlock, 1);
  uint32_t n = blocksFor(text.size());
  if (block + n > 0xFFFFFFFFu / kDbtBlock) {
    unlock();
    return Status::Overflow(path() + ": memo file full");
  }
  std::string data(text);
  data.append(2, kEnd);
  data.resize(size_t(n) * kDbtBlock, '\0');
  Status s = file_->write(block * kDbtBlock, data.data(), data.size());
  if (s.ok()) {
    unsigned char head[4];
    putU32(head, static_cast<uint32_t>(block + n));
    s = file_->write(0, head, 4);
  }
  unlock();
  if (!s.ok()) return s;
  return static_cast<uint32_t>(block);
}

Status DbtFile::clear() {
  std::string h = headerBlock(1);
  RT_TRY(file_->write(0, h.data(), h.size()));
  return file_->truncate(kDbtBlock);
}

}  // namespace rt::table
