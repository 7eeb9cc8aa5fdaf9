/*
 * Implements byte-wise text comparison, trimming, padding, wrapping, wildcard matching and the
 * printing of numbers. Texts are handled as single bytes with no locale, and case changes touch
 * ASCII letters only. Both number printers round through roundHalfAway first, so the quick one
 * used for keys and the general one agree on ties; the quick one hands over to strNum whatever it
 * can't do exactly.
 */
#include "rt/core/xtext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace rt {

bool beginsEq(std::string_view a, std::string_view b) {
  return a.size() >= b.size() && std::memcmp(a.data(), b.data(), b.size()) == 0;
}

bool exactEq(std::string_view a, std::string_view b) { return a == b; }

// Not symmetric: "ABC" against "AB" gives 0, while "AB" against "ABC" gives -1. It is therefore no
// ordering to sort by.
int compareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : 0;
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string trimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string trimAll(std::string_view s) { return trimLeft(trimRight(s)); }

// The lines are views into text, which must outlive them. There is at least one line even for an
// empty text, and width must be at least 1 for each pass to take something off.
std::vector<std::string_view> wrapWords(std::string_view text, size_t width) {
  std::vector<std::string_view> lines;
  while (text.size() > width) {
    // The search includes the byte just past the width, so a word ending exactly there still fits:
    // "ab cd ef" at width 5 gives "ab cd" and "ef".
    size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    std::string_view line = text.substr(0, cut);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.push_back(line);
    text = text.substr(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  lines.push_back(text);
  return lines;
}

std::string padRight(std::string_view s, size_t n) {
  std::string r(s.substr(0, std::min(n, s.size())));
  r.resize(n, ' ');
  return r;
}

std::string padLeft(std::string_view s, size_t n) {
  if (s.size() >= n) return std::string(s.substr(0, n));
  return std::string(n - s.size(), ' ') + std::string(s);
}

bool wildcardMatch(std::string_view pattern, std::string_view text, LetterCase c) {
  auto up = [c](char ch) {
    return c == LetterCase::kIgnoreAscii && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32)
                                                                   : ch;
  };
  // Greedy matching that backtracks only to the last '*': linear in
  // practice, never exponential.
  size_t p = 0, n = 0;
  // star is the place of the last '*' met and mark the text position up to which it has swallowed.
  // On a mismatch it swallows one more byte and matching resumes behind it: for "J*A" and "JBA",
  // 'A' fails on 'B', mark moves from 1 to 2, and 'A' then fits.
  size_t star = std::string_view::npos, mark = 0;
  while (n < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(text[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

double roundHalfAway(double x, int dec) {
  if (!std::isfinite(x)) return x;
  // Rounds the exact binary value, halves away from zero: 2.675 (held as
  // 2.67499…) gives 2.67, as the classic ROUND did; NEWROUND adds its own
  // nudge where the system asks for it. fma recovers the product's error so
  // a product that only looks like a tie after rounding is not taken for one.
  double ax = std::fabs(x);
  double p = std::pow(10.0, dec);
  double y = ax * p;
  double err = std::fma(ax, p, -y);
  double fl = std::floor(y);
  double r;
  if (y - fl == 0.5)
    r = err < 0 ? fl : fl + 1;
  else
    r = std::round(y);
  r /= p;
  // A zero result loses its sign, so -0.001 to two places prints as "0.00" and not "-0.00".
  return r == 0.0 ? 0.0 : std::copysign(r, x);
}

std::string strNum(double x, int len, int dec) {
  if (len <= 0) return {};
  if (dec < 0) dec = 0;
  char buf[512];
  // Rounded before printing because printf sends exact ties to the even digit: 2.5 without
  // decimals would come out as 2, not 3.
  double r = roundHalfAway(x, dec);
  std::snprintf(buf, sizeof buf, "%*.*f", len, dec, r);
  std::string s(buf);
  if (static_cast<int>(s.size()) > len) return std::string(len, '*');
  return s;
}

void strNumInto(double x, int len, int dec, char* out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  auto slow = [&] {
    std::string s = strNum(x, len, dec);
    std::memcpy(out, s.data(), static_cast<size_t>(len));
  };
  if (dec < 0) dec = 0;
  if (dec > 9 || !std::isfinite(x)) return slow();
  double r = roundHalfAway(x, dec);
  double scaled = std::fabs(r) * kPow10[dec];
  // Below this bound the scaled value is held to the unit in a double and has at most 16 digits
  // after rounding, well inside the buffer.
  if (!(scaled < 1e15)) return slow();
  long long k = std::llround(scaled);
  // Digits are collected from the last to the first and copied out reversed: -0.5 with two
  // decimals gathers "05.0-" and is written as "-0.50". The do loop guarantees a digit before the
  // point. Nothing terminates out; exactly len bytes are written.
  char digits[40];
  int n = 0;
  for (int i = 0; i < dec; ++i, k /= 10) digits[n++] = static_cast<char>('0' + k % 10);
  if (dec > 0) digits[n++] = '.';
  do {
    digits[n++] = static_cast<char>('0' + k % 10);
    k /= 10;
  } while (k > 0);
  if (r < 0) digits[n++] = '-';
  if (n > len) {
    std::memset(out, '*', static_cast<size_t>(len));
    return;
  }
  std::memset(out, ' ', static_cast<size_t>(len - n));
  for (int i = len - n; n > 0;) out[i++] = digits[--n];
}

}  // namespace rt
