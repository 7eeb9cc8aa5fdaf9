/*
 * Wraps OpenSSL so that the callers deal in strings of raw bytes and status results. aes() serves
 * both directions of the invoice cipher, and rsaOaepEncrypt() takes the certificate through
 * unbase64() to its public key. OpenSSL objects sit in unique_ptr with their own free functions,
 * so each early return releases them. Output buffers are sized for the worst case first and cut to
 * the length OpenSSL reports.
 */
#include "ksef/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace ksef {

namespace {

// The pointer has no length of its own and is good only while the viewed bytes live.
const auto u8 = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };

rt::Result<std::string> aes(bool enc, std::string_view key, std::string_view iv,
                            std::string_view in) {
  // OpenSSL takes the key and the vector as bare pointers and reads 32 and 16 bytes from them, so
  // shorter ones would be read past their end.
  if (key.size() != 32 || iv.size() != 16) return rt::Status::Invalid("Zly klucz AES");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // PKCS#7 padding adds 1 to 16 bytes, so 32 spare ones are enough. For 20 bytes in, the update
  // writes 16 and the final step 16 more, and the text is cut to 32.
  std::string out(in.size() + 32, '\0');
  int n = 0, m = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // The steps depend on one another, and || stops at the first failure. When decrypting, the final
  // step also checks the padding, so damaged input can fail there.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, u8(key), u8(iv), enc) != 1 ||
      EVP_CipherUpdate(ctx.get(), o, &n, u8(in), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n, &m) != 1)
    return rt::Status::Invalid("Blad szyfrowania AES");
  out.resize(static_cast<size_t>(n + m));
  return out;
}

}  // namespace

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends: 5 bytes need 8 + 1, and the result is cut to 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), u8(bytes),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Line breaks and spaces are dropped first, so wrapped text is accepted; what remains must come in
// groups of four.
rt::Result<std::string> unbase64(std::string_view text) {
  std::string in;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ') in += c;
  if (in.size() % 4 != 0) return rt::Status::Invalid("Zly Base64");
  std::string out(in.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), u8(in),
                                static_cast<int>(in.size()));
  if (n < 0) return rt::Status::Invalid("Zly Base64");
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock counts three bytes for every four characters, padding included. "QUI=" decodes
  // to 3 bytes, and its one '=' brings that down to the 2 bytes of "AB".
  for (size_t i = in.size(); i > 0 && in[i - 1] == '='; --i) --len;
  out.resize(len);
  return out;
}

rt::Result<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  // A failure is returned as a status, so a buffer still full of zeros is not handed out as a key.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return rt::Status::Io("Brak losowych danych");
  return out;
}

rt::Result<std::string> rsaOaepEncrypt(std::string_view certificate_b64, std::string_view plain) {
  auto der = unbase64(certificate_b64);
  if (!der.ok()) return rt::Status::Invalid("Zly certyfikat klucza publicznego KSeF");
  // d2i_X509 moves the pointer it is given past what it has read, so it gets this copy; `der`
  // still owns the bytes.
  const unsigned char* p = u8(*der);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, static_cast<long>(der->size())), X509_free);
  if (!cert) return rt::Status::Invalid("Zly certyfikat klucza publicznego KSeF");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(cert.get()),
                                                          EVP_PKEY_free);
  if (!key) return rt::Status::Invalid("Certyfikat KSeF bez klucza");
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  size_t len = 0;
  // Both digests are named because OpenSSL's default for OAEP is SHA-1, and the receiver can
  // decrypt only with the same pair. The last call has no output buffer and just puts the largest
  // possible size into `len`.
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &len, u8(plain), plain.size()) != 1)
    return rt::Status::Invalid("Blad szyfrowania RSA");
  std::string out(len, '\0');
  // Writes the block and sets `len` to its real size. OAEP limits the input: a 2048-bit key with
  // SHA-256 takes at most 256 - 2*32 - 2 = 190 bytes, and longer text ends here as kInvalid.
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, u8(plain),
                       plain.size()) != 1)
    return rt::Status::Invalid("Blad szyfrowania RSA");
  out.resize(len);
  return out;
}

rt::Result<std::string> aes256CbcEncrypt(std::string_view key, std::string_view iv,
                                         std::string_view plain) {
  return aes(true, key, iv, plain);
}
rt::Result<std::string> aes256CbcDecrypt(std::string_view key, std::string_view iv,
                                         std::string_view cipher) {
  return aes(false, key, iv, cipher);
}

}  // namespace ksef
