/*
 * Writes picture sequences into a print, reads them back, and turns them into what a given printer
 * can take. imageSequence builds the bytes and parseImage reads them. The three conversions share
 * replacePictures, which walks the print line by line and puts a callback's result in place of
 * each picture: nothing, PCL raster rows or ESC/P bands. Both drawing callbacks take their modules
 * from qrSymbol, add a quiet zone of four modules on each side and scale to whole dots per module.
 */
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
// What a printer is sent of one: no larger than a sheet's width.
constexpr double kPaperMm = 200;

bool endsSequence(char c) { return c == '\r' || c == '\n' || c == kEsc; }

// imageSequence bounds the values to 1000 beforehand, so the longest result is "-1000.0".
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
  // Written as a negated list of what must hold, so that NaN is refused too: each comparison with
  // it is false.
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
  // A blank at once means no name, and no blank at all means no numbers.
  if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
  r.name = std::string(body.substr(0, blank));
  double v[4];
  size_t p = blank;
  for (double& n : v) {
    while (p < body.size() && body[p] == ' ') ++p;
    const size_t start = p;
    while (p < body.size() && body[p] != ' ') ++p;
    if (p == start) return std::nullopt;
    // strtod needs a terminated string, which a slice of the print is not, hence the copy.
    const std::string word(body.substr(start, p - start));
    char* stop = nullptr;
    n = std::strtod(word.c_str(), &stop);
    // The whole word must be a number: "12x", "inf" and "nan" make the sequence no picture.
    if (stop != word.c_str() + word.size() || !std::isfinite(n)) return std::nullopt;
    // Hand-made numbers may be huge; the clamp keeps the later dot and position arithmetic in
    // range. Zero or negative sizes still pass.
    n = std::clamp(n, -kMaxMm, kMaxMm);
  }
  r.x = v[0];
  r.y = v[1];
  r.w = v[2];
  r.h = v[3];
  // Counted to the end of the sequence, so anything behind the fourth number is replaced along
  // with the picture.
  r.length = end - at;
  return r;
}

namespace {

// Every picture replaced by what `as` makes of it; a line that held only
// pictures and blanks is left out whole when `drop_empty`.
template <class F>
std::string replacePictures(std::string_view b, F as, bool drop_empty) {
  if (b.find("\x1BI") == std::string_view::npos) return std::string(b);
  std::string out;
  out.reserve(b.size());
  size_t i = 0;
  while (i < b.size()) {
    size_t end = i;
    while (end < b.size() && b[end] != '\r' && b[end] != '\n') ++end;
    size_t next = end;
    // CR LF, a lone CR and a lone LF each count as one line end, and the original bytes are copied
    // back as they were.
    if (next < b.size() && b[next] == '\r') {
      ++next;
      if (next < b.size() && b[next] == '\n') ++next;
    } else if (next < b.size()) {
      ++next;
    }
    // `line` collects the output with the pictures replaced, `text` just the bytes outside them,
    // to tell whether anything else stood there.
    std::string line, text;
    bool pictures = false;
    for (size_t j = i; j < end;) {
      if (auto img = parseImage(b, j); img && j + img->length <= end) {
        pictures = true;
        line += as(*img);
        j += img->length;
        continue;
      }
      text += b[j];
      line += b[j++];
    }
    const bool blank = text.find_first_not_of(' ') == std::string::npos;
    // A line that was blank without holding a picture stays, so the print's own empty lines
    // survive.
    if (!(drop_empty && pictures && blank)) {
      out += line;
      out.append(b.substr(end, next - end));
    }
    i = next;
  }
  return out;
}

// 720 to the inch: 10 mm is 283.46, which rounds to "283".
std::string decipoints(double mm) { return std::to_string(std::lround(mm / 25.4 * 720)); }

}  // namespace

std::string withoutImages(std::string_view b) {
  return replacePictures(
      b, [](const ImageRef&) { return std::string(); }, true);
}

std::string pclRaster(const ImageRef& r) {
  if (!r.qr()) return "";
  auto sym = qrSymbol(r.qrText());
  if (!sym.ok()) return "";
  const int n = sym->width + 8;  // with the quiet zone of four modules
  const long dots = std::lround(std::min({r.w, r.h, kPaperMm}) / 25.4 * 300);
  // Whole dots keep the modules equal, at the cost of a slightly smaller symbol. For 30 mm, dots
  // is 354; a symbol of 37 modules has n = 45, so per = 7, width = 315 and a row takes 40 bytes.
  // At least one dot is used, whatever the size says.
  const int per = static_cast<int>(std::max(1L, dots / n));
  const int width = n * per;
  const size_t row_bytes = static_cast<size_t>(width + 7) / 8;
  // Back to the left margin, then down and across to the picture's corner.
  std::string out = "\r";
  // The sign makes the move relative to the cursor, which the CR has just put at the margin. A
  // negative number brings its own minus.
  if (r.x != 0) out += std::string("\x1B&a") + (r.x > 0 ? "+" : "") + decipoints(r.x) + "H";
  if (r.y != 0) out += std::string("\x1B&a") + (r.y > 0 ? "+" : "") + decipoints(r.y) + "V";
  out += "\x1B*t300R\x1B*r1A";
  std::string bits(row_bytes, '\0');
  for (int m = 0; m < n; ++m) {
    std::fill(bits.begin(), bits.end(), '\0');
    const int row = m - 4;
    for (int c = 0; c < sym->width; ++c) {
      if (row < 0 || row >= sym->width || !sym->dark(row, c)) continue;
      for (int k = 0; k < per; ++k) {
        const int dot = (c + 4) * per + k;
        // The leftmost dot is the highest bit: dot 10 sets 0x20 in byte 1.
        bits[static_cast<size_t>(dot / 8)] |= static_cast<char>(0x80 >> (dot % 8));
      }
    }
    // The same row is sent `per` times, which makes each module as high as it is wide.
    for (int k = 0; k < per; ++k) out += "\x1B*b" + std::to_string(row_bytes) + "W" + bits;
  }
  out += "\x1B*rB";
  return out;
}

// Emptied lines are kept here: the line end behind a picture still has to move the paper on.
std::string withPclPictures(std::string_view b) { return replacePictures(b, pclRaster, false); }

namespace {

// The bands of one QR picture; `spacing` the line spacing to put back.
std::string escpBands(const ImageRef& r, int spacing) {
  if (!r.qr()) return "";
  auto sym = qrSymbol(r.qrText());
  if (!sym.ok()) return "";
  const int n = sym->width + 8;
  const long dots = std::lround(std::min({r.w, r.h, kPaperMm}) / 25.4 * 180);
  // For 30 mm, dots is 213; with n = 45, per = 4 and width = 180, printed in 8 bands, the last one
  // half used.
  const int per = static_cast<int>(std::max(1L, dots / n));
  const int width = n * per;
  auto dark = [&](int y, int x) {
    const int row = y / per - 4, col = x / per - 4;
    return row >= 0 && col >= 0 && row < sym->width && col < sym->width && sym->dark(row, col);
  };
  // Across from the left margin in 1/60 inch.
  const long across = std::max(0L, std::lround(r.x / 25.4 * 60));
  const std::string position =
      std::string("\x1B$") + static_cast<char>(across % 256) + static_cast<char>(across / 256);
  // A spacing of 24/180 inch is exactly the height of one band, so the bands join without a gap.
  std::string out =
      "\r\x1B"
      "3" +
      std::string(1, static_cast<char>(24));
  // ESC J takes a single byte, so the way down is capped at 255/180 inch, about 36 mm.
  if (r.y > 0)
    out +=
        "\x1BJ" + std::string(1, static_cast<char>(std::min(255L, std::lround(r.y / 25.4 * 180))));
  for (int band = 0; band < width; band += 24) {
    out += position;
    out += "\x1B*";
    out += static_cast<char>(39);
    out += static_cast<char>(width % 256);
    out += static_cast<char>(width / 256);
    for (int x = 0; x < width; ++x)
      for (int byte = 0; byte < 3; ++byte) {
        unsigned char v = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int y = band + byte * 8 + bit;
          // The last band can reach below the symbol; those dots stay light.
          if (y < width && dark(y, x)) v |= static_cast<unsigned char>(0x80 >> bit);
        }
        out += static_cast<char>(v);
      }
    out += "\r\n";
  }
  return out +
         "\x1B"
         "3" +
         std::string(1, static_cast<char>(spacing));
}

}  // namespace

std::string withEscpPictures(std::string_view b) {
  if (b.find("\x1BI") == std::string_view::npos) return std::string(b);
  // The spacing in force where each line's pictures stand: the printer's
  // 1/6 inch until an ESC 3 sets another.
  int spacing = 30;
  size_t seen = 0;
  // Picks up each ESC 3 before `upto`. `seen` moves forward only, so no byte is read twice.
  auto follow = [&](size_t upto) {
    for (; seen < upto; ++seen)
      if (b[seen] == 0x1B && seen + 2 < b.size() && b[seen + 1] == '3')
        spacing = static_cast<unsigned char>(b[seen + 2]);
  };
  // Takes `spacing` by reference, so each call sees the value follow() has reached.
  auto as = [&](const ImageRef& r) { return escpBands(r, spacing); };
  std::string out;
  size_t i = 0;
  while (i < b.size()) {
    size_t next = b.find('\n', i);
    next = next == std::string_view::npos ? b.size() : next + 1;
    const std::string_view line = b.substr(i, next - i);
    const size_t first = line.find("\x1BI");
    // Followed up to the line's first picture, so an ESC 3 ahead of it in the same line counts.
    // The rest of the line is followed after the replacement.
    follow(first == std::string_view::npos ? next : i + first);
    out += replacePictures(line, as, false);
    follow(next);
    i = next;
  }
  return out;
}

rt::Result<QrSymbol> qrSymbol(std::string_view text) {
  const std::string t(text);
  // Version 0 lets the library choose the smallest symbol that holds the text. The result belongs
  // to the caller and is freed below, after the copy.
  QRcode* code = QRcode_encodeString8bit(t.c_str(), 0, QR_ECLEVEL_M);
  if (!code) return rt::Status::Invalid("Nie mozna utworzyc kodu QR");
  QrSymbol m;
  m.width = code->width;
  m.modules.reserve(static_cast<size_t>(code->width) * code->width);
  // The lowest bit of each byte tells dark from light; the other bits describe the module's role
  // and are masked off.
  for (int i = 0; i < code->width * code->width; ++i) m.modules += (code->data[i] & 1) ? '1' : '0';
  QRcode_free(code);
  return m;
}

}  // namespace print
