// The KSeF queue reached through the real program's reports menu on a
// generated demo directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

TEST(KsefMenu, TheQueueOpensFromTheReportsMenu) {
  char tmpl[] = "/tmp/sklad-ksef-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl, demo = dir / "demo";
  const std::string make = "'" SKLAD_BINARY "' db demo '" + demo.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  e2e::PtyProgram p;
  // "110": start on the Reports menu at its tenth entry, the KSeF queue.
  const std::string cmd = "cd '" + demo.string() + "' && exec '" SKLAD_BINARY "' 110";
  ASSERT_TRUE(
      p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir / "guard").string()}));
  ASSERT_TRUE(p.waitFor("Enter-Zalogowanie", 20)) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("KSeF - KOLEJKA FAKTUR")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("KSeF - kolejka faktur")) << p.screenText();
  EXPECT_TRUE(p.waitFor("pozycji:0")) << p.screenText();
  EXPECT_TRUE(p.waitFor("F2-wyślij")) << p.screenText();
  p.signal(SIGTERM);
  (void)p.wait(10);
  fs::remove_all(dir);
}

}  // namespace
