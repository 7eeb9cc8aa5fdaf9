/*
 * Sets an unfinished document aside as a table of its own in the ROB0 folder and brings it back
 * later. Only the lines table is copied, so the header values travel in fields of its first line
 * and are read from there on recall. The recall empties the shared lines table, fills it from the
 * file, rebuilds header, kind, date and number, and reserves the items again for issues and
 * transfers. The parking name kept in the document ties it to its file: parking again overwrites
 * that file, and forgetting removes it.
 */
#include "documents/parking.h"

#include <algorithm>

#include "documents/header.h"
#include "documents/numbering.h"
#include "documents/reserve.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/markers.h"
#include "shell/base/norton.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;

// The order in which free suffixes are tried, 35 for one stem.
constexpr std::string_view kSuffixes = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Suffixes that may be stepped by adding one to the character. After 9 or Z the next character is
// no suffix, so these are left out; they, Q and V go to the search from "1" instead.
constexpr std::string_view kSteppable = "012345678ABCDEFGHIJKLMNOPRSTUWXY";

std::string file(shell::Session& s, std::string_view dir, std::string_view name) {
  return s.path(std::string(dir) + "\\" + std::string(name) + ".dbf");
}

void tell(shell::Session& s, std::string_view text, double seconds = 3) {
  s.term().bell();
  store::showMessage(s, text, seconds);
  s.term().bell();
}

// Shows the reason and returns the same text as an Invalid status, so a caller can refuse in one
// return statement.
rt::Result<std::string> refuse(shell::Session& s, std::string_view why) {
  const std::string text = "Nie zapamietano dowodu: " + std::string(why);
  store::showMessage(s, text, 3);
  return rt::Status::Invalid(text);
}

}  // namespace

// The result is never empty and never longer than the width, or one character for an empty text. A
// name that passes unchanged is one this function could have made, which is how parkedNames
// filters the folder.
std::string safeName(std::string_view text, size_t width) {
  std::string out = rt::upperAscii(text.substr(0, std::min(width, text.size())));
  for (char& c : out)
    if (kNameChars.find(c) == std::string_view::npos) c = '_';
  if (out.empty()) out = "_";
  return out;
}

std::string parkingDir(shell::Session& s) {
  // With the marker on, each M_NR gets a subfolder of its own, so both the listing and the choice
  // of the next name see only the tables parked there.
  if (!shell::marker(s, shell::Marker::kKelner)) return "ROB0";
  return "ROB0\\" + safeName(rt::trimAll(s.vars()[shell::M_NR]), 2);
}

rt::Result<std::vector<std::string>> parkedNames(shell::Session& s) {
  std::vector<std::string> out;
  const std::string dir = s.path(parkingDir(s));
  // A folder not made yet means nothing is parked and is no error; the first park creates it.
  if (!s.fs().exists(dir)) return out;
  auto list = s.fs().list(dir);
  if (!list.ok()) return list.status();
  for (const rt::io::DirEntry& e : *list) {
    if (e.is_dir) continue;
    const std::string up = rt::upperAscii(e.name);
    if (up.size() <= 4 || !up.ends_with(".DBF")) continue;
    const std::string stem = up.substr(0, up.size() - 4);
    // Only names the system could have made are offered.
    if (safeName(stem, stem.size()) == stem) out.push_back(stem);
  }
  // nextParkingName relies on this order: digits sort before letters, so the last match of a stem
  // has the highest suffix.
  std::sort(out.begin(), out.end());
  return out;
}

// Steps on from the highest suffix and does not fill gaps: with suffixes 1 and 3 present the next
// is 4. With Z present it takes the first free one from 1 up, here 2. When all 35 are taken it
// fails with Overflow.
rt::Result<std::string> nextParkingName(shell::Session& s, std::string_view stem_in) {
  const std::string stem = safeName(rt::padRight(stem_in, 7), 7);
  auto names = parkedNames(s);
  if (!names.ok()) return names.status();
  auto taken = [&](const std::string& n) {
    return std::find(names->begin(), names->end(), n) != names->end();
  };
  std::string last;
  for (const std::string& n : *names)
    if (n.size() == 8 && n.starts_with(stem)) last = n;
  if (last.empty()) return stem + "1";
  const char suffix = last[7];
  if (kSteppable.find(suffix) != std::string_view::npos) {
    const std::string next = stem + static_cast<char>(suffix + 1);
    if (!taken(next)) return next;
  }
  for (char c : kSuffixes)
    if (!taken(stem + c)) return stem + c;
  return rt::Status::Overflow("brak wolnej nazwy dla " + stem);
}

rt::Result<std::string> ZAP_STOLARSKI(shell::Session& s, Document& d, std::string_view name) {
  WorkArea& dd = lines(s);
  if (!dd.used()) return refuse(s, "brak tabeli roboczej");
  Header& h = d.h;
  // A BO document without a contractor takes its kind code instead, which passes the check below
  // and also gives the file its name.
  if (d.kind.is("BO") && rt::trimAll(h.M_ODB).empty()) {
    h.M_ODB = rt::padRight(d.kind.RD, 8);
    h.M_NODB = d.kind.RD;
  }
  if (rt::trimAll(h.M_ODB).empty() && name.empty() && d.parking_name.empty())
    return refuse(s, "brak kontrahenta");
  RT_TRY(dd.goTop());
  // Only the first line is checked, the one that is to carry the header values.
  if (dd.eof() || rt::trimAll(rt::table::text(dd, "MAG")).empty() ||
      rt::table::number(dd, "ILOSC") == 0)
    return refuse(s, "pierwsza pozycja bez magazynu lub ilosci");
  // The first line carries what the recall takes back.
  if (const rt::Status st = store::putFields(dd, {{"KTO", Value(rt::padRight(d.kind.KTO, 1))},
                                                  {"ODB", Value(rt::padRight(h.M_ODB, 8))},
                                                  {"SPZ", Value(rt::padRight(h.M_SPZ, 1))},
                                                  {"TEZ", Value(h.M_TEZ)},
                                                  {"TRESC", Value(rt::padRight(h.M_ODBIORCA, 12))},
                                                  {"RD", Value(d.kind.RD)},
                                                  {"NRD", Value(h.M_NRD)}});
      !st.ok())
    return refuse(s, st.message());
  const std::string dir = parkingDir(s);
  RT_TRY(s.fs().makeDirs(s.path(dir)));
  std::string target;
  bool again = false;
  // A document parked or recalled before keeps its name, so parking it again replaces its table
  // instead of adding a second one.
  if (!d.parking_name.empty()) {
    target = safeName(rt::trimRight(d.parking_name), 8);
    again = true;
  } else {
    auto next =
        nextParkingName(s, rt::trimAll(h.M_ODB).empty() ? std::string(name)
                                                        : rt::padRight(h.M_ODB, 8).substr(0, 7));
    if (!next.ok()) return refuse(s, next.status().message());
    target = *next;
  }
  const std::string path = file(s, dir, target);
  // Written aside first and put in place whole: a failed park leaves the
  // table parked before as it was.
  const std::string fresh = file(s, dir, "_" + target.substr(0, 7));
  if (s.fs().exists(fresh)) (void)s.fs().remove(fresh);
  rt::Status st = dd.copyTo(fresh);
  // Before an existing table is replaced it is copied to ROB0_, deleted records included, over any
  // earlier backup. A failure here leaves st bad, so the rename below does not run.
  if (st.ok() && again && s.fs().exists(path)) {
    RT_TRY(s.fs().makeDirs(s.path("ROB0_")));
    const std::string backup = file(s, "ROB0_", target);
    WorkArea old(s.fs());
    st = old.open(path, "", rt::table::Share::kExclusive);
    if (st.ok()) {
      if (s.fs().exists(backup)) st = s.fs().remove(backup);
      rt::table::CopyOptions all;
      all.with_deleted = true;
      if (st.ok()) st = old.copyTo(backup, all);
      // Closed before the rename puts the new file in its place. An earlier copy error is kept in
      // preference to an error of the close.
      const rt::Status closed = old.close();
      if (st.ok()) st = closed;
    }
  }
  if (st.ok()) st = s.fs().rename(fresh, path);
  if (!st.ok()) {
    if (s.fs().exists(fresh)) store::logFailure(s, s.fs().remove(fresh), "ROB0");
    return refuse(s, st.message());
  }
  tell(s, std::string(again ? "(1)" : "(2)") + " Tworze plik " + target);
  // Set only after the rename, so a refused park does not tie the document to a file that was not
  // written.
  d.parking_name = target;
  return target;
}

// The file and the work table are checked before the zap, so a wrong name leaves the current lines
// alone. A false returned after the zap can leave lines and header already replaced.
bool recallTable(shell::Session& s, Document& d, const std::string& name_in) {
  const std::string name = safeName(name_in, 8);
  const std::string path = file(s, parkingDir(s), name);
  if (!s.fs().exists(path)) return false;
  WorkArea& dd = lines(s);
  if (!dd.used()) return false;
  rt::Status st = dd.zap();
  if (st.ok()) st = dd.appendFrom(path);
  if (!st.ok()) {
    store::showEditFailure(s, st, "dowod nie wczytany");
    return false;
  }
  // Lines numbered anew in their order.
  int lp = 0;
  for (st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1))
    if (!dd.deleted()) st = store::putFields(dd, {{"LP", Value(rt::strNum(++lp, 3, 0))}});
  // Goes back to the first line, where the header values are. A table without lines is refused.
  if (!st.ok() || dd.goTop().ok() == false || dd.eof()) return false;
  Header& h = d.h;
  h.M_RD = rt::padRight(rt::table::text(dd, "RD"), 3);
  h.M_NRD = rt::table::text(dd, "NRD");
  h.M_ODB = rt::padRight(rt::table::text(dd, "ODB"), 8);
  h.M_SPZ = rt::padRight(rt::table::text(dd, "SPZ"), 1);
  h.M_TEZ = rt::table::number(dd, "TEZ");
  h.M_MAG = rt::padRight(rt::table::text(dd, "MAG"), 1);
  h.M_ODBIORCA = rt::trimRight(rt::table::text(dd, "TRESC"));
  // Read now, because the loop below overwrites DATA in every line.
  const rt::Date own = rt::table::date(dd, "DATA");
  d.parking_name = name;
  auto kind = findKind(s, h.M_RD);
  if (!kind) return false;
  d.kind = *kind;
  d.remarks_prompt = remarksPrompt(*kind);
  if (h.M_SPZ == " ") h.M_SPZ = rt::padRight(USTAL_SPZ(s, d), 1);
  // Only receipts and the KZ group keep their own date, and only while it lies in the current
  // period. Otherwise the document gets the default date.
  const bool keeps_date = (kind->receipt() || kind->group() == "KZ") && periodDays(s).holds(own);
  h.M_DATA = keeps_date ? own : defaultDate(s);
  d.fixTerm();
  for (st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1))
    st = store::putFields(dd, {{"DATA", Value(h.M_DATA)}});
  // A number that was parked is kept as it is; only a blank one gets a new proposal.
  if (rt::trimAll(h.M_NRD).empty()) {
    auto nrd = proposeNumber(s, *kind);
    if (!nrd.ok()) return false;
    h.M_NRD = *nrd;
  }
  // Issue and transfer lines hold their items again; a line whose item is
  // gone is dropped.
  if (kind->issue() || kind->transfer()) {
    WorkArea& as = s.areas().area(store::kAsArea);
    for (st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
      const std::string mag = rt::table::text(dd, "MAG"), indeks = rt::table::text(dd, "INDEKS");
      const double qty = rt::table::number(dd, "ILOSC");
      // The item is sought by store and index joined, under the first order of the item table. If
      // that table or its order cannot be used, the line is dropped like one whose item is gone.
      if (!as.used() || as.orderCount() == 0 || !as.setOrder(1).ok() ||
          !as.seek(Value(mag + indeks)).ok() || !as.found()) {
        store::showMessage(s, "Brak " + mag + " " + indeks + " " + rt::table::text(dd, "NAZWA"), 2);
        st = dd.deleteRecord();
        if (st.ok()) st = dd.commit();
        continue;
      }
      // What the parked copy records was given back when it was parked;
      // the line records what it holds now, so it is given back exactly.
      st = rt::table::has(dd, "REZ_ILOSC") ? store::putFields(dd, {{"REZ_ILOSC", Value(0.0)}})
                                           : rt::Status::Ok();
      if (st.ok()) st = REZ_RE(s, d);
      if (!st.ok()) {
        store::showEditFailure(s, st, "rezerwacja nie zapisana");
        // One failed reservation does not end the loop. The continue skips d.reserve, so the
        // document does not count a quantity it failed to reserve.
        st = rt::Status::Ok();
        continue;
      }
      d.reserve(mag, indeks, qty);
    }
  }
  return true;
}

bool recallParked(shell::Session& s, Document& d) {
  std::string chosen;
  // Enter takes the file name without its folder and four-character extension, "ABC12341.DBF"
  // becoming "ABC12341", and closes the list. Leaving without a choice keeps the name empty and
  // nothing is recalled.
  shell::NORTON(s, parkingDir(s), "*.DBF", "",
                [&chosen](shell::Session&, int key, const std::string& path) {
                  if (key != k::K_ENTER) return shell::NortonAction::kStay;
                  std::string n = path.substr(path.find_last_of("/\\") + 1);
                  if (n.size() > 4) n.resize(n.size() - 4);
                  chosen = n;
                  return shell::NortonAction::kLeave;
                });
  if (chosen.empty()) return false;
  return recallTable(s, d, chosen);
}

// A file already gone counts as success. The name is cleared only then, so after a failed removal
// the call can be repeated. The backup in ROB0_ is not touched.
rt::Status forgetParked(shell::Session& s, Document& d) {
  if (d.parking_name.empty()) return rt::Status::Ok();
  const std::string path = file(s, parkingDir(s), safeName(d.parking_name, 8));
  rt::Status st = s.fs().exists(path) ? s.fs().remove(path) : rt::Status::Ok();
  if (st.ok()) d.parking_name.clear();
  return st;
}

}  // namespace documents
