// `sklad print` as administrators and scripts call it: the real binary,
// its exit code and what it wrote.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Ran {
  int code;
  std::string out;
};

// The arguments reach a shell as they stand, so callers quote paths themselves. Standard error is
// folded into out, and standard input is empty. A code of -1 means popen failed or the shell did
// not exit normally, so it can't be mistaken for an exit code of 0 to 255.
Ran run(const std::string& args) {
  const std::string cmd = "'" SKLAD_BINARY "' " + args + " </dev/null 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  Ran r{-1, ""};
  if (!f) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) r.out.append(buf, n);
  const int st = pclose(f);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(PrintCommand, RealBinaryRendersAPrintFile) {
  char tmpl[] = "/tmp/sklad-e2e-print-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path prn = dir / "wydruk01.prn", pdf = dir / "wydruk01.pdf";
  // Polish letters are made by overstriking: o, backspace, apostrophe must come out as ó, and l,
  // backspace, slash as ł, so the PDF text has to read "Sposób zapłaty:".
  std::ofstream(prn, std::ios::binary) << "\x1B(s20HSposo\x08'b zapl\x08/aty: przelew\r\n\f";
  Ran r = run("print '" + prn.string() + "' --pdf '" + pdf.string() + "'");
  EXPECT_EQ(r.code, 0) << r.out;
  FILE* f = popen(("pdftotext '" + pdf.string() + "' - 2>&1").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string got;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) got.append(buf, n);
  pclose(f);
  EXPECT_NE(got.find("Sposób zapłaty:"), std::string::npos) << got;

  r = run("print '" + (dir / "nie_ma.prn").string() + "' --pdf '" + pdf.string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("sklad print: "), std::string::npos) << r.out;
  // A missing input file gives 1, while a call without a file gives 2.
  EXPECT_EQ(run("print").code, 2);
  EXPECT_NE(run("--help").out.find("sklad print FILE"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
