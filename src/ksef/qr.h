// The verification code KOD I of an invoice: the link of the environment's
// QR address with the seller's NIP, the issue date and the SHA-256 of the
// invoice file in Base64URL, and its QR symbol (libqrencode) drawn on a PDF
// page with the KSeF number, or OFFLINE while there is none, below it.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/date.h"
#include "rt/core/status.h"

namespace ksef {

// SHA-256 of the bytes, raw (32 bytes).
std::string sha256(std::string_view bytes);
// Base64URL without padding.
std::string base64Url(std::string_view bytes);

// "<qr_base>/invoice/<nip>/<dd-mm-yyyy>/<sha256 of file, Base64URL>"
std::string kod1Link(std::string_view qr_base, std::string_view seller_nip, rt::Date issued,
                     std::string_view invoice_file);

// KOD II of an invoice issued offline: "<qr_base>/certificate/<context
// type>/<context>/<seller nip>/<certificate serial>/<file hash>/<signature>",
// the path without "https://" signed with the offline certificate's private
// key (PEM): RSASSA-PSS with SHA-256 and a 32-byte salt for RSA, ECDSA
// P-256 as r||s for EC; Base64URL.
rt::Result<std::string> kod2Link(std::string_view qr_base, std::string_view context_type,
                                 std::string_view context, std::string_view seller_nip,
                                 std::string_view certificate_serial, std::string_view invoice_file,
                                 std::string_view private_key_pem);

// The QR symbol's modules, row by row ('1' dark, '0' light), and its width.
struct QrMatrix {
  int width = 0;
  std::string modules;
};
rt::Result<QrMatrix> qrMatrix(std::string_view text);

// One A4 PDF page with the symbol of `link` at the top left and `label`
// (UTF-8) under it, and a second symbol with its label beside it when
// `link2` is given, written to `path`.
rt::Status qrPdf(const std::string& path, std::string_view link, std::string_view label,
                 std::string_view link2 = {}, std::string_view label2 = {});

}  // namespace ksef
