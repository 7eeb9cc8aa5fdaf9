// The real program on the demo directory: the customers' settlements menu
// entry opens the register, and the second F2 of the register the
// matching screen of the highlighted customer, which Esc leaves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

TEST(SettlementsE2e, TheSecondF2OfTheCustomerRegisterOpensTheMatchingScreen) {
  e2e::DemoSession session("settle-e2e");
  std::string why;
  ASSERT_TRUE(session.logIn(&why)) << why;
  e2e::PtyProgram& p = session.p;
  p.send("\x1b[D");  // from the documents' menu to the parties'
  ASSERT_TRUE(p.waitFor("Rozrachunki z odbiorcami")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("Faktury nierozliczone")) << p.screenText();
  p.send("\x1bOQ");
  ASSERT_TRUE(p.waitFor("Rozliczanie faktur")) << p.screenText();
  p.send("\x1bOQ");
  ASSERT_TRUE(p.waitFor("Spacja-Zaznaczenie")) << p.screenText();
  EXPECT_TRUE(p.contains("F10-ROZLICZENIE")) << p.screenText();
  EXPECT_FALSE(p.contains("funkcja jeszcze niedostepna")) << p.screenText();
  p.send("\x1b");
  ASSERT_TRUE(p.waitFor("Rozliczanie faktur")) << p.screenText();
}

// The special functions' " Ustawienie BO kasy ": the opening cash balance
// typed and confirmed is what the dialog shows when opened again.
TEST(SettlementsE2e, TheOpeningCashBalanceIsSetFromTheSpecialFunctions) {
  e2e::DemoSession session("settle-e2e");
  std::string why;
  ASSERT_TRUE(session.logIn(&why)) << why;
  e2e::PtyProgram& p = session.p;
  auto open = [&p] {
    // Right twice: the special functions; its sixth entry.
    p.send("\x1b[C");
    p.pump(0.5);
    p.send("\x1b[C");
    ASSERT_TRUE(p.waitFor("FUNKCJE SPECJALNE")) << p.screenText();
    for (int i = 0; i < 5; ++i) {
      p.send("\x1b[B");
      p.pump(0.2);
    }
    p.send("\r");
    ASSERT_TRUE(p.waitFor("Enter - Zatwierdza zmiane")) << p.screenText();
  };
  open();
  EXPECT_TRUE(p.contains("STAN KASY NA POCZATKU MIESIACA")) << p.screenText();
  EXPECT_TRUE(p.contains("Aktualna data :")) << p.screenText();
  p.send("1234.56\r");
  ASSERT_TRUE(p.waitFor("CZY DANE SA POPRAWNE ?")) << p.screenText();
  p.send("T");
  p.pump(1);
  // The special functions stay open on the same entry.
  ASSERT_FALSE(p.contains("Enter - Zatwierdza zmiane")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("Enter - Zatwierdza zmiane")) << p.screenText();
  EXPECT_TRUE(p.waitFor("1234.56")) << p.screenText();
  p.send("\x1b");
}

}  // namespace
