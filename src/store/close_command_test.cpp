// `sklad close` as cron runs it: the real binary on a real data tree, its
// refusals, and SIGKILL at random moments of a closing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "rt/core/xtext.h"
#include "store/closing.h"
#include "store/reindex_testing.h"

namespace store {
namespace {

using testing::Tree;
namespace fs = std::filesystem;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }
rt::Value D(int y, int m, int d) { return rt::Value(rt::Date::fromYmd(y, m, d)); }

// Fills March so that the expected results can be worked out by hand. The stock card balances: 4
// at opening + 8 in - 2 out = 10 units, worth 10 * 12.5 = 125. The fa_n row has 100 in OBWN, so it
// passes the closing's OBWN+OBMA<>0 filter.
void march(Tree& t) {
  t.period();
  t.put("slow",
        {{{"RD", C("FV ")}, {"R_P", C("R")}, {"S_Z", C("S")}, {"KTO", C("O")}, {"NRD", N(57)}}});
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"NAZWA", C("A")},
                {"ILOSC", N(10)},
                {"CENA0", N(12.5)},
                {"B_BO_I", N(4)},
                {"B_P_I", N(8)},
                {"B_R_I", N(2)}}});
  t.put("zo", {{{"ODB", C("K1")}}});
  t.put("fa_n", {{{"ODB", C("K1")},
                  {"RD", C("FV ")},
                  {"NRD", C("       1")},
                  {"KTO", C("O")},
                  {"MAG", C("1")},
                  {"DATA", D(2014, 3, 5)},
                  {"OBWN", N(100)}}});
}

// A delivery note of K1 listed to be carried: the closing changes the
// closed month too.
void withCarriedNote(Tree& t) {
  // The line and its header share RD and NRD. The 2 units equal the card's B_R_I, so carrying the
  // note takes March's issues down to 0.
  t.put("dow", {{{"RD", C("WZ ")},
                 {"NRD", C("       1")},
                 {"R_P", C("R")},
                 {"S_Z", C("S")},
                 {"KTO", C("O")},
                 {"ODB", C("K1")},
                 {"MAG", C("1")},
                 {"INDEKS", C("A")},
                 {"DATA", D(2014, 3, 20)},
                 {"LP", C("  1")},
                 {"ILOSC", N(2)}}});
  t.put("dowod", {{{"RD", C("WZ ")},
                   {"NRD", C("       1")},
                   {"R_P", C("R")},
                   {"S_Z", C("S")},
                   {"KTO", C("O")},
                   {"ODB", C("K1")},
                   {"MAG", C("1")},
                   {"DATA", D(2014, 3, 20)}}});
  // The name is the one the closing builds from 03.14: year first, then month.
  ASSERT_TRUE(
      rt::table::DbfFile::create(rt::io::Fs::real(), t.dir.file("wz_14_03.dbf"),
                                 {{"ODB", rt::Type::kChar, 8, 0}, {"NRD", rt::Type::kChar, 8, 0}})
          .ok());
  rt::table::WorkArea l;
  ASSERT_TRUE(l.open(t.dir.file("wz_14_03.dbf"), {}, rt::table::Share::kExclusive).ok());
  // NRD stays blank in this row, which makes the closing carry all WZ notes of K1 rather than a
  // single number.
  ASSERT_TRUE(l.appendBlank().ok());
  ASSERT_TRUE(l.put("ODB", C("K1")).ok());
  ASSERT_TRUE(l.close().ok());
}

// Starts `sklad close --period` in the tree; its pid.
pid_t start(Tree& t, const char* period) {
  // The child leaves through _exit, so it does not run the test program's exit handlers or flush
  // its copied buffers. Codes 120 and 121 keep a failed chdir or exec apart from the command's own
  // 0 and 1.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(t.dir.path().c_str()) != 0) ::_exit(120);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(SKLAD_BINARY, SKLAD_BINARY, "close", "--period", period, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  return pid;
}

// Gives the exit code, or the negated signal number when the process was killed: SIGKILL comes
// back as -9.
int finish(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Reads the period through a work area of its own, so the session's areas are not involved. A
// table that cannot be opened gives an empty string, which matches no expected period.
std::string bmr(Tree& t) {
  rt::table::WorkArea f;
  if (!f.open(t.dir.file("firma.dbf")).ok()) return "";
  return f.get("BMR")->text();
}

// Maps each file name to its whole content, so comparing two maps shows added, missing and changed
// files alike. Subdirectories are left out.
std::map<std::string, std::string> filesOf(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename()] = testing::slurp(e.path());
  return out;
}

TEST(CloseCommand, ClosesTheNamedMonthAndRefusesAnother) {
  Tree t;
  march(t);
  // The numbering's own rule restarts the kinds that name the marker.
  t.put("slow", {{{"RD", C("WZ ")}, {"OPIS", C("WYDANIE ZERUJ1.NRD")}, {"NRD", N(9)}}});
  testing::spit(t.dir.file("ZERUJ1.NRD"), "");
  EXPECT_EQ(finish(start(t, "02.14")), 1) << "not the current period";
  EXPECT_EQ(bmr(t), "03.14");
  {
    // The station exists only inside this block, so the closing further down can get the company
    // table.
    testing::OtherStation other(t.dir);
    EXPECT_EQ(finish(start(t, "03.14")), 1) << "another station works";
  }
  EXPECT_FALSE(fs::exists(t.dir.file("14/04")));
  EXPECT_EQ(finish(start(t, "03.14")), 0);
  EXPECT_EQ(bmr(t), "04.14");
  // The rows are read from the directory named by HH, so it is pointed at April first.
  const auto as = [&] {
    t.session.vars().set(shell::HH, "14\\04");
    return t.rows("as", {"B_BO_I", "B_BO_W"});
  }();
  ASSERT_EQ(as.size(), 1u);
  // 10 units at 12.5 each.
  EXPECT_DOUBLE_EQ(as[0].at("B_BO_W").num(), 125);
  std::map<std::string, double> counters;
  for (const auto& k : t.rows("slow", {"RD", "NRD"}))
    counters[k.at("RD").text()] = k.at("NRD").num();
  EXPECT_EQ(counters, (std::map<std::string, double>{{"FV ", 57}, {"WZ ", 0}}));
  // Both the journal and the marker must be gone once the clean-up has run.
  EXPECT_TRUE(fs::is_empty(t.dir.file("zamknij")));
}

TEST(CloseCommand, AKilledClosingLeavesTheOldStateOrTheNew) {
  // How long one closing takes, to spread the kills over it.
  double full = 0;
  {
    // Measured with the carried note as well, because copying the closed month aside is part of
    // the time to be covered.
    Tree t;
    march(t);
    withCarriedNote(t);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start(t, "03.14")), 0);
    full = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::mt19937 rng(2014);
  // The range runs 10% past the measured time, so some kills can also land after the closing has
  // ended. The fixed seed repeats the delays, not the exact point reached.
  std::uniform_real_distribution<double> when(0, full * 1.1);
  int old_state = 0, new_state = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int run = 0; run < 50 && std::chrono::steady_clock::now() < deadline; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Tree t;
    march(t);
    withCarriedNote(t);
    // Taken before the child starts, since the closing edits this directory when it carries notes.
    const auto before = filesOf(t.dir.file("14/03"));
    const pid_t pid = start(t, "03.14");
    const double d = when(rng);
    timespec ts{static_cast<time_t>(d), static_cast<long>((d - static_cast<time_t>(d)) * 1e9)};
    ::nanosleep(&ts, nullptr);
    ::kill(pid, SIGKILL);
    (void)finish(pid);
    // recoverClosing writes the period through area 1 of this session, so the company table must
    // be held there first.
    t.holdCompany();
    ASSERT_TRUE(recoverClosing(t.session));
    // Releases the tables, since the closings started below need them exclusively.
    t.session.areas().closeAll();
    const std::string now = bmr(t);
    if (now == "03.14") {
      ++old_state;
      EXPECT_TRUE(filesOf(t.dir.file("14/03")) == before) << "the month as it was";
      EXPECT_FALSE(fs::exists(t.dir.file("14/04"))) << "no half-built next month";
      EXPECT_EQ(finish(start(t, "03.14")), 0) << "closing again succeeds";
    } else {
      ++new_state;
      ASSERT_EQ(now, "04.14");
      t.session.vars().set(shell::HH, "14\\04");
      const auto as = t.rows("as", {"B_BO_I", "ILOSC"});
      ASSERT_EQ(as.size(), 1u);
      // 10 units in stock plus the 2 of the carried note open April with 12.
      EXPECT_DOUBLE_EQ(as[0].at("B_BO_I").num(), 12) << "the carried note's units came back";
      // The reconciliation then issues the note in April: 12 - 2 = 10.
      EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 10) << "and April issues them";
      EXPECT_EQ(t.rows("dow", {"NRD"}).size(), 1u);
      t.session.vars().set(shell::HH, "14\\03");
      EXPECT_TRUE(t.rows("dow", {"NRD"}).empty()) << "the note left March";
      EXPECT_EQ(finish(start(t, "04.14")), 0) << "the next closing succeeds";
    }
    EXPECT_FALSE(fs::exists(t.dir.file("14/04.old")));
    EXPECT_FALSE(fs::exists(t.dir.file("14/03.cur")));
  }
  // Which state a kill leaves depends on timing, so only the total is checked.
  EXPECT_GT(old_state + new_state, 0);
  std::printf("killed closings: %d put back, %d found closed\n", old_state, new_state);
}

}  // namespace
}  // namespace store
