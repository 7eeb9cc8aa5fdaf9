/*
 * Opens the file list over a real temporary directory and reads back what it paints on a headless
 * terminal. Where the list is opened, keys and actions are queued first and NORTON then uses them
 * up in order; an action is a look at the screen between two keys. The script has to end the list
 * itself, by Esc or by a handler that leaves. Entries left in the script afterwards mean the list
 * ended too early.
 */
#include "shell/base/norton.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
namespace k = rt::term;

// The terminal and the clock are members because the Session of a test holds pointers to them: a
// local Session is gone before the fixture is.
class Norton : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/sklad_norton_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Rows filled with 'a' to 'y' give the list a background it must put back; on a blank screen a
    // missing restore could go unseen.
    for (int r = 0; r < 25; ++r) t_.say(r, 0, std::string(80, static_cast<char>('a' + r)));
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& name, const std::string& data) {
    fs::create_directories(fs::path(root_ + "/" + name).parent_path());
    std::ofstream(root_ + "/" + name, std::ios::binary) << data;
  }
  // The list's rows as shown, blanks trimmed.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // Rows 7 to 19 lie between the frame's top at row 5 with the headings below it and its bottom
    // at row 20. A name is cut at its first blank, so test files must have none in theirs.
    for (int r = 7; r <= 19; ++r) {
      std::string line = rt::trimAll(t_.text(r, 11, 59));
      if (!line.empty()) out.push_back(line.substr(0, line.find(' ')));
    }
    return out;
  }

  std::string root_;
  k::HeadlessTerminal t_;
  rt::io::FixedClock clock_{rt::io::FixedClock::at(2026, 12, 15)};
};

TEST_F(Norton, MasksPickFilesEitherCaseSortedByName) {
  write("d/b.txt", "abc");
  write("d/A.TXT", "");
  write("d/c.dat", "");
  write("d/ST01.MEM", "");
  write("d/st2.mem", "");
  write("d/README", "");
  write("d/sub.txt/x", "");  // a directory is not a file
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{
           {"*.txt", {"A.TXT", "b.txt"}},
           {"*.TXT", {"A.TXT", "b.txt"}},
           {"ST??.*", {"ST01.MEM"}},
           {"st*.mem", {"ST01.MEM", "st2.mem"}},
           {"*.*", {"A.TXT", "b.txt", "c.dat", "README", "ST01.MEM", "st2.mem"}},
           {"?.dat", {"c.dat"}},
           {"*.xyz", {}},
       }) {
    auto got = nortonFiles(s, root_ + "/d", c.mask);
    ASSERT_TRUE(got.ok());
    std::vector<std::string> names;
    for (const auto& e : *got) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << c.mask;
  }
  // A missing directory is an error, while a mask without matches gives an empty list.
  EXPECT_FALSE(nortonFiles(s, root_ + "/nie_ma", "*.*").ok());
}

TEST_F(Norton, ListWithTitleColumnsAndKeyLines) {
  write("set/b.txt", "abc");
  write("set/a.txt", "");
  write("zam/z1.zam", "");
  write("kant/op.txt", "");
  write("inne/x.txt", "");
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  const std::string before = t_.screenText();
  struct Case {
    const char* dir;
    const char* mask;
    const char* mode;
    const char* title;
    const char* keys;
    bool orders;
    std::vector<std::string> rows;
  };
  const char* kEdit = "F4-Edycja    F5-Druk    F8-Kasowanie    Esc-wyjscie";
  const char* kLook = "Enter-podglad                           Esc-wyjscie";
  for (const Case& c : std::vector<Case>{
           {"SET\\",
            "*.TXT",
            "",
            "       Pliki SETa              ",
            kEdit,
            false,
            {"a.txt", "b.txt"}},
           {"zam", "*.*", "", "     Pliki zamowien            ", kEdit, true, {"z1.zam"}},
           {"KANT", "*.txt", "L", "   Kombinacje operatorow       ", kLook, false, {"op.txt"}},
           {"inne", "*.txt", "", "         Pliki                 ", kEdit, false, {"x.txt"}},
       }) {
    SCOPED_TRACE(c.dir);
    // Without this flag the checks inside the action would pass silently if the list never waited
    // for a key.
    bool seen = false;
    t_.pushAction([&] {
      seen = true;
      EXPECT_EQ(t_.text(3, 27, 31), c.title);
      EXPECT_EQ(t_.text(23, 27, 31), "↑ ↓ PgUp PgDn HOME END - zmiana");
      EXPECT_EQ(t_.text(24, 15, 51), c.keys);
      // Compares two truths, so the line must be there for the orders and absent for the other
      // directories.
      EXPECT_EQ(rt::trimAll(t_.text(21, 15, 51)) == "Enter - Poprawa", c.orders);
      EXPECT_EQ(t_.text(6, 12, 41), "Nazwa          Rozmiar    Data       Czas");
      EXPECT_EQ(t_.text(5, 10, 1), "╔");
      EXPECT_EQ(t_.text(20, 70, 1), "╝");
      EXPECT_EQ(t_.attrAt(10, 30), k::attrOr("N/BG"));
      EXPECT_EQ(rows(), c.rows);
      // Name in 14, size right-aligned in 10, the file's date and time.
      const std::string row = t_.text(7, 12, 45);
      EXPECT_EQ(row.substr(0, 14), rt::padRight(c.rows[0], 14));
      // The first file of each case is empty, so its size is nine blanks and "0".
      EXPECT_EQ(row.substr(15, 10), std::string(10, ' ').replace(9, 1, "0"));
      // The date starts at offset 26 and the time at 37, which puts the dots at 28 and 31 and the
      // colons at 39 and 42. Only these are checked, as the files carry the time of the test run.
      EXPECT_TRUE(row[28] == '.' && row[31] == '.' && row[39] == ':' && row[42] == ':') << row;
    });
    t_.pushKey(k::K_ESC);
    NORTON(s, c.dir, c.mask, c.mode);
    EXPECT_TRUE(seen);
    EXPECT_EQ(t_.screenText(), before);
    EXPECT_EQ(t_.scriptLeft(), 0u);
  }
}

TEST_F(Norton, NoMatchingFileBeepsTwiceAndSaysSo) {
  write("set/a.txt", "");
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  std::string message;
  // No key follows this action: the message has to go away by itself.
  t_.pushAction([&] { message = rt::trimAll(t_.text(17, 31, 41)); });
  NORTON(s, "set", "*.xyz");
  EXPECT_EQ(t_.bells(), 2);
  EXPECT_EQ(message, "BRAK PLIKOW *.xyz");
  EXPECT_EQ(t_.now(), 1);

  // The footer directory first gets its default files.
  fs::create_directories(root_ + "/stopa");
  // The directory exists but is empty, so the list can show stopka1.txt only if NORTON calls this
  // hook before it reads the files.
  hooks(s).defaultFooters = [&](Session&) { write("stopa/stopka1.txt", "Dziekujemy"); };
  std::vector<std::string> shown;
  t_.pushAction([&] { shown = rows(); });
  t_.pushKey(k::K_ESC);
  NORTON(s, "STOPA", "*.txt");
  EXPECT_EQ(shown, (std::vector<std::string>{"stopka1.txt"}));
}

TEST_F(Norton, KeysOfTheCallingScreenReachItsHandler) {
  write("ops/a.txt", "");
  write("ops/b.txt", "");
  write("ops/c.txt", "");
  Session s({.root = root_, .term = &t_, .clock = &clock_});
  std::vector<std::string> calls;
  std::vector<std::string> after_delete;
  NortonHandler h = [&](Session&, int key, const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (key == k::K_F8) {
      calls.push_back("F8 " + name);
      fs::remove(path);
      return NortonAction::kReread;
    }
    if (key == k::K_ENTER) {
      calls.push_back("Enter " + name);
      return NortonAction::kStay;
    }
    if (key == k::K_F4) {
      calls.push_back("F4 " + name);
      return NortonAction::kLeave;
    }
    return NortonAction::kStay;
  };
  // Down moves the bar from a.txt to b.txt, and F8 deletes it. After the reread the bar is still
  // on the second row, now c.txt, which Enter reports. Up goes back to a.txt, where F4 leaves the
  // list without an Esc.
  t_.pushKeys({k::K_DOWN, k::K_F8});
  t_.pushAction([&] { after_delete = rows(); });
  t_.pushKeys({k::K_ENTER, k::K_UP, k::K_F4});
  NORTON(s, "ops", "*.txt", "", h);
  EXPECT_EQ(calls, (std::vector<std::string>{"F8 b.txt", "Enter c.txt", "F4 a.txt"}));
  EXPECT_EQ(after_delete, (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(t_.scriptLeft(), 0u);
}

}  // namespace
}  // namespace shell
