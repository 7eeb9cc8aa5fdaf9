#include "ksef/qr.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ksef {
namespace {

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
    char t[] = "/tmp/sklad-qr-XXXXXX";
    dir = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST(Qr, Base64UrlOfEveryTailLength) {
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
  std::ofstream(path, std::ios::binary) << file;
  const std::string hash =
      run("openssl dgst -sha256 -binary " + path.string() + " | base64 | tr '+/' '-_' | tr -d '='");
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
  ASSERT_EQ(run("pdftoppm -r 150 -png -singlefile " + pdf.string() + " " +
                (t.dir / "page").string() + " 2>&1"),
            "");
  EXPECT_EQ(run("zbarimg --quiet --raw " + (t.dir / "page.png").string() + " 2>/dev/null"), link);
  EXPECT_NE(run("pdftotext " + pdf.string() + " -"), "");
  EXPECT_NE(run("pdftotext " + pdf.string() + " -").find("5260001246-20270102-0A1B2C3D4E5F-6A"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(pdf.string() + ".tmp"));
}

}  // namespace
}  // namespace ksef
