// The program's plain start in an empty directory, through a real
// pseudo-terminal: the period prompt passes by itself, the station is
// registered in the company table, the company's data are asked for, the
// first operator logs in, the main menu opens the documents at once, Esc
// and the question leave, and the station is free again in firma.dbf.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// --help and --version answer as command-line programs do, with or without
// a terminal, and start nothing in the directory they are run in.
TEST_F(MainStart, HelpAndVersionPrintWithoutATerminal) {
  struct Case {
    const char* arg;
    std::vector<std::string> wanted;
  };
  const Case cases[] = {
      {"--help", {"Usage: sklad [ARGUMENT]", "sklad db COMMAND", "999", "SKLAD_GUARD_DIR"}},
      {"--version", {"sklad 0."}},
  };
  for (const Case& c : cases) {
    const std::string cmd =
        "cd '" + dir.string() + "' && '" SKLAD_BINARY "' " + c.arg + " </dev/null 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(f), 0) << c.arg << "\n" << out;
    for (const std::string& w : c.wanted) EXPECT_NE(out.find(w), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(dir)) << "nothing is created";
  }
}

TEST_F(MainStart, FirstStartAsksForTheCompanyLogsInAndShowsTheMainScreen) {
  start();
  expectScreen("Wybierz miesiac.rok  [mm.rr] :");
  // No key within two seconds: the stored period stays and start-up goes
  // on to the company editor, as the company has no name yet.
  expectScreen("EDYCJA DANYCH O FIRMIE");
  EXPECT_EQ(stationString(dir / "firma.dbf").substr(0, 1), "?");
  EXPECT_TRUE(fs::exists(dir / "parametr.mem"));
  p.send("Hurtownia Pod Lipami");
  p.send("\x1b[6~");  // PgDn ends the form
  // A new installation: operator 0 without a password.
  expectScreen("Enter-Zalogowanie");
  EXPECT_TRUE(p.contains("Szef firmy"));
  p.send("\r");
  // The Enter placed for the main menu opens the documents at once.
  expectScreen(" Zmiana operatora");
  EXPECT_TRUE(p.rowText(23).find("Hurtownia Pod Lipami") != std::string::npos) << p.screenText();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_TRUE(p.contains("'" + std::to_string(tm.tm_year + 1900))) << p.screenText();
  EXPECT_TRUE(p.contains(" RAPORTY"));
  EXPECT_TRUE(p.contains(" ROZRACHUNKI"));
  p.send("\x1b");
  expectScreen("CZY CHCESZ ZAKONCZYC PRACE ?");
  p.send("T");
  const int st = p.wait(15);
  ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << p.screenText();
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_NE(p.output().find("KONIEC PRACY PROGRAMU"), std::string::npos);
  const std::string stations = stationString(dir / "firma.dbf");
  ASSERT_FALSE(stations.empty());
  EXPECT_TRUE(stations[0] == '0' || stations[0] == ' ') << stations;
  EXPECT_TRUE(fs::exists(dir / "prawa.dbf"));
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
