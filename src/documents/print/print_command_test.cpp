/*
 * Runs printCommand in-process and checks its exit codes together with what really came out. The
 * PDF test reads the written file back through poppler's tools; the queue test starts a private
 * CUPS daemon and compares what its queue wrote. Where that daemon cannot start, the queue test is
 * skipped.
 */
#include "documents/print/print_command.h"

#include <gtest/gtest.h>

#include "documents/print/print_testing.h"

namespace print {
namespace {

namespace ts = testing_support;

// Takes the arguments by value: printCommand wants writable char pointers, and these point into
// strings that live until it returns.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return printCommand(static_cast<int>(argv.size()), argv.data());
}

struct Dir {
  std::filesystem::path p;
  Dir() {
    char tmpl[] = "/tmp/sklad-printcmd-XXXXXX";
    p = mkdtemp(tmpl);
  }
  ~Dir() { std::filesystem::remove_all(p); }
};

TEST(PrintCommand, RendersAPdfOrSaysWhyNot) {
  Dir d;
  const std::string prn = (d.p / "faktura.prn").string();
  // Letter, backspace, mark is one Polish letter: o and ' give ó, l and / give ł. The closing form
  // feed must not add a page, hence "1" below.
  ts::writeFile(prn, "Sposo\x08'b zapl\x08/aty:  przelew\r\n\f");
  const std::string pdf = (d.p / "faktura.pdf").string();
  // The first case must succeed, as its PDF is read after the loop.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{prn, "--pdf", pdf}, 0},
      {{(d.p / "nie_ma.prn").string(), "--pdf", pdf + "2"}, 1},
      {{prn, "--pdf", (d.p / "brak/katalogu/x.pdf").string()}, 1},
      {{prn, "--pdf"}, 2},
      {{prn, "--raw"}, 2},
      {{prn, "--pdf", pdf, "--queue", "q"}, 2},
      {{}, 2},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(run(c.args), c.code) << line;
  }
  const std::string got = ts::readAll(pdf);
  ASSERT_EQ(got.rfind("%PDF", 0), 0u);
  EXPECT_NE(ts::pdfText(got).find("Sposób zapłaty:"), std::string::npos);
  EXPECT_EQ(ts::pdfInfo(got, "Pages"), "1");
}

TEST(PrintCommand, SendsToAQueue) {
  ts::PrivateCups cups;
  std::string why;
  if (!cups.start(&why)) GTEST_SKIP() << "no private CUPS daemon here: " << why;
  ASSERT_TRUE(cups.addQueue("igla", true));
  Dir d;
  const std::string prn = (d.p / "wz.prn").string();
  // ESC ! with 5 sets bits 1 and 4, which the renderer takes as 20 characters per inch.
  const std::string bytes = "\x1B!\x05WZ nr 7\r\nZ\x08.ona\r\n\f";
  ts::writeFile(prn, bytes);
  EXPECT_EQ(run({prn, "--queue", "igla", "--raw"}), 0);
  EXPECT_EQ(ts::waitForFile(cups.output("igla"),
                            [&](const std::string& g) { return g.size() >= bytes.size(); }),
            bytes);
  // Without this the next wait could look at the raw job's output instead of the rendered one.
  std::filesystem::remove(cups.output("igla"));
  EXPECT_EQ(run({prn}), 0);  // the default queue, rendered
  const std::string pdf = ts::waitForFile(cups.output("igla"), [](const std::string& g) {
    return g.find("%%EOF") != std::string::npos;
  });
  ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(ts::pdfText(pdf).find("Żona"), std::string::npos);
  EXPECT_EQ(run({prn, "--queue", "nie_ma"}), 1);
  ASSERT_TRUE(cups.stopQueue("igla"));
  EXPECT_EQ(run({prn, "--queue", "igla", "--raw"}), 1);
}

}  // namespace
}  // namespace print
