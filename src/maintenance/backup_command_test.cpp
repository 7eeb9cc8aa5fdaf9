// The batch commands run as the real binary in the data directory.
#include "maintenance/backup_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "maintenance/archive.h"
#include "maintenance/maintenance_testing.h"
#include "rt/io/zip.h"
#include "shell/base/session.h"
#include "store/net.h"
#include "store/store_testing.h"

namespace maintenance {
namespace {

using testing::Tree;
using testing::unzipTests;
namespace fs = std::filesystem;

// The binary started in `dir` with `args`; its stderr goes to `err`.
pid_t start(const fs::path& dir, const std::vector<std::string>& args, const fs::path& err) {
  // The child leaves through execv or _exit, so it does not run the test program's own cleanup.
  // Codes 126 and 127 tell a failed chdir or exec apart from the 1 of a refused command.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, 2);
    ::dup2(null, 1);
    // By custom the first argument is the program itself. The casts only satisfy execv's
    // signature; the strings live in `args` until the exec replaces the process.
    std::vector<char*> argv{const_cast<char*>(SKLAD_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(SKLAD_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the process and folds both ways of ending into one number, as a shell does: a normal
// exit gives its code, SIGKILL gives 128 + 9 = 137.
int finish(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

int run(const fs::path& dir, const std::vector<std::string>& args, std::string* err = nullptr) {
  const fs::path e = dir / "stderr.txt";
  const int code = finish(start(dir, args, e));
  if (err) *err = rt::table::testing::slurp(e.string());
  // Removed so that it does not count as a change when a test compares the hashes of the whole
  // tree.
  fs::remove(e);
  return code;
}

// One table is overwritten and another deleted, and the restore must bring back both. The second
// half adds stamped copies beside the plain archive.
TEST(BatchBackup, RoundTripAndRetention) {
  Tree t;
  t.standard();
  std::string err;
  ASSERT_EQ(run(t.dir, {"backup", "--period", "03.14", "--to", "out"}, &err), 0) << err;
  ASSERT_TRUE(unzipTests(t.dir / "out/VAT0314.ZIP"));
  const auto before = t.hashes("14");
  t.write("14/03/as.dbf", "zniszczone");
  fs::remove(t.dir / "14/03/dow.dbf");
  ASSERT_EQ(run(t.dir, {"restore", "out/VAT0314.ZIP"}, &err), 0) << err;
  EXPECT_EQ(t.hashes("14"), before);
  EXPECT_FALSE(t.exists("KONIEC.TXT"));
  EXPECT_TRUE(t.exists("indeksuj.txt")) << "the next start re-indexes";
  // The replaced files are kept as archives too. They include the overwritten as.dbf, which is no
  // table any more, and must still unzip.
  for (const auto& e : fs::directory_iterator(t.dir / "odtworz")) EXPECT_TRUE(unzipTests(e.path()));

  // Time-stamped copies: old ones beyond the count go.
  for (const char* old : {"VV140301_0100.ZIP", "VV140302_0100.ZIP"}) {
    t.write(std::string("out/") + old, "x");
    // Both are dated two days back, so the copy made next is the newest by a wide margin.
    fs::last_write_time(t.dir / "out" / old,
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
  }
  ASSERT_EQ(
      run(t.dir, {"backup", "--period", "03.14", "--to", "out", "--stamp", "--keep", "2"}, &err), 0)
      << err;
  size_t stamped = 0;
  for (const auto& e : fs::directory_iterator(t.dir / "out"))
    if (e.path().filename().string().starts_with("VV")) ++stamped;
  // Three stamped archives existed after the copy and two may stay: the new one and the later of
  // the old pair. VAT0314.ZIP does not begin with "VV" and is not counted.
  EXPECT_EQ(stamped, 2u);
  EXPECT_TRUE(t.exists("out/VV140302_0100.ZIP"));
}

// Each refusal must give code 1, name its reason on stderr and leave the month's files as they
// were.
TEST(BatchBackup, ErrorsEndWithACodeAndAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // The second and fourth cases give no target folder: one fails earlier, on its month, the other
  // gets as far as asking for drive A.
  const std::vector<Case> cases = {
      {{"backup", "--period", "02.14", "--to", "out"}, "BRAK DANYCH Z 02.14"},
      {{"backup", "--period", "13.14"}, "not a period"},
      {{"backup"}, "usage"},
      {{"backup", "--period", "03.14"}, "Stacja A nie jest gotowa"},
      {{"restore", "out/none.zip"}, "Brak pliku"},
      {{"restore", "bad.zip"}, "Niedozwolona nazwa w archiwum: ../x"},
  };
  for (const Case& c : cases) {
    Tree t;
    t.standard();
    auto w = rt::io::ZipWriter::create((t.dir / "bad.zip").string());
    ASSERT_TRUE(w.ok());
    // A member whose name climbs out of the data directory. Its content is an ordinary table, so
    // only the name can be the reason for the refusal.
    ASSERT_TRUE(w->addFile("../x", (t.dir / "prawa.dbf").string(), 6).ok());
    ASSERT_TRUE(w->close().ok());
    const auto before = t.hashes("14");
    // The place where "../x" would land if it were unpacked in the data directory. A file of that
    // name may already exist there, so its time is compared and not just its absence.
    const fs::path outside = t.dir.parent_path() / "x";
    const auto outside_was =
        fs::exists(outside) ? fs::last_write_time(outside) : fs::file_time_type{};
    std::string err;
    EXPECT_EQ(run(t.dir, c.args, &err), 1) << c.said;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(t.hashes("14"), before);
    EXPECT_FALSE(t.exists("out/VAT0314.ZIP"));
    // Nothing written beside the data directory (another program's "x" there stays as it was).
    EXPECT_EQ(fs::exists(outside) ? fs::last_write_time(outside) : fs::file_time_type{},
              outside_was);
  }
}

TEST(BatchBackup, RefusedWhileAStationRuns) {
  Tree t;
  t.standard();
  std::string err;
  // Made before the station starts, so that the restore below has a good archive and can be
  // refused only because of the lock.
  ASSERT_EQ(run(t.dir, {"backup", "--period", "03.14", "--to", "out"}, &err), 0) << err;
  // With the table spoiled, a restore that went ahead in spite of the station would change the
  // hashes.
  t.write("14/03/as.dbf", "zniszczone");
  const auto before = t.hashes("");
  // Another process plays the working station. It opens the company table shared, reports with 'r'
  // and then blocks in receive, which keeps the table open while the commands run.
  store::testing::Child station([&](store::testing::Child& c) {
    shell::testing::TempSession mine;
    shell::Session s({t.dir.string(), &mine.term, nullptr, &mine.clock});
    if (!store::NET_USE(s, "firma", "firma", false, 1)) return 1;
    c.send('r');
    c.receive();
    return 0;
  });
  // Without this wait the commands could start before the station holds the table.
  ASSERT_EQ(station.receive(), 'r');
  for (const char* verb : {"restore", "backup"}) {
    const std::vector<std::string> args =
        std::string(verb) == "restore"
            ? std::vector<std::string>{"restore", "out/VAT0314.ZIP"}
            : std::vector<std::string>{"backup", "--period", "03.14", "--to", "out"};
    EXPECT_EQ(run(t.dir, args, &err), 1) << verb;
    EXPECT_NE(err.find("Wszyscy musza wyjsc z programu !"), std::string::npos) << err;
    EXPECT_EQ(t.hashes(""), before) << verb;
  }
  station.send('q');
  // Code 0 confirms that the station did get its table and left only when told.
  EXPECT_EQ(station.wait(), 0);
}

// A period large enough that a backup takes a while, of bytes that do not
// compress to nothing.
void bigPeriod(Tree& t) {
  t.standard();
  std::mt19937 rnd(7);
  std::string dbf = t.slurp("14/03/dow.dbf");
  // Header length in bytes 8 and 9, record length in 10 and 11, low byte first. Both come from a
  // real table, so the field list stays valid and only the records are replaced.
  const size_t header = static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8;
  const size_t record = static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8;
  const size_t count = 250000;
  ASSERT_EQ(record, 33u);
  dbf.resize(header);
  // 250000 is 0x03D090, stored as 90 D0 03 and then 0. The count must match the records appended
  // below, or the backup would refuse the table.
  dbf[4] = static_cast<char>(count & 0xFF);
  dbf[5] = static_cast<char>((count >> 8) & 0xFF);
  dbf[6] = static_cast<char>((count >> 16) & 0xFF);
  dbf[7] = 0;
  // The first byte of a record is its deletion flag, and the blank left there means a live record.
  std::string rec(record, ' ');
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 1; j < 21; ++j) rec[j] = static_cast<char>('A' + rnd() % 26);
    // Twelve characters fill positions 21 to 32, so 1 + 20 + 12 makes the 33 checked above. The
    // ending zero falls on the string's own terminator.
    std::snprintf(rec.data() + 21, 13, "%12.3f", static_cast<double>(rnd() % 100000) / 7);
    dbf += rec;
  }
  // The end-of-file mark that closes a DBF file.
  dbf += '\x1A';
  t.write("14/03/dow.dbf", dbf);
}

// A full run is timed first, then twenty more are killed at random moments. After each kill an
// archive that passes both tests must stand under the final name.
TEST(BatchBackup, KilledAtAnyMomentThePreviousArchiveSurvives) {
  Tree t;
  bigPeriod(t);
  std::string err;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run(t.dir, {"backup", "--period", "03.14", "--to", "out"}, &err), 0) << err;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(unzipTests(t.dir / "out/VAT0314.ZIP"));
  std::mt19937 rnd(11);
  int cut_short = 0;
  for (int i = 0; i < 20; ++i) {
    const pid_t pid = start(t.dir, {"backup", "--period", "03.14", "--to", "out"}, t.dir / "e.txt");
    // The factor runs from 0 to 0.999, so kills fall between the start and nearly 1.2 times the
    // measured run: for 2 seconds and a draw of 500, at 1.2 seconds. Some runs may therefore
    // finish first.
    const double at = took * 1.2 * (rnd() % 1000) / 1000.0;
    timespec ts{static_cast<time_t>(at), static_cast<long>((at - static_cast<time_t>(at)) * 1e9)};
    ::nanosleep(&ts, nullptr);
    ::kill(pid, SIGKILL);
    // A run that had already ended is not yet waited for, so its number cannot belong to another
    // process and the signal does no harm. It then returns its own 0 and is not counted.
    if (finish(pid) != 0) ++cut_short;
    ASSERT_TRUE(unzipTests(t.dir / "out/VAT0314.ZIP")) << "run " << i << " killed at " << at;
    ASSERT_TRUE(testArchive((t.dir / "out/VAT0314.ZIP").string()).ok()) << i;
  }
  // Guards the test itself: if each run had finished before its kill, the checks above would prove
  // nothing.
  EXPECT_GT(cut_short, 0) << "no run was killed while writing";
  // What the killed runs left is cleared by the next good one.
  ASSERT_EQ(run(t.dir, {"backup", "--period", "03.14", "--to", "out"}, &err), 0) << err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(t.dir / "out")) left.push_back(e.path().filename());
  // The killed processes have been waited for and are gone, so the last run may remove their
  // temporary files, leaving one name.
  EXPECT_EQ(left, std::vector<std::string>{"VAT0314.ZIP"});
}

}  // namespace
}  // namespace maintenance
