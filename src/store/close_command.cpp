/*
 * Runs one month closing with nobody at the screen and turns its outcome into an exit status.
 * After checking the arguments it builds a session on the current directory, takes firma.dbf
 * exclusively in area 1, undoes or finishes an interrupted closing, and only then compares the
 * period and calls M_CLOSE. The result is judged by the period read back from firma.dbf as well as
 * by M_CLOSE's answer.
 */
#include "store/close_command.h"

#include <time.h>

#include <cstdio>
#include <string>

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/terminal.h"
#include "shell/base/globals.h"
#include "shell/base/params.h"
#include "shell/base/session.h"
#include "store/closing.h"
#include "store/names.h"
#include "store/net.h"
#include "store/periods.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace store {
namespace {

constexpr const char* kUsage = "usage: sklad close --period MM.RR";

// No screen: pauses take real time, keys never come.
class BatchTerminal : public rt::term::Terminal {
 protected:
  void draw(const rt::term::Screen&, bool) override {}
  // A zero or negative timeout returns at once, so a request for a key cannot block the run.
  int readKey(double seconds) override {
    if (seconds > 0) {
      timespec ts{static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
      ::nanosleep(&ts, nullptr);
    }
    return 0;
  }
  void ring() override {}
  double clock() const override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
};

int fail(const std::string& why) {
  std::fprintf(stderr, "sklad close: %s\n", why.c_str());
  return 1;
}

}  // namespace

int closeCommand(int argc, char** argv, const std::function<void(shell::Session&)>& fill) {
  if (argc != 2 || std::string(argv[0]) != "--period" || !shell::isMonthPeriod(argv[1]))
    return fail(kUsage);
  const std::string period = argv[1];
  BatchTerminal term;
  // The session holds a pointer to term, which is declared first and so outlives it.
  shell::Session s{{".", &term}};
  // Only what waits is a refusal or a failure worth a line; standing
  // progress texts stay off stderr.
  storeHooks(s).message = [](shell::Session&, std::string_view text, double seconds) {
    if (seconds >= 0)
      std::fprintf(stderr, "sklad close: %.*s\n", static_cast<int>(text.size()), text.data());
  };
  if (fill) fill(s);
  if (!s.paths().exists("firma.dbf"))
    return fail("no firma.dbf here: run it in the data directory");
  if (s.paths().exists("parametr.mem"))
    if (rt::Status st = shell::restoreParameters(s, "parametr"); !st.ok())
      return fail("parametr.mem: " + st.message());
  (void)s.areas().select(kFirmaArea);
  if (!NET_USE(s, "firma", "firma", true, 2))
    return fail("Wszyscy musza wyjsc z programu ! (another station is working)");
  // Comes after firma.dbf is open, because the rollback writes through area 1, and before the
  // period is read, because the rollback may change it.
  if (!recoverClosing(s)) return fail("an interrupted closing could not be put back");
  rt::table::WorkArea& firma = s.areas().area(kFirmaArea);
  if (!firma.goTop().ok() || firma.eof()) return fail("Plik firma.dbf niedostepny");
  const std::string bmr = rt::trimAll(rt::table::text(firma, firma::BMR));
  // A repeated run for 03.14 finds 04.14 here and stops, instead of closing April.
  if (bmr != period) return fail("the current period is " + bmr + ", not " + period);
  const bool closed = M_CLOSE(s, true);
  // Stays empty when firma.dbf is not open after the closing, and then fails the comparison below.
  std::string now;
  if (firma.used() && firma.goTop().ok() && !firma.eof())
    now = rt::trimAll(rt::table::text(firma, firma::BMR));
  s.areas().closeAll();
  if (!closed || now != nextPeriod(period)) return fail("the month " + period + " was not closed");
  std::printf("%s closed; current period %s\n", period.c_str(), now.c_str());
  return 0;
}

}  // namespace store
