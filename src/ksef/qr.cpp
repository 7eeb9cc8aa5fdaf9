/*
 * Builds the two verification links of an invoice, signs the second, and draws links as QR symbols
 * on a one-page PDF. Both links carry base64Url(sha256(file)), so the exact bytes of the invoice
 * file decide them. kod2Link goes on to sign the link made so far, while kod1Link needs no key.
 * qrPdf takes finished links as plain text, turns them into modules through qrMatrix and has
 * drawSymbol paint them.
 */
#include "ksef/qr.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdio>
#include <memory>

#include "documents/print/image.h"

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
  // Three bytes make 24 bits, read out as four 6-bit indexes into k: "foo" is 0x666F6F and gives
  // "Zm9v". Afterwards i stands on the first byte not yet coded, which the tail below relies on.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += k[v & 63];
  }
  // One byte left gives two characters, the missing low bits being zero: "f" becomes "Zg". Two
  // bytes left give three: "fo" becomes "Zm8". With nothing left neither branch runs, so empty
  // input gives an empty string.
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

rt::Result<std::string> kod2Link(std::string_view qr_base, std::string_view context_type,
                                 std::string_view context, std::string_view seller_nip,
                                 std::string_view certificate_serial, std::string_view invoice_file,
                                 std::string_view private_key_pem) {
  std::string base(qr_base);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string link = base + "/certificate/" + std::string(context_type) + "/" +
                           std::string(context) + "/" + std::string(seller_nip) + "/" +
                           std::string(certificate_serial) + "/" + base64Url(sha256(invoice_file));
  std::string signed_part = link;
  if (const size_t p = signed_part.find("://"); p != std::string::npos) signed_part.erase(0, p + 3);
  // The BIO reads the caller's buffer in place by its length, so the PEM text needs no terminating
  // zero.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key) return rt::Status::Invalid("Zly klucz certyfikatu offline KSeF");
  const bool rsa = EVP_PKEY_base_id(key.get()) == EVP_PKEY_RSA;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // pctx is set by EVP_DigestSignInit and belongs to md, so it is not freed here.
  EVP_PKEY_CTX* pctx = nullptr;
  if (!md || EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1)
    return rt::Status::Invalid("Blad podpisu KODU II");
  // The padding has to be set after the init and before signing; an RSA key would otherwise sign
  // with PKCS#1 v1.5. EC keys skip this.
  if (rsa && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
              EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32) != 1 ||
              EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1))
    return rt::Status::Invalid("Blad podpisu KODU II");
  size_t len = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(signed_part.data());
  // With no output buffer this call only asks for the largest possible signature size.
  if (EVP_DigestSign(md.get(), nullptr, &len, data, signed_part.size()) != 1)
    return rt::Status::Invalid("Blad podpisu KODU II");
  std::string sig(len, '\0');
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, data,
                     signed_part.size()) != 1)
    return rt::Status::Invalid("Blad podpisu KODU II");
  // A DER-coded ECDSA signature varies in length and may be shorter than the size asked for, so
  // the unused end is cut off.
  sig.resize(len);
  if (!rsa) {
    // DER to the fixed r||s the documentation recommends.
    const auto* p = reinterpret_cast<const unsigned char*>(sig.data());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> es(
        d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(sig.size())), ECDSA_SIG_free);
    if (!es) return rt::Status::Invalid("Blad podpisu KODU II");
    unsigned char rs[64];
    // Each number is padded with leading zeros to 32 bytes, so s starts at offset 32 even when r
    // is short. A number that needs more than 32 bytes makes the call fail, and the link with it.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(es.get()), rs, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(es.get()), rs + 32, 32) != 32)
      return rt::Status::Invalid("Blad podpisu KODU II");
    sig.assign(reinterpret_cast<char*>(rs), 64);
  }
  return link + "/" + base64Url(sig);
}

rt::Result<QrMatrix> qrMatrix(std::string_view text) {
  auto sym = print::qrSymbol(text);
  if (!sym.ok()) return sym.status();
  return QrMatrix{sym->width, std::move(sym->modules)};
}

namespace {

void drawSymbol(cairo_t* cr, const QrMatrix& m, double x0, double y0, double module,
                std::string_view label) {
  // The light margin is four modules on each side: 10 points at a module of 2.5.
  const double quiet = 4 * module;
  for (int r = 0; r < m.width; ++r)
    for (int c = 0; c < m.width; ++c)
      if (m.modules[static_cast<size_t>(r) * m.width + c] == '1')
        cairo_rectangle(cr, x0 + quiet + c * module, y0 + quiet + r * module, module, module);
  cairo_fill(cr);
  // The baseline lies 6 points under the lower margin. For 41 modules of 2.5 points from y0 = 40
  // that is 40 + 20 + 102.5 + 6 = 168.5.
  cairo_move_to(cr, x0 + quiet, y0 + 2 * quiet + m.width * module + 6);
  cairo_show_text(cr, std::string(label).c_str());
}

}  // namespace

rt::Status qrPdf(const std::string& path, std::string_view link, std::string_view label,
                 std::string_view link2, std::string_view label2) {
  // Both texts are encoded before the surface exists, so a link that cannot be encoded leaves no
  // file behind.
  auto m = qrMatrix(link);
  if (!m.ok()) return m.status();
  rt::Result<QrMatrix> m2 = QrMatrix{};
  if (!link2.empty()) {
    m2 = qrMatrix(link2);
    if (!m2.ok()) return m2.status();
  }
  const double page_w = 595.28, page_h = 841.89;  // A4 in points
  // The page is written beside its target and renamed at the end, so a failure leaves an earlier
  // PDF at path as it was.
  const std::string tmp = path + ".tmp";
  cairo_surface_t* surface = cairo_pdf_surface_create(tmp.c_str(), page_w, page_h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return rt::Status::Io("Nie moge zapisac " + path);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 7);
  drawSymbol(cr, *m, 40, 40, 2.5, label);
  if (!link2.empty()) drawSymbol(cr, *m2, 300, 40, 2, label2);
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so the status is read after it to catch late write
  // errors.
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
