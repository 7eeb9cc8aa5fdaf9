/*
 * Turns a list of named values into the byte image of a .MEM file and back. On saving, each stored
 * variable gets a fixed-size header followed by its value bytes, and an end byte closes the image;
 * only a complete image is handed to the atomic write. On loading, the whole file is read first
 * and then parsed entry by entry, and the first fault ends the parse with an error naming the
 * source and the byte offset. Both directions share the header offsets below and keep no state
 * between calls.
 */
#include "rt/table/mem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "rt/core/xtext.h"

namespace rt::table {

namespace {

constexpr size_t kHeader = 32;
constexpr size_t kNameBytes = 11;  // 10 characters and a NUL
constexpr size_t kTypeAt = 11;
// For C entries this byte and the next hold the text length, low byte first; for N entries they
// hold the display width and the decimals.
constexpr size_t kLenAt = 16;
constexpr size_t kDecAt = 17;
constexpr unsigned char kEnd = 0x1A;
constexpr size_t kMaxTextBytes = 65534;  // the stored length counts a NUL too
// A Julian day outside 0001-01-01 … 9999-12-31 is not a date we can show.
constexpr double kMinJulian = 1721426;
constexpr double kMaxJulian = 5373484;
// Display width of a whole number, as the classic runtime gave one.
constexpr int kIntWidth = 10;
// Decimals when a fraction has no short exact form (SET DECIMALS default).
constexpr int kDefaultDecimals = 2;

// Lower case is accepted because parseMem checks a name before it upper-cases it.
bool nameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || (c >= 'a' && c <= 'z');
}

void putDouble(std::string& out, double d) {
  unsigned char b[8];
  std::memcpy(b, &d, 8);  // the format is little-endian, as this machine
  out.append(reinterpret_cast<const char*>(b), 8);
}

// Copies the bytes instead of casting the pointer, because texts of any length come before a
// number and it can start at any offset.
double getDouble(const unsigned char* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

// The fewest decimals (up to 9) that print the number exactly.
int decimalsOf(double x) {
  if (std::trunc(x) == x) return 0;
  char buf[64];
  // Each try is read back and compared: 1234.5 stops at d = 1, while 0.1 + 0.2 fails all nine
  // tries and gets the default of 2.
  for (int d = 1; d <= 9; ++d) {
    std::snprintf(buf, sizeof buf, "%.*f", d, x);
    if (std::strtod(buf, nullptr) == x) return d;
  }
  return kDefaultDecimals;
}

// The name must already be cut to 10 bytes or fewer: it is copied without a check, and the zero
// fill supplies its NUL.
std::string header(const std::string& name, char type, unsigned b16, unsigned b17) {
  std::string h(kHeader, '\0');
  std::memcpy(h.data(), name.data(), name.size());
  h[kTypeAt] = static_cast<char>(static_cast<unsigned char>(type) | 0x80);
  h[kLenAt] = static_cast<char>(b16);
  h[kDecAt] = static_cast<char>(b17);
  return h;
}

Status corrupt(const std::string& where, size_t off, const std::string& what) {
  return Status::Corrupt(where + ": " + what + " at offset " + std::to_string(off));
}

}  // namespace

Result<std::string> encodeMem(const MemVars& vars) {
  std::string out;
  std::set<std::string> seen;
  for (const auto& [raw_name, v] : vars) {
    std::string name = upperAscii(raw_name);
    if (name.empty() || name.size() > kNameBytes - 1)
      return Status::Invalid("variable name '" + raw_name + "' must have 1 to 10 characters");
    for (char c : name)
      if (!nameChar(c)) return Status::Invalid("variable name '" + raw_name + "' is not a name");
    // Compared after upper-casing, so j_a and J_A count as one name.
    if (!seen.insert(name).second) return Status::Invalid("variable " + name + " given twice");
    switch (v.type()) {
      case Type::kNil:
        // The name has been checked and recorded by now, so a NIL with a bad or repeated name
        // still fails the whole call.
        continue;
      case Type::kChar:
      case Type::kMemo: {
        const std::string& s = v.text();
        if (s.size() > kMaxTextBytes)
          return Status::Overflow("variable " + name + ": text longer than 65534 bytes");
        // Counts the NUL, so an empty text has length 1. A text of 300 bytes gives 301, stored as
        // 0x2D and 0x01.
        size_t len = s.size() + 1;
        out += header(name, 'C', len & 0xFF, len >> 8);
        out += s;
        out += '\0';
        break;
      }
      case Type::kNum: {
        double x = v.num();
        if (!std::isfinite(x)) return Status::Invalid("variable " + name + ": not a number");
        int dec = decimalsOf(x);
        char buf[400];
        int whole = std::snprintf(buf, sizeof buf, "%.0f", std::trunc(x));
        int extra = dec > 0 ? dec + 1 : 0;
        // The width has one header byte, so the total is capped at 255. For -12.5 the whole part
        // "-12" takes 3, is raised to 10, and the point and one decimal make 12. Only this display
        // width is limited; the value is written as the full double.
        int width = std::min(std::max(kIntWidth, whole), 255 - extra);
        out += header(name, 'N', width + extra, dec);
        putDouble(out, x);
        break;
      }
      case Type::kDate:
        out += header(name, 'D', 1, 0);
        putDouble(out, v.date().empty() ? 0.0 : static_cast<double>(v.date().julian()));
        break;
      case Type::kLogic:
        out += header(name, 'L', 1, 0);
        out += static_cast<char>(v.logic() ? 1 : 0);
        break;
    }
  }
  out += static_cast<char>(kEnd);
  return out;
}

Result<MemVars> parseMem(std::string_view bytes, const std::string& where) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  MemVars vars;
  size_t off = 0;
  while (true) {
    // The offset moves on only by lengths already checked against the bytes left, so it can reach
    // size but not pass it, and the subtractions below cannot wrap.
    if (off >= size) return corrupt(where, off, "missing end marker (file cut short?)");
    if (data[off] == kEnd) break;  // whatever follows the marker is not ours
    if (size - off < kHeader) return corrupt(where, off, "truncated entry header");
    const unsigned char* h = data + off;
    size_t n = 0;
    while (n < kNameBytes && h[n] != 0) ++n;
    if (n == 0 || n == kNameBytes) return corrupt(where, off, "bad variable name");
    std::string name(reinterpret_cast<const char*>(h), n);
    for (char c : name)
      if (!nameChar(c)) return corrupt(where, off, "bad variable name");
    name = upperAscii(name);
    // FoxPro writes the bare letter, the others set the high bit.
    char type = static_cast<char>(h[kTypeAt] & 0x7F);
    size_t at = off + kHeader;
    size_t left = size - at;
    Value v;
    switch (type) {
      case 'C': {
        size_t len = h[kLenAt] | (static_cast<size_t>(h[kDecAt]) << 8);
        if (len == 0) return corrupt(where, off, "text of variable " + name + " without length");
        if (left < len) return corrupt(where, at, "truncated text of variable " + name);
        // The last byte is the terminating NUL.
        v = Value(std::string(reinterpret_cast<const char*>(data + at), len - 1));
        at += len;
        break;
      }
      case 'N': {
        if (left < 8) return corrupt(where, at, "truncated number of variable " + name);
        double x = getDouble(data + at);
        if (!std::isfinite(x)) return corrupt(where, at, "variable " + name + " is not a number");
        v = Value(x);
        at += 8;
        break;
      }
      case 'D': {
        if (left < 8) return corrupt(where, at, "truncated date of variable " + name);
        double jd = getDouble(data + at);
        if (jd == 0) {
          // The range test is negated so that a NaN, which fails both comparisons, is refused too.
          // It also keeps the cast to int32_t within range.
          v = Value(Date());
        } else if (!(jd >= kMinJulian && jd <= kMaxJulian) || std::trunc(jd) != jd) {
          return corrupt(where, at, "variable " + name + " is not a date");
        } else {
          v = Value(Date::fromJulian(static_cast<int32_t>(jd)));
        }
        at += 8;
        break;
      }
      case 'L':
        if (left < 1) return corrupt(where, at, "truncated logical of variable " + name);
        v = Value(data[at] != 0);
        at += 1;
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02X", h[kTypeAt]);
        return corrupt(where, off + kTypeAt,
                       std::string("unknown type ") + buf + " of variable " + name);
      }
    }
    vars.emplace_back(std::move(name), std::move(v));
    off = at;
  }
  return vars;
}

Status saveMem(io::Fs& fs, const std::string& path, const MemVars& vars) {
  // Encoding comes first, so a refused variable returns before the file is touched.
  auto bytes = encodeMem(vars);
  if (!bytes.ok()) return bytes.status().context(path);
  return io::writeFileAtomic(fs, path, *bytes);
}

Result<MemVars> loadMem(io::Fs& fs, const std::string& path) {
  auto bytes = io::readWholeFile(fs, path);
  if (!bytes.ok()) return bytes.status();
  return parseMem(*bytes, path);
}

}  // namespace rt::table
