/*
 * Checks the link and PDF functions against outside tools and against OpenSSL's own verification.
 * The hash is worked out again by the openssl command, the PDF is rendered and read back by a QR
 * decoder, and KOD II signatures are verified with freshly made RSA and EC keys. run starts the
 * commands and TempDir holds their files. unbase64Url and verifies undo the coding steps of
 * kod2Link.
 */
#include "ksef/qr.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ksef/crypto.h"

namespace ksef {
namespace {

// Gives the command's standard output without its trailing line ends, so that it can be compared
// exactly. The exit status is dropped: a command that fails without output reads as "", which
// callers have to check for.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct TempDir {
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char t[] = "/tmp/sklad-qr-XXXXXX";
    dir = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST(Qr, Base64UrlOfEveryTailLength) {
  // The inputs cover tails of zero, one and two bytes. The bytes FB FF BF give the indexes 62, 63,
  // 62, 63, the two characters in which this alphabet differs from plain Base64.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},           {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff\xbf", "-_-_"},
      {"\xfb\xff", "-_8"}};
  for (const Case& c : cases) EXPECT_EQ(base64Url(c.in), c.out) << c.in;
}

// The link of a known file against the rule worked out with other tools:
// the hash by openssl, its Base64 turned URL-safe and unpadded by tr.
TEST(Qr, Kod1LinkOfAKnownFile) {
  TempDir t;
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura>Żółw &amp; syn</Faktura>\n";
  const auto path = t.dir / "fa.xml";
  // The stream is a temporary, closed at the end of this statement, so openssl finds the whole
  // file on disk.
  std::ofstream(path, std::ios::binary) << file;
  const std::string hash =
      run("openssl dgst -sha256 -binary " + path.string() + " | base64 | tr '+/' '-_' | tr -d '='");
  // 32 bytes give 44 Base64 characters with one "=", so 43 remain. A missing tool would give
  // another length and stop the test here.
  ASSERT_EQ(hash.size(), 43u);
  EXPECT_EQ(
      kod1Link("https://qr-test.ksef.mf.gov.pl", "1111111111", rt::Date::fromYmd(2026, 2, 1), file),
      "https://qr-test.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/" + hash);
}

TEST(Qr, PdfPageReadsBackThroughADecoder) {
  if (run("command -v zbarimg").empty()) GTEST_SKIP() << "zbarimg (zbar-tools) missing";
  TempDir t;
  const std::string link = kod1Link("https://qr.ksef.mf.gov.pl", "5260001246",
                                    rt::Date::fromYmd(2027, 1, 2), "<Faktura/>");
  const auto pdf = t.dir / "qr.pdf";
  ASSERT_TRUE(qrPdf(pdf.string(), link, "5260001246-20270102-0A1B2C3D4E5F-6A").ok());
  // At 150 dpi a module of 2.5 points is about 5 pixels wide. Errors are sent to the output too,
  // so a message from pdftoppm fails the comparison with "".
  ASSERT_EQ(run("pdftoppm -r 150 -png -singlefile " + pdf.string() + " " +
                (t.dir / "page").string() + " 2>&1"),
            "");
  EXPECT_EQ(run("zbarimg --quiet --raw " + (t.dir / "page.png").string() + " 2>/dev/null"), link);
  EXPECT_NE(run("pdftotext " + pdf.string() + " -"), "");
  // Finding the label this way shows that it is stored as text in the PDF and not just as shapes.
  EXPECT_NE(run("pdftotext " + pdf.string() + " -").find("5260001246-20270102-0A1B2C3D4E5F-6A"),
            std::string::npos);
  // The temporary file must be gone once qrPdf has renamed it to its target.
  EXPECT_FALSE(std::filesystem::exists(pdf.string() + ".tmp"));
}

// Checks a KOD II signature with the key's public half, as KSeF would.
bool verifies(const std::string& pem, const std::string& signed_part, std::string sig) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return false;
  const bool rsa = EVP_PKEY_base_id(key) == EVP_PKEY_RSA;
  // EVP verification expects ECDSA signatures in DER, so the fixed 64 bytes are split into r and s
  // and coded again. This reverses the last step of kod2Link.
  if (!rsa) {
    if (sig.size() != 64) return false;
    ECDSA_SIG* es = ECDSA_SIG_new();
    // The signature object takes over both numbers, so ECDSA_SIG_free releases them as well.
    ECDSA_SIG_set0(es, BN_bin2bn(reinterpret_cast<const unsigned char*>(sig.data()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(sig.data()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int n = i2d_ECDSA_SIG(es, &der);
    sig.assign(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    ECDSA_SIG_free(es);
  }
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  bool ok = EVP_DigestVerifyInit(md, &pctx, EVP_sha256(), nullptr, key) == 1;
  // The digest for MGF1 is not set here: OpenSSL takes the signature's own digest by default,
  // SHA-256, which matches the signer.
  if (ok && rsa)
    ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32) == 1;
  ok = ok && EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                              reinterpret_cast<const unsigned char*>(signed_part.data()),
                              signed_part.size()) == 1;
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(key);
  return ok;
}

std::string unbase64Url(std::string s) {
  // Restores the standard alphabet and the padding: the 86 characters of a 64-byte signature grow
  // to 88. Text that cannot be decoded becomes "", which verifies then rejects.
  for (char& c : s) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (s.size() % 4) s += '=';
  auto r = unbase64(s);
  return r.ok() ? *r : "";
}

TEST(Qr, Kod2LinkIsSignedWithTheOfflineCertificatesKey) {
  TempDir t;
  const std::string file = "<Faktura>offline</Faktura>";
  struct Case {
    std::string algorithm;
  } cases[] = {{"-algorithm RSA -pkeyopt rsa_keygen_bits:2048"},
               {"-algorithm EC -pkeyopt ec_paramgen_curve:P-256"}};
  for (const Case& c : cases) {
    const auto key = t.dir / "key.pem";
    run("openssl genpkey " + c.algorithm + " -out " + key.string() + " 2>/dev/null");
    ASSERT_TRUE(std::filesystem::exists(key));
    std::ifstream in(key);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto link = kod2Link("https://qr-test.ksef.mf.gov.pl", "Nip", "1111111111", "1111111111",
                         "01F20A5D352AE590", file, pem);
    ASSERT_TRUE(link.ok()) << link.status().message();
    const std::string unsigned_part =
        "https://qr-test.ksef.mf.gov.pl/certificate/Nip/1111111111/"
        "1111111111/01F20A5D352AE590/" +
        base64Url(sha256(file));
    ASSERT_TRUE(link->starts_with(unsigned_part + "/")) << *link;
    const std::string sig = link->substr(unsigned_part.size() + 1);
    EXPECT_EQ(sig.find_first_of("+/="), std::string::npos);
    EXPECT_TRUE(verifies(pem, unsigned_part.substr(8), unbase64Url(sig))) << c.algorithm;
    EXPECT_FALSE(verifies(pem, unsigned_part.substr(8) + "x", unbase64Url(sig))) << c.algorithm;
    // Without the old key gone, the existence check of the next turn could pass on it even if
    // openssl made no new one.
    std::filesystem::remove(key);
  }
  EXPECT_EQ(kod2Link("https://q", "Nip", "1", "1", "1", file, "not a key").status().code(),
            rt::Code::kInvalid);
}

}  // namespace
}  // namespace ksef
