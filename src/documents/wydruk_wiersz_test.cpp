/*
 * Checks template printing on a temporary tree of files: two tests print a stored document through
 * FV_FAKTURA and compare the bytes of the print file, the third asks templateFor alone which file
 * it picks. printTemplate is the shared path of the first two; kind, document and template must be
 * written to the tree before it is called.
 */
#include "documents/wydruk_wiersz.h"

#include <gtest/gtest.h>

#include "documents/invoice_print_testing.h"
#include "documents/wydruk.h"
#include "rt/core/xtext.h"
#include "rt/text/glyphs.h"
#include "shell/base/markers.h"

namespace documents {
namespace {

using testing::Tree;

// The date lies after the start of 2013, so the title reads "FAKTURA NR", and its month gives the
// "/03" in the page line.
const rt::Date kToday = rt::Date::fromYmd(2014, 3, 5);

std::string printTemplate(Tree& t, const std::string& rd, const std::string& nrd) {
  PrintContext c;
  EXPECT_TRUE(loadStored(*t.s, rd, nrd, {}, &c).ok());
  EXPECT_TRUE(print::INITDRUK(*t.s, "rob\\wydruk01.prn").ok());
  FV_FAKTURA(c);
  // The output is closed before the file is read back.
  EXPECT_TRUE(print::CLOSEDRUK(*t.s).ok());
  return t.slurp("rob/wydruk01.prn");
}

// A kind with "FORMAT" prints its template instead of the invoice layout:
// expressions over the document, the line table, routines allowed in
// templates, and nothing else.
TEST(Wiersz, AKindWithFormatPrintsItsTemplate) {
  Tree t;
  registerInvoicePrint(*t.s);
  t.kind("FZ ", "FAKTURA FORMAT");
  t.document("FZ ", "       3", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}});
  // One line for each way a template line is treated: remark, expression, part of the print-out,
  // allowed routine, refused routine and plain text.
  t.write("format.fz",
          "* naglowek\r\n"
          "\"Faktura: \"+TYTUL\r\n"
          "\"Nabywca: \"+ODB+\" dnia \"+DTOC(DATA)\r\n"
          "&FV_NS_FAK\r\n"
          "&SLOWNIE(12)\r\n"
          "&SYSTEM(rm -rf)\r\n"
          "Koniec wzoru\r\n");
  const std::string got = printTemplate(t, "FZ ", "3");
  const std::string normal = print::sequence(*t.s, print::Role::kNormal);
  // Position 0 shows that the "*" line printed nothing, not even an empty line.
  EXPECT_EQ(got.rfind(normal + "Faktura: FAKTURA NR FZ-3\r\n", 0), 0u) << testing::readable(got);
  EXPECT_NE(got.find("\r\nNabywca: KOWAL    dnia 05.03.2014\r\n"), std::string::npos);
  // 3 pieces at 10.00 make 30.00 net; 23 percent adds 6.90, in total 36.90.
  EXPECT_NE(got.find("Razem    |         30.00 | 23 |        6.90 |         36.90 |"),
            std::string::npos);
  // The accented letter is printed as s, backspace and an apostrophe struck over it.
  EXPECT_NE(got.find("\r\ndwanas\x08'cie \r\n"), std::string::npos) << testing::readable(got);
  // Only the routines allowed in templates are called.
  EXPECT_NE(got.find("\r\nBrak SYSTEM\r\n"), std::string::npos);
  EXPECT_EQ(got.find("Sprzedawca"), std::string::npos);
  // Without paging and without a form feed of its own, it ends with one.
  EXPECT_EQ(got.substr(got.size() - 15), "Koniec wzoru\r\n\f");
}

TEST(Wiersz, PagesWithTheirHeadAndTheClosingLine) {
  Tree t;
  t.kind("FZ ", "FAKTURA FORMAT");
  t.document("FZ ", "       3", kToday, {{"TOW1", "Mlotek stalowy", "SZT", 3, 10.00}});
  std::string tpl = "*NAG1\r\n*WIE10\r\nGLOWA\r\n";
  for (int i = 1; i <= 12; ++i) tpl += "wiersz " + std::to_string(i) + "\r\n";
  t.write("format.fz", tpl);
  const std::string got = printTemplate(t, "FZ ", "3");
  std::string rule;
  for (int i = 0; i < 51; ++i) rule += std::string(1, rt::kLineSingle) + " ";
  // Page 1: the head and lines up to two before the page length.
  EXPECT_NE(got.find("wiersz 6\r\n" + rule + "\r\nFZ-3/03    strona 1\r\n\f\r\nGLOWA\r\nwiersz 7"),
            std::string::npos)
      << testing::readable(got);
  // The page line has 19 characters, so 70 blanks bring the whole line to 95.
  const std::string koniec = "KONIEC" + std::string(95 - 6 - 19, ' ') + "FZ-3/03    strona 3";
  EXPECT_NE(got.find(std::string(101, rt::kLineSingle) + "\r\n" + koniec + "\r\n\f"),
            std::string::npos);
}

TEST(Wiersz, TheTemplateFileChosenForTheArgument) {
  // Must outlive the cases, which keep a pointer to its characters.
  const std::string list = shell::markerName(shell::Marker::kSpec);
  struct Case {
    const char* opis;
    const char* arg;
    std::vector<const char*> files;
    std::string chosen;
  } cases[] = {
      {"LIST TXT.MONIT", "TXT.", {"MONIT.TXT"}, "MONIT.TXT"},
      {"LIST TXT.MONIT", "TXT.", {}, ""},
      {"LIST UMOWA.TXT", "", {"UMOWA.TXT"}, "UMOWA.TXT"},
      {"LIST UMOWA.TXT", "3.TXT", {"UMOWA3.TXT"}, "UMOWA3.TXT"},
      {"LIST UMOWA.TXT", "", {list.c_str(), "WZOR.TXT"}, list},
      {"LIST UMOWA.TXT", "", {"WZOR.TXT"}, "WZOR.TXT"},
      {"LIST FV_STOPA.TXT", "", {"FV_STOPA.TXT", "WZOR.TXT"}, "WZOR.TXT"},
      {"LIST", "INNY.TXT", {"INNY.TXT"}, "INNY.TXT"},
      {"LIST", "..\\firma.dbf", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opis) + " / " + c.arg);
    Tree t;
    // Files are created in lower case while the expected names are in capitals, so the lookup has
    // to bridge the case.
    for (const char* f : c.files) t.write(rt::lowerAscii(f), "x\r\n");
    // The session and the description are all that templateFor reads from the context.
    PrintContext ctx;
    ctx.s = t.s.get();
    ctx.kind.opis = c.opis;
    EXPECT_EQ(templateFor(ctx, c.arg), c.chosen);
  }
}

}  // namespace
}  // namespace documents
