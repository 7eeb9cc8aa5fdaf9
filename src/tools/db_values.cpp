/*
 * Converts values to and from the text an administrator types and reads: UTF-8 outside, code page
 * 852 inside. Field input and seek keys go through the same two private parsers, so both accept
 * the same spellings of numbers and dates. Text that does not convert comes back as a status
 * naming the problem, not as a default value. The functions share no state and can be called in
 * any order.
 */
#include "tools/db_values.h"

#include <cstdio>
#include <cstdlib>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/mem.h"
#include "rt/text/codepage.h"

namespace tools {

namespace {

// Blank text counts as 0. strtod has to consume the whole trimmed text, so 12x is refused, while
// an exponent as in 1e3 is accepted.
rt::Result<double> parseNumber(std::string_view text) {
  std::string t = rt::trimAll(text);
  if (t.empty()) return 0.0;
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return rt::Status::Invalid("not a number: " + t);
  return d;
}

// An empty date is a valid value, so the result alone cannot signal failure. Blank text gives an
// empty date with ok true, unreadable text an empty date with ok false.
rt::Date parseDate(std::string_view text, bool* ok) {
  std::string t = rt::trimAll(text);
  *ok = true;
  if (t.empty()) return {};
  rt::Date d;
  if (t.size() == 8)
    d = rt::Date::fromDtos(t);
  else if (t.size() == 10 && t[4] == '-')
    d = rt::Date::fromDtos(t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2));
  else
    d = rt::Date::fromDtoc(t);
  *ok = !d.empty();
  return d;
}

}  // namespace

rt::Result<rt::Value> valueFromText(const rt::table::FieldDef& f, std::string_view text) {
  switch (f.type) {
    case rt::Type::kChar:
    case rt::Type::kMemo: {
      // Zero stands in for characters the code page lacks, so one search finds them. A zero byte
      // already in the text is refused the same way.
      std::string b = rt::fromUtf8(text, rt::CodePage::kCp852, '\0');
      if (b.find('\0') != std::string::npos)
        return rt::Status::Invalid("a character code page 852 lacks");
      // The length is counted after conversion, one byte a letter: Żółta takes 5 here but 8 in
      // UTF-8. Trailing blanks do not count, and memos have no limit.
      if (f.type == rt::Type::kChar && rt::trimRight(b).size() > static_cast<size_t>(f.len))
        return rt::Status::Overflow("longer than " + std::to_string(f.len));
      return f.type == rt::Type::kMemo ? rt::Value::memo(b) : rt::Value(b);
    }
    case rt::Type::kNum: {
      auto n = parseNumber(text);
      if (!n.ok()) return n.status();
      // An asterisk in the formatted number means overflow. 99999 for N 5.1 would need the seven
      // characters of 99999.0.
      if (rt::strNum(*n, f.len, f.dec).find('*') != std::string::npos)
        return rt::Status::Overflow(rt::trimAll(text) + " does not fit N " + std::to_string(f.len) +
                                    "." + std::to_string(f.dec));
      return rt::Value(*n);
    }
    case rt::Type::kDate: {
      bool ok;
      rt::Date d = parseDate(text, &ok);
      if (!ok) return rt::Status::Invalid("not a date: " + std::string(text));
      return rt::Value(d);
    }
    case rt::Type::kLogic: {
      std::string t = rt::upperAscii(rt::trimAll(text));
      if (t == "T" || t == "Y" || t == "1" || t == "TRUE" || t == ".T.") return rt::Value(true);
      // Blank text is taken as false, not as an error.
      if (t.empty() || t == "F" || t == "N" || t == "0" || t == "FALSE" || t == ".F.")
        return rt::Value(false);
      return rt::Status::Invalid("not a logical value: " + std::string(text));
    }
    default: return rt::Status::Invalid("unknown field type");
  }
}

std::string valueToText(const rt::table::FieldDef& f, const rt::Value& v) {
  switch (f.type) {
    case rt::Type::kChar: return rt::toUtf8(rt::trimRight(v.text()));
    case rt::Type::kMemo: return rt::toUtf8(v.text());
    case rt::Type::kNum: return rt::trimAll(rt::strNum(v.num(), f.len, f.dec));
    // An empty date becomes empty text, which parseDate reads back as an empty date.
    case rt::Type::kDate: return v.date().empty() ? "" : v.date().dtos();
    case rt::Type::kLogic: return v.logic() ? "T" : "F";
    default: return {};
  }
}

std::string printableKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    // Where char is signed, bytes from 0x80 up would be negative and fall into the control branch
    // instead of printing as letters.
    auto b = static_cast<unsigned char>(c);
    // The backslash too, or a key holding the text "\x1C" would read like
    // one holding that byte.
    if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      rt::appendUtf8(out, rt::toUnicode(b));
    }
  }
  return out;
}

// The type of the key expression decides the conversion. Text is passed on without trimming,
// because a trailing blank can be part of the key, as in "PZ ".
rt::Result<rt::Value> seekValue(const rt::expr::Expr& key, std::string_view text) {
  switch (key.type()) {
    case rt::Type::kNum: {
      auto n = parseNumber(text);
      if (!n.ok()) return n.status();
      return rt::Value(*n);
    }
    case rt::Type::kDate: {
      bool ok;
      rt::Date d = parseDate(text, &ok);
      if (!ok) return rt::Status::Invalid("not a date: " + std::string(text));
      return rt::Value(d);
    }
    default: return rt::Value(rt::fromUtf8(text));
  }
}

rt::Result<std::vector<std::pair<std::string, rt::Value>>> loadMemFile(const std::string& path) {
  return rt::table::loadMem(rt::io::Fs::real(), path);
}

std::string memValueText(const rt::Value& v) {
  switch (v.type()) {
    case rt::Type::kChar:
    case rt::Type::kMemo: return rt::toUtf8(v.text());
    case rt::Type::kNum: {
      char buf[64];
      // A memory variable has no field definition to give decimals, so up to ten significant
      // digits are shown and trailing zeros dropped: 12.50 prints as 12.5.
      std::snprintf(buf, sizeof buf, "%.10g", v.num());
      return buf;
    }
    case rt::Type::kDate: return v.date().empty() ? "" : v.date().dtos();
    case rt::Type::kLogic: return v.logic() ? "T" : "F";
    default: return {};
  }
}

}  // namespace tools
