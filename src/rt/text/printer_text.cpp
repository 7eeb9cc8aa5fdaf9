#include "rt/text/printer_text.h"

#include <algorithm>

namespace rt {

namespace {

constexpr unsigned char kEsc = 0x1B;

// Length of the control sequence starting with ESC at `p`.
size_t sequenceLength(std::string_view l, size_t p) {
  size_t i = p + 1;
  if (i >= l.size()) return 1;
  const unsigned char c = static_cast<unsigned char>(l[i]);
  // PCL: ESC, a parameter character, a group character, then values each
  // closed by a letter; a lower-case letter goes on to the next value.
  if (c == '&' || c == '(' || c == ')' || c == '*') {
    ++i;
    if (i < l.size() && !(l[i] >= '0' && l[i] <= '9')) ++i;
    while (i < l.size()) {
      const char d = l[i++];
      if (d >= 'A' && d <= 'Z') break;
      if (d >= 'a' && d <= 'z') continue;
      if ((d >= '0' && d <= '9') || d == '.' || d == '+' || d == '-') continue;
      --i;  // not part of a sequence
      break;
    }
    return i - p;
  }
  // ESC/P commands that take one parameter byte (mode, spacing, pitch).
  if (c == '!' || c == '3' || c == 'A' || c == 'J' || c == 'W' || c == '-' ||
      c == 'x' || c == 'l' || c == 'Q' || c == 'C' || c == 't' || c == 'R')
    return std::min<size_t>(3, l.size() - p);
  return 2;
}

}  // namespace

ShownLine showPrinterLine(std::string_view l) {
  ShownLine out;
  out.col.assign(l.size() + 1, 0);
  size_t p = 0;
  while (p < l.size()) {
    const unsigned char c = static_cast<unsigned char>(l[p]);
    size_t n = 0;
    if (c == kEsc)
      n = sequenceLength(l, p);
    else if (c < 0x20)
      n = 1;
    if (n) {
      for (size_t k = 0; k < n; ++k) out.col[p + k] = static_cast<int>(out.text.size());
      p += n;
      continue;
    }
    out.col[p] = static_cast<int>(out.text.size());
    out.text += static_cast<char>(c);
    ++p;
  }
  out.col[l.size()] = static_cast<int>(out.text.size());
  return out;
}

}  // namespace rt
