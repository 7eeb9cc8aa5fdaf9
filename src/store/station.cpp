#include "store/station.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/term/exit.h"
#include "shell/base/markers.h"
#include "store/edit.h"
#include "store/firma.h"
#include "store/names.h"
#include "store/net.h"
#include "store/store_hooks.h"
#include "store/views.h"
#include "store/write_repair.h"

namespace store {

namespace {

constexpr double kRefusalSeconds = 5;

// Sessions of this process whose station is registered and not yet freed;
// the exit hook frees only these, so a normal exit's OUT_NET is not undone
// by a second release after another copy has taken the position.
std::set<const shell::Session*>& registered() {
  static std::set<const shell::Session*> set;
  return set;
}

bool isFree(char c) { return c == kStationFree || c == ' '; }

// Each running copy holds the byte of its position in "stacje.lck" locked
// for as long as it lives; the system frees the lock when the process dies,
// however it dies. A position marked taken whose byte can be locked belongs
// to a copy that is gone.
constexpr const char* kPositionLocks = "stacje.lck";

// The log's writers take turns on a byte past its text; a writer that
// cannot have it within a second appends all the same.
constexpr uint64_t kLogLockOff = 1'000'000'000;
constexpr int kLogLockTries = 100;
constexpr useconds_t kLogLockPauseUs = 10'000;

std::map<const shell::Session*, std::unique_ptr<rt::io::File>>& positionLocks() {
  static std::map<const shell::Session*, std::unique_ptr<rt::io::File>> held;
  return held;
}

// Locks position `pos` (1-based) for this copy; false when a live copy holds it.
bool holdPosition(shell::Session& s, int pos) {
  auto f = s.fs().open(s.path(kPositionLocks), rt::io::Open::kReadWrite);
  if (!f.ok()) f = s.fs().open(s.path(kPositionLocks), rt::io::Open::kCreate);
  // Without the lock file the positions are kept as the station string says.
  if (!f.ok()) return true;
  if (!(*f)->lock(static_cast<uint64_t>(pos), 1, true).ok()) return false;
  positionLocks()[&s] = std::move(*f);
  return true;
}

}  // namespace

bool stationAlive(shell::Session& s, int pos) {
  auto f = s.fs().open(s.path(kPositionLocks), rt::io::Open::kReadWrite);
  if (!f.ok()) return true;
  if (!(*f)->lock(static_cast<uint64_t>(pos), 1, true).ok()) return true;
  // A byte that cannot be let go reads as held: nobody takes it over.
  return !(*f)->unlock(static_cast<uint64_t>(pos), 1).ok();
}

namespace {

std::string twoDigits(int n) {
  std::string t = std::to_string(n % 100);
  return t.size() < 2 ? "0" + t : t;
}

// The single-copy guard; false when another copy runs on this machine.
bool guardSingleCopy(shell::Session& s) {
  const int before = s.areas().selected();
  auto& fs = s.fs();
  const std::string dir = guardDir();
  logFailure(s, fs.makeDirs(dir), dir);
  const std::string path = dir + "/program.dbf";
  auto& area = s.areas().area(kProgramArea);
  const bool existed = fs.exists(path);
  if (!existed) {
    std::vector<rt::table::FieldDef> fields = {{"NR", rt::Type::kChar, 1, 0},
                                               {"DATA", rt::Type::kDate, 8, 0},
                                               {"CZAS_IN", rt::Type::kChar, 8, 0},
                                               {"CZAS_OUT", rt::Type::kChar, 8, 0}};
    logFailure(s, rt::table::DbfFile::create(fs, path, fields), path);
  }
  rt::Status st = area.open(path, "PROGRAM", rt::table::Share::kExclusive);
  if (!st.ok()) {
    (void)s.areas().select(before);
    if (existed) {
      showMessage(s, "Program juz otwarty na pasku", kRefusalSeconds);
      return false;
    }
    showMessage(s, "Co jest grane ?", kRefusalSeconds);
    return true;
  }
  // The guard is the exclusive open; the times are only a note of it.
  st = !existed || area.lastRec() == 0 ? area.appendBlank() : rt::Status::Ok();
  if (st.ok()) st = area.goTop();
  if (st.ok())
    st = putFields(area, {{field("program", "DATA"), rt::Value(s.today())},
                          {field("program", "CZAS_IN"), rt::Value(s.clock().time())}});
  logFailure(s, st, path);
  (void)s.areas().select(before);
  return true;
}

// Applies a period argument to the locked company record. A wrong one is
// shown twice and dropped from WWW, so that nothing later reads it as a
// period.
rt::Status applyPeriod(shell::Session& s, rt::table::WorkArea& firma) {
  const std::string arg = s.vars()[shell::WWW];
  switch (periodArgument(s, arg)) {
    case PeriodArg::kNone:
      break;
    case PeriodArg::kValid:
      return firma.put(firma::BMR, rt::Value(arg));
    case PeriodArg::kWrong:
      showMessage(s, arg + " - to jakas pomylka!!!", 1);
      showMessage(s, arg + " - to jakas pomylka!!!", 1);
      s.vars().set(shell::WWW, rt::Value(""));
      break;
  }
  return rt::Status::Ok();
}

bool beginsCd(std::string_view arg) { return arg.starts_with("CD") || arg.starts_with("cd"); }

int firstStation(shell::Session& s, int flag) {
  auto& firma = s.areas().current();
  const std::string arg = s.vars()[shell::WWW];
  if (firma.lastRec() == 0) {
    const rt::Date today = s.today();
    rt::Status made = firma.appendBlank();
    if (made.ok())
      made = putFields(
          firma, {{firma::BMR, rt::Value(twoDigits(today.month()) + "." + twoDigits(today.year()))},
                  {firma::FK, rt::Value("C:\\FF")}});
    if (!made.ok()) {
      showMessage(s, "Zapis nie wykonany: " + made.message(), kRefusalSeconds);
      return 0;
    }
  }
  s.vars().set(shell::PIERWSZE_WEJSCIE, rt::Value(true));
  if (firmaOutdated(s, firma)) {
    if (rt::Status st = rebuildFirma(s); !st.ok()) {
      showMessage(s, st.message(), kRefusalSeconds);
      return 0;
    }
  }
  auto& area = s.areas().current();
  (void)area.goTop();
  const int st_field = area.fieldIndex(firma::ST);
  const std::string st = st_field < 0 ? "" : rt::trimRight(area.get(st_field)->text());
  const std::string left = stationsAtWork(st);
  if (!left.empty()) {
    s.term().say(20, 30, left + " - zle wyszedl z programu");
    // Re-indexing follows at once: the operator must see why before it.
    s.term().refresh();
    logError(s, left);
    s.vars().set(shell::INDEKSOWAC, rt::Value(true));
    s.vars().set(shell::KOREKTA__AS, rt::Value(false));
  } else if (flag == 0) {
    s.vars().set(shell::INDEKSOWAC, rt::Value(true));
  }
  // The first station holds the company table alone: position 1 is its own.
  (void)holdPosition(s, 1);
  if (REC_LOCK(s, 10)) {
    const int width = area.field(area.fieldIndex(firma::ST)).len;
    rt::Status st =
        area.put(firma::ST, rt::Value(std::string(1, kStationNew) + std::string(width - 1, '0')));
    if (st.ok()) st = applyPeriod(s, area);
    const rt::Status freed = area.unlock();
    if (st.ok()) st = freed;
    if (!st.ok()) {
      showMessage(s, "Zapis nie wykonany: " + st.message(), kRefusalSeconds);
      return 0;
    }
  }
  if (beginsCd(arg)) s.vars().set(shell::INDEKSOWAC, rt::Value(false));
  if (arg.starts_with("3")) s.vars().set(shell::INDEKSOWAC, rt::Value(true));
  // A re-indexing that never finished left indexes half built or deleted:
  // done again before anything opens them.
  if (s.paths().exists(kReindexTrace)) {
    s.term().say(19, 30, "Indeksowanie przerwane - indeksuje ponownie");
    s.term().refresh();
    s.vars().set(shell::INDEKSOWAC, rt::Value(true));
  }
  return 1;
}

int laterStation(shell::Session& s) {
  if (!NET_USE(s, "firma", "firma", false, 0.5)) {
    showMessage(s, "2.Mam problemy z wejsciem", kRefusalSeconds);
    return 0;
  }
  auto& area = s.areas().current();
  const int st_field = area.fieldIndex(firma::ST);
  if (st_field < 0) {
    showMessage(s, "Prosze wyjsc z programow ..", kRefusalSeconds);
    return 0;
  }
  (void)area.goTop();
  if (auto v = area.get(st_field); v.ok())
    s.term().say(21, 30, stationsAtWork(v->text()) + " - PRACUJE");
  if (area.eof() || !REC_LOCK(s, 20)) {
    showMessage(s, "1.Mam problemy z wejsciem", kRefusalSeconds);
    return 0;
  }
  // Read again under the lock: the choice of the position and its marking
  // are one step, so two copies starting together take different numbers.
  auto v = area.get(st_field);
  std::string st = v.ok() ? v->text() : "";
  size_t pos = std::string::npos;
  // A position marked free comes before a blank one, as it always has.
  for (char mark : {kStationFree, ' '})
    for (size_t i = 0; i < st.size() && pos == std::string::npos; ++i)
      if (st[i] == mark && holdPosition(s, static_cast<int>(i) + 1)) pos = i;
  // Every position taken: one whose copy was killed is taken over, or the
  // last copy standing would lock everyone else out until the next first
  // station.
  for (size_t i = 0; i < st.size() && pos == std::string::npos; ++i)
    if (!stationAlive(s, static_cast<int>(i) + 1) && holdPosition(s, static_cast<int>(i) + 1))
      pos = i;
  if (pos == std::string::npos) {
    logFailure(s, area.unlock(), "firma");
    showMessage(s, "Wszystkie stacje zajete", kRefusalSeconds);
    return 0;
  }
  st[pos] = kStationNew;
  rt::Status done = area.put(st_field, rt::Value(st));
  if (done.ok()) done = applyPeriod(s, area);
  const rt::Status freed = area.unlock();
  if (done.ok()) done = freed;
  if (!done.ok()) {
    showMessage(s, "1.Mam problemy z wejsciem", kRefusalSeconds);
    return 0;
  }
  if (beginsCd(s.vars()[shell::WWW])) s.vars().set(shell::INDEKSOWAC, rt::Value(false));
  return static_cast<int>(pos) + 1;
}

}  // namespace

// Every station may log while others work: each line goes to the end of
// the file under its lock, so none overwrites another's.
void logError(shell::Session& s, std::string_view line) {
  auto& fs = s.fs();
  const std::string now = s.clock().time();
  const std::string text =
      s.today().dtoc() + ", " + now.substr(0, 5) + " " + kLogBar + " " + std::string(line) + "\r\n";
  const std::string path = s.path("bledy.txt");
  // Two stations finding no log at once must not empty each other's lines:
  // the file is created but never truncated.
  auto f = fs.open(path, rt::io::Open::kKeep);
  if (!f.ok()) return;  // the log is the last place to tell of a failure
  rt::io::File& file = **f;
  bool held = false;
  for (int i = 0; i < kLogLockTries && !held; ++i) {
    held = file.lock(kLogLockOff, 1, true).ok();
    if (!held) usleep(kLogLockPauseUs);
  }
  auto size = file.size();
  if (size.ok()) (void)file.write(*size, text.data(), text.size());  // nowhere to tell
  if (held) (void)file.unlock(kLogLockOff, 1);                       // nowhere to tell
}

void logFailure(shell::Session& s, const rt::Status& st, std::string_view what) {
  if (!st.ok()) logError(s, std::string(what) + ": " + st.message());
}

void closeLogged(shell::Session& s, rt::table::WorkArea& a) {
  const std::string name = a.alias();
  logFailure(s, a.close(), name);
}

void markForReindexing(shell::Session& s, std::string_view why) {
  if (s.fs().exists(s.path(kReindexTrace))) return;
  const rt::Status st =
      rt::io::writeFileAtomic(s.fs(), s.paths().lower(kReindexTrace), std::string(why) + "\r\n");
  if (!st.ok()) logError(s, "Nie zapisano " + std::string(kReindexTrace) + ": " + st.message());
}

std::string stationsAtWork(std::string_view st) {
  std::string out;
  for (char c : st) {
    if (isFree(c)) continue;
    out += c == kStationBoss ? '0' : c;
  }
  return out;
}

std::string guardDir() {
  if (const char* dir = std::getenv("SKLAD_GUARD_DIR"); dir && *dir) return dir;
  return "/var/tmp/sklad-" + std::to_string(::getuid());
}

PeriodArg periodArgument(shell::Session& s, std::string_view arg) {
  if (arg.size() != 5 || arg[2] != '.') return PeriodArg::kNone;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Only digits can name a period directory; anything else ("..\..") is
  // not a period at all and never becomes a path.
  if (!digit(arg[0]) || !digit(arg[1]) || !digit(arg[3]) || !digit(arg[4])) return PeriodArg::kNone;
  const int month = (arg[0] - '0') * 10 + (arg[1] - '0');
  if (month < 1 || month > 12) return PeriodArg::kWrong;
  const std::string dir = std::string(arg.substr(3, 2)) + "\\" + std::string(arg.substr(0, 2));
  return s.paths().exists(dir + "\\as.dbf") ? PeriodArg::kValid : PeriodArg::kWrong;
}

int IN_NET(shell::Session& s, int flag) {
  if (shell::marker(s, shell::Marker::kVatjeden) && !guardSingleCopy(s)) return 0;
  s.vars().set(shell::M_ZO, rt::Value(1));
  s.vars().set(shell::M_DBF, rt::Value(""));
  (void)s.areas().select(1);
  closeLogged(s, s.areas().current());
  if (!s.paths().exists("FIRMA.DBF") && !TWORZ_FIRMA(s, stationWidth(s))) {
    showMessage(s, "Plik firma.dbf niedostepny", kRefusalSeconds);
    return 0;
  }
  int station = 0;
  if (NET_USE(s, "firma", "firma", true, 0.5))
    station = firstStation(s, flag);
  else
    station = laterStation(s);
  if (station > 0) {
    s.vars().set(shell::STACJA, rt::Value(station));
    registered().insert(&s);
    startWriteJournal(s);
  }
  return station;
}

rt::Status markStation(shell::Session& s, char mark, double wait) {
  auto& firma = s.areas().area(kFirmaArea);
  const int station = static_cast<int>(s.vars()[shell::STACJA]);
  if (!firma.used() || firma.fieldIndex(firma::ST) < 0 || station <= 0) return rt::Status::Ok();
  if (firma.eof()) RT_TRY(firma.goTop());
  if (firma.eof()) return rt::Status::Ok();
  Edit e(s, wait);
  e.record(firma, firma.recno()).derive([&](EditFields& f) {
    // Read under the lock: the other stations' bytes stay as they are now.
    std::string st = f.stored(firma::ST).isText() ? f.stored(firma::ST).text() : "";
    if (station > static_cast<int>(st.size())) return;
    st[static_cast<size_t>(station - 1)] = mark;
    f.set(firma::ST, rt::Value(st));
  });
  return e.write();
}

bool OUT_NET(shell::Session& s) {
  const int before = s.areas().selected();
  const rt::Status freed = markStation(s, kStationFree, 20);
  // Left set, the position reads as a copy that ended badly at the next start.
  logFailure(
      s, freed,
      "Stacja " + std::to_string(static_cast<int>(s.vars()[shell::STACJA])) + " nie zwolniona");
  (void)s.areas().select(before);
  registered().erase(&s);
  positionLocks().erase(&s);
  if (!writeParameterText(s)) logError(s, "Nie zapisano parametr.txt");
  return true;
}

struct ReleaseAtExit::State {
  shell::Session* session = nullptr;
};

ReleaseAtExit::ReleaseAtExit(shell::Session& s) : state_(std::make_shared<State>()) {
  state_->session = &s;
  std::weak_ptr<State> weak = state_;
  rt::term::onExit([weak] {
    auto st = weak.lock();
    if (!st || !st->session) return;
    if (registered().count(st->session)) OUT_NET(*st->session);
    st->session->areas().closeAll();
  });
}

ReleaseAtExit::~ReleaseAtExit() { state_->session = nullptr; }

}  // namespace store
