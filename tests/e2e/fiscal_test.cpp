// The fiscal printer from the real program's menu: `sklad fiscal-sim` on a
// pseudo-terminal stands for the printer, "vat.ini" points COM1 at its
// slave, and the daily report chosen in the menu lands in its journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pty_screen.h"
#include "rt/io/file.h"
#include "rt/table/mem.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FiscalE2e, TheDailyReportFromTheDocumentsMenuReachesTheSimulator) {
  char tmpl[] = "/tmp/sklad-fiscal-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl, demo = dir / "demo", journal = dir / "journal.txt";
  ASSERT_EQ(std::system(("'" SKLAD_BINARY "' db demo '" + demo.string() + "' >/dev/null").c_str()),
            0);

  // The simulator, the real binary, told to quit on its standard input.
  int to_sim[2], from_sim[2];
  ASSERT_EQ(pipe(to_sim), 0);
  ASSERT_EQ(pipe(from_sim), 0);
  const pid_t sim = fork();
  if (sim == 0) {
    dup2(to_sim[0], 0);
    dup2(from_sim[1], 1);
    close(to_sim[1]);
    close(from_sim[0]);
    execl(SKLAD_BINARY, SKLAD_BINARY, "fiscal-sim", "--journal", journal.c_str(), nullptr);
    _exit(127);
  }
  close(to_sim[0]);
  close(from_sim[1]);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{sim};
  char buf[256] = {};
  const ssize_t n = read(from_sim[0], buf, sizeof buf - 1);
  ASSERT_GT(n, 4);
  const std::string first(buf, n);
  ASSERT_EQ(first.rfind("PTY ", 0), 0u) << first;
  const std::string slave = first.substr(4, first.find('\n') - 4);

  std::ofstream(demo / "vat.ini", std::ios::binary) << "[System]\r\nCom1Device=" << slave << "\r\n";
  // Receipts of kind SD go to the fiscal printer: the station has one.
  ASSERT_TRUE(rt::table::saveMem(rt::io::Fs::real(), (demo / "parametr.mem").string(),
                                 {{"J_DF", rt::Value("SD")}})
                  .ok());

  e2e::PtyProgram p;
  const std::string cmd = "cd '" + demo.string() + "' && exec '" SKLAD_BINARY "'";
  ASSERT_TRUE(
      p.start({"/bin/sh", "-c", cmd}, 25, 80, {"SKLAD_GUARD_DIR=" + (dir / "guard").string()}));
  ASSERT_TRUE(p.waitFor("Enter-Zalogowanie", 20)) << p.screenText();
  p.send("\r");
  // The documents menu stands open on its first entry; the printer's is
  // the ninth.
  ASSERT_TRUE(p.waitFor("Drukarka fiskalna")) << p.screenText();
  for (int i = 0; i < 8; ++i) {
    p.send("\x1b[B");
    p.pump(0.1);
  }
  p.send("\r");
  ASSERT_TRUE(p.waitFor("Ustawienie zegara w DF")) << p.screenText();
  EXPECT_TRUE(p.contains("Raport fiskalny dobowy"));
  p.send("\x1b[A");
  p.pump(0.2);
  p.send("\x1b[A");
  p.pump(0.2);
  p.send("\r");
  ASSERT_TRUE(p.waitFor("Drukowac raport fiskalny dobowy ?")) << p.screenText();
  p.send("T");
  p.pump(2);
  bool reported = false;
  for (int i = 0; i < 50 && !reported; ++i) {
    reported = slurp(journal).find("RAPORT DOBOWY nr 1") != std::string::npos;
    if (!reported) usleep(100000);
  }
  EXPECT_TRUE(reported) << slurp(journal) << p.screenText();
  EXPECT_FALSE(p.contains("nie odpowiada")) << p.screenText();

  ASSERT_EQ(write(to_sim[1], "quit\n", 5), 5);
  int st = -1;
  ASSERT_EQ(waitpid(sim, &st, 0), sim);
  reaper.pid = -1;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  close(to_sim[1]);
  close(from_sim[0]);
  p.signal(SIGTERM);
  (void)p.wait(10);
  fs::remove_all(dir);
}

}  // namespace
