/*
 * Converts text between two 8-bit code pages and UTF-8, one code point at a time. Codes below 0x80
 * are the same everywhere; the upper half is indexed in a table one way and searched the other
 * way. The string functions chain the single-character ones, with 0 marking a character the page
 * lacks and 0xFFFD a malformed sequence.
 */
#include "rt/text/codepage.h"

#include <array>

namespace rt {
namespace {
#include "rt/text/codepage_tables.inc"

const char16_t* table(CodePage page) {
  return page == CodePage::kCp852 ? kCp852High : kMazoviaHigh;
}

// Reverse maps for the upper halves: small linear tables are fast enough
// for screen and export text, and avoid a static constructor order issue.
struct Reverse {
  std::array<std::pair<char16_t, unsigned char>, 128> entries{};
  explicit Reverse(const char16_t* t) {
    for (int i = 0; i < 128; ++i) entries[i] = {t[i], static_cast<unsigned char>(0x80 + i)};
  }
  // 0 can mean not found because the entries hold bytes from 0x80 up.
  unsigned char find(char32_t cp) const {
    for (const auto& [u, b] : entries)
      if (u == cp) return b;
    return 0;
  }
};

const Reverse& reverse(CodePage page) {
  static const Reverse cp852(kCp852High);
  static const Reverse maz(kMazoviaHigh);
  return page == CodePage::kCp852 ? cp852 : maz;
}
}  // namespace

char32_t toUnicode(unsigned char byte, CodePage page) {
  return byte < 0x80 ? byte : table(page)[byte - 0x80];
}

unsigned char fromUnicode(char32_t cp, CodePage page) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  return reverse(page).find(cp);
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For example, 0x142 gives 0xC0 | 5 = 0xC5, then 0x80 | 2 = 0x82.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The caller must ensure pos < s.size(), as the first byte is read unchecked.
char32_t nextUtf8(std::string_view s, size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0 || b0 > 0xF4) return 0xFFFD;
  // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
  // bytes.
  char32_t cp = b0 & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (pos >= s.size()) return 0xFFFD;
    auto b = static_cast<unsigned char>(s[pos]);
    // pos stays on the offending byte, so the next call reads it as a new start.
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

std::string toUtf8(std::string_view bytes, CodePage page) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) appendUtf8(out, toUnicode(static_cast<unsigned char>(c), page));
  return out;
}

std::string fromUtf8(std::string_view utf8, CodePage page, char missing) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = nextUtf8(utf8, pos);
    unsigned char b = cp == 0xFFFD ? 0 : fromUnicode(cp, page);
    // A 0 byte is a real result only for code point 0; otherwise it means missing.
    out += (b == 0 && cp != 0) ? missing : static_cast<char>(b);
  }
  return out;
}

// Each byte yields exactly one byte, so text keeps its width on the screen.
std::string mazoviaToCp852(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) { out += c; continue; }
    unsigned char t = fromUnicode(toUnicode(b, CodePage::kMazovia), CodePage::kCp852);
    out += t ? static_cast<char>(t) : '?';
  }
  return out;
}

}  // namespace rt
