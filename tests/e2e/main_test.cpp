// The program's plain start in an empty directory, through a real
// pseudo-terminal: the period prompt passes by itself, the station is
// registered in the company table, the main menu opens the documents at
// once, Esc leaves, and the station is free again in firma.dbf.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;

// The station string of the first record of firma.dbf, read straight from
// the file's header and field list.
std::string stationString(const fs::path& dbf) {
  std::ifstream in(dbf, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 32) return "<no table>";
  auto u16 = [&](size_t o) {
    return static_cast<unsigned char>(b[o]) | static_cast<unsigned char>(b[o + 1]) << 8;
  };
  const size_t header = u16(8);
  size_t offset = 1;  // the deletion flag
  for (size_t d = 32; d + 32 <= header && b[d] != '\x0d'; d += 32) {
    const std::string name(b.c_str() + d);
    const size_t len = static_cast<unsigned char>(b[d + 16]);
    if (name == "ST")
      return header + offset + len <= b.size() ? b.substr(header + offset, len) : "<short>";
    offset += len;
  }
  return "<no ST>";
}

struct MainStart : testing::Test {
  fs::path dir;
  e2e::PtyProgram p;
  void SetUp() override {
    char tmpl[] = "/tmp/sklad-main-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  void start(const std::string& arg = "") {
    const std::string cmd = "cd '" + dir.string() + "' && exec '" SKLAD_BINARY "' " + arg;
    ASSERT_TRUE(
        p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir / "guard").string()}));
  }
  void expectScreen(std::string_view text, double seconds = 10) {
    EXPECT_TRUE(p.waitFor(text, seconds)) << "no \"" << text << "\" on:\n" << p.screenText();
  }
};

TEST_F(MainStart, EmptyDirectoryRunsToTheMainMenuAndReleasesTheStation) {
  start();
  expectScreen("Wybierz miesiac.rok  [mm.rr] :");
  // No key within two seconds: the stored period stays and start-up goes on;
  // the Enter placed for the main menu opens the documents at once.
  expectScreen("DOWODY - w przygotowaniu");
  EXPECT_EQ(stationString(dir / "firma.dbf").substr(0, 1), "?");
  EXPECT_TRUE(fs::exists(dir / "parametr.mem"));
  EXPECT_TRUE(fs::exists(dir / "parametr.txt"));
  p.send(" ");
  expectScreen(" RAPORTY");
  EXPECT_TRUE(p.contains(" ROZRACHUNKI"));
  p.send("\x1b");
  const int st = p.wait(15);
  ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << p.screenText();
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_NE(p.output().find("KONIEC PRACY PROGRAMU"), std::string::npos);
  const std::string stations = stationString(dir / "firma.dbf");
  ASSERT_FALSE(stations.empty());
  EXPECT_TRUE(stations[0] == '0' || stations[0] == ' ') << stations;
}

TEST_F(MainStart, EscAtThePeriodPromptEndsBeforeAnyStation) {
  start();
  expectScreen("Wybierz miesiac.rok");
  p.send("\x1b");
  expectScreen("Esc - KONIEC");
  const int st = p.wait(15);
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_FALSE(fs::exists(dir / "firma.dbf"));
}

}  // namespace
