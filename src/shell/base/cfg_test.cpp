#include "shell/base/cfg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "rt/table/table_testing.h"
#include "shell/base/hooks.h"
#include "shell/base/shell_testing.h"

namespace shell {
namespace {

using testing::TempSession;

// Binary mode keeps CR LF as it stands in the file; the tests compare line ends byte for byte.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// This computer's section for the length of a test.
struct Computer {
  // The variable belongs to the whole process, so two of these must not overlap: the destructor
  // removes it outright and does not bring back an earlier value.
  explicit Computer(const char* name) { setenv("SKLAD_COMPUTER", name, 1); }
  ~Computer() { unsetenv("SKLAD_COMPUTER"); }
};

TEST(ShellCfg, ReadsTheSameWhateverTheLineEnds) {
  Computer here("KASA1");
  // One file as a Windows tool, a Linux editor and an old Mac write it, and
  // one whose last line has no end.
  const std::string lines[] = {
      "; drukarki stanowisk", "[System]",        "Mode=2",
      "PrinterName=LASER",    "Com1IpPort=4001", "[kasa1]",
      "printername = EPSON ", "PrinterType=",    "Com1IpAddr=192.168.1.20"};
  for (const char* eol : {"\r\n", "\n", "\r", "unterminated"}) {
    SCOPED_TRACE(eol);
    TempSession t;
    std::string text;
    for (const std::string& l : lines)
      text += l + (std::string(eol) == "unterminated" ? "\n" : eol);
    if (std::string(eol) == "unterminated") text.pop_back();
    t.write("vat.ini", text);
    Session& s = *t.s;
    EXPECT_EQ(GETCFGVALUE(s, "TERMINAL_MODE").text(), "2");
    // Needs three things at once: "[kasa1]" matches KASA1, "printername" matches without regard to
    // case, and the blanks around "EPSON" are dropped.
    EXPECT_EQ(GETCFGVALUE(s, "PRINTERNAME").text(), "EPSON");
    EXPECT_EQ(GETCFGVALUE(s, "eltronname").text(), "EPSON");
    // Empty here: the default of "System"; missing in both: empty.
    EXPECT_EQ(GETCFGVALUE(s, "PRINTERTYPE").text(), "");
    // KASA1 has no Com1IpPort line, so 4001 comes from "System" and arrives as a number.
    EXPECT_EQ(GETCFGVALUE(s, "COM1_PORT").num(), 4001);
    EXPECT_EQ(GETCFGVALUE(s, "COM1_ADDR").text(), "192.168.1.20");
    // A section named in the call is read alone: the address stands only under [kasa1], so asking
    // "System" gives an empty text.
    EXPECT_EQ(GETCFGVALUE(s, "COM1_ADDR", "System").text(), "");
    EXPECT_EQ(GETCFGVALUE(s, "PRINTERNAME", "System").text(), "LASER");
    // An empty name is answered with an empty text; it does not count as an unknown name, which
    // would stop the program.
    EXPECT_EQ(GETCFGVALUE(s, "").text(), "");
  }
}

TEST(ShellCfg, StationSectionFallsBackOnSystem) {
  TempSession t;
  t.write("vat.ini", "[System]\r\nPrinterType=EPSON\r\nSerProxy=T\r\n[KASA1]\r\nPrinterType=\r\n");
  Session& s = *t.s;
  {
    Computer here("KASA1");
    EXPECT_EQ(GETCFGVALUE(s, "PRINTERTYPE").text(), "EPSON");
    EXPECT_EQ(GETCFGVALUE(s, "SERPROXY_MODE").text(), "T");
    // With no section given the value goes to [KASA1], filling its empty line. "System" keeps
    // EPSON, which the read as KASA2 below depends on.
    ASSERT_TRUE(SETCFGVALUE(s, "PRINTERTYPE", rt::Value("HP")));
    EXPECT_EQ(GETCFGVALUE(s, "PRINTERTYPE").text(), "HP");
  }
  {
    // Two terminal sessions of one host are two stations.
    Computer there("KASA2");
    EXPECT_EQ(GETCFGVALUE(s, "PRINTERTYPE").text(), "EPSON");
  }
}

TEST(ShellCfg, WritingKeepsCommentsAndOrderInCrLf) {
  Computer here("BIURO");
  TempSession t;
  t.write("vat.ini",
          "; wspolne\n[System]\n; tryb ekranu\nMode=1\nPrinterName=LASER\n\n[BIURO]\n"
          "; stara drukarka\nPrinterName=EPSON\nInny wiersz bez znaku\n");
  Session& s = *t.s;
  // The four writes cover the different places a value can land: a line replaced in BIURO, a key
  // appended after BIURO's last line, a name that goes to "System" although the station is BIURO,
  // and a section created at the end.
  ASSERT_TRUE(SETCFGVALUE(s, "PRINTERNAME", rt::Value("OKI")));
  ASSERT_TRUE(SETCFGVALUE(s, "COM2_PORT", rt::Value(4002)));
  ASSERT_TRUE(SETCFGVALUE(s, "TERMINAL_MODE", rt::Value("3")));
  ASSERT_TRUE(SETCFGVALUE(s, "COM1_ADDR", rt::Value("10.0.0.1"), "MAGAZYN"));
  // The input used LF and had no empty line after its first comment. The rewrite gives CR LF
  // throughout and one empty line after each block, while the line without "=" stays where it was.
  EXPECT_EQ(slurp(t.dir / "vat.ini"),
            "; wspolne\r\n\r\n"
            "[System]\r\n; tryb ekranu\r\nMode=3\r\nPrinterName=LASER\r\n\r\n"
            "[BIURO]\r\n; stara drukarka\r\nPrinterName=OKI\r\nInny wiersz bez znaku\r\n"
            "Com2IpPort=4002\r\n\r\n"
            "[MAGAZYN]\r\nCom1IpAddr=10.0.0.1\r\n\r\n");
  EXPECT_EQ(GETCFGVALUE(s, "COM2_PORT").num(), 4002);
  EXPECT_FALSE(t.exists("vat.ini.tmp"));
}

TEST(ShellCfg, AMissingFileIsCreatedEmpty) {
  Computer here("KASA1");
  TempSession t;
  EXPECT_EQ(GETCFGVALUE(*t.s, "PRINTERNAME").text(), "");
  // Reading alone creates the file, with no bytes in it.
  EXPECT_TRUE(t.exists("vat.ini"));
  EXPECT_EQ(slurp(t.dir / "vat.ini"), "");
}

// Two stations writing at once each keep the other's changes.
TEST(ShellCfg, ConcurrentWritersLoseNothing) {
  TempSession t;
  t.write("vat.ini", "[System]\r\nMode=1\r\n");
  const int kWrites = 40;
  auto writer = [&](const char* computer) {
    return [&t, computer](rt::table::testing::Child&) {
      // Each child names its own station before it opens a session, so the two write to different
      // sections of the same file.
      setenv("SKLAD_COMPUTER", computer, 1);
      rt::term::HeadlessTerminal term;
      Session s(SessionOptions{t.dir.string(), &term, nullptr, &t.clock});
      for (int i = 0; i < kWrites; ++i) {
        // A refused write ends the child with 1, which the parent sees through wait().
        if (!SETCFGVALUE(s, "COM1_PORT", rt::Value(i))) return 1;
        if (!SETCFGVALUE(s, "PRINTERNAME", rt::Value("P" + std::to_string(i)))) return 1;
      }
      return 0;
    };
  };
  rt::table::testing::Child a(writer("KASA1"));
  rt::table::testing::Child b(writer("KASA2"));
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  Session& s = *t.s;
  for (const char* computer : {"KASA1", "KASA2"}) {
    // The last round has i = 39, so 39 and "P39" must stand in both sections. A writer that had
    // put back an older copy of the file would leave the other station's value behind or missing.
    EXPECT_EQ(GETCFGVALUE(s, "COM1_PORT", computer).num(), kWrites - 1) << computer;
    EXPECT_EQ(GETCFGVALUE(s, "PRINTERNAME", computer).text(), "P" + std::to_string(kWrites - 1));
  }
  EXPECT_EQ(GETCFGVALUE(s, "TERMINAL_MODE").text(), "1");
}

TEST(ShellCfg, AnUnknownNameStopsTheProgram) {
  TempSession t;
  t.write("vat.ini", "[System]\r\nMode=1\r\n");
  int stops = 0;
  hooks(*t.s).cfgStop = [&stops](Session&) { ++stops; };
  t.term.pushKey('x');
  GETCFGVALUE(*t.s, "DRUKARKA_XL");
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(t.term.contains("=============================="));
  EXPECT_TRUE(t.term.contains("Testerze sprawdz parametr DRUKARKA_XL"));
  EXPECT_EQ(t.term.scriptLeft(), 0u);
  EXPECT_EQ(slurp(t.dir / "vat.ini"), "[System]\r\nMode=1\r\n");
}

}  // namespace
}  // namespace shell
