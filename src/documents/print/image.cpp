#include "documents/print/image.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace print {

namespace {

constexpr char kEsc = 0x1B;
// A symbol wider than the page is no picture anyone meant.
constexpr double kMaxMm = 1000;

bool endsSequence(char c) { return c == '\r' || c == '\n' || c == kEsc; }

std::string mm(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

}  // namespace

rt::Result<std::string> imageSequence(std::string_view name, double x, double y, double w,
                                      double h) {
  if (name.empty()) return rt::Status::Invalid("Obraz bez nazwy");
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ') return rt::Status::Invalid("Zla nazwa obrazu");
  if (!(w > 0 && h > 0 && w <= kMaxMm && h <= kMaxMm && std::abs(x) <= kMaxMm &&
        std::abs(y) <= kMaxMm))
    return rt::Status::Invalid("Zly rozmiar obrazu");
  return std::string(1, kEsc) + "I" + std::string(name) + " " + mm(x) + " " + mm(y) + " " + mm(w) +
         " " + mm(h);
}

rt::Result<std::string> qrSequence(std::string_view text, double x, double y, double size) {
  return imageSequence("QR:" + std::string(text), x, y, size, size);
}

std::optional<ImageRef> parseImage(std::string_view b, size_t at) {
  if (at + 1 >= b.size() || b[at] != kEsc || b[at + 1] != 'I') return std::nullopt;
  size_t i = at + 2;
  size_t end = i;
  while (end < b.size() && !endsSequence(b[end])) ++end;
  const std::string_view body = b.substr(i, end - i);
  ImageRef r;
  const size_t blank = body.find(' ');
  if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
  r.name = std::string(body.substr(0, blank));
  double v[4];
  size_t p = blank;
  for (double& n : v) {
    while (p < body.size() && body[p] == ' ') ++p;
    const size_t start = p;
    while (p < body.size() && body[p] != ' ') ++p;
    if (p == start) return std::nullopt;
    const std::string word(body.substr(start, p - start));
    char* stop = nullptr;
    n = std::strtod(word.c_str(), &stop);
    if (stop != word.c_str() + word.size() || !std::isfinite(n)) return std::nullopt;
    n = std::clamp(n, -kMaxMm, kMaxMm);
  }
  r.x = v[0];
  r.y = v[1];
  r.w = v[2];
  r.h = v[3];
  r.length = end - at;
  return r;
}

std::string withoutImages(std::string_view b) {
  if (b.find("\x1BI") == std::string_view::npos) return std::string(b);
  std::string out;
  out.reserve(b.size());
  size_t i = 0;
  while (i < b.size()) {
    size_t end = i;
    while (end < b.size() && b[end] != '\r' && b[end] != '\n') ++end;
    size_t next = end;
    if (next < b.size() && b[next] == '\r') {
      ++next;
      if (next < b.size() && b[next] == '\n') ++next;
    } else if (next < b.size()) {
      ++next;
    }
    std::string line;
    bool pictures = false;
    for (size_t j = i; j < end;) {
      if (auto img = parseImage(b, j); img && j + img->length <= end) {
        pictures = true;
        j += img->length;
        continue;
      }
      line += b[j++];
    }
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    if (!(pictures && blank)) {
      out += line;
      out.append(b.substr(end, next - end));
    }
    i = next;
  }
  return out;
}

rt::Result<QrSymbol> qrSymbol(std::string_view text) {
  const std::string t(text);
  QRcode* code = QRcode_encodeString8bit(t.c_str(), 0, QR_ECLEVEL_M);
  if (!code) return rt::Status::Invalid("Nie mozna utworzyc kodu QR");
  QrSymbol m;
  m.width = code->width;
  m.modules.reserve(static_cast<size_t>(code->width) * code->width);
  for (int i = 0; i < code->width * code->width; ++i) m.modules += (code->data[i] & 1) ? '1' : '0';
  QRcode_free(code);
  return m;
}

}  // namespace print
