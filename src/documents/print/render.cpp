#include "documents/print/render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "documents/print/image.h"
#include "rt/text/codepage.h"

namespace print {

namespace {

constexpr double kA4W = 595.276, kA4H = 841.890;
constexpr double kLeft = 18, kRight = 12, kTop = 24, kBottom = 24;
// Advance of one DejaVu Sans Mono glyph in em (1233/2048).
constexpr double kAdvanceEm = 1233.0 / 2048.0;
constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// The two faces are loaded once for the process; cairo keeps a reference
// to each for as long as the process lives.
struct Fonts {
  cairo_font_face_t* regular = nullptr;
  cairo_font_face_t* bold = nullptr;
  std::string error;
};

cairo_font_face_t* loadFace(FT_Library lib, const char* path, std::string* error) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path, 0, &face) != 0) {
    *error = std::string("font missing: ") + path;
    return nullptr;
  }
  return cairo_ft_font_face_create_for_ft_face(face, 0);
}

const Fonts& fonts() {
  static Fonts f;
  static std::once_flag once;
  std::call_once(once, [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
      f.error = "FreeType cannot start";
      return;
    }
    f.regular = loadFace(lib, kRegular, &f.error);
    f.bold = loadFace(lib, kBold, &f.error);
    if (!f.bold) f.bold = f.regular;
  });
  return f;
}

struct Style {
  double cpi = 10;    // characters per inch
  double point = 10;  // glyph height
  double line = 12;   // line advance in points
  bool bold = false, italic = false, underline = false;
};

struct Run {
  double x, y;  // x from the left margin, y the top of the line
  Style st;
  std::string utf8;
  int chars = 0;
};

// A sheet in portrait, in points.
struct Paper {
  double w = kA4W, h = kA4H;
};

// PCL page size codes: 1 executive, 2 letter, 3 legal, 25 A5, 26 A4.
Paper paperOf(int code) {
  switch (code) {
    case 1:
      return {522, 756};
    case 2:
      return {612, 792};
    case 3:
      return {612, 1008};
    case 25:
      return {419.528, 595.276};
    default:
      return {};
  }
}

// A QR symbol in points, x from the left margin.
struct Picture {
  double x, y, size;
  std::string text;
};

struct Page {
  bool landscape = false;
  Paper paper;
  std::vector<Run> runs;
  double right = 0;  // widest extent of its text
  std::vector<Picture> pictures;
};

constexpr double kPointsPerMm = 72.0 / 25.4;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Lays out the bytes into pages; the same walk as a page printer's.
class Layout {
 public:
  explicit Layout(const RenderOptions& o) : opt_(o) {
    if (o.from > 0) style_.cpi = 20;  // a range starts as the invoice body does
    newPage();
  }

  void run(std::string_view b) {
    bytes_ = b;
    size_t i = 0;
    while (i < b.size()) {
      const unsigned char c = static_cast<unsigned char>(b[i]);
      if (c == '\r') {
        endLine();
        ++i;
        if (i < b.size() && b[i] == '\n') ++i;
      } else if (c == '\n') {
        endLine();
        ++i;
      } else if (c == '\f') {
        flush();
        if (inRange() && !stopped()) newPage();
        x_ = 0;
        ++i;
      } else if (c == 0x1B) {
        i = escape(i);
      } else if (c == 0x08) {
        overstrike(i);
        i += 2;
      } else if (c == 0x0F) {  // SI: condensed
        setStyle([](Style& s) { s.cpi = s.cpi >= 12 ? 20 : 17.14; });
        ++i;
      } else if (c == 0x12) {  // DC2: condensed off
        setStyle([](Style& s) { s.cpi = 10; });
        ++i;
      } else if (c == 0x0E || c == 0x14 || c == 0x07 || c == 0) {
        ++i;  // double width for a line, bell, padding: nothing to see
      } else if (c < 0x20) {
        text(" ");
        ++i;
      } else {
        std::string u;
        rt::appendUtf8(u, c < 0x80 ? c : rt::toUnicode(c));
        text(u);
        ++i;
      }
    }
    flush();
    // A final form feed (and the line ends around it) leaves no empty page.
    while (pages_.size() > 1 && pages_.back().runs.empty() && pages_.back().pictures.empty())
      pages_.pop_back();
  }

  std::vector<Page>& pages() { return pages_; }

 private:
  bool inRange() const { return line_no_ >= opt_.from && (opt_.to <= 0 || line_no_ <= opt_.to); }
  bool stopped() const { return opt_.to > 0 && line_no_ > opt_.to; }

  void newPage() {
    pages_.push_back(Page{landscape_next_, paper_next_, {}, 0, {}});
    y_ = kTop;
    below_ = 0;
  }
  double pageHeight() const {
    const Page& p = pages_.back();
    return p.landscape ? p.paper.w : p.paper.h;
  }

  double advance() const { return 72.0 / style_.cpi; }

  void text(const std::string& u) {
    if (pending_.empty()) pending_x_ = x_;
    pending_ += u;
    ++pending_chars_;
    x_ += advance();
  }

  void flush() {
    if (pending_.empty()) return;
    if (inRange() && !stopped()) {
      const double margin = opt_.margin * advance();
      Page& p = pages_.back();
      p.runs.push_back(Run{pending_x_ + margin, y_, style_, pending_, pending_chars_});
      p.right = std::max(p.right, x_ + margin);
    }
    pending_.clear();
    pending_chars_ = 0;
  }

  template <class F>
  void setStyle(F f) {
    flush();
    f(style_);
  }

  void endLine() {
    flush();
    const bool shown = inRange();
    ++line_no_;
    x_ = 0;
    if (!shown || stopped()) return;
    y_ += style_.line;
    // The next line starts below a picture of this one.
    y_ = std::max(y_, below_);
    below_ = 0;
    if (y_ + style_.line > pageHeight() - kBottom) newPage();
  }

  // A QR symbol at the line; one that would pass the page's foot goes to
  // the top of the next page. Other pictures are not drawn.
  size_t picture(size_t i) {
    const auto img = parseImage(bytes_, i);
    if (!img) return i + 2;
    if (!img->qr() || !inRange() || stopped() || img->w <= 0 || img->h <= 0) return i + img->length;
    // A symbol larger than the paper is drawn as large as the paper takes.
    const double size =
        std::min(std::min(img->w, img->h) * kPointsPerMm, pageHeight() - kTop - kBottom);
    const double top = img->y * kPointsPerMm;
    if (y_ + top + size > pageHeight() - kBottom &&
        !(pages_.back().runs.empty() && pages_.back().pictures.empty())) {
      flush();
      newPage();
    }
    const double margin = opt_.margin * advance();
    pages_.back().pictures.push_back(
        Picture{margin + img->x * kPointsPerMm, y_ + top, size, std::string(img->qrText())});
    below_ = std::max(below_, y_ + top + size);
    return i + img->length;
  }

  // Letter, backspace, mark: one Polish letter where there is one.
  void overstrike(size_t i) {
    if (i + 1 >= bytes_.size() || pending_.empty()) return;
    const char mark = bytes_[i + 1];
    const char32_t pl = overstrikeLetter(pending_.back(), mark);
    if (pl) {
      pending_.pop_back();
      rt::appendUtf8(pending_, pl);
      return;
    }
    // Any other pair is printed over each other, as on paper.
    const double at = x_ - advance();
    flush();
    const double keep = x_;
    x_ = at;
    std::string u;
    const unsigned char m = static_cast<unsigned char>(mark);
    rt::appendUtf8(u, m < 0x20 ? U' ' : m < 0x80 ? m : rt::toUnicode(m));
    text(u);
    flush();
    x_ = keep;
  }

  // Reads a PCL number at j; returns the position after it.
  size_t number(size_t j, double* v, bool* given) const {
    const size_t start = j;
    while (j < bytes_.size() &&
           (isDigit(bytes_[j]) || bytes_[j] == '.' || bytes_[j] == '-' || bytes_[j] == '+'))
      ++j;
    *given = j > start;
    // Values come from the print file: bounded, so no size or count made
    // from one can overflow.
    *v = *given ? std::clamp(std::atof(std::string(bytes_.substr(start, j - start)).c_str()), -1e6,
                             1e6)
                : 0;
    return j;
  }

  void pcl(std::string_view group, double n, char cmd) {
    const char up = static_cast<char>(cmd >= 'a' && cmd <= 'z' ? cmd - 32 : cmd);
    if (group == "&l") {
      // Orientation and paper apply to the page at hand while it is blank,
      // else from the next page on.
      if (up == 'O') {
        landscape_next_ = n == 1;
        if (pages_.back().runs.empty()) pages_.back().landscape = landscape_next_;
      } else if (up == 'A') {
        paper_next_ = paperOf(static_cast<int>(n));
        if (pages_.back().runs.empty()) pages_.back().paper = paper_next_;
      } else if (up == 'D' && n > 0) {
        setStyle([n](Style& s) { s.line = 72.0 / n; });
      }
    } else if (group == "&d") {
      setStyle([up](Style& s) { s.underline = up == 'D'; });
    } else if (group == "(s") {
      if (up == 'H' && n > 0) setStyle([n](Style& s) { s.cpi = n; });
      if (up == 'V' && n > 0)
        setStyle([n](Style& s) {
          s.point = n;
          s.line = n * 1.2;
        });
      if (up == 'S') setStyle([n](Style& s) { s.italic = n == 1; });
      if (up == 'B') setStyle([n](Style& s) { s.bold = n >= 3; });
    }
  }

  // A PCL sequence at i (ESC then & ( ) *): each value ends with a letter,
  // a lower-case one going on to the next value of the same group.
  size_t pclSequence(size_t i) {
    size_t j = i + 1;
    std::string group(1, bytes_[j++]);
    if (j < bytes_.size() && !isDigit(bytes_[j]) && bytes_[j] != '-' && bytes_[j] != '+')
      group += bytes_[j++];
    for (;;) {
      double n;
      bool given;
      j = number(j, &n, &given);
      if (j >= bytes_.size()) return j;
      const char c = bytes_[j];
      const bool lower = c >= 'a' && c <= 'z';
      if (!(lower || (c >= 'A' && c <= 'Z') || c == '@')) return j;  // stray: rest prints
      ++j;
      pcl(group, n, c);
      if (!lower) return j;
    }
  }

  size_t escape(size_t i) {
    if (i + 1 >= bytes_.size()) return i + 1;
    const char c = bytes_[i + 1];
    const unsigned char p = i + 2 < bytes_.size() ? static_cast<unsigned char>(bytes_[i + 2]) : 0;
    const size_t one = std::min(bytes_.size(), i + 3);  // command with one parameter byte
    switch (c) {
      case '&':
      case '(':
      case ')':
      case '*':
        return pclSequence(i);
      case 'E':  // PCL reset
      case '@':  // ESC/P reset
        setStyle([](Style& s) { s = Style{}; });
        return i + 2;
      case 'I': {  // a picture; a bitmap file or a broken sequence draws nothing
        if (parseImage(bytes_, i)) return picture(i);
        size_t j = i + 2;
        while (j < bytes_.size() && bytes_[j] != '\r' && bytes_[j] != '\n') ++j;
        return j;
      }
      case '!':
        setStyle([p](Style& s) {
          s.cpi = (p & 1) ? 12 : 10;
          if (p & 4) s.cpi = (p & 1) ? 20 : 17.14;
          if (p & 32) s.cpi /= 2;
          s.bold = (p & 24) != 0;
          s.italic = (p & 64) != 0;
          s.underline = (p & 128) != 0;
        });
        return one;
      case '3':
        if (p) setStyle([p](Style& s) { s.line = p * 72.0 / 180.0; });
        return one;
      case 'A':
        if (p) setStyle([p](Style& s) { s.line = p * 72.0 / 60.0; });
        return one;
      case '0':
        setStyle([](Style& s) { s.line = 9; });
        return i + 2;
      case '1':
        setStyle([](Style& s) { s.line = 7; });
        return i + 2;
      case '2':
        setStyle([](Style& s) { s.line = 12; });
        return i + 2;
      case 'F':
      case 'H':
        setStyle([](Style& s) { s.bold = false; });
        return i + 2;
      case 'G':
        setStyle([](Style& s) { s.bold = true; });
        return i + 2;
      case '4':
        setStyle([](Style& s) { s.italic = true; });
        return i + 2;
      case '5':
        setStyle([](Style& s) { s.italic = false; });
        return i + 2;
      case 'M':
        setStyle([](Style& s) { s.cpi = 12; });
        return i + 2;
      case 'P':
        setStyle([](Style& s) { s.cpi = 10; });
        return i + 2;
      case 'g':
        setStyle([](Style& s) { s.cpi = 15; });
        return i + 2;
      case '-':
        setStyle([p](Style& s) { s.underline = p == 1 || p == '1'; });
        return one;
      case 'W':
        setStyle([p](Style& s) { s.cpi = (p == 1 || p == '1') ? s.cpi / 2 : s.cpi; });
        return one;
      case 'C':  // page length, in lines or (after 0) inches
        return p == 0 ? std::min(bytes_.size(), i + 4) : one;
      case 'x':
      case 't':
      case 'R':
      case 'l':
      case 'Q':
      case 'J':
      case 'p':
      case 'k':
      case 'N':
      case 'U':
      case 'S':
      case 'a':
        return one;
      default:
        return i + 2;  // dropped
    }
  }

  const RenderOptions& opt_;
  std::string_view bytes_;
  std::vector<Page> pages_;
  Style style_;
  bool landscape_next_ = false;
  Paper paper_next_;
  double x_ = 0, y_ = kTop;
  double below_ = 0;  // the bottom of the pictures of the current line
  long line_no_ = 1;
  std::string pending_;
  int pending_chars_ = 0;
  double pending_x_ = 0;
};

// The symbol with its quiet zone of four modules, dark runs of a row
// drawn as one rectangle so no seam shows between modules.
void drawQr(cairo_t* cr, const Picture& p, double x) {
  auto sym = qrSymbol(p.text);
  if (!sym.ok() || sym->width <= 0) return;
  const double module = p.size / (sym->width + 8);
  const double x0 = x + 4 * module, y0 = p.y + 4 * module;
  for (int r = 0; r < sym->width; ++r)
    for (int c = 0; c < sym->width;) {
      if (!sym->dark(r, c)) {
        ++c;
        continue;
      }
      int e = c;
      while (e < sym->width && sym->dark(r, e)) ++e;
      cairo_rectangle(cr, x0 + c * module, y0 + r * module, (e - c) * module, module);
      c = e;
    }
  cairo_fill(cr);
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int n) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

char32_t overstrikeLetter(char letter, char mark) {
  switch (letter) {
    case 'a':
      return U'ą';
    case 'c':
      return U'ć';
    case 'e':
      return U'ę';
    case 'l':
      return U'ł';
    case 'n':
      return U'ń';
    case 'o':
      return U'ó';
    case 's':
      return U'ś';
    case 'z':
      return mark == '.' ? U'ż' : U'ź';
    case 'A':
      return U'Ą';
    case 'C':
      return U'Ć';
    case 'E':
      return U'Ę';
    case 'L':
      return U'Ł';
    case 'N':
      return U'Ń';
    case 'O':
      return U'Ó';
    case 'S':
      return U'Ś';
    case 'Z':
      return mark == '.' ? U'Ż' : U'Ź';
    default:
      return 0;
  }
}

rt::Result<std::string> renderPdf(std::string_view bytes, const RenderOptions& opt) {
  const Fonts& f = fonts();
  if (!f.regular) return rt::Status::NotFound(f.error);
  Layout layout(opt);
  layout.run(bytes);
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &out, kA4W, kA4H);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, opt.title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Sklad");
  cairo_t* cr = cairo_create(surface);
  for (const Page& p : layout.pages()) {
    const double w = p.landscape ? p.paper.h : p.paper.w;
    const double h = p.landscape ? p.paper.w : p.paper.h;
    cairo_pdf_surface_set_size(surface, w, h);
    const double usable = w - kLeft - kRight;
    const double sx = p.right > usable ? usable / p.right : 1.0;
    cairo_save(cr);
    cairo_translate(cr, kLeft, 0);
    cairo_scale(cr, sx, 1.0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const Run& r : p.runs) {
      // A degenerate font matrix puts cairo's font in error, and cairo
      // never frees such a font: pitch and size stay within what a printer
      // can do.
      const double cpi = std::clamp(r.st.cpi, 1.0, 100.0);
      const double point = std::clamp(r.st.point, 1.0, 200.0);
      const double adv = 72.0 / cpi;
      cairo_set_font_face(cr, r.st.bold ? f.bold : f.regular);
      cairo_matrix_t m;
      cairo_matrix_init(&m, adv / kAdvanceEm, 0, r.st.italic ? -0.2 * point : 0, point, 0, 0);
      cairo_set_font_matrix(cr, &m);
      const double base = r.y + r.st.line * 0.78;
      cairo_move_to(cr, r.x, base);
      cairo_show_text(cr, r.utf8.c_str());
      if (r.st.underline) {
        cairo_rectangle(cr, r.x, base + point * 0.12, r.chars * adv, point * 0.06);
        cairo_fill(cr);
      }
    }
    cairo_restore(cr);
    // Pictures keep their shape where the text is narrowed to fit.
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const Picture& pic : p.pictures) drawQr(cr, pic, kLeft + pic.x * sx);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS)
    return rt::Status::Io(std::string("PDF: ") + cairo_status_to_string(st));
  return out;
}

rt::Status renderPdfFile(rt::io::Fs& fs, std::string_view bytes, const std::string& out_path,
                         const RenderOptions& opt) {
  auto pdf = renderPdf(bytes, opt);
  if (!pdf.ok()) return pdf.status();
  return rt::io::writeFileAtomic(fs, out_path, *pdf);
}

}  // namespace print
