// The text rules of the system: the "begins with" equality that every
// comparison of business texts uses unless exactness is asked for, exact
// equality, and the xBase string helpers that several layers share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

// a equals b when a begins with b; every text equals "". ("ABC" = "AB" is
// true, "AB" = "ABC" is false.) The rule of `=` with exact comparison off.
bool beginsEq(std::string_view a, std::string_view b);
// Byte-for-byte equality (`==`).
bool exactEq(std::string_view a, std::string_view b);
// Byte order comparison as `<`, `>` use it with exact comparison off: only
// as many bytes as the right-hand text has take part. Returns <0, 0, >0.
int compareText(std::string_view a, std::string_view b);

// Case folding of ASCII letters only, as the classic runtime did without a
// national module; index keys depend on it, so Polish letters keep their case.
std::string upperAscii(std::string_view s);
std::string lowerAscii(std::string_view s);

std::string trimRight(std::string_view s);  // trailing blanks
std::string trimLeft(std::string_view s);
std::string trimAll(std::string_view s);
// Left-aligned and blank-padded or cut to n bytes.
std::string padRight(std::string_view s, size_t n);
std::string padLeft(std::string_view s, size_t n);
// `text` in lines of at most `width` bytes, broken at the last blank that
// fits (the blanks at a break dropped); a word longer than a line is cut.
std::vector<std::string_view> wrapWords(std::string_view text, size_t width);

// How a comparison treats letter case: exactly, or with ASCII letters
// folded (Polish letters keep their case, as the classic runtime did).
enum class LetterCase { kExact, kIgnoreAscii };
// DOS and xBase wildcards: '*' any run of characters, '?' exactly one.
bool wildcardMatch(std::string_view pattern, std::string_view text, LetterCase c);

// ROUND(): half away from zero, on the decimal display of the double.
double roundHalfAway(double x, int dec);
// STR(x, len, dec): right-aligned, "*" filled when it does not fit.
std::string strNum(double x, int len, int dec);
// The same text written into out[0..len) without snprintf for the numbers
// keys hold (index builds format one per record); len is 1..255.
void strNumInto(double x, int len, int dec, char* out);

}  // namespace rt
