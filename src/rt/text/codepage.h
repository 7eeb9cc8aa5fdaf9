// Code pages: CP852 (the data and screen code page) and Mazovia (the page
// some screens' literals were written in) to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace rt {

enum class CodePage { kCp852, kMazovia };

// Bytes in the page to UTF-8. Control bytes below 0x20 pass through.
std::string toUtf8(std::string_view bytes, CodePage page = CodePage::kCp852);
// UTF-8 to bytes in the page; a character the page lacks becomes `missing`.
// Malformed UTF-8 sequences become `missing` too.
std::string fromUtf8(std::string_view utf8, CodePage page = CodePage::kCp852, char missing = '?');
// A Polish literal written in UTF-8 in the source, as the CP852 bytes the
// screens and tables hold.
inline std::string pl(std::string_view utf8) { return fromUtf8(utf8); }
// One byte to its code point, and back (0 when the page lacks it).
char32_t toUnicode(unsigned char byte, CodePage page = CodePage::kCp852);
unsigned char fromUnicode(char32_t cp, CodePage page = CodePage::kCp852);
// Mazovia bytes to CP852 bytes (screen literals kept in Mazovia).
std::string mazoviaToCp852(std::string_view bytes);

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t cp);
// Decodes one code point at `pos`, advancing it; returns 0xFFFD on a bad sequence.
char32_t nextUtf8(std::string_view s, size_t& pos);

}  // namespace rt
