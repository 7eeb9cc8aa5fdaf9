// The README's run command: `sklad db demo` fills a directory, and the
// program starts on it without asking for the company, logs operator "0"
// in without a password and shows the demo firm on the main screen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoStart, TheProgramStartsOnTheGeneratedDirectory) {
  char tmpl[] = "/tmp/sklad-demo-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string make = "'" SKLAD_BINARY "' db demo '" + (dir / "demo").string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_NE(std::system(make.c_str()), 0) << "a second run leaves the directory alone";

  e2e::PtyProgram p;
  const std::string cmd = "cd '" + (dir / "demo").string() + "' && exec '" SKLAD_BINARY "'";
  ASSERT_TRUE(
      p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir / "guard").string()}));
  ASSERT_TRUE(p.waitFor("Enter-Zalogowanie", 20)) << p.screenText();
  EXPECT_FALSE(p.contains("EDYCJA DANYCH O FIRMIE"));
  EXPECT_TRUE(p.contains("Szef firmy")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor(" Zmiana operatora")) << p.screenText();
  // Left to the counterparty menu, its first entry: the customers with
  // the balances their open invoices leave.
  p.send("\x1b[D");
  ASSERT_TRUE(p.waitFor("Rozrachunki z odbiorcami")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("ROZRACHUNKI Z ODBIORCAMI")) << p.screenText();
  // The form comes before the list; wait for its heading and rows.
  EXPECT_TRUE(p.waitFor("  Saldo Wn")) << p.screenText();
  EXPECT_TRUE(p.waitFor("SKLEP SPOŻYWCZY")) << p.screenText();
  p.send("\x1b");
  p.pump(1);
  p.send("\x1b");
  ASSERT_TRUE(p.waitFor("CZY CHCESZ ZAKONCZYC PRACE ?")) << p.screenText();
  p.send("T");
  const int st = p.wait(15);
  ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << p.screenText();
  EXPECT_EQ(WEXITSTATUS(st), 0);
  fs::remove_all(dir);
}

}  // namespace
