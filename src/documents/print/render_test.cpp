/*
 * Checks the renderer by reading its PDFs back: each test builds the bytes of a print, passes them
 * to renderPdf and looks at the text, page count, paper size or word positions that the helpers
 * extract from the document. Nothing is compared byte for byte. The picture tests place a
 * qrSequence next to ordinary lines, because its height moves the text after it.
 */
#include "documents/print/render.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "documents/print/image.h"
#include "documents/print/print_testing.h"
#include "rt/io/spawn.h"
#include "rt/text/codepage.h"

namespace print {
namespace {

using testing_support::pdfInfo;
using testing_support::pdfText;

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> must_show;  // UTF-8, each on the PDF's text
  int pages;
};

TEST(Render, PrintFilesBecomeTheTextAPagePrinterPrints) {
  const std::string body =
      "\x1B&l0O\x1B(17U\x1B(s0P\x1B(s20H\x1B(s10V\x1B(s0S\x1B(s0B\x1B(s4101T\x1B(s2Q";
  std::string line160;
  for (int i = 1; i <= 16; ++i) {
    std::string cell = "C" + std::to_string(i * 10);
    // Each label is padded to ten characters, so sixteen of them make exactly 160 columns and C160
    // starts at column 151. A line cut at the right edge would lose that label.
    cell.resize(10, '.');
    line160 += cell;
  }
  ASSERT_EQ(line160.size(), 160u);
  std::string fifty;
  for (int i = 1; i <= 70; ++i) fifty += "wiersz " + std::to_string(i) + "\r\n";
  // An ESC followed by the digit 3 is written as two literals, because a hex escape takes every
  // hex digit after it and would swallow the 3.
  const std::vector<Case> cases = {
      {"overstrike", "Sposo\x08'b zapl\x08/aty:  przelew\r\n", {"Sposób zapłaty:"}, 1},
      {"capital Z with a dot", "Z\x08.ona Z\x08'lota\r\n", {"Żona Źlota"}, 1},
      {"cp852 bytes", rt::pl("Żąęłńóśźż ĄĘŁŃÓŚŹ") + "\r\n", {"Żąęłńóśźż ĄĘŁŃÓŚŹ"}, 1},
      {"final form feed", "strona 1\r\n\fstrona 2\r\n\f", {"strona 1", "strona 2"}, 2},
      {"form feed then line end", "jedna\r\n\f\r\n", {"jedna"}, 1},
      {"160 columns on A4", body + line160 + "\r\n", {"C10", "C80", "C160"}, 1},
      {"page overflow", fifty, {"wiersz 1", "wiersz 70"}, 2},
      {"ESC/P modes dropped",
       "\x1B"
       "3 \x1B!\x05Towar\x1B!\x99 Razem\x1B!\x01 koniec\x0F mala\x12\r\n",
       {"Towar Razem koniec mala"},
       1},
      {"PCL bold and title",
       "\x1B(s6H\x1B(s14VFAKTURA\x1B(s4B nr 1\x1B(s0B\r\n",
       {"FAKTURA nr 1"},
       1},
      {"underline", "a\x1B&dDpodkreslone\x1B&d@b\r\n", {"apodkreslone", "b"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pdf = renderPdf(c.input);
    ASSERT_TRUE(pdf.ok()) << pdf.status().message();
    const std::string text = pdfText(*pdf);
    for (const std::string& want : c.must_show)
      EXPECT_NE(text.find(want), std::string::npos) << "missing \"" << want << "\" in:\n" << text;
    EXPECT_EQ(pdfInfo(*pdf, "Pages"), std::to_string(c.pages));
  }
}

TEST(Render, WideLinesStayInsideThePaper) {
  // 150 filler characters and the ten of the end word make 160 columns. At 20 characters an inch
  // that is 8 inches, or 576 of the 595.3 points of A4, so little is left for margins.
  std::string line(150, 'x');
  line += "KONIEC0160";
  auto pdf = renderPdf("\x1B(s20H" + line + "\r\n");
  ASSERT_TRUE(pdf.ok());
  // Every glyph box ends inside the A4 width.
  const std::string boxes = testing_support::pdfBoxes(*pdf);
  // The end word has to be present first; a right edge inside the paper would prove nothing if the
  // tail of the line had been dropped.
  ASSERT_NE(boxes.find("KONIEC0160"), std::string::npos) << boxes;
  EXPECT_LE(testing_support::maxRight(boxes), 595.3) << boxes;
}

TEST(Render, LandscapeAndLineRange) {
  std::string report = "\x1B&l1O";
  for (int i = 1; i <= 50; ++i) report += "linia " + std::to_string(i) + " koniec\r\n";
  RenderOptions range;
  range.from = 10;
  range.to = 20;
  auto pdf = renderPdf(report, range);
  ASSERT_TRUE(pdf.ok());
  const std::string text = pdfText(*pdf);
  for (int i = 1; i <= 50; ++i) {
    const bool in = text.find("linia " + std::to_string(i) + " koniec") != std::string::npos;
    EXPECT_EQ(in, i >= 10 && i <= 20) << i;
  }
  auto whole = renderPdf(report);
  ASSERT_TRUE(whole.ok());
  EXPECT_NE(pdfInfo(*whole, "Page size").find("841.89 x 595.276"), std::string::npos)
      << pdfInfo(*whole, "Page size");
  // Letter paper from the page's own size code.
  auto letter = renderPdf("\x1B&l2A\x1B&l0Olist\r\n");
  ASSERT_TRUE(letter.ok());
  EXPECT_NE(pdfInfo(*letter, "Page size").find("612 x 792"), std::string::npos)
      << pdfInfo(*letter, "Page size");
}

// A QR picture in the print file is drawn as a symbol a decoder reads
// back, and the next line starts below it.
TEST(Render, AQrPictureIsDrawnAndTheTextGoesOnBelowIt) {
  const std::string link =
      "https://qr-test.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
      "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE";
  auto seq = qrSequence(link, 0, 0, 40);
  ASSERT_TRUE(seq.ok());
  const std::string file = "\x1B(s20HPRZED\r\n" + *seq + "\r\nPOD\r\n" + link + "\r\n\f";
  auto pdf = renderPdf(file);
  ASSERT_TRUE(pdf.ok()) << pdf.status().message();
  EXPECT_EQ(pdfInfo(*pdf, "Pages"), "1");
  const std::string boxes = testing_support::pdfBoxes(*pdf);
  const double before = testing_support::wordTop(boxes, "PRZED");
  const double after = testing_support::wordTop(boxes, "POD");
  ASSERT_GT(before, 0) << boxes;
  // 40 mm is 113 points; the lines themselves are far less.
  EXPECT_GT(after - before, 113) << boxes;
  // The decoder runs last, so a machine without it skips only this step. Its whole output is
  // compared, so a second symbol or one changed character fails the test.
  const std::string read = testing_support::qrTexts(*pdf);
  if (read.empty()) GTEST_SKIP() << "zbarimg (zbar-tools) missing";
  EXPECT_EQ(read, link + "\n");
}

// A picture that does not fit under the text goes to the next page.
TEST(Render, APictureAtThePageFootGoesToTheNextPage) {
  std::string file;
  for (int i = 0; i < 60; ++i) file += "wiersz\r\n";
  // 60 mm is about 170 points, more than the sixty lines may leave free, so the picture has to
  // open page two.
  auto seq = qrSequence("https://example.test/a", 0, 0, 60);
  ASSERT_TRUE(seq.ok());
  auto pdf = renderPdf(file + *seq + "\r\nPOD\r\n");
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(pdfInfo(*pdf, "Pages"), "2");
}

}  // namespace
}  // namespace print
