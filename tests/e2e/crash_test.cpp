// Kills during the start-up re-indexing of a sizeable tree: each following
// start with "cd" comes up by itself (re-indexing again what the killed run
// left half built), and at the end every index of the period agrees with
// its table as an independent check reads it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

class CrashDuringReindex : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sklad-crash-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    demo_ = dir_ / "demo";
    const std::string make =
        "'" SKLAD_BINARY "' db demo '" + demo_.string() + "' 20000 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void start(e2e::PtyProgram& p, const std::string& arg) {
    const std::string cmd = "cd '" + demo_.string() + "' && exec '" SKLAD_BINARY "' " + arg;
    ASSERT_TRUE(
        p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir_ / "guard").string()}));
  }
  // Logs in as operator 0 and leaves through the exit question.
  void logInAndLeave(e2e::PtyProgram& p) {
    p.send("\r");
    ASSERT_TRUE(p.waitFor(" Zmiana operatora", 20)) << p.screenText();
    // Esc in the documents menu that opened by itself asks to end; the
    // answer waits a moment, or it would read as Alt-T with the Esc.
    p.send("\x1b");
    ASSERT_TRUE(p.waitFor("CZY CHCESZ ZAKONCZYC PRACE ?")) << p.screenText();
    p.pump(0.5);
    p.send("T");
    const int st = p.wait(30);
    ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << p.screenText();
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  // Every index of the period against its table (the longest table name
  // that begins the index's name: dowod1 -> dowod, fa_nx -> fa_nx).
  void expectIndexesSound() {
    fs::path period;
    for (const auto& e : fs::recursive_directory_iterator(demo_))
      if (e.path().filename() == "as.dbf") period = e.path().parent_path();
    ASSERT_FALSE(period.empty());
    std::vector<std::string> tables;
    for (const auto& e : fs::directory_iterator(period))
      if (e.path().extension() == ".dbf") tables.push_back(e.path().stem().string());
    int checked = 0;
    for (const auto& e : fs::directory_iterator(period)) {
      if (e.path().extension() != ".ntx") continue;
      const std::string idx = e.path().stem().string();
      std::string table;
      for (const std::string& t : tables)
        if (idx.starts_with(t) && t.size() > table.size()) table = t;
      ASSERT_FALSE(table.empty()) << idx;
      const std::string cmd = "'" SKLAD_BINARY "' db check '" +
                              (period / (table + ".dbf")).string() + "' '" + e.path().string() +
                              "' >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << idx << " of " << table;
      ++checked;
    }
    EXPECT_GE(checked, 10);
  }

  fs::path dir_, demo_;
};

TEST_F(CrashDuringReindex, EveryNextStartComesBackWithSoundIndexes) {
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<double> moment(0.0, 1.5);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      // A start without argument re-indexes; it is killed part way.
      e2e::PtyProgram p;
      start(p, "");
      ASSERT_TRUE(p.waitFor("Indeksowanie pliku", 30)) << p.screenText();
      p.pump(moment(rng));
      p.signal(SIGKILL);
      (void)p.wait(10);
    }
    e2e::PtyProgram next;
    start(next, "cd");
    ASSERT_TRUE(next.waitFor("Enter-Zalogowanie", 120)) << next.screenText();
    logInAndLeave(next);
  }
  expectIndexesSound();
}

}  // namespace
