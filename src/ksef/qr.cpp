#include "ksef/qr.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <openssl/sha.h>
#include <qrencode.h>

#include <cstdio>

namespace ksef {

std::string sha256(std::string_view bytes) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string base64Url(std::string_view bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += k[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
  }
  return out;
}

std::string kod1Link(std::string_view qr_base, std::string_view seller_nip, rt::Date issued,
                     std::string_view invoice_file) {
  int y, m, d;
  issued.ymd(y, m, d);
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", d, m, y);
  std::string base(qr_base);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/invoice/" + std::string(seller_nip) + "/" + date + "/" +
         base64Url(sha256(invoice_file));
}

rt::Result<QrMatrix> qrMatrix(std::string_view text) {
  const std::string t(text);
  QRcode* code = QRcode_encodeString8bit(t.c_str(), 0, QR_ECLEVEL_M);
  if (!code) return rt::Status::Invalid("Nie mozna utworzyc kodu QR");
  QrMatrix m;
  m.width = code->width;
  m.modules.reserve(static_cast<size_t>(code->width) * code->width);
  for (int i = 0; i < code->width * code->width; ++i) m.modules += (code->data[i] & 1) ? '1' : '0';
  QRcode_free(code);
  return m;
}

rt::Status qrPdf(const std::string& path, std::string_view link, std::string_view label) {
  auto m = qrMatrix(link);
  if (!m.ok()) return m.status();
  const double page_w = 595.28, page_h = 841.89;  // A4 in points
  const double module = 2.5, quiet = 4 * module, x0 = 40, y0 = 40;
  const std::string tmp = path + ".tmp";
  cairo_surface_t* surface = cairo_pdf_surface_create(tmp.c_str(), page_w, page_h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return rt::Status::Io("Nie moge zapisac " + path);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int r = 0; r < m->width; ++r)
    for (int c = 0; c < m->width; ++c)
      if (m->modules[static_cast<size_t>(r) * m->width + c] == '1')
        cairo_rectangle(cr, x0 + quiet + c * module, y0 + quiet + r * module, module, module);
  cairo_fill(cr);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 7);
  cairo_move_to(cr, x0 + quiet, y0 + 2 * quiet + m->width * module + 6);
  cairo_show_text(cr, std::string(label).c_str());
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return rt::Status::Io("Nie moge zapisac " + path);
  }
  return rt::Status::Ok();
}

}  // namespace ksef
