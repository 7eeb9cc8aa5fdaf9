// The real program on the demo directory: the documents menu's viewing
// entry opens a stored invoice with its lines loaded into the line screen,
// and Esc leaves it with the books as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

TEST(CorrectionE2e, ViewingAStoredInvoiceShowsItsLines) {
  e2e::DemoSession demo("correct-e2e");
  std::string why;
  ASSERT_TRUE(demo.logIn(&why)) << why;
  e2e::PtyProgram& p = demo.p;
  p.send("\x1b[B\r");  // "Wyświetlanie i wydruk"
  ASSERT_TRUE(p.waitFor("Rd:")) << p.screenText();
  ASSERT_TRUE(p.contains("Rd: FV")) << p.screenText();
  p.send("\r");  // the kind proposed
  p.send("1\r");
  ASSERT_TRUE(p.waitFor("MARKET J. DĄBROWSKI")) << p.screenText();
  // The header as it stands, up to the line screen.
  for (int i = 0; i < 4 && !p.contains("BOCZEK"); ++i) {
    p.send("\r");
    (void)p.waitFor("BOCZEK", 3);
  }
  ASSERT_TRUE(p.waitFor("SOK JABŁKOWY 1L PODLASIE")) << p.screenText();
  EXPECT_TRUE(p.contains("BOCZEK WĘDZONY KUJAWY")) << p.screenText();
  // The loading's standing message is gone once the line screen is drawn.
  for (int i = 0; i < 30 && p.contains("PROSZE CZEKAC"); ++i) (void)p.waitFor("\x01", 0.1);
  EXPECT_FALSE(p.contains("PROSZE CZEKAC")) << p.screenText();
  EXPECT_FALSE(p.contains("REP_D_WITH_DOW")) << p.screenText();
}

}  // namespace
