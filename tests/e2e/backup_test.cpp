// The menu copy and the restore of the real program on a demo directory:
// Special functions, "Kopiowanie zbiorów na dyskietkę" to drive D (a
// directory given by SKLAD_DRIVE_D), then the data spoilt and
// "Odtwarzanie zbiorów z dyskietki" with the emergency password.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

// The records of every table of a folder as `sklad db dump` gives them
// (re-indexing after a restore may rewrite a header, never a record).
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".dbf") {
      const std::string cmd = "'" SKLAD_BINARY "' db dump '" + e.path().string() + "'";
      FILE* f = popen(cmd.c_str(), "r");
      if (!f) continue;
      std::string text;
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      pclose(f);
      out[e.path().filename().string()] = text;
    }
  return out;
}

class MenuBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sklad-backup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    demo_ = dir_ / "demo";
    fs::create_directories(dir_ / "dysk");
    const std::string make = "'" SKLAD_BINARY "' db demo '" + demo_.string() + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    for (const auto& e : fs::recursive_directory_iterator(demo_))
      if (e.path().filename() == "as.dbf" && e.path().parent_path() != demo_)
        period_ = e.path().parent_path();
    ASSERT_FALSE(period_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  void start() {
    p_ = std::make_unique<e2e::PtyProgram>();
    const std::string cmd = "cd '" + demo_.string() + "' && exec '" SKLAD_BINARY "'";
    ASSERT_TRUE(p_->start({"/bin/sh", "-c", cmd}, 25, 80,
                          {"SKLAD_GUARD_DIR=" + (dir_ / "guard").string(),
                           "SKLAD_DRIVE_D=" + (dir_ / "dysk").string()}));
    ASSERT_TRUE(p_->waitFor("Enter-Zalogowanie", 20)) << p_->screenText();
    p_->send("\r");
    ASSERT_TRUE(p_->waitFor(" Zmiana operatora")) << p_->screenText();
  }
  // Right twice: the special functions; down to the entry `downs` below
  // the first.
  void special(int downs) {
    p_->send("\x1b[C");
    p_->pump(0.5);
    p_->send("\x1b[C");
    ASSERT_TRUE(p_->waitFor("FUNKCJE SPECJALNE")) << p_->screenText();
    for (int i = 0; i < downs; ++i) {
      p_->send("\x1b[B");
      p_->pump(0.2);
    }
    p_->send("\r");
  }
  // Esc until the exit question (a menu may still hang open), then yes.
  void quit() {
    for (int i = 0; i < 3 && !p_->contains("CZY CHCESZ ZAKONCZYC PRACE ?"); ++i) {
      p_->send("\x1b");
      p_->pump(1);
    }
    ASSERT_TRUE(p_->waitFor("CZY CHCESZ ZAKONCZYC PRACE ?")) << p_->screenText();
    p_->send("T");
    const int st = p_->wait(15);
    ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << p_->screenText();
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }

  fs::path dir_, demo_, period_;
  std::unique_ptr<e2e::PtyProgram> p_;
};

TEST_F(MenuBackup, CopyToADriveDirectoryThenRestoreAfterDamage) {
  const auto before = contents(period_);
  const std::string archive =
      "VAT" + period_.filename().string() + period_.parent_path().filename().string() + ".ZIP";
  start();
  special(1);
  ASSERT_TRUE(p_->waitFor("SKOPIOWAC DO NAPEDU")) << p_->screenText();
  EXPECT_TRUE(p_->contains("Dane biezacego miesiaca zajmuja :")) << p_->screenText();
  p_->send("D\r\r\r\r");
  ASSERT_TRUE(p_->waitFor("D:\\VAT\\" + archive)) << p_->screenText();
  p_->send("\r");
  ASSERT_TRUE(p_->waitFor("koniec kopiowania")) << p_->screenText();
  p_->pump(1.5);
  quit();
  const fs::path zip = dir_ / "dysk/vat" / archive;
  ASSERT_TRUE(fs::exists(zip));
  EXPECT_EQ(std::system(("unzip -tqq '" + zip.string() + "' >/dev/null").c_str()), 0);

  // Wrong data the program opens all the same: the last records of the
  // document lines overwritten.
  {
    std::fstream f(period_ / "dow.dbf", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(-200, std::ios::end);
    f << std::string(150, 'X');
  }
  ASSERT_TRUE(contents(period_) != before);
  start();
  special(2);
  // The emergency password first (the default of SKLAD_EMERGENCY_PASSWORD).
  p_->pump(1);
  p_->send("TOPIEL\r");
  ASSERT_TRUE(p_->waitFor("ODTWARZAC Z NAPEDU:")) << p_->screenText();
  p_->send("D\r\r");
  ASSERT_TRUE(p_->waitFor("CZY ZROBIONO KOPIE WSZYSTKICH ZBIOROW ?")) << p_->screenText();
  p_->send("T");
  ASSERT_TRUE(p_->waitFor("CZY NA PEWNO ODTWARZAC ?")) << p_->screenText();
  p_->send("T");
  ASSERT_TRUE(p_->waitFor("-pliki zostały rozpakowane", 20)) << p_->screenText();
  p_->pump(3);
  quit();
  const auto after = contents(period_);
  // The accounts table is the one re-indexing completes on its own.
  for (const auto& [name, records] : before)
    if (name != "pk.dbf") {
      EXPECT_TRUE(after.at(name) == records) << name;
    }
}

}  // namespace
