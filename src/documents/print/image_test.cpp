/*
 * Checks the picture sequences by taking them through the code and back. One is built, parsed and
 * stripped for text printers; the two drawing tests decode the PCL rows and the ESC/P bands into
 * dots again and compare the middle of each module with what qrSymbol gives for the same link.
 * They work for whatever symbol width the library picks, since the sizes are derived from it.
 */
#include "documents/print/image.h"

#include <gtest/gtest.h>

#include "rt/text/printer_text.h"

namespace print {
namespace {

TEST(Image, PicturesAreParsedLeftOutForTextPrintersAndHiddenOnScreen) {
  auto qr = qrSequence("https://qr.ksef.mf.gov.pl/invoice/1/01-02-2026/X", 2, 0, 30);
  ASSERT_TRUE(qr.ok());
  auto img = parseImage(*qr, 0);
  ASSERT_TRUE(img);
  EXPECT_TRUE(img->qr());
  EXPECT_EQ(img->qrText(), "https://qr.ksef.mf.gov.pl/invoice/1/01-02-2026/X");
  EXPECT_DOUBLE_EQ(img->x, 2);
  EXPECT_DOUBLE_EQ(img->w, 30);
  // Nothing follows the sequence here, so its length is the whole string, ESC included.
  EXPECT_EQ(img->length, qr->size());

  struct Case {
    const char* name;
    std::string in, text_printer;
  };
  const std::vector<Case> cases = {
      {"a line of its own goes whole", "A\r\n" + *qr + "\r\nB\r\n", "A\r\nB\r\n"},
      {"text beside it stays", "A " + *qr + "\r\n", "A \r\n"},
      {"ended by the next sequence", *qr + "\x1B(s10HB\r\n", "\x1B(s10HB\r\n"},
      {"at the end without a line end", "A\r\n" + *qr, "A\r\n"},
      {"LF line ends", "A\n" + *qr + "\nB\n", "A\nB\n"},
      {"an ESC I that is no picture stays", "\x1BI\x01text\r\n", "\x1BI\x01text\r\n"},
      {"too few numbers: no picture", "\x1BIQR:x 1 2 3\r\n", "\x1BIQR:x 1 2 3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withoutImages(c.in), c.text_printer);
  }
  // The screen shows no trace of it.
  EXPECT_EQ(rt::showPrinterLine("A" + *qr + "\x1B(s10HB").text, "AB");
  EXPECT_EQ(rt::showPrinterLine("\x1BI\x01text").text, "text");
}

TEST(Image, NamesAndSizesThatCannotBeASequenceAreRefused) {
  // A blank would end the name early, leaving "words" where the first number should stand. The CR
  // LF in the next case would end the sequence itself.
  EXPECT_FALSE(qrSequence("two words", 0, 0, 30).ok());
  EXPECT_FALSE(qrSequence("line\r\nend", 0, 0, 30).ok());
  EXPECT_FALSE(qrSequence("x", 0, 0, 0).ok());
  // Above the limit of 1000 mm, whereas the zero before it fails the test for a positive size.
  EXPECT_FALSE(qrSequence("x", 0, 0, 1e9).ok());
  EXPECT_FALSE(imageSequence("", 0, 0, 1, 1).ok());
}

TEST(Image, TheSymbolHasTheSizeOfItsText) {
  auto a = qrSymbol("https://qr.ksef.mf.gov.pl/invoice");
  auto b = qrSymbol(std::string(400, 'x'));
  ASSERT_TRUE(a.ok() && b.ok());
  // One character per module; the quiet zone is not part of the symbol and is added by the drawing
  // code.
  EXPECT_EQ(a->modules.size(), static_cast<size_t>(a->width * a->width));
  EXPECT_GT(b->width, a->width);
  // The finder pattern's corner is dark in every symbol.
  EXPECT_TRUE(a->dark(0, 0));
}

// A page printer fed raw PCL gets the symbol as raster rows that, read
// back, are the symbol's modules with their quiet zone.
TEST(Image, APagePrinterGetsTheSymbolAsRasterGraphics) {
  const std::string link = "https://qr.ksef.mf.gov.pl/invoice/5260001246/02-01-2027/abc";
  auto seq = qrSequence(link, 10, 0, 30);
  ASSERT_TRUE(seq.ok());
  const std::string out = withPclPictures("A\r\n" + *seq + "\r\nB\r\n");
  auto sym = qrSymbol(link);
  ASSERT_TRUE(sym.ok());
  const size_t start = out.find("\x1B*t300R\x1B*r1A");
  ASSERT_NE(start, std::string::npos);
  EXPECT_TRUE(out.starts_with("A\r\n\r\x1B&a+283H"));  // 10 mm across
  const size_t end = out.find("\x1B*rB", start);
  ASSERT_NE(end, std::string::npos);
  // The picture's own line end must still follow the raster's end, or B would start beside the
  // symbol.
  EXPECT_EQ(out.substr(end), "\x1B*rB\r\nB\r\n");
  std::vector<std::string> rows;
  // 12 is the length of the two start commands searched for above.
  for (size_t i = start + 12; i < end;) {
    ASSERT_EQ(out.compare(i, 3, "\x1B*b"), 0) << i;
    // The digits before W give the number of raw bytes. The reader jumps by that count, as the
    // bytes themselves could hold a W or an ESC.
    const size_t w = out.find('W', i);
    const size_t n = std::stoul(out.substr(i + 3, w - i - 3));
    rows.push_back(out.substr(w + 1, n));
    i = w + 1 + n;
  }
  const int modules = sym->width + 8;
  // 30 mm at 300 dots an inch: 354 dots, whole dots per module.
  const int per = 354 / modules;
  ASSERT_EQ(rows.size(), static_cast<size_t>(modules * per));
  auto dot = [&](int y, int x) {
    return (static_cast<unsigned char>(rows[y][x / 8]) & (0x80 >> (x % 8))) != 0;
  };
  for (int r = 0; r < modules; ++r)
    for (int c = 0; c < modules; ++c) {
      // Modules within four of an edge are the quiet zone and must be light.
      const bool want =
          r >= 4 && c >= 4 && r < sym->width + 4 && c < sym->width + 4 && sym->dark(r - 4, c - 4);
      // Sampled at the module's middle, so a shift by a whole module or a wrong repeat count shows
      // up.
      ASSERT_EQ(dot(r * per + per / 2, c * per + per / 2), want) << r << "," << c;
    }
}

// A needle printer gets the symbol as 24-dot bands at 180 dots an inch
// that, read back, are its modules; the line spacing in force comes back.
TEST(Image, ANeedlePrinterGetsTheSymbolAsBitImageBands) {
  const std::string link = "https://qr.ksef.mf.gov.pl/invoice/5260001246/02-01-2027/abc";
  auto seq = qrSequence(link, 10, 0, 30);
  ASSERT_TRUE(seq.ok());
  const std::string before =
      "\x1B"
      "3 \x1B!\x05";  // the body's 32/180 inch
  const std::string out = withEscpPictures(before + "A\r\n" + *seq + "\r\nB\r\n");
  auto sym = qrSymbol(link);
  ASSERT_TRUE(sym.ok());
  const int modules = sym->width + 8;
  const int per = 213 / modules;  // 30 mm at 180 dots an inch
  const int width = modules * per;
  // 0x18 is 24, the band spacing. Finding it with the CR in front tells it from the body's own ESC
  // 3 at the start.
  const size_t start = out.find(
      "\r\x1B"
      "3\x18");
  ASSERT_NE(start, std::string::npos);
  std::vector<std::vector<bool>> dots(static_cast<size_t>(width), std::vector<bool>(width));
  // Skips the CR, ESC, 3 and the spacing byte; y is 0, so no ESC J comes in between.
  size_t i = start + 4;
  int band = 0;
  // 10 mm across: 24/60 inch.
  const std::string position = std::string("\x1B$") + static_cast<char>(24) + '\0';
  // The closing ESC 3 does not match the position command, which ends the loop after the last
  // band.
  while (out.compare(i, 4, position) == 0) {
    i += 4;
    ASSERT_EQ(out.compare(i, 3, "\x1B*\x27"), 0) << i;
    const int cols =
        static_cast<unsigned char>(out[i + 3]) + 256 * static_cast<unsigned char>(out[i + 4]);
    ASSERT_EQ(cols, width);
    // Three bytes of command and mode, then two of column count, low byte first.
    i += 5;
    for (int x = 0; x < cols; ++x)
      for (int k = 0; k < 3; ++k, ++i)
        for (int bit = 0; bit < 8; ++bit) {
          const int y = band * 24 + k * 8 + bit;
          // Rows past the symbol in the last band have no place in `dots` and are skipped, though
          // their bytes are still consumed.
          if (y < width) dots[y][x] = (static_cast<unsigned char>(out[i]) & (0x80 >> bit)) != 0;
        }
    ASSERT_EQ(out.compare(i, 2, "\r\n"), 0);
    i += 2;
    ++band;
  }
  // Rounded up: a symbol 180 dots high needs 8 bands of 24.
  EXPECT_EQ(band, (width + 23) / 24);
  // The blank is the body's spacing of 32 again; the default of 30 here would mean that the ESC 3
  // before the picture was not followed.
  EXPECT_EQ(out.substr(i),
            "\x1B"
            "3 \r\nB\r\n");
  for (int r = 0; r < modules; ++r)
    for (int c = 0; c < modules; ++c) {
      const bool want =
          r >= 4 && c >= 4 && r < sym->width + 4 && c < sym->width + 4 && sym->dark(r - 4, c - 4);
      ASSERT_EQ(dots[r * per + per / 2][c * per + per / 2], want) << r << "," << c;
    }
}

}  // namespace
}  // namespace print
