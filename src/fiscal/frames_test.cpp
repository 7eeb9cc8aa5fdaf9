/*
 * Pins the exact bytes of the frames and fields, then checks that the reader takes them apart
 * again. Expected strings are written out by hand as literals rather than built with the functions
 * under test, so a change in a width, a separator or a checksum shows up at once. The text tests
 * cover what is dropped from names and free texts, and how a receipt name is cut and padded.
 */
#include "fiscal/frames.h"

#include <gtest/gtest.h>

#include "fiscal/frame_text.h"
#include "rt/text/codepage.h"

namespace fiscal {
namespace {

const std::string kMlekoName = "MLEKO                        A";  // padded to 28, blank, letter

TEST(Frames, EveryFrameOfTheProtocolsByteForByte) {
  struct Case {
    const char* what;
    std::string got, want;
  };
  // Entries through escFrame or posnetFrame also pin the checksum; the others compare the body
  // alone. Error modes 0, 1 and 2 end in 89, 88 and 8B, since only the digit in the body changes.
  // The expected "dailyrep" frame is split after "\x02" because "d" and "a" would be read as
  // further hex digits.
  const Case cases[] = {
      {"daily report", escFrame(esc::dailyReport()), "\x1bP0#r9E\x1b\\"},
      {"cancel", escFrame(esc::cancel()), "\x1bP0$e8E\x1b\\"},
      {"error mode 0", escFrame(esc::errorMode(0)), "\x1bP0#e89\x1b\\"},
      {"error mode 1", escFrame(esc::errorMode(1)), "\x1bP1#e88\x1b\\"},
      {"error mode 2", escFrame(esc::errorMode(2)), "\x1bP2#e8B\x1b\\"},
      {"status query", escFrameBare(esc::status()), "\x1bP0#n\x1b\\"},
      {"drawer", escFrameBare(esc::displaySelect()) + escFrameBare(esc::drawer()),
       "\x1bP4$d\x1b\\\x1bP1$d\x1b\\"},
      {"display", escFrameBare(esc::display(3, "SUMA 24.60  ")), "\x1bP3$d\x0cSUMA 24.60\x1b\\"},
      {"receipt line MLEKO 2 x 12.30 at A",
       escFrame(esc::line(1, kMlekoName, quantityField(2, "2"), 'A', 12.30, 24.60)),
       "\x1bP1$l" + kMlekoName + "\r          2\rA/     12.30/24.60/FB\x1b\\"},
      {"header with one line", esc::header({"KASA: 1"}), "0;1$hKASA: 1\r"},
      {"close plain", esc::closePlain("1", "7", 30, 24.6), "1;0;0$e1 7\r     30.00/     24.60/"},
      {"close cash with number", esc::closeCashWithNumber("1", "7", "SD ", "      12", 24.6, 24.6),
       "1;0;1;0$e17\rSD 12\r     24.60/     24.60/"},
      {"cash in", esc::cashIn(150), "0#i150.00/"},
      {"periodic report", esc::periodicReport("01.03.2024", "17.03.2024"), "24;03;01;24;03;17#o"},
      {"clock", esc::clock(2024, 3, 7, 9, 5), "24;03;07;09;05;0$c"},
      {"deposit returned", esc::depositReturned(-0.5), "10$d0.50/"},
      {"card payment", esc::paymentForms(esc::Payment::kCard, "SD12", 24.6, 24.6, 0),
       "0;0;0;0;0;1;0;0;0;0;0$xSD12\r\r\r\r\r\r\r\r\r     24.60/0/0/     24.60/0/0/0/0/0/"},
      {"posnet daily report", posnetFrame("dailyrep"),
       "\x02"
       "dailyrep\t#9180\x03"},
      {"posnet begin", posnetFrame("trinit", {"bm0"}), "\x02trinit\tbm0\t#4825\x03"},
      {"posnet line MLEKO", posnet::line("MLEKO", '0', 12.30, 2),
       "\x02trline\tnaMLEKO\tvt0\tpr        1230\til      2.000\t#DF9F\x03"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Frames, ChecksumsAreTwoOrFourUpperCaseDigitsWithLeadingZeros) {
  // 0x31C3 is the well-known check value of this CRC variant for the digits 1 to 9.
  EXPECT_EQ(crc16("123456789"), 0x31C3);
  // With no bytes to fold in, the starting value itself comes out.
  EXPECT_EQ(escChecksum(""), "FF");
  EXPECT_EQ(escChecksum("\xF5"), "0A");  // 0xFF ^ 0xF5
  EXPECT_EQ(escChecksum("\xFF"), "00");
  // A CRC below 0x1000 keeps its leading zero.
  const std::string f = posnetFrame("x", {"\x03"});
  // In order: STX, word, TAB, parameter, TAB, "#", four CRC digits and ETX, 11 bytes in all; a
  // lost leading zero would make it 10.
  EXPECT_EQ(f.size(), 1 + 1 + 1 + 1 + 1 + 1 + 4 + 1u);
}

TEST(Frames, TheReaderFindsFramesInANoisyStreamCutAnywhere) {
  // The last two frames carry wrong checks on purpose: "0#r" needs 9E, not 00, and "trinit" with
  // "bm0" needs 4825, not 0000.
  const std::string stream = std::string("noise") + escFrame(esc::dailyReport()) + "\x7f" +
                             escFrameBare(esc::status()) + posnetFrame("trinit", {"bm0"}) +
                             "\x1bP0#r00\x1b\\" + "\x02trinit\tbm0\t#0000\x03";
  // Fed one byte at a time, the frames come out whole and in order.
  FrameReader r;
  std::vector<Frame> got;
  // Single bytes put a cut at every place, also between ESC and "P" and inside the closing ESC
  // "\". The reader lives outside the loop because it holds the unfinished frame between calls.
  for (char c : stream)
    for (Frame& f : r.feed(std::string_view(&c, 1))) got.push_back(std::move(f));
  // An assertion that stops the test, since the lines below index five frames.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].body, "0#r");
  EXPECT_TRUE(got[0].valid && got[0].checked);
  EXPECT_EQ(escCommand(got[0].body), "#r");
  EXPECT_EQ(got[1].body, "0#n");
  EXPECT_FALSE(got[1].checked);
  EXPECT_EQ(got[2].word, "trinit");
  EXPECT_EQ(got[2].params, std::vector<std::string>{"bm0"});
  EXPECT_TRUE(got[2].valid);
  EXPECT_FALSE(got[3].valid) << "a wrong XOR checksum";
  EXPECT_FALSE(got[4].valid) << "a wrong CRC";
  // Five letters of "noise" and the 0x7F between frames, each counted once although the buffer is
  // scanned again with every byte.
  EXPECT_EQ(r.skipped(), 6u);
}

TEST(FrameText, NamesAndTextsKeepOnlyWhatThePrinterTakes) {
  struct Case {
    std::string in, want;
  };
  // Plain small letters are dropped while Polish ones survive as capitals, so "kg" vanishes from
  // the first name and only "M" is left of "Mleko".
  const Case names[] = {
      {rt::pl("Żółć/kg"), "ZOLCx"},
      // Capital Ź of CP852 is Mazovia's ć: the one table sends it as C.
      {rt::pl("ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż"), "ACELNOSCZ ACELNOSZZ"},
      {"MLEKO 3.2% 1L", "MLEKO 3.2% 1L"},
      {"Mleko\x1b\r\x02\tUHT", "MUHT"},
  };
  for (const Case& c : names) EXPECT_EQ(itemName(c.in), c.want) << rt::toUtf8(c.in);
  // Mazovia capitals: Ą and Ń collide with CP852's Ć and Ą.
  EXPECT_EQ(transliterate("\x8f\x95\x90\x9c\xa5\xa3\x98\xa1\xa0"), "CCELAOSZZ");

  // The delimiters go and the printable rest stays, so the embedded commands end up as ordinary
  // text inside the frame.
  EXPECT_EQ(frameText("KOWALSKI\r0$e\x1bP1#r\x1b\\\x02\x03\t\xff"), "KOWALSKI0$eP1#r\\");
  EXPECT_EQ(frameText("\x0e"
                      "FIRMA\x14 \x01"),
            "FIRMA ");
  // With emphasis the two wide-print bytes stay, while 0x01 is still dropped. The literal is split
  // because the "F" of "FIRMA" would be read as part of the hex escape.
  EXPECT_EQ(frameText("\x0e"
                      "FIRMA\x14 \x01",
                      true),
            "\x0e"
            "FIRMA\x14 ");
}

TEST(FrameText, ReceiptNamesAndNumberFields) {
  NameLayout since2011;
  NameLayout before;
  before.since_2011 = false;
  NameLayout w;
  w.short_names = true;
  NameLayout fe;
  fe.fe_kind = true;
  NameLayout jm;
  jm.fisk_jm = true;
  jm.unit = "KG ";
  const std::string long_name = "CZEKOLADA MLECZNA Z ORZECHAMI 100G";
  struct Case {
    std::string got, want;
  };
  // The long name has 34 characters. It is cut to 28 plus blank and letter, or to 20 plus blank
  // and letter on a short-name printer, where the 20th is itself a blank and so two appear. The
  // "(" counts towards the 28, and the unit takes the place of blank and letter.
  const Case cases[] = {
      {receiptName("MLEKO", 'A', since2011), kMlekoName},
      {receiptName("MLEKO", 'A', before), "MLEKO"},
      {receiptName(long_name, 'B', since2011), "CZEKOLADA MLECZNA Z ORZECHAM B"},
      {receiptName(long_name, 'B', before), long_name},
      {receiptName(long_name, 'B', w), "CZEKOLADA MLECZNA Z  B"},
      {receiptName("MLEKO", 'A', fe), "(MLEKO                       A"},
      {receiptName("MLEKO", 'A', jm), "MLEKO                        KG"},
      {quantityField(2, "2"), "          2"},
      {quantityField(1.5, "2"), "       1.50"},
      {quantityField(1.5, "3"), "      1.500"},
      {grosze(12.30), "        1230"},
      {money10(-3.456), "     -3.46"},
      {moneyTrim(24.6), "24.60"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace fiscal
