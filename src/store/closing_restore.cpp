// The backups a stopped closing left in the month it made current.
#include <ctime>
#include <string>

#include "rt/core/date.h"
#include "rt/core/xtext.h"
#include "store/closing.h"
#include "store/periods.h"
#include "store/station.h"

namespace store {
namespace {

// The local date of a file's last change; empty when it is not there.
rt::Date changedOn(shell::Session& s, const std::string& dir, const std::string& file) {
  // The directory is listed instead of asking for the file by name, so that upper and lower case
  // spellings of the name both match.
  auto list = s.fs().list(s.paths().lower(dir));
  if (!list.ok()) return {};
  for (const rt::io::DirEntry& e : *list) {
    if (e.is_dir || rt::upperAscii(e.name) != rt::upperAscii(file)) continue;
    const std::time_t t = static_cast<std::time_t>(e.mtime);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return rt::Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  }
  return {};
}

}  // namespace

// For "14\04" the month before is "14\03", whose marker is looked up under "03.14"; a text of any
// other length gives false.
bool closingStoppedBefore(shell::Session& s, std::string_view hh) {
  if (hh.size() != 5) return false;
  const std::string before = previousPeriodDir(hh);
  if (before.size() != 5) return false;
  const std::string bmr = before.substr(3, 2) + "." + before.substr(0, 2);
  return s.paths().exists(closingMarker(bmr));
}

// True only when the backup has taken the table's place; false covers both nothing to do and a
// failed step.
bool ZMIEN_ZBIOR(shell::Session& s, std::string_view directory, std::string_view name) {
  const std::string dir(directory), n = rt::lowerAscii(std::string(name));
  auto path = [&](const std::string& file) { return s.paths().lower(dir + "\\" + file); };
  // An as0.dbf rules out the stock backup: both files are removed and the current table stays.
  if (n == "as" && s.paths().exists(dir + "\\as0.dbf")) {
    for (const char* f : {"as0.dbf", "as_.dbf"})
      if (s.paths().exists(dir + "\\" + f)) logFailure(s, s.fs().remove(path(f)), path(f));
    return false;
  }
  const std::string backup = n + "_.dbf";
  // Only a backup changed today counts; an older one is left lying untouched.
  if (!s.paths().exists(dir + "\\" + backup) || changedOn(s, dir, backup) != s.today())
    return false;
  const std::string kept = n + "_p.dbf";
  if (s.paths().exists(dir + "\\" + kept)) {
    if (!s.fs().remove(path(kept)).ok()) return false;
  }
  if (s.paths().exists(dir + "\\" + n + ".dbf")) {
    if (rt::Status st = s.fs().rename(path(n + ".dbf"), path(kept)); !st.ok()) {
      logFailure(s, st, path(n + ".dbf"));
      return false;
    }
  }
  if (rt::Status st = s.fs().rename(path(backup), path(n + ".dbf")); !st.ok()) {
    logFailure(s, st, path(backup));
    // The table set aside goes back under its own name, so a failed swap does not leave the month
    // without it.
    logFailure(s, s.fs().rename(path(kept), path(n + ".dbf")), path(kept));
    return false;
  }
  // fa_n_.ntx is an index of fa_n itself, not a backup.
  if (n != "fa_n" && s.paths().exists(dir + "\\" + n + "_.ntx"))
    logFailure(s, s.fs().rename(path(n + "_.ntx"), path(n + ".ntx")), path(n + "_.ntx"));
  return true;
}

}  // namespace store
