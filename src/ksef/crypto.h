// The cryptography KSeF asks of a client (OpenSSL): RSA-OAEP with SHA-256
// for the Ministry's public key taken from its certificate, AES-256-CBC
// with PKCS#7 padding for the invoices, Base64 and random keys.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/status.h"

namespace ksef {

std::string base64(std::string_view bytes);
rt::Result<std::string> unbase64(std::string_view text);

// `n` bytes from the system's random source.
rt::Result<std::string> randomBytes(size_t n);

// RSA-OAEP (SHA-256, MGF1 with SHA-256) for the public key of a DER
// certificate given in Base64, as the Ministry publishes it.
rt::Result<std::string> rsaOaepEncrypt(std::string_view certificate_b64, std::string_view plain);

rt::Result<std::string> aes256CbcEncrypt(std::string_view key, std::string_view iv,
                                         std::string_view plain);
rt::Result<std::string> aes256CbcDecrypt(std::string_view key, std::string_view iv,
                                         std::string_view cipher);

}  // namespace ksef
