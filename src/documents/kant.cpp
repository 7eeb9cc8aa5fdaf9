// The operator audit log "operator.txt" and the per-operator monthly log of
// firms marked "(K)". Stations share both files: an entry is appended
// whole under a lock of its own, so two stations never interleave or lose
// one, and only the log's date and time are saved into the parameters.
#include <string>

#include "documents/finish.h"
#include "rt/core/date.h"
#include "rt/core/xtext.h"
#include "rt/text/picture.h"
#include "shell/base/params.h"
#include "shell/base/textutil.h"
#include "shell/base/vars.h"
#include "store/station.h"

namespace documents {

namespace {

using rt::Value;

constexpr std::string_view kLog = "operator.txt";
constexpr std::string_view kLogLock = "operator.lck";
constexpr double kLogWait = 10;

std::string amount(double v) { return rt::transform(Value(v), "99999999.99"); }
std::string hhmm(shell::Session& s) { return s.clock().time().substr(0, 5); }
std::string operatorName(shell::Session& s) {
  return rt::trimRight(std::string(s.vars()[shell::M_NAZWISKO]));
}

// Appends `bytes` to the file of the system name `name` while holding the
// lock file `lock`; the file is created when missing.
rt::Status appendLocked(shell::Session& s, std::string_view name, std::string_view lock,
                        const std::string& bytes) {
  auto held = shell::lockFile(s, lock, kLogWait);
  if (!held.ok()) return held.status();
  const std::string path = s.path(name);
  auto f =
      s.fs().open(path, s.fs().exists(path) ? rt::io::Open::kReadWrite : rt::io::Open::kCreate);
  if (!f.ok()) return f.status();
  auto size = (*f)->size();
  if (!size.ok()) return size.status();
  RT_TRY((*f)->write(*size, bytes.data(), bytes.size()));
  return (*f)->sync();
}

// J_DAT_OPE and J_TIM_OPE: the log file's date and time as it now stands.
void stampLog(shell::Session& s) {
  auto list = s.fs().list(s.paths().root());
  if (!list.ok()) return;
  for (const auto& e : *list)
    if (rt::lowerAscii(e.name) == kLog) {
      const std::time_t when = static_cast<std::time_t>(e.mtime);
      s.vars().set(shell::J_DAT_OPE, rt::localDate(when).dtoc());
      s.vars().set(shell::J_TIM_OPE, rt::localTime(when));
    }
}

}  // namespace

std::string kantEntry(shell::Session& s, const Document& d, int entry, std::string_view text) {
  const std::string when = s.today().dtoc() + " godz. " + hhmm(s);
  std::string first, second;
  if (entry == 999) {
    first = std::string(text);
    second = when + "   " + operatorName(s);
  } else {
    const double value = entry == 2 ? d.M2_WARTOSC : d.M0_WARTOSC;
    first = d.h.M_DATA.dtoc() + " | " + rt::padRight(d.h.M_RD, 3) + "-" +
            rt::padLeft(d.h.M_NRD, 8) + " | " + std::string(8, ' ') + amount(value) + " | " +
            rt::trimRight(d.h.M_NODB);
    if (entry == 1)
      second = when + " zlikwidowano " + std::string(12, ' ') + operatorName(s);
    else
      second =
          when + " zmieniono na " + amount(s.vars()[shell::M_WARTOSC]) + "   " + operatorName(s);
  }
  return first + "\r\n" + second + "\r\n" + std::string(80, '-') + "\r\n";
}

bool TWORZ_KANT(shell::Session& s, const Document& d, int entry, std::string_view text) {
  // Another station may have switched the log off (or on) meanwhile.
  if (s.paths().exists(shell::kParamFile))
    store::logFailure(s, shell::restoreParameterValues(s, shell::kParamFile, {"J_KANTY"}),
                      "parametr.mem");
  if (rt::beginsEq(s.vars()[shell::J_KANTY], "N")) return false;
  const rt::Status st = appendLocked(s, kLog, kLogLock, kantEntry(s, d, entry, text));
  if (!st.ok()) {
    // The log is a record of what happened, not part of the document: the
    // work goes on without the entry.
    store::logFailure(s, st, "operator.txt");
    return false;
  }
  stampLog(s);
  // Only the log's own stamp: the other parameters may be newer on disk.
  // An installation without the file yet gets it whole.
  const rt::Status saved =
      s.paths().exists(shell::kParamFile)
          ? shell::saveParameterValues(s, shell::kParamFile, {"J_DAT_OPE", "J_TIM_OPE"}, kLogWait)
          : shell::saveParameters(s, shell::kParamFile, kLogWait);
  store::logFailure(s, saved, "parametr.mem");
  return true;
}

std::string kantFile(shell::Session& s) {
  const rt::Date today = s.today();
  return "kant\\r" + rt::strNum(today.year(), 4, 0) + "_" + shell::STR2(today.month()) + "." +
         rt::trimAll(std::string(s.vars()[shell::M_NR]));
}

bool KANT_NR(shell::Session& s, const Document& d, std::string_view text) {
  if (std::string(s.vars()[shell::J_NAZWA]).find("(K)") == std::string::npos) return false;
  const Kind& k = d.kind;
  const std::string rd = rt::padRight(d.h.M_RD, 3);
  if (!(rt::beginsEq(rd, "SD") || rt::beginsEq(rd, "KP") || rt::beginsEq(rd, "NO"))) return false;
  (void)k;
  const std::string nr = rt::trimAll(std::string(s.vars()[shell::M_NR]));
  std::string line =
      s.today().dtoc() + " " + hhmm(s) + rd + rt::padLeft(d.h.M_NRD, 8) + " " + std::string(text);
  if (!rt::beginsEq(rd, "SD")) line += " dla " + rt::padRight(d.h.M_ODB, 8);
  line += " " + nr + "\r\n";
  if (rt::Status made = s.fs().makeDirs(s.path("kant")); !made.ok()) {
    store::logFailure(s, made, "kant");
    return false;
  }
  const std::string name = kantFile(s);
  const rt::Status st = appendLocked(s, name, "kant\\kant.lck", line);
  if (!st.ok()) {
    store::logFailure(s, st, name);
    return false;
  }
  return true;
}

}  // namespace documents
