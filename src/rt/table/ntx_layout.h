// The byte layout of NTX files that the index module and its sorted build
// share: page size, header offsets, item counts and little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rt::table::ntx_layout {

constexpr uint32_t kPageSize = 1024;
constexpr uint64_t kLockOffset = 1'000'000'000;
// Deeper than any real tree (two keys per page still gives 2^40 entries at
// depth 40); a longer descent can only be a cycle in a damaged file.
constexpr int kMaxDepth = 48;
constexpr size_t kHeaderHot = 12;  // type, version, root, free list

constexpr size_t kOffExpr = 22, kOffUnique = 278, kOffDescend = 280, kOffFor = 282, kOffTag = 538;
constexpr size_t kExprBytes = 256, kTagBytes = 12;

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Items per page as the classic engines compute it; readers take the value
// from the header, so only files we create depend on this.
inline uint16_t maxItemsFor(uint16_t key_size) {
  int m = 1022 / (key_size + 10) - 1;
  if (m % 2) --m;
  return m < 0 ? 0 : static_cast<uint16_t>(m);
}

inline uint16_t itemsBase(uint16_t max) { return static_cast<uint16_t>((max + 2) * 2); }

inline bool layoutFits(uint16_t max, uint16_t item_size) {
  return max >= 2 && size_t(itemsBase(max)) + size_t(max + 1) * item_size <= kPageSize;
}

inline std::string cString(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

}  // namespace rt::table::ntx_layout
