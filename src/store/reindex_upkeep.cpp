/*
 * Finds the period to work in, clears out old files and walks tables record by record around a
 * re-indexing. The directory helpers share one listing and one path builder, and a removal that
 * fails is passed to logFailure so that the loop goes on to the next file. The table helpers
 * instead return the first failing status to their caller. The period lives in two places, the HH
 * variable and the BMR field of the company record, and setPeriod writes both. Code that touches
 * the company table selects its area first and then restores the caller's area.
 */
#include <algorithm>
#include <cctype>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/term/color.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/textutil.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/reindex_steps.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace store::reindex {

namespace {

using rt::table::WorkArea;

// Age limit in days for PDF, DATA_WF and the .WF files of the root; PRN_W keeps today's files only
// and does not use it.
constexpr int kPruneDays = 30;

std::string twoDigits(int n) { return shell::STR2(n); }

std::string upper(std::string_view s) { return rt::upperAscii(s); }

// The presence of as.dbf alone decides whether a directory counts as a period with data.
bool hasStockTable(shell::Session& s, std::string_view dir) {
  return s.paths().exists(std::string(dir) + "\\as.dbf");
}

// Makes dir the current period. It must have the form of two digits, a backslash and two digits,
// since the parts are cut out by position.
void setPeriod(shell::Session& s, std::string_view dir) {
  s.vars().set(shell::HH, std::string(dir));
  WorkArea& firma = s.areas().area(kFirmaArea);
  // With the company table closed, only the HH variable changes and BMR keeps its old value.
  if (!firma.used()) return;
  const int keep = s.areas().selected();
  (void)s.areas().select(kFirmaArea);
  (void)firma.goTop();
  // The order is turned round: the directory 14\03 gives the period 03.14.
  const std::string bmr = std::string(dir.substr(3, 2)) + "." + std::string(dir.substr(0, 2));
  // REC_LOCK is given no area, so the company area must be selected and on its first record by
  // now. An empty table or a refused lock leaves BMR as it was.
  if (!firma.eof() && REC_LOCK(s, 1)) {
    logFailure(s, putFields(firma, {{firma::BMR, rt::Value(bmr)}}), "firma");
    logFailure(s, firma.unlock(), "firma");
  }
  (void)s.areas().select(keep);
}

// Files of a directory (no subdirectories); empty when it cannot be read.
std::vector<rt::io::DirEntry> filesOf(shell::Session& s, std::string_view dir) {
  std::vector<rt::io::DirEntry> out;
  // An empty dir means the root directory; inDir follows the same convention, so a listed name
  // leads back to the same file.
  auto list = s.fs().list(dir.empty() ? s.paths().root() : s.path(dir));
  if (!list.ok()) return out;
  for (auto& e : *list)
    if (!e.is_dir) out.push_back(std::move(e));
  // Sorting by name makes the order of messages and removals independent of how the file system
  // lists entries.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::string inDir(shell::Session& s, std::string_view dir, const std::string& name) {
  return (dir.empty() ? s.paths().root() : s.path(dir)) + "/" + name;
}

// Empties a station directory of everything but the print files.
void keepPrintFiles(shell::Session& s, std::string_view dir) {
  // The comparison ignores case and accepts the word anywhere in the name, so wydruk1.txt stays.
  for (const auto& e : filesOf(s, dir))
    if (upper(e.name).find("WYDRUK") == std::string::npos)
      logFailure(s, s.fs().remove(inDir(s, dir, e.name)), inDir(s, dir, e.name));
}

}  // namespace

// The reverse of the conversion in setPeriod: 03.14 gives 14\03. Text that is not a month period
// gives an empty string, and that check comes before the cutting by position.
std::string periodDirOf(std::string_view bmr) {
  if (!shell::isMonthPeriod(bmr)) return "";
  return std::string(bmr.substr(3, 2)) + "\\" + std::string(bmr.substr(0, 2));
}

// When the table is not open yet, the test is to open it exclusively. On success it stays open in
// its area, so the hold on it lasts after the return.
bool holdsCompanyAlone(shell::Session& s) {
  WorkArea& firma = s.areas().area(kFirmaArea);
  if (firma.used()) return firma.exclusive();
  const int keep = s.areas().selected();
  (void)s.areas().select(kFirmaArea);
  const bool alone = NET_USE(s, "firma", "firma", true, 0.5);
  (void)s.areas().select(keep);
  return alone;
}

// Returns true if any file lies in ZAMKNIJ, after showing one line for each.
bool warnUnclosedMonths(shell::Session& s) {
  const auto markers = filesOf(s, "ZAMKNIJ");
  if (markers.empty()) return false;
  rt::term::Terminal& t = s.term();
  for (int i = 0; i < 3; ++i) t.bell();
  const rt::term::Attr blinking{15, 0, true}, white{15, 0, false};
  t.screen().clearAll(blinking);
  t.say(5, 10, "MASZ ZLE ZAMKNIETY MIESIAC", blinking);
  t.say(6, 10, "==========================", blinking);
  int row = 7;
  for (const auto& m : markers) {
    const std::string& n = m.name;
    ++row;
    // The year is characters 1 to 4 and the month characters 6 and 7, so x2014_03 shows 2014 and
    // 03. The length checks keep substr from throwing on a short name, which shows blanks instead.
    const std::string year = n.size() > 1 ? n.substr(1, 4) : "";
    const std::string month = n.size() > 6 ? n.substr(6, 2) : "";
    t.say(row, 19, "Rok " + year + "  miesiac " + month, white);
  }
  t.say(row + 2, 10, "Zmien biezacy okres i jeszcze raz zamknij", blinking);
  t.refresh();
  (void)t.inkey(10);
  return true;
}

// Tries the period already set, then today's month, then goes back month by month to year 01. If
// no directory has a stock table, HH stays unchanged.
void findPeriod(shell::Session& s) {
  if (hasStockTable(s, s.vars()[shell::HH])) return;
  const rt::Date today = s.today();
  const int year = today.year() % 100, month = today.month();
  const std::string current = twoDigits(year) + "\\" + twoDigits(month);
  if (hasStockTable(s, current)) return setPeriod(s, current);
  showMessage(s, "szukam danych", -1);
  // Only the current year starts at the current month; earlier years start at 12. From March 2014
  // the order is 14\03, 14\02, 14\01, 13\12.
  for (int y = year; y >= 1; --y)
    for (int m = y == year ? month : 12; m >= 1; --m) {
      const std::string dir = twoDigits(y) + "\\" + twoDigits(m);
      showMessage(s, "szukam " + dir + "\\as.dbf", -1);
      if (hasStockTable(s, dir)) return setPeriod(s, dir);
    }
}

void pruneOutput(shell::Session& s) {
  const rt::Date today = s.today();
  for (const auto& e : filesOf(s, "PRN_W"))
    if (rt::localDate(e.mtime) != today)
      logFailure(s, s.fs().remove(inDir(s, "PRN_W", e.name)), inDir(s, "PRN_W", e.name));
  // Exactly 30 days is still kept: a file of 1 March goes on 1 April, not on 31 March.
  auto old = [&](const rt::io::DirEntry& e) { return rt::localDate(e.mtime) + kPruneDays < today; };
  for (std::string_view dir : {"PDF", "DATA_WF"})
    for (const auto& e : filesOf(s, dir))
      if (old(e)) logFailure(s, s.fs().remove(inDir(s, dir, e.name)), inDir(s, dir, e.name));
  for (const auto& e : filesOf(s, ""))
    if (const std::string n = upper(e.name); n.starts_with("201") && n.ends_with(".WF") && old(e))
      logFailure(s, s.fs().remove(inDir(s, "", e.name)), inDir(s, "", e.name));
}

// Each table is copied first and its source removed only after the copy succeeded, so a failed
// copy leaves the original in ROB0_.
void moveParked(shell::Session& s) {
  if (!shell::marker(s, shell::Marker::kRob0Dbf)) return;
  logFailure(s, s.fs().makeDirs(s.paths().lower("ROB0")), "ROB0");
  bool all = true;
  for (const auto& e : filesOf(s, "ROB0_")) {
    if (!upper(e.name).ends_with(".DBF")) continue;
    const std::string from = inDir(s, "ROB0_", e.name);
    if (copyFile(s, from, s.paths().lower("ROB0") + "/" + e.name).ok())
      logFailure(s, s.fs().remove(from), from);
    else
      all = false;
  }
  // A table that could not be moved keeps the marker, so the next
  // re-indexing tries again instead of forgetting it in ROB0_.
  if (all) {
    for (std::string_view n : {"ROB0_DBF.TXT", "rob0_dbf.txt"})
      if (s.paths().exists(n)) logFailure(s, s.fs().remove(s.path(n)), n);
  }
}

void deletePeriodIndexes(shell::Session& s) {
  const std::string& hh = s.vars()[shell::HH];
  // An empty HH would make filesOf list the root, and the indexes there would be deleted.
  if (hh.empty()) return;
  std::vector<std::string> ntx;
  for (const auto& e : filesOf(s, hh))
    if (upper(e.name).ends_with(".NTX")) ntx.push_back(e.name);
  // A single index file is left in place; from two upwards all of them go.
  if (ntx.size() <= 1) return;
  for (const auto& n : ntx) logFailure(s, s.fs().remove(inDir(s, hh, n)), inDir(s, hh, n));
}

bool isScratchName(std::string_view name) {
  std::string n = rt::lowerAscii(name);
  for (std::string_view ext : {".dbf", ".dbt", ".ntx"})
    if (n.ends_with(ext)) {
      n.resize(n.size() - ext.size());
      break;
    }
  // Tables the program writes in the working directory and deletes itself:
  // the copy of an upgrade or a rebuild, the totals of merging stock records
  // and parties, and the structure files of table creation.
  for (std::string_view own : {"xxx", "ass", "zoo", "zdd", "zpp", "zff"})
    if (n == own) return true;
  // Matches strukt followed by exactly two digits, such as strukt07. The cast is needed because
  // isdigit is undefined for negative char values.
  return n.size() == 8 && n.starts_with("strukt") && std::isdigit(static_cast<uint8_t>(n[6])) &&
         std::isdigit(static_cast<uint8_t>(n[7]));
}

void cleanScratch(shell::Session& s) {
  // A directory with one file or none is not emptied, only created if need be.
  if (filesOf(s, "ROB").size() > 1)
    keepPrintFiles(s, "ROB");
  else
    logFailure(s, s.fs().makeDirs(s.paths().lower("ROB")), "ROB");
  // Only the program's own scratch names: a file without an extension here
  // may as well be the program itself, a start script or the user's own.
  for (const auto& e : filesOf(s, ""))
    if (e.name.find('.') == std::string::npos && isScratchName(e.name))
      logFailure(s, s.fs().remove(inDir(s, "", e.name)), inDir(s, "", e.name));
  if (shell::marker(s, shell::Marker::kCRob)) {
    logFailure(s, s.fs().makeDirs(s.paths().lower("C:\\ROB")), "C:\\ROB");
    keepPrintFiles(s, "C:\\ROB");
  }
}

// Removes leading spaces from a character field; a missing field or one of another type counts as
// success.
rt::Status ltrimField(WorkArea& a, std::string_view field) {
  const int i = a.fieldIndex(field);
  if (i < 0 || a.field(i).type != rt::Type::kChar) return rt::Status::Ok();
  // Most tables are tidy: the field is read straight from the file in
  // large blocks, and only the records that need it are loaded and written.
  RT_TRY(a.commit());
  // The scan uses a second handle on the file, so changes still held by the work area must be
  // committed before it.
  rt::table::DbfFile& t = *a.table();
  auto file = t.fs().open(t.path(), rt::io::Open::kRead);
  if (!file.ok()) return file.status();
  const uint32_t n = a.lastRec();
  const size_t len = static_cast<size_t>(t.recordLen());
  const size_t off = static_cast<size_t>(t.fieldOffset(i)), width = a.field(i).len;
  // About 1 MiB at a time: records of 100 bytes give 10485 per block, and the second block starts
  // 1048500 bytes after the header. At least one record is read even if it is longer than that.
  const size_t per_block = std::max<size_t>(1, (1u << 20) / len);
  std::string block;
  std::vector<uint32_t> untidy;
  for (uint32_t first = 1; first <= n; first += static_cast<uint32_t>(per_block)) {
    const size_t count = std::min<size_t>(per_block, n - first + 1);
    block.resize(count * len);
    RT_TRY((*file)->readExact(static_cast<uint64_t>(t.headerLen()) + (first - 1) * len,
                              block.data(), block.size()));
    for (size_t k = 0; k < count; ++k) {
      const std::string_view raw = std::string_view(block).substr(k * len + off, width);
      // A wholly blank field is skipped, since trimming it would change nothing.
      if (raw[0] == ' ' && raw.find_first_not_of(' ') != std::string_view::npos)
        untidy.push_back(first + static_cast<uint32_t>(k));
    }
  }
  for (uint32_t r : untidy) {
    RT_TRY(a.goTo(r));
    RT_TRY(a.put(i, rt::Value(rt::trimLeft(a.table()->raw(i)))));
  }
  return a.commit();
}

// Visits records by number, so a change to an index key cannot disturb the walk. The count is
// taken at the start: records that fn appends are not visited. The first error ends the walk
// without the final commit.
rt::Status forEachRecord(shell::Session& s, WorkArea& a, bool progress,
                         const std::function<rt::Status()>& fn) {
  const uint32_t n = a.lastRec();
  Progress bar(s, n);
  for (uint32_t r = 1; r <= n; ++r) {
    if (rt::Status st = a.goTo(r); !st.ok()) return st;
    if (rt::Status st = fn(); !st.ok()) return st;
    if (progress) bar.show(r);
  }
  return a.commit();
}

rt::Status copyFile(shell::Session& s, const std::string& from, const std::string& to) {
  // The whole file is held in memory, and a failed read returns before the target is touched.
  auto bytes = rt::io::readWholeFile(s.fs(), from);
  if (!bytes.ok()) return bytes.status();
  return rt::io::writeFileAtomic(s.fs(), to, *bytes);
}

}  // namespace store::reindex
