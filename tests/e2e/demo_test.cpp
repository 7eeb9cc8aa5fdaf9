// The program's start screen driven through a real pseudo-terminal: the
// ncurses backend, the key decoder, the forms and the exit paths together.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pty_screen.h"

namespace {

struct Demo : testing::Test {
  e2e::PtyProgram p;
  void start(int rows = 25, int cols = 80) {
    ASSERT_TRUE(p.start({SKLAD_BINARY, "demo"}, rows, cols));
  }
  void expectScreen(std::string_view text) {
    EXPECT_TRUE(p.waitFor(text)) << "no \"" << text << "\" on:\n" << p.screenText();
  }
  // The terminal was put back: cursor shown, normal screen.
  void expectRestored() {
    EXPECT_TRUE(p.cursorVisible());
    EXPECT_NE(p.output().rfind("\x1b[?25h"), std::string::npos);
  }
};

TEST_F(Demo, StartsWithTheMenuAndPolishLettersAndEndsOnEsc) {
  start();
  expectScreen("1. Formularz");
  // The screen arrives in pieces: wait for each rather than test it once.
  expectScreen("Zażółć gęślą jaźń  ŻÓŁW  Łódź");
  expectScreen("╔");
  expectScreen("Nazwa, ilość, data towaru");  // the message of the lit prompt
  p.pump(0.1);
  EXPECT_FALSE(p.cursorVisible());
  p.send("\x1b");  // a lone Esc, decided by the time-out
  int st = p.wait();
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  expectRestored();
  EXPECT_TRUE(p.contains("KONIEC PRACY PROGRAMU"));
}

TEST_F(Demo, FormTakesPolishTextNumbersAndDates) {
  start();
  expectScreen("1. Formularz");
  p.send("1");
  expectScreen("Nazwa towaru:");
  p.send("\r");  // refused by the validation: the name may not be empty
  p.send("łódź ząb\r");
  p.send("12,5\r");
  p.send("05032014\r");
  p.send("n\r");
  expectScreen("Zapisano: ŁÓDŹ ZĄB     12.50 05.03.2014");
  EXPECT_FALSE(p.contains("VAT"));
  // Escape sequences: arrow down twice to the list, Enter, End of the list.
  p.send("\x1b[B\x1b[B\r");
  expectScreen("Białystok");
  p.send("\x1b[6~\x1bOB\r");  // PgDn, then Down in the SS3 form
  expectScreen("Miasto: Wrocław");
  p.send("4");  // the table browser over generated items
  expectScreen("(20 000 pozycji)");
  p.send("\x1b[6~");
  p.send("\x1b");
  // A lone Esc is told from an Alt prefix by a pause before the next key.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 50 && p.contains("pozycji"); ++i) p.pump(0.1);
  EXPECT_FALSE(p.contains("pozycji")) << p.screenText();
  expectScreen("Enter-wybór");  // the menu's own bottom line is back
  p.send("5");
  EXPECT_EQ(p.wait(), 0);
}

TEST_F(Demo, MemoEditorReportsLineAndColumn) {
  start();
  expectScreen("1. Formularz");
  p.send("2");
  expectScreen("^W-zapisz");
  p.send("pierwszy\rdrugi wiersz");
  expectScreen("L 2    K 13");
  p.send("\x17");  // Ctrl+W
  expectScreen("Notatka: 2 wierszy");
  p.send("\x1b[1;5A");  // Ctrl+Up: nothing in a menu, must not become text
  p.send("\x1b");
  EXPECT_EQ(p.wait(), 0);
}

TEST_F(Demo, TerminationSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    e2e::PtyProgram q;
    ASSERT_TRUE(q.start({SKLAD_BINARY, "demo"}));
    ASSERT_TRUE(q.waitFor("1. Formularz")) << q.screenText();
    q.send("1");
    ASSERT_TRUE(q.waitFor("Nazwa towaru:"));
    q.signal(sig);
    int st = q.wait();
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << sig << " status " << st;
    EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
    EXPECT_TRUE(q.cursorVisible()) << sig;
  }
}

TEST_F(Demo, TooSmallWindowWaitsForAResize) {
  start(20, 60);
  expectScreen("za male: 60x20");
  p.send("1");  // typed blind: dropped
  p.resize(25, 80);
  expectScreen("1. Formularz");
  p.pump(0.2);
  EXPECT_FALSE(p.contains("Nazwa towaru:"));
  EXPECT_TRUE(p.contains("SKLAD - program handlowo-magazynowy"));
  // Shrinking again shows the message; growing redraws everything.
  p.resize(24, 80);
  expectScreen("za male: 80x24");
  p.resize(30, 100);
  expectScreen("Zażółć gęślą jaźń");
  p.send("\x1b");
  EXPECT_EQ(p.wait(), 0);
}

}  // namespace
