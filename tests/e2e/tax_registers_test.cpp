// The VAT registers and the JPK file reached through the real program's
// menus on a generated demo directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

TEST(TaxMenus, TheDailySalesRegisterIsPrintedFromTheRegistersMenu) {
  char tmpl[] = "/tmp/sklad-tax-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl, demo = dir / "demo";
  const std::string make = "'" SKLAD_BINARY "' db demo '" + demo.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  e2e::PtyProgram p;
  // "102": start on the Reports menu at its second entry, the VAT registers.
  const std::string cmd = "cd '" + demo.string() + "' && exec '" SKLAD_BINARY "' 102";
  ASSERT_TRUE(
      p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir / "guard").string()}));
  ASSERT_TRUE(p.waitFor("Enter-Zalogowanie", 20)) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("Rejestry VAT")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("Dzienny rejestr sprzedaży")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitFor("REJESTR SPRZEDAZY W DNIU :")) << p.screenText();
  p.send("\r");
  // The register opens in the report viewer on the station's print file.
  EXPECT_TRUE(p.waitFor("Keys: ^V<> PgUp PgDn")) << p.screenText();
  EXPECT_TRUE(p.waitFor("Rejestr sprzedazy w dniu")) << p.screenText();
  EXPECT_NE(p.screenText().find("rob\\wydruk01.prn"), std::string::npos) << p.screenText();
  EXPECT_TRUE(fs::exists(demo / "rob" / "wydruk01.prn"));
  p.signal(SIGTERM);
  (void)p.wait(10);
  fs::remove_all(dir);
}

}  // namespace
