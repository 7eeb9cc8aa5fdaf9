/*
 * Drives the editor with scripted keys on a headless terminal and compares both the screen and the
 * bytes left on disk. Keys, texts and checks are queued first, and MEDIT() then consumes them in
 * that order, so a pushed action sees the screen as it stands between two keys. Each test works in
 * its own temporary directory, which is removed afterwards.
 */
#include "shell/base/medit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
namespace k = rt::term;

class Medit : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sklad_medit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Every row gets a letter of its own, so a row that is not restored, or comes back in the
    // wrong place, shows up in the comparison.
    for (int r = 0; r < 25; ++r) t_.say(r, 0, std::string(80, static_cast<char>('a' + r)));
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& name, const std::string& data) {
    // Binary mode here and in read() keeps line ends and the end-of-file mark as they are.
    std::ofstream(root_ + "/" + name, std::ios::binary) << data;
  }
  std::string read(const std::string& name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string root_;
  k::HeadlessTerminal t_;
  rt::io::FixedClock clock_{rt::io::FixedClock::at(2026, 12, 15)};
};

TEST_F(Medit, AMissingFileIsCreatedAndEscSaves) {
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  const std::string before = t_.screenText();
  t_.pushAction([&] {
    // Created before editing: an empty line and the end-of-file mark.
    EXPECT_EQ(read("nota.txt"), "\r\n\x1A");
    EXPECT_EQ(t_.text(0, 0, 1), "┌");
    EXPECT_EQ(t_.text(23, 79, 1), "┘");
    EXPECT_EQ(t_.text(24, 18, 26), "^N/^Y-wstaw/skasuj wiersz ");
    EXPECT_EQ(t_.text(24, 50, 9), "F5 - Druk");
    EXPECT_EQ(t_.text(24, 67, 13), "Esc - Wyjscie");
    EXPECT_EQ(t_.attrAt(24, 50), k::attrOr("W+/N"));
    // Column 53 is the dash after "F5", which keeps the standard colour; only the key name is
    // bright.
    EXPECT_EQ(t_.attrAt(24, 53), k::attrOr("W/N"));
  });
  t_.pushText("Ala ma kota");
  t_.pushAction([&] {
    // Eleven letters typed from column 1 leave the cursor in column 12.
    EXPECT_EQ(t_.text(24, 0, 16), "L 1     K 12    ");
    EXPECT_EQ(t_.attrAt(24, 2), k::attrOr("W+/N"));
    EXPECT_EQ(t_.text(1, 1, 11), "Ala ma kota");
  });
  t_.pushKeys({k::K_ENTER});
  t_.pushText("drugi");
  t_.pushAction([&] { EXPECT_EQ(t_.text(24, 0, 16), "L 2     K 6     "); });
  t_.pushKey(k::K_ESC);
  EXPECT_TRUE(MEDIT(s, "NOTA.TXT"));
  const std::string saved = read("nota.txt");
  // The 20 characters are 11 + 2 for the first line and 5 + 2 for the second.
  EXPECT_EQ(saved.substr(0, 20), "Ala ma kota\r\ndrugi\r\n");
  // The mark written at creation does not survive the first save.
  EXPECT_EQ(saved.find('\x1A'), std::string::npos);
  EXPECT_EQ(t_.screenText(), before);
  EXPECT_FALSE(t_.screen().cursorVisible());
  // A key left over would mean that the editor ended earlier than the script expects.
  EXPECT_EQ(t_.scriptLeft(), 0u);
}

TEST_F(Medit, EditsAnExistingFileAndKeepsLongLines) {
  const std::string long_line(150, 'x');
  write("stopka.txt", "jeden\r\n" + long_line + "\r\ntrzy\r\n");
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  // Two steps down and End reach the end of "trzy"; after the "!" one step up lands on the long
  // line, which Ctrl+Y removes.
  t_.pushKeys({k::K_DOWN, k::K_DOWN, k::K_END});
  t_.pushText("!");
  t_.pushKeys({k::K_UP, k::K_CTRL_Y, k::K_ESC});
  EXPECT_TRUE(MEDIT(s, "stopka.txt"));
  const std::string got = read("stopka.txt");
  EXPECT_EQ(got.substr(0, 14), "jeden\r\ntrzy!\r\n") << got;
  EXPECT_EQ(got.find(long_line), std::string::npos);

  // 150 characters are wider than the 78 columns on screen but below the limit of 160, so the line
  // must stay in one piece: 151 characters and the line end make 153.
  write("szeroki.txt", long_line + "\r\n");
  t_.pushKeys({k::K_END});
  t_.pushText("y");
  t_.pushKey(k::K_ESC);
  EXPECT_TRUE(MEDIT(s, "szeroki.txt"));
  EXPECT_EQ(read("szeroki.txt").substr(0, 153), long_line + "y\r\n");
}

// A print file shows what the paper shows: the control sequences of both
// printer languages take no place, and the bytes are saved untouched.
TEST_F(Medit, PrinterControlSequencesAreHiddenAndKept) {
  const std::string pcl = "\x1B&l0O\x1B(10U\x1B(s20H\x1B(s4101TFAKTURA";
  // The literal is split because "\x1B3" would be read as one longer hexadecimal escape.
  const std::string escp =
      "\x1B!\x05\x1B"
      "3 \x0FRazem: 12,30";
  write("wydruk01.prn", pcl + "\r\n" + escp + "\r\n\x0C\r\n");
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  t_.pushKey(k::K_END);
  t_.pushAction([&] {
    EXPECT_EQ(rt::trimRight(t_.text(1, 1, 30)), "FAKTURA") << t_.screenText();
    EXPECT_EQ(rt::trimRight(t_.text(2, 1, 30)), "Razem: 12,30") << t_.screenText();
    EXPECT_EQ(rt::trimRight(t_.text(3, 1, 30)), "");
    // Text starts in column 1 and FAKTURA has seven letters; hidden sequences that took up places
    // would push the cursor further right.
    EXPECT_EQ(t_.screen().cursorCol(), 1 + 7) << "after FAKTURA";
  });
  t_.pushKey(k::K_ESC);
  EXPECT_TRUE(MEDIT(s, "wydruk01.prn"));
  EXPECT_EQ(read("wydruk01.prn").substr(0, pcl.size() + 2 + escp.size()), pcl + "\r\n" + escp);
}

TEST_F(Medit, F5PrintsTheSavedTextOrSaysThereIsNoPrinter) {
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  write("wydruk.prn", "stary\r\n");
  std::string message;
  t_.pushText("nowy ");
  t_.pushKey(k::K_F5);
  // The message has to be read while its window is open, so this stands before the key that closes
  // it.
  t_.pushAction([&] { message = rt::trimAll(t_.text(17, 31, 41)); });
  t_.pushKey('x');  // ends the message early; it does not reach the text
  t_.pushKey(k::K_ESC);
  EXPECT_TRUE(MEDIT(s, "wydruk.prn"));
  EXPECT_EQ(message, "Drukowanie jeszcze niedostepne");
  EXPECT_EQ(read("wydruk.prn"), "nowy stary\r\n");

  std::string printed;
  // Reading the file inside the hook proves that the text was on disk before printing began.
  hooks(s).printFile = [&](Session&, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    printed = ss.str();
    return rt::Status::Ok();
  };
  t_.pushText("X");
  t_.pushKey(k::K_F5);
  // Typed after F5, so the Y is missing from the print but present in the file: printing does not
  // end the editing.
  t_.pushText("Y");
  t_.pushKey(k::K_ESC);
  EXPECT_TRUE(MEDIT(s, "wydruk.prn"));
  EXPECT_EQ(printed.substr(0, 11), "Xnowy stary");
  EXPECT_EQ(read("wydruk.prn").substr(0, 12), "XYnowy stary");
}

TEST_F(Medit, AFailedSaveIsReportedAndLeavesTheOldFile) {
  write("nota.txt", "stara\r\n");
  rt::io::FaultFs faulty(rt::io::Fs::real());
  // Every write fails, but the file exists already, so the step that creates it is skipped and the
  // error comes from the final save.
  faulty.on_write = [](const std::string&, int) { return rt::Status::Io("disk full"); };
  Session s({.root = root_, .term = &t_, .fs = &faulty, .clock = &clock_});
  std::string message;
  t_.pushText("nowa ");
  t_.pushKey(k::K_ESC);
  // Queued after Esc because the message appears once the editor has ended.
  t_.pushAction([&] { message = rt::trimAll(t_.text(17, 31, 41)); });
  t_.pushKey('x');
  EXPECT_FALSE(MEDIT(s, "nota.txt"));
  EXPECT_EQ(message, "Blad zapisu pliku nota.txt");
  EXPECT_EQ(read("nota.txt"), "stara\r\n");
}

}  // namespace
}  // namespace shell
