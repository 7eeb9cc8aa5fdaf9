/*
 * Checks the text, number and date helpers against tables of inputs and results, and the file
 * helpers against real files in a fresh temporary directory for each test. The fixture's write,
 * read and exists go straight to the disk, while the helpers under test reach it through a Session
 * rooted in the same directory, so each side checks the other. A fixed clock and a headless
 * terminal give the Session what it needs without a screen. The last test puts a failing file
 * system between the Session and the disk.
 */
#include "shell/base/textutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rt/io/file.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory and removes it with all its contents afterwards. The terminal
// and the clock are members, so they outlive the Session a test builds on pointers to them.
class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place with a unique ending, so the template must be a
    // writable array and not a pointer to a literal.
    char tmpl[] = "/tmp/sklad_textutil_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces the whole file. Binary mode passes CR, LF and 0x1A through as given, which the tests
  // on line ends depend on.
  void write(const std::string& name, const std::string& data) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << data;
  }
  std::string read(const std::string& name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& name) { return fs::exists(root_ + "/" + name); }

  std::string root_;
  rt::term::HeadlessTerminal t_;
  rt::io::FixedClock clock_{rt::io::FixedClock::at(2026, 12, 15)};
};

TEST(ShellTextUtil, NumbersDatesAndText) {
  struct Days {
    const char* m;
    const char* y;
    const char* want;
  };
  // The year 2100 is given with four digits and taken as it stands: divisible by 100 but not by
  // 400, it has 28 days in February, while "00" means 2000 and has 29.
  for (const Days& c : std::vector<Days>{{"02", "24", "29"},
                                         {"02", "23", "28"},
                                         {"02", "96", "29"},  // 1996
                                         {"02", "00", "29"},  // 2000
                                         {"02", "2100", "28"},
                                         {"04", "14", "30"},
                                         {"12", "14", "31"},
                                         {"13", "14", ""},
                                         {"xx", "14", ""}})
    EXPECT_EQ(K_MIES(c.m, c.y), c.want) << c.m << "." << c.y;

  struct Power {
    double a;
    int n;
    double want;
  };
  // Compared as doubles with a small tolerance, because a result such as 10^-3 = 1/1000 has no
  // exact binary form.
  for (const Power& c : std::vector<Power>{
           {2, 10, 1024}, {2, -2, 0.25}, {5, 0, 1}, {-3, 3, -27}, {0, -1, 0}, {10, -3, 0.001}})
    EXPECT_DOUBLE_EQ(A_DO_N(c.a, c.n), c.want) << c.a << "^" << c.n;

  EXPECT_EQ(DTOC_X(rt::Date::fromYmd(2014, 3, 5)), "05.III.2014");
  EXPECT_EQ(DTOC_X(rt::Date::fromYmd(1999, 12, 31)), "31.XII.1999");
  EXPECT_EQ(DTOC_X(rt::Date::fromYmd(2026, 8, 1)), "01.VIII.2026");
  EXPECT_EQ(DTOC_X(rt::Date()), "  .  .    ");

  struct Pad {
    double n;
    const char* str2;
    const char* str3;
  };
  // 12.6 shows that both round to a whole number first. STR2 gives "00" from 100 up, while STR3
  // still has room for 100; 1000 does not fit three places and comes out as stars, which hold no
  // blank to turn into "0".
  for (const Pad& c : std::vector<Pad>{{7, "07", "007"},
                                       {0, "00", "000"},
                                       {99, "99", "099"},
                                       {100, "00", "100"},
                                       {5, "05", "005"},
                                       {12.6, "13", "013"},
                                       {1000, "00", "***"}})
    EXPECT_TRUE(STR2(c.n) == c.str2 && STR3(c.n) == c.str3)
        << c.n << ": " << STR2(c.n) << " " << STR3(c.n);

  EXPECT_EQ(USUN_SPACJE(" par ametr.mem  "), "parametr.mem");
  EXPECT_EQ(USUN_SPACJE("   "), "");
}

TEST_F(TextFiles, MarkerFilesFoundWhateverTheirCaseAndBlanks) {
  write("parametr.mem", "x");
  write("ST99.TXT", "x");
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  struct Case {
    const char* name;
    bool found;
  };
  // The first file exists in lower case alone and the second in upper case alone, so both attempts
  // at a name are needed. "PARAMETR .MEM" loses its blank and is then found as parametr.mem. A
  // name that is empty once its blanks are gone must give false and not match the directory
  // itself.
  for (const Case& c : std::vector<Case>{{"PARAMETR .MEM", true},
                                         {"parametr.mem", true},
                                         {" parametr. mem ", true},
                                         {"st99.txt", true},
                                         {"ST99.TXT", true},
                                         {"SMALL.TXT", false},
                                         {"", false},
                                         {"   ", false}})
    EXPECT_EQ(FILE_X(s, c.name), c.found) << "'" << c.name << "'";
}

// DOKLEJ_TXT writes an empty line as a bare CR LF, whereas FDOKLEJ skips empty lines; the two
// halves of the test pin down this difference.
TEST_F(TextFiles, LinesAppendedToTextFiles) {
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  DOKLEJ_TXT(s, "log.txt", "pierwsza");
  DOKLEJ_TXT(s, "log.txt", "");
  DOKLEJ_TXT(s, "log.txt", "druga");
  EXPECT_EQ(read("log.txt"), "pierwsza\r\n\r\ndruga\r\n");
  // A file that cannot be created: nothing happens, nothing is thrown.
  DOKLEJ_TXT(s, "brak/katalog/log.txt", "x");
  EXPECT_FALSE(exists("brak"));

  // The source mixes an empty line, a line of blanks, a line ended by LF alone and a closing 0x1A.
  // The first two and the end mark must not be copied, and "b" must still get CR LF.
  write("zrodlo.txt", "a\r\n\r\n   \r\nb\nc\r\nd\r\n\x1A");
  struct Case {
    std::optional<int> n;
    const char* want;
  };
  // The limit counts lines copied, not lines read: n = 2 gives "a" and "b", although "b" is the
  // fourth line of the source. A limit of 0 copies nothing, and one above the number of lines
  // copies them all.
  for (const Case& c : std::vector<Case>{{std::nullopt, "T\r\na\r\nb\r\nc\r\nd\r\n"},
                                         {2, "T\r\na\r\nb\r\n"},
                                         {0, "T\r\n"},
                                         {10, "T\r\na\r\nb\r\nc\r\nd\r\n"}}) {
    // The target is written anew for each case, otherwise the lines of the case before would still
    // be in it.
    write("cel.txt", "T\r\n");
    FDOKLEJ(s, "cel.txt", "zrodlo.txt", c.n);
    EXPECT_EQ(read("cel.txt"), c.want) << (c.n ? *c.n : -1);
  }
  // The target must exist; a missing source changes nothing.
  FDOKLEJ(s, "nowy.txt", "zrodlo.txt");
  EXPECT_FALSE(exists("nowy.txt"));
  write("cel.txt", "T\r\n");
  FDOKLEJ(s, "cel.txt", "nie_ma.txt");
  EXPECT_EQ(read("cel.txt"), "T\r\n");
}

// Each write through the Session fails after a few bytes. The log must then be exactly what it
// was, so a part already written has to be taken back. The fixture's own write does not pass
// through the faulty file system and can still prepare the files.
TEST_F(TextFiles, AFailingDiskLeavesNoHalfLine) {
  rt::io::FaultFs faulty(rt::io::Fs::real());
  faulty.on_write = [](const std::string&, int) { return rt::Status::Io("disk full"); };
  faulty.short_write_bytes = 3;
  Session s({.root = root_, .term = &t_, .fs = &faulty, .clock = &clock_});
  write("log.txt", "stara\r\n");
  DOKLEJ_TXT(s, "log.txt", "nowa linia");
  EXPECT_EQ(read("log.txt"), "stara\r\n");
  write("zrodlo.txt", "a\r\nb\r\n");
  FDOKLEJ(s, "log.txt", "zrodlo.txt");
  EXPECT_EQ(read("log.txt"), "stara\r\n");
}

}  // namespace
}  // namespace shell
