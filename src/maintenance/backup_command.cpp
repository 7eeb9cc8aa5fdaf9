/*
 * Runs a backup or a restore from the command line without a screen. Each command builds a Batch,
 * which opens a session on the current directory with a terminal that shows nothing, and sends
 * messages to stderr. It must then get the company table for itself through alone() before it
 * touches the data; that table stays open until the Batch is destroyed, so the hold covers the
 * whole job. Failures go through fail(), whose 1 becomes the exit code.
 */
#include "maintenance/backup_command.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "maintenance/archive.h"
#include "maintenance/copy.h"
#include "maintenance/restore.h"
#include "maintenance/unarc.h"
#include "rt/core/xtext.h"
#include "rt/term/terminal.h"
#include "shell/base/params.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace maintenance {

namespace {

// No screen: pauses take real time (a wait for another station's lock),
// keys never come.
class BatchTerminal : public rt::term::Terminal {
 protected:
  void draw(const rt::term::Screen&, bool) override {}
  // Sleeps for the time asked and returns 0, meaning no key. The time is split into whole seconds
  // and nanoseconds: 2.5 becomes 2 and 500000000. Zero or less returns at once, so a wait without
  // a limit cannot hang a cron job.
  int readKey(double seconds) override {
    if (seconds > 0) {
      timespec ts{static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
      ::nanosleep(&ts, nullptr);
    }
    return 0;
  }
  void ring() override {}
  // The monotonic clock does not jump when the system time is set, so waits measured with it keep
  // their length.
  double clock() const override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
};

// `term` is declared before `s` because the session holds a pointer to it. Members are destroyed
// in reverse order, so the terminal outlives the session.
struct Batch {
  BatchTerminal term;
  shell::Session s{{".", &term}};
  const char* verb;
  explicit Batch(const char* v) : verb(v) {
    mapDrives(s);
    // The hook keeps the bare pointer `v`, which is valid because the commands pass string
    // literals. Messages with a negative time are not printed. The length goes along with the text
    // since a string_view need not end in a zero.
    store::storeHooks(s).message = [v](shell::Session&, std::string_view text, double seconds) {
      if (seconds >= 0)
        std::fprintf(stderr, "sklad %s: %.*s\n", v, static_cast<int>(text.size()), text.data());
    };
  }
  ~Batch() { s.areas().closeAll(); }
  int fail(const std::string& why) {
    std::fprintf(stderr, "sklad %s: %s\n", verb, why.c_str());
    return 1;
  }
  // The company table alone, or the reason on stderr.
  bool alone() {
    (void)s.areas().select(store::kFirmaArea);
    // Looked at first so that a wrong directory gets its own message and is not reported as a
    // table in use.
    if (!s.paths().exists("firma.dbf")) {
      fail("no firma.dbf here: run it in the data directory");
      return false;
    }
    // The `true` asks for the table exclusively. A station that holds it shared makes this fail,
    // and while the batch holds it no station can open it.
    if (store::NET_USE(s, "firma", "firma", true, 2)) return true;
    fail("Wszyscy musza wyjsc z programu ! (another station is working)");
    return false;
  }
};

}  // namespace

// Arguments are settled first, then the lock, then the period's data, then the target folder; only
// after these does copying begin.
int backupCommand(int argc, char** argv) {
  Batch b("backup");
  Period p;
  bool have_period = false, stamp = false;
  std::string to;
  int keep = -1;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but comes last falls through to the usage message instead of
    // reading past the end.
    const bool more = i + 1 < argc;
    if (a == "--period" && more) {
      have_period = parsePeriod(argv[++i], &p);
      if (!have_period) return b.fail(std::string("not a period (MM.RR): ") + argv[i]);
    } else if (a == "--to" && more) {
      to = argv[++i];
    } else if (a == "--keep" && more) {
      char* end = nullptr;
      keep = static_cast<int>(std::strtol(argv[++i], &end, 10));
      // `*end` rejects trailing characters such as "2x"; an empty text gives 0 and fails the lower
      // limit. Without the option `keep` stays -1, which turns pruning off.
      if (!end || *end || keep < 1) return b.fail(std::string("--keep needs a count of 1 or more"));
    } else if (a == "--stamp") {
      stamp = true;
    } else {
      return b.fail("usage: sklad backup --period MM.RR [--to DIR] [--stamp] [--keep N]");
    }
  }
  if (!have_period)
    return b.fail("usage: sklad backup --period MM.RR [--to DIR] [--stamp] [--keep N]");
  shell::Session& s = b.s;
  if (!b.alone()) return 1;
  // as.dbf stands for the whole month: without it there is nothing to copy, and the command ends
  // before a target is chosen.
  if (!s.paths().exists(p.dir() + "\\as.dbf"))
    return b.fail("BRAK DANYCH Z " + p.mm() + "." + p.rr());
  if (to.empty()) {
    // The place of the menu copy: the drive and folder of the parameters.
    if (s.paths().exists(shell::kParamFile)) {
      const rt::Status st = shell::restoreParameters(s, shell::kParamFile);
      if (!st.ok()) return b.fail(st.message());
    }
    const std::string d = rt::trimAll(s.vars()[shell::J_GDZIE]);
    // Only the first letter of the setting counts, and an empty one means drive A.
    const char drive = d.empty() ? 'A' : d[0];
    if (!driveReady(s, drive))
      return b.fail("Stacja " + std::string(1, drive) + " nie jest gotowa (set SKLAD_DRIVE_" +
                    std::string(1, drive) + " or give --to DIR)");
    to = copyDir(s, drive, rt::trimAll(s.vars()[shell::J_KATALOG]));
  }
  std::vector<std::string> written;
  rt::Status st = copyPeriod(s, p, to, to, {}, &written, stamp);
  // Old archives are removed only after a successful copy, so a failed one does not cost any of
  // them.
  if (st.ok() && keep > 0) st = pruneStamped(to, keep);
  // Printed before the status is looked at, so that the archives finished before an error are
  // still named.
  for (const auto& w : written) std::printf("%s\n", w.c_str());
  if (!st.ok()) return b.fail(st.message());
  return 0;
}

// The archive is checked before anything is marked or replaced, so a bad one leaves the tables
// alone. The mark for re-indexing is set ahead of the restore: if that stops halfway, the next
// start still rebuilds the indexes.
int restoreCommand(int argc, char** argv) {
  Batch b("restore");
  if (argc != 1) return b.fail("usage: sklad restore ARCHIVE");
  shell::Session& s = b.s;
  const std::string archive = argv[0];
  if (!s.fs().exists(archive)) return b.fail("Brak pliku " + archive);
  if (!b.alone()) return 1;
  // Lives until the function returns, on the error paths as well.
  EndMarker koniec(s);
  if (const rt::Status st = checkArchive(archive); !st.ok()) return b.fail(st.message());
  // The restored tables' indexes are rebuilt by the next start.
  store::markForReindexing(s, "odtworzenie " + archive);
  Restored r;
  if (const rt::Status st = restoreArchive(s, archive, &r); !st.ok()) return b.fail(st.message());
  for (const auto& f : r.files) std::printf("%s\n", f.c_str());
  // `saved` is empty when no replaced files were kept, and then the line is left out.
  if (!r.saved.empty()) std::printf("replaced files kept in %s\n", r.saved.c_str());
  return 0;
}

}  // namespace maintenance
