#include "rt/text/printer_text.h"

#include <algorithm>

namespace rt {

namespace {

constexpr unsigned char kEsc = 0x1B;

bool number(std::string_view w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  return true;
}

// A picture: "I", a name and four numbers up to the line's end or the
// next ESC (the print channel's picture sequence); 0 when it is not one.
size_t pictureLength(std::string_view l, size_t p) {
  size_t end = p + 2;
  while (end < l.size() && l[end] != '\r' && l[end] != '\n' && l[end] != kEsc) ++end;
  std::string_view body = l.substr(p + 2, end - p - 2);
  int numbers = 0;
  while (numbers < 4) {
    const size_t blank = body.find_last_of(' ');
    if (blank == std::string_view::npos || !number(body.substr(blank + 1))) return 0;
    body = body.substr(0, blank);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    ++numbers;
  }
  return body.empty() || body.find(' ') != std::string_view::npos ? 0 : end - p;
}

// Length of the control sequence starting with ESC at `p`.
size_t sequenceLength(std::string_view l, size_t p) {
  size_t i = p + 1;
  if (i >= l.size()) return 1;
  const unsigned char c = static_cast<unsigned char>(l[i]);
  if (c == 'I')
    if (const size_t n = pictureLength(l, p)) return n;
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
  if (c == '!' || c == '3' || c == 'A' || c == 'J' || c == 'W' || c == '-' || c == 'x' ||
      c == 'l' || c == 'Q' || c == 'C' || c == 't' || c == 'R')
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
