/*
 * Reads JSON text into a tree of Json values and escapes strings for the way out. parseJson runs
 * one Parser over the text: value() chooses by the first character and calls itself for members
 * and elements, and all its helpers move the one cursor i_. A failure is a plain false that
 * unwinds the whole recursion and ends as one Corrupt status, so a half-built tree is not handed
 * out. The finished tree is read through at(), which follows a dotted path and gives a null value
 * where a step is absent.
 */
#include "ksef/json.h"

#include <cstdio>
#include <cstdlib>

namespace ksef {

namespace {

// Keeps only a view of the text, which must outlive the parser, and a cursor that is not rewound,
// so one Parser serves one text.
class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}
  bool value(Json& out, int depth) {
    // Bounds the recursion and with it the stack: the root has depth 0, so a value at depth 64 is
    // still read and one at 65 fails.
    if (depth > 64) return false;
    blanks();
    if (i_ >= t_.size()) return false;
    const char c = t_[i_];
    if (c == '{') {
      out.type = Json::Type::kObject;
      ++i_;
      blanks();
      // The empty object is taken here because the loop insists on a key. For the same reason
      // {"a":1,} fails: after the comma string() meets the brace.
      if (peek('}')) return true;
      for (;;) {
        blanks();
        std::string key;
        if (!string(key)) return false;
        blanks();
        if (!peek(':')) return false;
        if (!value(out.fields[key], depth + 1)) return false;
        blanks();
        if (peek('}')) return true;
        if (!peek(',')) return false;
      }
    }
    if (c == '[') {
      out.type = Json::Type::kArray;
      ++i_;
      blanks();
      if (peek(']')) return true;
      for (;;) {
        out.items.emplace_back();
        if (!value(out.items.back(), depth + 1)) return false;
        blanks();
        if (peek(']')) return true;
        if (!peek(',')) return false;
      }
    }
    if (c == '"') {
      out.type = Json::Type::kString;
      return string(out.s);
    }
    if (t_.substr(i_, 4) == "true") return i_ += 4, out.type = Json::Type::kBool, out.b = true;
    if (t_.substr(i_, 5) == "false") return i_ += 5, out.type = Json::Type::kBool, true;
    if (t_.substr(i_, 4) == "null") return i_ += 4, true;
    // strtod needs a terminated string, which a view does not promise, so at most 40 characters
    // are copied. For "12.5," it stops at the comma and i_ moves by 4.
    const std::string num(t_.substr(i_, 40));
    char* end = nullptr;
    out.n = std::strtod(num.c_str(), &end);
    if (end == num.c_str()) return false;
    out.type = Json::Type::kNumber;
    i_ += static_cast<size_t>(end - num.c_str());
    return true;
  }
  bool done() {
    blanks();
    return i_ == t_.size();
  }

 private:
  void blanks() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t'))
      ++i_;
  }
  bool peek(char c) {
    if (i_ < t_.size() && t_[i_] == c) return ++i_, true;
    return false;
  }
  static void utf8(std::string& o, unsigned cp) {
    if (cp < 0x80) {
      o += static_cast<char>(cp);
    } else if (cp < 0x800) {
      o += static_cast<char>(0xC0 | (cp >> 6));
      o += static_cast<char>(0x80 | (cp & 63));
    } else if (cp < 0x10000) {
      o += static_cast<char>(0xE0 | (cp >> 12));
      o += static_cast<char>(0x80 | ((cp >> 6) & 63));
      o += static_cast<char>(0x80 | (cp & 63));
    } else {
      o += static_cast<char>(0xF0 | (cp >> 18));
      o += static_cast<char>(0x80 | ((cp >> 12) & 63));
      o += static_cast<char>(0x80 | ((cp >> 6) & 63));
      o += static_cast<char>(0x80 | (cp & 63));
    }
  }
  bool hex4(unsigned& v) {
    if (i_ + 4 > t_.size()) return false;
    const std::string h(t_.substr(i_, 4));
    char* end = nullptr;
    v = static_cast<unsigned>(std::strtoul(h.c_str(), &end, 16));
    if (end != h.c_str() + 4) return false;
    i_ += 4;
    return true;
  }
  bool string(std::string& out) {
    if (!peek('"')) return false;
    while (i_ < t_.size()) {
      const char c = t_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= t_.size()) return false;
      const char e = t_[i_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          unsigned cp;
          if (!hex4(cp)) return false;
          // A character above U+FFFF comes as two escapes. D83D and DE00 give 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && t_.substr(i_, 2) == "\\u") {
            i_ += 2;
            unsigned lo;
            if (!hex4(lo)) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          utf8(out, cp);
          break;
        }
        // The quote, the backslash and the slash stand for themselves after a backslash.
        default:
          out += e;
      }
    }
    return false;
  }
  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

const Json& Json::at(std::string_view path) const {
  // Static, so the reference returned for an absent member stays valid after the call.
  static const Json kNull;
  const Json* j = this;
  while (!path.empty()) {
    const size_t dot = path.find('.');
    const std::string key(path.substr(0, dot));
    auto it = j->fields.find(key);
    if (it == j->fields.end()) return kNull;
    j = &it->second;
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return *j;
}

rt::Result<Json> parseJson(std::string_view text) {
  Json j;
  Parser p(text);
  // done() refuses text left over after the first complete value.
  if (!p.value(j, 0) || !p.done()) return rt::Status::Corrupt("Odpowiedz KSeF nie jest JSON");
  return j;
}

std::string jsonQuote(std::string_view text) {
  std::string o = "\"";
  for (char c : text) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      o += '\\';
      o += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      o += buf;
    } else {
      o += c;
    }
  }
  return o + "\"";
}

}  // namespace ksef
