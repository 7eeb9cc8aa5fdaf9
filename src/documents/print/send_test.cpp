/*
 * Checks how lines are selected and what reaches a printer for each configuration. All tests but
 * the first write a vat.ini and a print file into a temporary session, call FILETOPRINTER and look
 * at what arrived or at the message shown. A plain file takes the place of the device, and a
 * private CUPS daemon that of the station's spooler. Tests that need the daemon are skipped where
 * it cannot start.
 */
#include "documents/print/send.h"

#include <gtest/gtest.h>

#include "documents/print/channel.h"
#include "documents/print/image.h"
#include "documents/print/print_testing.h"
#include "documents/print/view.h"
#include "shell/base/shell_testing.h"
#include "shell/base/vars.h"

namespace print {
namespace {

namespace ts = testing_support;

std::string vatIni(const std::string& name, const std::string& type,
                   const std::string& extra = "") {
  return "[System]\r\nPrinterName=" + name + "\r\nPrinterType=" + type + "\r\n" + extra + "\r\n";
}

TEST(SelectLines, RangesAreOneBasedAndInclusive) {
  const std::string report = "l1\r\nl2\r\nl3\r\nl4\r\n\fl5\r\n";
  // The form feed opens the fifth line, so it stays with l5. A range may run past the end: 4 to 9
  // gives the last two lines, and 6 to 9 gives nothing.
  struct Case {
    LineRange r;
    std::string margin, want;
  } cases[] = {
      {{0, 0}, "", report},           {{2, 3}, "", "l2\r\nl3\r\n"},       {{3, 3}, "", "l3\r\n"},
      {{4, 9}, "", "l4\r\n\fl5\r\n"}, {{1, 2}, "  ", "  l1\r\n  l2\r\n"}, {{6, 9}, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(selectLines(report, c.r, c.margin), c.want) << c.r.from;
  EXPECT_EQ(selectLines("a\nb\nc", {2, 3}), "b\nc");
  EXPECT_TRUE((LineRange{5, 4}).empty());
  EXPECT_FALSE((LineRange{5, 5}).empty());
}

// A device file as the printer: what reaches it for each setting.
TEST(FileToPrinter, DeviceFilesGetTheBytesOrThePdf) {
  shell::testing::TempSession t;
  const std::string dev = (t.dir / "lp0").string();
  // Holds overstrikes, a PCL sequence and a form feed, all of which the raw cases must pass
  // through unchanged and the PDF case must interpret.
  const std::string print = "Sposo\x08'b zapl\x08/aty:\r\n\x1B(s20Hkoniec\r\n\f";
  struct Case {
    const char* name;
    std::string ini;
    bool pdf;
  } cases[] = {
      {"raw to a device", vatIni(dev, ""), false},
      {"empty name goes to LPT1", vatIni("", "RAW", "Lpt1=" + dev + "\r\n"), false},
      {"WIN32 renders", vatIni(dev, "WIN32"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output of the case before must go, or a print that wrote nothing could pass on it.
    std::filesystem::remove(dev);
    t.write("vat.ini", c.ini);
    t.write("rob/wydruk01.prn", print);
    // FILETOPRINTER refuses to print while the last key is Esc, so the key is reset before each
    // call.
    t.term.setLastKey(0);
    EXPECT_TRUE(FILETOPRINTER(*t.s, "rob\\wydruk01.prn"));
    const std::string got = ts::readAll(dev);
    if (c.pdf) {
      ASSERT_EQ(got.rfind("%PDF", 0), 0u);
      EXPECT_NE(ts::pdfText(got).find("Sposób zapłaty:"), std::string::npos);
    } else {
      EXPECT_EQ(got, print);
    }
    EXPECT_TRUE(t.exists("rob/wydruk01.prn"));
  }
  // Esc as the last key prints nothing.
  std::filesystem::remove(dev);
  t.term.setLastKey(rt::term::K_ESC);
  EXPECT_FALSE(FILETOPRINTER(*t.s, "rob\\wydruk01.prn"));
  EXPECT_FALSE(std::filesystem::exists(dev));
}

// A QR picture reaches a raw page printer as raster graphics, a needle
// printer as bit images, a receipt printer not at all; the PDF draws it.
TEST(FileToPrinter, PicturesGoAsEachPrinterCanTakeThem) {
  shell::testing::TempSession t;
  const std::string dev = (t.dir / "lp0").string();
  auto qr = qrSequence("https://qr.ksef.mf.gov.pl/invoice/1/01-02-2026/X", 0, 0, 30);
  ASSERT_TRUE(qr.ok());
  // The picture has a line of its own. For the receipt printer that whole line goes, so A is
  // followed directly by KOD.
  t.write("rob/wydruk01.prn", "A\r\n" + *qr + "\r\nKOD\r\n");
  struct Case {
    const char* name;
    std::string drukarka, type;
    std::string want_start;
  } cases[] = {
      {"needle", "EPSON", "",
       "A\r\n\r\x1B"
       "3\x18\x1B$\0\0\x1B*\x27"},
      {"receipt printer", "CITIZEN", "", "A\r\nKOD\r\n"},
      {"page printer, raw PCL", "PACKARD", "", "A\r\n\r\x1B*t300R\x1B*r1A\x1B*b"},
      {"rendered", "PACKARD", "WIN32", "%PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dev);
    t.write("vat.ini", vatIni(dev, c.type));
    // The printer kind comes from this variable and not from vat.ini, whose type only chooses
    // between raw and rendered. The two PACKARD cases differ in nothing but that type.
    t.s->vars().set(shell::M_DRUKARKA, rt::Value(c.drukarka));
    t.term.setLastKey(0);
    EXPECT_TRUE(FILETOPRINTER(*t.s, "rob\\wydruk01.prn"));
    const std::string got = ts::readAll(dev);
    EXPECT_TRUE(got.starts_with(c.want_start)) << got.substr(0, 40);
    EXPECT_EQ(got.find("QR:"), std::string::npos);
  }
}

TEST(FileToPrinter, MissingQueueIsToldAndTheFileStays) {
  shell::testing::TempSession t;
  ts::PrivateCups cups;
  std::string why;
  if (!cups.start(&why)) GTEST_SKIP() << why;
  t.write("vat.ini", vatIni("nie_ma_takiej", ""));
  t.write("rob/wydruk01.prn", "x\r\n");
  std::string screen;
  // The queued action copies the screen while the call is running, so the message can be checked
  // after it returns.
  t.term.pushAction([&] { screen = t.term.screenText(); });
  EXPECT_FALSE(FILETOPRINTER(*t.s, "rob\\wydruk01.prn"));
  EXPECT_NE(screen.find("Cannot Create Printer"), std::string::npos) << screen;
  EXPECT_TRUE(t.exists("rob/wydruk01.prn"));
}

// A real spooler: the raw print arrives as written, the interpreted one as
// a PDF with the Polish letters, a stopped queue keeps the print.
TEST(Cups, JobsReachAQueueOfARealSpooler) {
  ts::PrivateCups cups;
  std::string why;
  if (!cups.start(&why)) GTEST_SKIP() << "no private CUPS daemon here: " << why;
  ASSERT_TRUE(cups.addQueue("surowa", true));
  ASSERT_TRUE(cups.addQueue("laser"));
  shell::testing::TempSession t;
  std::string print;
  // All 256 byte values are sent, so a raw queue that drops or translates one of them is caught,
  // NUL and ESC included. The same bytes go through the renderer in the pdf case.
  for (int i = 0; i < 256; ++i) print += static_cast<char>(i);
  print += "\r\nZ\x08.ona\r\n\f";

  struct Case {
    const char* name;
    std::string ini, queue;
    bool pdf;
  } cases[] = {
      {"raw", vatIni("surowa", ""), "surowa", false},
      {"default queue", vatIni("DEFAULT", ""), "surowa", false},
      {"pdf", vatIni("laser", "WIN32"), "laser", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(cups.output(c.queue));
    t.write("vat.ini", c.ini);
    t.write("rob/wydruk01.prn", print);
    ASSERT_TRUE(FILETOPRINTER(*t.s, "rob\\wydruk01.prn"));
    if (c.pdf) {
      // The spooler may still be writing after the call has returned. Waiting for the PDF's end
      // mark keeps a half-written file from being read.
      const std::string got = ts::waitForFile(cups.output(c.queue), [](const std::string& g) {
        return g.find("%%EOF") != std::string::npos;
      });
      ASSERT_EQ(got.rfind("%PDF", 0), 0u) << got.substr(0, 40);
      EXPECT_NE(ts::pdfText(got).find("Żona"), std::string::npos);
    } else {
      const std::string got = ts::waitForFile(
          cups.output(c.queue), [&](const std::string& g) { return g.size() >= print.size(); });
      EXPECT_EQ(got, print);
    }
  }

  // Direct printing to a stopped queue: told, and the print stays.
  ASSERT_TRUE(cups.stopQueue("surowa"));
  t.write("vat.ini", vatIni("surowa", ""));
  std::string screen;
  t.term.pushKey('x');  // the printer is "prepared"
  t.term.pushAction([&] { screen = t.term.screenText(); });
  t.term.pushKey(rt::term::K_ESC);
  const bool printed = DRUKUJ(*t.s, [](shell::Session& s) { out(s).line("faktura"); });
  EXPECT_FALSE(printed);
  EXPECT_NE(screen.find("DRUKARKA NIE JEST GOTOWA"), std::string::npos) << screen;
  EXPECT_NE(screen.find("zatrzymana"), std::string::npos) << screen;

  // Sent from the viewer's print file: told, and the file stays whole.
  t.write("rob/wydruk01.prn", print);
  // The earlier copy already contains zatrzymana, so it is cleared to keep an old message from
  // passing the check.
  screen.clear();
  // The Esc pushed for DRUKUJ may still be the last key, and would stop this call before it
  // reached the queue.
  t.term.setLastKey(0);
  t.term.pushAction([&] { screen = t.term.screenText(); });
  EXPECT_FALSE(FILETOPRINTER(*t.s, "rob\\wydruk01.prn"));
  EXPECT_NE(screen.find("zatrzymana - wydruk zostaje w pliku wydruk01.prn"), std::string::npos)
      << screen;
  EXPECT_EQ(ts::readAll(t.dir / "rob/wydruk01.prn"), print);
}

}  // namespace
}  // namespace print
