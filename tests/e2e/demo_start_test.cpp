// The README's run command: `sklad db demo` fills a directory, and the
// program starts on it without asking for the company, logs operator "0"
// in without a password and shows the demo firm on the main screen.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

// A generated demo directory and the program started on it, logged in.
class DemoStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sklad-demo-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    demo_ = dir_ / "demo";
    const std::string make = "'" SKLAD_BINARY "' db demo '" + demo_.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_NE(std::system(make.c_str()), 0) << "a second run leaves the directory alone";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void logIn() {
    const std::string cmd = "cd '" + demo_.string() + "' && exec '" SKLAD_BINARY "'";
    ASSERT_TRUE(
        p_.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir_ / "guard").string()}));
    ASSERT_TRUE(p_.waitFor("Enter-Zalogowanie", 20)) << p_.screenText();
    EXPECT_FALSE(p_.contains("EDYCJA DANYCH O FIRMIE"));
    EXPECT_TRUE(p_.contains("Szef firmy")) << p_.screenText();
    p_.send("\r");
    ASSERT_TRUE(p_.waitFor(" Zmiana operatora")) << p_.screenText();
  }
  // Esc out of a register and its menu, then the exit question.
  // Twice left: the stock menu, its first entry the item register.
  void openItemRegister() {
    p_.send("\x1b[D");
    p_.pump(0.5);
    p_.send("\x1b[D");
    ASSERT_TRUE(p_.waitFor("Kartoteki magazynowe")) << p_.screenText();
    p_.send("\r");
    ASSERT_TRUE(p_.waitFor("KARTOTEKA MAGAZYNOWA")) << p_.screenText();
  }
  void quit() {
    p_.send("\x1b");
    p_.pump(1);
    p_.send("\x1b");
    ASSERT_TRUE(p_.waitFor("CZY CHCESZ ZAKONCZYC PRACE ?")) << p_.screenText();
    p_.send("T");
    const int st = p_.wait(15);
    ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << p_.screenText();
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  // `sklad db dump` of a table of the demo's period.
  std::string dump(const std::string& table) {
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(demo_))
      if (e.path().filename() == table + ".dbf") {
        const std::string cmd = "'" SKLAD_BINARY "' db dump '" + e.path().string() + "'";
        FILE* f = popen(cmd.c_str(), "r");
        if (!f) break;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        pclose(f);
        break;
      }
    return out;
  }

  fs::path dir_, demo_;
  e2e::PtyProgram p_;
};

TEST_F(DemoStart, TheProgramStartsOnTheGeneratedDirectory) {
  logIn();
  EXPECT_NE(p_.rowText(23).find("HURTOWNIA \"DEMO\" SP. Z O.O."), std::string::npos)
      << "the company bar of the main screen:\n"
      << p_.screenText();
  // Left to the counterparty menu, its first entry: the customers with
  // the balances their open invoices leave.
  p_.send("\x1b[D");
  ASSERT_TRUE(p_.waitFor("Rozrachunki z odbiorcami")) << p_.screenText();
  p_.send("\r");
  ASSERT_TRUE(p_.waitFor("ROZRACHUNKI Z ODBIORCAMI")) << p_.screenText();
  // The form comes before the list; wait for its heading and rows.
  EXPECT_TRUE(p_.waitFor("  Saldo Wn")) << p_.screenText();
  EXPECT_TRUE(p_.waitFor("SKLEP SPOŻYWCZY")) << p_.screenText();
  quit();
}

TEST_F(DemoStart, AnItemFoundByTypingIsRenamedInTheSharedTable) {
  logIn();
  ASSERT_NO_FATAL_FAILURE(openItemRegister());
  p_.send("1NAB00003");
  ASSERT_TRUE(p_.waitFor("SER ŻÓŁTY GOUDA")) << p_.screenText();
  // F4 on an item with stock starts at the name (its key stays): the name
  // emptied and typed anew, PgDn.
  p_.send("\x1bOS");
  p_.pump(0.5);
  p_.send("\x19");
  p_.send("SER GOUDA Z E2E");
  p_.send("\x1b[6~");
  ASSERT_TRUE(p_.waitFor("SER GOUDA Z E2E")) << p_.screenText();
  quit();
  const std::string as = dump("as");
  EXPECT_NE(as.find("1,NAB00003,SER GOUDA Z E2E,"), std::string::npos) << as.substr(0, 2000);
  EXPECT_EQ(as.find("gouda Mazury"), std::string::npos) << "the old name is gone";
}

// The stock register searched by name, as a new user does first: typing in
// the name order, F7 for the first item whose name holds a text, F6 for a
// filter of them. The names are stored in upper case, Polish letters too.
TEST_F(DemoStart, ItemsAreFoundByName) {
  logIn();
  ASSERT_NO_FATAL_FAILURE(openItemRegister());
  for (int i = 0; i < 4 && p_.rowText(14).find(" nazwa") == std::string::npos; ++i) {
    p_.send("\t");
    p_.pump(0.5);
  }
  ASSERT_NE(p_.rowText(14).find(" nazwa"), std::string::npos) << p_.screenText();
  p_.send("MYDŁO");
  EXPECT_TRUE(p_.waitFor("MYDŁO_")) << "every letter found:\n" << p_.screenText();
  auto form = [&] {
    std::string f;
    for (int r = 0; r < 14; ++r) f += p_.rowText(r) + "\n";
    return f;
  };
  // F7: Magazyn, Indeks, then the name.
  p_.send("\x1b[18~");
  p_.pump(0.5);
  p_.send("\r\rGOUDA\x1b[6~");
  p_.pump(1.5);
  EXPECT_EQ(p_.screenText().find("NIE ZNALAZŁEM"), std::string::npos) << p_.screenText();
  EXPECT_NE(form().find("GOUDA"), std::string::npos) << p_.screenText();
  // F6: the same condition as a filter; the list holds only such items.
  p_.send("\x1b[17~");
  p_.pump(0.5);
  p_.send("\r\rMYDŁO\x1b[6~");
  ASSERT_TRUE(p_.waitFor("Filtr", 10)) << p_.screenText();
  p_.pump(2.5);
  std::string list;
  for (int r = 16; r < 24; ++r) list += p_.rowText(r) + "\n";
  EXPECT_NE(list.find("MYDŁO"), std::string::npos) << p_.screenText();
  EXPECT_EQ(list.find("GOUDA"), std::string::npos) << p_.screenText();
  quit();
}

}  // namespace

// Documents, "Edycja": the header of a new invoice with the proposed kind
// and number; Esc leaves it for the menu.
TEST_F(DemoStart, TheDocumentEntryOpensTheHeaderOfANewInvoice) {
  logIn();
  p_.send("\r");
  ASSERT_TRUE(p_.waitFor(" Edycja ")) << p_.screenText();
  p_.send("\r");
  ASSERT_TRUE(p_.waitFor("E D Y C J A   D O W O D O W")) << p_.screenText();
  ASSERT_TRUE(p_.waitFor("Nazwa kontrahenta")) << p_.screenText();
  ASSERT_TRUE(p_.waitFor("Rd: FV")) << p_.screenText();
  p_.send("\x1b");
  p_.pump(1.5);
  EXPECT_FALSE(p_.contains("E D Y C J A")) << p_.screenText();
  EXPECT_TRUE(p_.contains(" Edycja ")) << p_.screenText();
  // The submenu stands again: Esc asks to end the program.
  p_.send("\x1b");
  ASSERT_TRUE(p_.waitFor("CZY CHCESZ ZAKONCZYC PRACE ?")) << p_.screenText();
  p_.send("T");
  const int st = p_.wait(15);
  ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << p_.screenText();
  EXPECT_EQ(WEXITSTATUS(st), 0);
}
