/*
 * Prepares field text and numbers for XML: text is trimmed on the right, converted to UTF-8 where
 * the mode asks for it and escaped last, while numbers are rounded and printed without a negative
 * zero.
 */
#include "tax/xml_text.h"

#include <cmath>
#include <cstdio>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"

namespace tax {

namespace {

std::string escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Without the cast, the bytes of UTF-8 letters would be negative where char is signed and
        // would turn into blanks.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

}  // namespace

std::string xmlText(std::string_view cp852) {
  return escaped(rt::toUtf8(rt::trimRight(cp852), rt::CodePage::kCp852));
}

std::string KONWERTUTF(std::string_view text, std::string_view mode) {
  const std::string m = rt::trimAll(mode);
  if (m == "2") return escaped(rt::toUtf8(rt::trimRight(text), rt::CodePage::kMazovia));
  if (m == "1") return xmlText(text);
  return escaped(rt::trimRight(text));
}

std::string amount(double x) {
  const double r = shell::NEWROUND(x, 2);
  char buf[64];
  // A rounded -0.001 may be -0.0, which compares equal to 0 and so is replaced by a plain zero.
  std::snprintf(buf, sizeof buf, "%.2f", r == 0 ? 0.0 : r);
  return buf;
}

std::string whole(double x) {
  const double r = shell::NEWROUND(x, 0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
  return buf;
}

}  // namespace tax
