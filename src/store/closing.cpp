/*
 * Moves the company to the next month, or its period back by one, and picks a past month to work
 * with. Closing::run writes a journal, sets aside the directories it will change, builds the next
 * month from the current one, switches the period in firma.dbf, then re-indexes and reconciles.
 * Renaming the journal from .JRN to .OK is the turning point: recoverClosing undoes a closing
 * found under the first name and finishes the clean-up of one found under the second. Both write
 * or read the period through area 1, which must hold firma.dbf.
 */
#include "store/closing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"
#include "store/closing_cash.h"
#include "store/init_dbf.h"
#include "store/korekta_as.h"
#include "store/names.h"
#include "store/net.h"
#include "store/periods.h"
#include "store/reindex.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace store {
namespace {

using rt::Status;
using rt::table::WorkArea;

// Numeric fields of firma.dbf saved in the journal. A closing into a January that had no files
// sets them to 0; a field the table lacks is skipped.
constexpr const char* kCounters[] = {"KW", "KP", "NO", "WE"};

// A value that is not text reads as empty, so callers can test its first letter without checking
// the type.
std::string param(shell::Session& s, std::string_view name) {
  rt::Value v = s.vars().get(name);
  return v.isText() ? v.text() : "";
}

// Only a leading 9 selects the 1900s: "97" gives 1997, "14" gives 2014, and "89" would give 2089.
std::string fourDigitYear(std::string_view rr) {
  return (rr.starts_with("9") ? "19" : "20") + std::string(rr);
}

// "14\03" from "03.14".
std::string dirOf(std::string_view bmr) {
  return std::string(bmr.substr(3, 2)) + "\\" + std::string(bmr.substr(0, 2));
}

// Swaps the marker's four-character ending, so the journal and marker of a month share a base
// name: ZAMKNIJ\R2014M03.TXT gives ZAMKNIJ\R2014M03.JRN.
std::string journalOf(std::string_view bmr, std::string_view ext) {
  std::string m = closingMarker(bmr);
  return m.substr(0, m.size() - 4) + std::string(ext);
}

// What a closing changes outside the next month's directory, kept to put
// it back.
struct Journal {
  std::string bmr, next;
  // Tells recovery whether the next month's directory may be deleted outright. When true and no
  // .old copy is found, the directory is left as it stands.
  bool had_next = false;
  std::string cur;  // the closed month's directory when delivery notes leave it
  std::map<std::string, double> counters;
};

// One key=value line per entry, with cur left out when empty. Counters are written as whole
// numbers, and readJournal takes any key it does not know as a counter.
std::string writeText(const Journal& j) {
  std::string t = "bmr=" + j.bmr + "\nnext=" + j.next + "\nhad=" + (j.had_next ? "1" : "0") + "\n";
  if (!j.cur.empty()) t += "cur=" + j.cur + "\n";
  for (const auto& [k, v] : j.counters) {
    char b[64];
    std::snprintf(b, sizeof b, "%.0f", v);
    t += k + "=" + b + "\n";
  }
  return t;
}

// Writes to a .tmp file, syncs it and renames it over the target, so a reader finds the previous
// file or the whole new one. The journal depends on this, because a cut-off run may be followed by
// a recovery that reads it.
Status writeFile(shell::Session& s, const std::string& name, std::string_view text) {
  const std::string path = s.paths().lower(name), tmp = path + ".tmp";
  {
    auto f = s.fs().open(tmp, rt::io::Open::kCreate);
    if (!f.ok()) return f.status();
    // A .tmp left by an interrupted write may be longer than the new text.
    RT_TRY((*f)->truncate(0));
    RT_TRY((*f)->write(0, text.data(), text.size()));
    RT_TRY((*f)->sync());
  }
  return s.fs().rename(tmp, path);
}

// Any failure gives an empty string, the same as an empty file. A missing parametr.mem therefore
// leads to an empty marker, not to a refused closing.
std::string readFile(shell::Session& s, const std::string& path) {
  auto f = s.fs().open(path, rt::io::Open::kRead);
  if (!f.ok()) return "";
  auto size = (*f)->size();
  if (!size.ok()) return "";
  std::string out(*size, '\0');
  size_t got = 0;
  if (!(*f)->read(0, out.data(), out.size(), &got).ok()) return "";
  out.resize(got);
  return out;
}

// Accepts a last line without a line break and skips lines without '='. The result is true only
// for a valid period and a named next month, since recovery builds the paths it deletes from these
// values.
bool readJournal(const std::string& text, Journal& j) {
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    const std::string l = text.substr(at, nl - at);
    at = nl + 1;
    const size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = l.substr(0, eq), v = l.substr(eq + 1);
    if (k == "bmr")
      j.bmr = v;
    else if (k == "next")
      j.next = v;
    else if (k == "had")
      j.had_next = v == "1";
    else if (k == "cur")
      j.cur = v;
    else
      j.counters[k] = std::atof(v.c_str());
  }
  return shell::isMonthPeriod(j.bmr) && !j.next.empty();
}

// The company record's period and counters, written in area 1.
Status putFirma(shell::Session& s, const std::string& bmr, const std::map<std::string, double>& c) {
  // Period and counters go into the first record under a single commit. An empty map changes the
  // period alone.
  WorkArea& f = s.areas().area(kFirmaArea);
  RT_TRY(f.goTop());
  if (f.eof()) return Status::NotFound("firma.dbf: brak rekordu");
  RT_TRY(f.put(firma::BMR, rt::Value(bmr)));
  for (const auto& [k, v] : c)
    if (f.fieldIndex(k) >= 0) RT_TRY(f.put(k, rt::Value(v)));
  return f.commit();
}

// A path that does not exist is no error for remove_all, so a recovery cut short can simply be run
// again.
Status removeTree(const std::string& real) {
  std::error_code ec;
  std::filesystem::remove_all(real, ec);
  if (ec) return Status::Io("remove " + real + ": " + ec.message());
  return Status::Ok();
}

// Copies every file of one directory into another (the next month as it
// was, taken aside, comes back as the base the closing rewrites).
Status copyDir(shell::Session& s, const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_directories(to, ec);
  for (const auto& e : std::filesystem::directory_iterator(from, ec)) {
    if (!e.is_regular_file()) continue;
    std::filesystem::copy_file(e.path(), to + "/" + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return Status::Io("copy " + e.path().string() + ": " + ec.message());
  }
  // When the source cannot be opened the loop has no passes, and its error is seen only here.
  if (ec) return Status::Io(from + ": " + ec.message());
  (void)s;
  return Status::Ok();
}

// Holds the state of one closing, from the names of the two months to how far it has got. hh_ and
// next_ are set early in run(), and cur() and nxt() depend on them. A settlements-only closing is
// also unattended, so it asks no questions.
class Closing {
 public:
  Closing(shell::Session& s, bool unattended, bool settlements_only = false)
      : s_(s), unattended_(unattended || settlements_only), fa_only_(settlements_only) {}
  bool run();

 private:
  std::string cur(std::string_view file) const { return s_.path(hh_ + "\\" + std::string(file)); }
  std::string nxt(std::string_view file) const {
    return s_.paths().lower(next_ + "\\" + std::string(file));
  }
  // A closing that fails after its journal goes back at once: the tree
  // is as it was before it.
  bool fail(const Status& st) {
    // An ok status still means failure: it skips the message and goes straight to the rollback, as
    // after a KOREKTA_AS that returned false.
    if (!st.ok()) showMessage(s_, st.message(), 3);
    // Must come before INIT_DBF, so that the tables are opened on the restored directories and
    // period.
    if (journaled_) (void)recoverClosing(s_);
    // The station goes on working in the month it was in.
    if (areas_closed_) (void)INIT_DBF(s_);
    return false;
  }
  Status copyTable(std::string_view file, const std::string& cond = "");
  Status backup(std::string_view file, bool index = true);
  // Delivery notes carried into the next month (COP_DOW, COP_DOWOD).
  Status carryNotes();
  bool POMIN_WZ(const std::string& odb, const std::string& nrd) const;
  Status reindexCurrent();
  Status carryStock();
  Status exciseCounter();
  Status carryParties();
  Status carryKinds(bool next_had_slow, bool without_documents);
  Status carryAccounts();
  Status emptyLike(std::string_view file);
  bool firmaExclusive();

  shell::Session& s_;
  bool unattended_, fa_only_;
  // uzgadniac_ starts true and is cleared when the next month lacks one of its own tables, leaving
  // nothing there to reconcile. journaled_ is true only while a .JRN file exists that fail() can
  // undo.
  bool uzgadniac_ = true, january_ = false, journaled_ = false, carry_ = false;
  bool wz_all_ = false, areas_closed_ = false;
  // Party code, then note number. An empty number stands for all notes of that party.
  std::map<std::string, std::map<std::string, bool>> wz_list_;
  std::string bmr_, hh_, next_bmr_, next_;
};

// The condition is put in parentheses because it may contain .OR., which binds more loosely than
// .AND. and would otherwise let deleted records through. The source is closed whether or not the
// copy worked, and the copy's error is reported first.
Status Closing::copyTable(std::string_view file, const std::string& cond) {
  WorkArea src;
  RT_TRY(src.open(cur(std::string(file) + ".dbf"), {}, rt::table::Share::kExclusive));
  rt::table::CopyOptions opt;
  opt.for_cond = cond.empty() ? "!DELETED()" : "!DELETED() .AND. (" + cond + ")";
  Status st = src.copyTo(nxt(std::string(file) + ".dbf"), opt);
  Status closed = src.close();
  return st.ok() ? closed : st;
}

// A condition that is false for each record copies the structure alone.
Status Closing::emptyLike(std::string_view file) { return copyTable(file, ".F."); }

// The next month's own table kept as name_ for the reconciliation to take
// its attributes from.
Status Closing::backup(std::string_view file, bool index) {
  const std::string f(file);
  if (!s_.fs().exists(nxt(f + ".dbf"))) {
    uzgadniac_ = false;
    return Status::Ok();
  }
  // A kept table from before is not replaced, so a second call leaves the first saved state in
  // place.
  if (s_.fs().exists(nxt(f + "_.dbf"))) return Status::Ok();
  RT_TRY(s_.fs().rename(nxt(f + ".dbf"), nxt(f + "_.dbf")));
  if (index && s_.fs().exists(nxt(f + ".ntx"))) {
    // Clears the place for the index that belongs to the table just renamed.
    RT_TRY(s_.fs().remove(nxt(f + "_.ntx")));
    RT_TRY(s_.fs().rename(nxt(f + ".ntx"), nxt(f + "_.ntx")));
  }
  return Status::Ok();
}

// True means the note is carried. With a list row for K1 and a blank number, any note of K1
// matches; with a number given, only that note does.
bool Closing::POMIN_WZ(const std::string& odb, const std::string& nrd) const {
  if (wz_all_) return true;
  auto it = wz_list_.find(rt::trimAll(odb));
  if (it == wz_list_.end()) return false;
  return it->second.count("") || it->second.count(rt::trimAll(nrd));
}

// Rebuilds the indexes of the three tables carryNotes edits. Each is opened exclusively, and one
// that is in use ends the closing with a locked status.
Status Closing::reindexCurrent() {
  const int keep = s_.areas().selected();
  for (std::string_view name : {"as", "dow", "dowod"}) {
    const TableEntry* e = findTable(name);
    (void)s_.areas().select(e->area);
    if (!NET_USE(s_, tablePath(s_, name), e->alias, true, 5))
      return Status::Locked(unavailableMessage(s_, name));
    RT_TRY(buildIndexes(s_, name));
    RT_TRY(s_.areas().current().close());
  }
  (void)s_.areas().select(keep);
  return Status::Ok();
}

// Moves the chosen notes in two passes, lines then headers, into dow_wz and dowod_wz of the next
// month and marks the originals deleted. The quantities from the lines are then returned to the
// closed month's stock.
Status Closing::carryNotes() {
  // For 04.14 this is 1 April 2014, the new date of the carried notes.
  const rt::Date first = rt::Date::fromYmd(std::atoi(fourDigitYear(next_bmr_.substr(3, 2)).c_str()),
                                           std::atoi(next_bmr_.substr(0, 2).c_str()), 1);
  const bool wr = shell::marker(s_, shell::Marker::kWrWz);
  // Kinds starting with WZ qualify by themselves; "WR " needs its marker and is compared with its
  // trailing blank.
  auto kind = [&](const std::string& rd) { return rd.starts_with("WZ") || (wr && rd == "WR "); };
  std::map<std::string, double> given;  // stock given back, by warehouse + item
  int lines = 0, heads = 0;
  for (const char* name : {"dow", "dowod"}) {
    const bool is_dow = std::string_view(name) == "dow";
    const std::string to = nxt(std::string(name) + "_wz.dbf");
    if (!s_.fs().exists(to)) {
      WorkArea src;
      RT_TRY(src.open(cur(std::string(name) + ".dbf")));
      rt::table::CopyOptions none;
      none.for_cond = ".F.";
      RT_TRY(src.copyTo(to, none));
      RT_TRY(src.close());
    }
    WorkArea from, wz;
    RT_TRY(from.open(cur(std::string(name) + ".dbf"), {}, rt::table::Share::kExclusive));
    RT_TRY(wz.open(to, {}, rt::table::Share::kExclusive));
    for (Status st = from.goTop(); st.ok() && !from.eof(); st = from.skip(1)) {
      if (from.deleted()) continue;
      const std::string rd = rt::table::text(from, dow::RD);
      if (!kind(rd) || !POMIN_WZ(rt::table::text(from, dow::ODB), rt::table::text(from, dow::NRD)))
        continue;
      RT_TRY(wz.appendBlank());
      // Fields are matched by name, so the two tables may differ in layout; a field the target
      // lacks is left out.
      for (int c = 0; c < from.fieldCount(); ++c) {
        const int i = wz.fieldIndex(from.field(c).name);
        if (i < 0) continue;
        auto v = from.get(c);
        if (!v.ok()) return v.status();
        RT_TRY(wz.put(i, *v));
      }
      // Follows the field copy, which would otherwise bring back the old date.
      RT_TRY(wz.put(dow::DATA, rt::Value(first)));
      if (is_dow) {
        ++lines;
        // The key joins both fields untrimmed, exactly as the lookup in as.dbf does below. Lines
        // of 2 and 3 units for one item add up to 5.
        given[rt::table::text(from, dow::MAG) + rt::table::text(from, dow::INDEKS)] +=
            rt::table::number(from, dow::ILOSC);
      } else {
        ++heads;
        // DATA was just moved to the first of the month, so the original date is kept here unless
        // the header already has one.
        if (rt::table::date(from, dowod::DATA_WYD).empty())
          RT_TRY(wz.put(dowod::DATA_WYD, rt::Value(rt::table::date(from, dowod::DATA))));
        // Stamped on the closed month's record alone: the carried copy was filled earlier and
        // keeps its own values.
        RT_TRY(from.put(dowod::R_DATA, rt::Value(rt::Date::fromYmd(2000, 1, 1))));
        RT_TRY(from.put(dowod::R_CZAS, rt::Value("00:00:00")));
      }
      // The copy is committed before the original is marked deleted.
      RT_TRY(wz.commit());
      RT_TRY(from.deleteRecord());
      RT_TRY(from.commit());
    }
    RT_TRY(wz.close());
    RT_TRY(from.close());
    char count[16];
    std::snprintf(count, sizeof count, "%4d", is_dow ? lines : heads);
    showMessage(s_, std::string(is_dow ? "Dow" : "Dowod") + " - skopiowalem" + count + " rekordy",
                2);
  }
  if (!given.empty()) {
    WorkArea a;
    RT_TRY(a.open(cur("as.dbf"), {}, rt::table::Share::kExclusive));
    for (Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
      if (a.deleted()) continue;
      auto it = given.find(rt::table::text(a, as::MAG) + rt::table::text(a, as::INDEKS));
      if (it == given.end() || it->second == 0) continue;
      // Undoes the issue in the closed month: with 2 units given back, B_R_I goes from 2 to 0 and
      // ILOSC from 10 to 12.
      RT_TRY(a.put(as::B_R_I, rt::Value(rt::table::number(a, as::B_R_I) - it->second)));
      RT_TRY(a.put(as::ILOSC, rt::Value(rt::table::number(a, as::ILOSC) + it->second)));
      RT_TRY(a.commit());
      it->second = 0;  // duplicates of an item take it once
    }
    RT_TRY(a.close());
  }
  return reindexCurrent();
}

// The excise numbering goes on in the next month from the last number.
Status Closing::exciseCounter() {
  // Does nothing without the marker, without a table to continue from, or when the next month
  // already has its own.
  if (!shell::marker(s_, shell::Marker::kAkcyzanr) || !s_.fs().exists(cur("akc.dbf")) ||
      s_.fs().exists(nxt("akc.dbf")))
    return Status::Ok();
  WorkArea src;
  if (!src.open(cur("akc.dbf"), {}, rt::table::Share::kExclusive).ok())
    return Status::Locked("Plik " + hh_ + "\\akc niedostepny");
  double counter = 0;
  // An empty table or a new year starts the count at 0; otherwise the last record's number is
  // taken.
  if (src.lastRec() > 0 && !january_) {
    RT_TRY(src.goTo(src.lastRec()));
    counter = std::atof(rt::trimAll(rt::table::text(src, "LICZNIK")).c_str());
  }
  rt::table::CopyOptions none;
  none.for_cond = ".F.";
  RT_TRY(src.copyTo(nxt("akc.dbf"), none));
  RT_TRY(src.close());
  WorkArea a;
  RT_TRY(a.open(nxt("akc.dbf"), {}, rt::table::Share::kExclusive));
  char nrd[16], licznik[32];
  // Both numbers are text, right-aligned to 8 characters: 57 becomes six blanks and "57".
  std::snprintf(nrd, sizeof nrd, "%8d", 0);
  std::snprintf(licznik, sizeof licznik, "%8.0f", counter);
  RT_TRY(a.appendBlank());
  RT_TRY(a.put("RD", rt::Value("BO")));
  RT_TRY(a.put("NRD", rt::Value(nrd)));
  RT_TRY(a.put("LICZNIK", rt::Value(licznik)));
  if (a.fieldIndex("R_DATA") >= 0) RT_TRY(a.put("R_DATA", rt::Value(s_.today())));
  if (a.fieldIndex("R_CZAS") >= 0) RT_TRY(a.put("R_CZAS", rt::Value(s_.clock().time())));
  RT_TRY(a.commit());
  return a.close();
}

// ZER_PARTIA: the stock zeroed at the year's turn as a stock-take ("ZB ")
// would leave it: every batch of the record emptied, its code, price and
// date kept, so that the batches agree with the zeroed quantity.
Status ZER_PARTIA(WorkArea& a) {
  // Covers ILOSC_P, ILOSC_P2 to ILOSC_P4 and the same four for ILOSC_WYD, skipping fields the
  // table lacks. Committing is left to the caller.
  for (const char* n : {"", "2", "3", "4"})
    for (const char* f : {"ILOSC_P", "ILOSC_WYD"}) {
      const std::string name = std::string(f) + n;
      if (a.fieldIndex(name) >= 0) RT_TRY(a.put(name, rt::Value(0.0)));
    }
  return Status::Ok();
}

// Copies the stock table into the next month and rewrites each card: the quantity left becomes the
// opening stock, and the month's movements go into the yearly sums or, in January, are dropped.
Status Closing::carryStock() {
  RT_TRY(backup("as"));
  std::string keep;
  bool drop = false;
  // An unattended run is not asked and keeps cards with zero stock.
  if (!unattended_ && !shell::marker(s_, shell::Marker::kKasaExe)) {
    if (s_.fs().exists(nxt("as_.dbf"))) {
      s_.term().screen().clearAll();
      s_.term().say(22, 39, "Proponuje dac T");
      s_.term().say(23, 39, "N - przywroci skasowane kartoteki");
    }
    drop = shell::OKNO(s_, "Czy usunac kartoteki o stanach 0 ?", "T");
  }
  if (drop) {
    // Lists the reasons to keep a card, for example ILOSC<>0 .OR. INDEKS="X" .OR. PMIN>0. The item
    // and warehouses named in the parameters stay even at zero.
    keep = "ILOSC<>0";
    const std::string idx = rt::trimRight(param(s_, "J_INDEKS00"));
    if (!idx.empty()) keep += " .OR. INDEKS=\"" + idx + "\"";
    const std::string mags = param(s_, "J_MAG00");
    if (!rt::trimAll(mags).empty()) keep += " .OR. MAG$\"" + mags + "\"";
    WorkArea probe;
    // The PMIN test is added only when the table has that field.
    RT_TRY(probe.open(cur("as.dbf")));
    const bool pmin = probe.fieldIndex(as::PMIN) >= 0;
    RT_TRY(probe.close());
    if (pmin) keep += " .OR. PMIN>0";
  } else {
    showMessage(s_, "Prosze czekac ...", -1);
  }
  RT_TRY(copyTable("as", keep));
  WorkArea a;
  RT_TRY(a.open(nxt("as.dbf"), {}, rt::table::Share::kExclusive));
  const std::string mag_k = param(s_, "J_MAG_K"), mag_u = param(s_, "J_MAG_U");
  auto in = [](const std::string& list, const std::string& mag) {
    // An empty code is ruled out first, because find("") succeeds in any list.
    return !mag.empty() && list.find(mag) != std::string::npos;
  };
  const bool zero = january_ && shell::marker(s_, shell::Marker::kZerAs01);
  const bool batches = a.fieldIndex(as::PARTIA) >= 0 && a.fieldIndex(as::ILOSC_WYD4) >= 0;
  const bool has_sd = a.fieldIndex(as::B_R_I_SD) >= 0;
  auto n = [&](std::string_view f) { return rt::table::number(a, f); };
  auto put = [&](std::string_view f, double v) { return a.put(f, rt::Value(v)); };
  Status st = Status::Ok();
  for (st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
    // RT_TRY inside the lambda ends only this record's work, so the table is still closed after an
    // error.
    auto step = [&]() -> Status {
      const std::string mag = rt::table::text(a, as::MAG);
      const bool cost = in(mag_k, mag), service = in(mag_u, mag);
      // Prices are cleared before cena0 is read, so the values computed below from it come out as
      // 0.
      if (cost || service) {
        RT_TRY(put(as::CENA0, 0));
        RT_TRY(put(as::CENA_PZ, 0));
      }
      if (zero) {
        // Also ahead of the reads below: a January that zeroes stock opens with 0 units.
        RT_TRY(put(as::ILOSC, 0));
        if (batches) RT_TRY(ZER_PARTIA(a));
      }
      const double ilosc = n(as::ILOSC), cena0 = n(as::CENA0);
      RT_TRY(put(as::CENA_01, cena0));
      if (january_) {
        // The yearly figures start again from the stock on hand.
        RT_TRY(put(as::N_BO_I, ilosc));
        RT_TRY(put(as::N_BO_W, ilosc * cena0));
        for (std::string_view f : {as::N_P_I, as::N_R_I}) RT_TRY(put(f, 0));
        // Falls back to CENA_PZ when CENA0 is 0: 10 units with CENA_PZ 3 open at 30, while N_BO_W
        // above stays 0.
        RT_TRY(put(as::B_BO_W, ilosc * (cena0 != 0 ? cena0 : n(as::CENA_PZ))));
      } else {
        // The month's movements must be added before B_P_I and B_R_I are cleared below: 20 so far
        // and 8 this month give 28.
        RT_TRY(put(as::N_P_I, n(as::N_P_I) + n(as::B_P_I)));
        RT_TRY(put(as::N_R_I, n(as::N_R_I) + n(as::B_R_I)));
        RT_TRY(put(as::B_BO_W, ilosc * cena0));
      }
      RT_TRY(put(as::B_P_I, 0));
      RT_TRY(put(as::B_R_I, 0));
      RT_TRY(put(as::B_BO_I, ilosc));
      // Applies to warehouses in J_MAG_U but only to the first character of J_MAG_K. With "KX", K
      // loses its opening and yearly figures, while X loses just its prices.
      if (mag == mag_k.substr(0, 1) || service)
        for (std::string_view f :
             {as::N_BO_I, as::N_BO_W, as::N_P_I, as::N_R_I, as::B_BO_I, as::B_BO_W})
          RT_TRY(put(f, 0));
      if (has_sd) RT_TRY(put(as::B_R_I_SD, 0));
      return a.commit();
    };
    if (st = step(); !st.ok()) break;
  }
  Status closed = a.close();
  return st.ok() ? closed : st;
}

// Copies the registers that exist and sets the next month's own versions aside. Balances are
// carried forward in zo alone.
Status Closing::carryParties() {
  for (std::string_view reg : {"zo", "zd", "zp", "zf"}) {
    if (!s_.fs().exists(cur(std::string(reg) + ".dbf"))) continue;
    RT_TRY(backup(reg));
    RT_TRY(copyTable(reg));
    if (reg != "zo") continue;
    WorkArea a;
    RT_TRY(a.open(nxt("zo.dbf"), {}, rt::table::Share::kExclusive));
    // A table without these three fields is passed on as copied.
    if (a.fieldIndex("R_BM") >= 0 && a.fieldIndex("X_BM") >= 0 && a.fieldIndex("S_BM") >= 0) {
      for (Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
        // New opening balance, not allowed below 0: 100 + 50 - 30 gives 120, while 100 + 0 - 130
        // gives 0.
        const double r_bo = rt::table::number(a, "R_BO") + rt::table::number(a, "R_BM") -
                            rt::table::number(a, "X_BM");
        RT_TRY(a.put("S_BM", rt::Value(0.0)));
        RT_TRY(a.put("R_BO", rt::Value(r_bo > 0 ? r_bo : 0.0)));
        RT_TRY(a.put("R_BM", rt::Value(0.0)));
        RT_TRY(a.put("X_BM", rt::Value(0.0)));
        RT_TRY(a.commit());
      }
    }
    RT_TRY(a.close());
  }
  return Status::Ok();
}

// Decides whose numbering the next month uses. This month's table is copied when there is none
// yet, or when the next month has no documents and J_ZER_NRD does not begin with T; otherwise the
// existing table stays.
Status Closing::carryKinds(bool next_had_slow, bool without_documents) {
  const bool zer_nrd = rt::beginsEq(param(s_, "J_ZER_NRD"), "T");
  if (!next_had_slow || (without_documents && !zer_nrd)) {
    RT_TRY(copyTable("slow"));
    WorkArea a;
    RT_TRY(a.open(nxt("slow.dbf"), {}, rt::table::Share::kExclusive));
    Status st = Status::Ok();
    // An installed hook takes over the resetting entirely, January included. Without one, counters
    // are zeroed only in January.
    if (closingHooks(s_).resetCounters) {
      st = closingHooks(s_).resetCounters(s_, a, next_bmr_);
    } else if (january_) {
      for (st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
        if (st = a.put(slow::NRD, rt::Value(0.0)); !st.ok()) break;
        if (st = a.commit(); !st.ok()) break;
      }
    }
    Status closed = a.close();
    return st.ok() ? closed : st;
  }
  // The numbering is meant to restart, so this month's counters are not handed over for
  // comparison.
  if (january_ || zer_nrd) return Status::Ok();
  // The next month keeps its own numbering; its re-indexing raises each
  // counter to at least this month's.
  WorkArea src;
  RT_TRY(src.open(cur("slow.dbf"), {}, rt::table::Share::kExclusive));
  rt::table::CopyOptions opt;
  opt.for_cond = "!DELETED()";
  Status st = src.copyTo(nxt("slow_old.dbf"), opt);
  Status closed = src.close();
  return st.ok() ? closed : st;
}

Status Closing::carryAccounts() {
  CashCarry c;
  c.current_pk = cur("pk.dbf");
  c.current_dowod = cur("dowod.dbf");
  c.next_pk = nxt("pk.dbf");
  c.tocz = rt::beginsEq(param(s_, "J_TOCZ_KAS"), "T");
  c.january = january_;
  c.wal = shell::marker(s_, shell::Marker::kWalDbf);
  c.skip_kinds = param(s_, "M_RD_POMIN");
  return carryCashAccounts(s_, c);
}

// Returns at once when the table is already held exclusively, as closeCommand arranges. On refusal
// it tries to reopen the table shared, so the station can go on working, and the previously
// selected area is restored.
bool Closing::firmaExclusive() {
  WorkArea& f = s_.areas().area(kFirmaArea);
  if (f.used() && f.exclusive()) return true;
  const int keep = s_.areas().selected();
  (void)s_.areas().select(kFirmaArea);
  if (f.used()) closeLogged(s_, f);
  bool ok = NET_USE(s_, "firma", "firma", true, 15);
  if (!ok) {
    showMessage(s_, "Wszyscy musza wyjsc z programu", 1);
    (void)NET_USE(s_, "firma", "firma", false, 0.5);
  }
  (void)s_.areas().select(keep);
  return ok;
}

// Until the journal is written a refusal needs no rollback; after that, errors go through fail(),
// which puts the tree back. The order of journal, copies, build, period switch and reconciliation
// is what makes that possible.
bool Closing::run() {
  shell::Vars& v = s_.vars();
  if (!rt::trimAll(v[shell::HH_ARC]).empty()) {
    showMessage(s_, "Praca w archiwum - blokada", 2);
    return false;
  }
  if (!firmaExclusive()) return false;
  // Must precede the reading of BMR, because undoing an earlier closing rewrites it.
  if (!recoverClosing(s_)) return false;
  WorkArea& firma = s_.areas().area(kFirmaArea);
  if (!firma.goTop().ok() || firma.eof())
    return fail(Status::NotFound("Plik firma.dbf niedostepny"));
  bmr_ = rt::trimAll(rt::table::text(firma, firma::BMR));
  if (!shell::isMonthPeriod(bmr_)) return fail(Status::Corrupt("BMR " + bmr_));
  hh_ = dirOf(bmr_);
  v.set(shell::HH, hh_);
  if (!unattended_) {
    const int yy = std::atoi(fourDigitYear(bmr_.substr(3, 2)).c_str());
    const int mm = std::atoi(bmr_.substr(0, 2).c_str());
    const rt::Date last = rt::Date::fromYmd(yy, mm, rt::daysInMonth(yy, mm));
    const std::string name =
        rt::trimAll(shell::MIESIAC(bmr_.substr(0, 2), fourDigitYear(bmr_.substr(3, 2))));
    // The preset answer is N when the month has five or more days to run: on 20 March, 31 March is
    // past 25 March, while on 28 March the limit of 2 April leaves no preset.
    if (!shell::OKNO(s_, "CZY ZAMKNAC  " + name + "  ?", last >= s_.today() + 5 ? "N" : ""))
      return false;
  }
  if (!CREATE_M_NEW(s_, hh_)) return false;
  next_ = v[shell::HH_NEW];
  next_bmr_ = nextPeriod(bmr_);
  // Closing 12.14 leads to 01.15, which starts a new year.
  january_ = next_bmr_.starts_with("01");
  // Opening the next month's stock exclusively shows whether another station is using it, while
  // nothing in the data has changed yet.
  if (s_.fs().exists(nxt("as.dbf"))) {
    WorkArea probe;
    if (!probe.open(nxt("as.dbf"), {}, rt::table::Share::kExclusive).ok()) {
      showMessage(s_, "Wykonac DOWN na serverze", 2);
      return false;
    }
    closeLogged(s_, probe);
  }
  const std::string mem = readFile(s_, s_.path("parametr.mem"));
  if (Status st = writeFile(s_, "KONIEC.TXT", mem); !st.ok()) return fail(st);
  showMessage(s_, "Zamykam biezacy miesiac", -1);
  if (Status st = s_.fs().makeDirs(s_.paths().lower("ZAMKNIJ")); !st.ok()) return fail(st);
  // Placed before the parameter is read, so this marker turns off carrying all notes. A list file
  // can still name some.
  if (shell::marker(s_, shell::Marker::kKelner)) v.assign("J_WZ_PRZEN", rt::Value("N"));
  wz_all_ = rt::beginsEq(param(s_, "J_WZ_PRZEN"), "T");
  const std::string list = "WZ_" + bmr_.substr(3, 2) + "_" + bmr_.substr(0, 2) + ".DBF";
  if (s_.paths().exists(list)) {
    WorkArea l;
    if (!l.open(s_.path(list)).ok()) return fail(Status::Locked("Plik " + list + " niedostepny"));
    showMessage(s_, "Znalazl WZ_.....", 2);
    for (Status st = l.goTop(); st.ok() && !l.eof(); st = l.skip(1))
      if (!l.deleted())
        wz_list_[rt::trimAll(rt::table::text(l, "ODB"))][rt::trimAll(rt::table::text(l, "NRD"))] =
            true;
    closeLogged(s_, l);
    carry_ = true;
  }
  carry_ = carry_ || wz_all_;
  // Nothing has changed yet; from here the journal says how to go back.
  for (int n = 2; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != kProgramArea && s_.areas().area(n).used()) closeLogged(s_, s_.areas().area(n));
  // From here fail() has to reopen the working tables. Areas 1 and kProgramArea stay open.
  areas_closed_ = true;
  Journal j;
  j.bmr = bmr_;
  j.next = next_;
  const std::string next_real = s_.paths().lower(next_), old_real = next_real + ".old";
  // An empty directory counts as no next month, so a rollback may delete it.
  j.had_next = std::filesystem::exists(next_real) && !std::filesystem::is_empty(next_real);
  for (const char* c : kCounters)
    if (firma.fieldIndex(c) >= 0) j.counters[c] = rt::table::number(firma, c);
  if (carry_ && !fa_only_) j.cur = hh_;
  // The journal before the marker: a marker is never left without the
  // journal that takes it away again.
  if (Status st = writeFile(s_, journalOf(bmr_, ".JRN"), writeText(j)); !st.ok()) return fail(st);
  journaled_ = true;
  if (!fa_only_)
    if (Status st = writeFile(s_, closingMarker(bmr_), mem); !st.ok()) return fail(st);
  // The original is renamed first and the work is done on a copy. If the run stops between the two
  // steps, .old exists and recovery renames it back.
  if (j.had_next) {
    if (Status st = s_.fs().rename(next_real, old_real); !st.ok()) return fail(st);
    if (Status st = copyDir(s_, old_real, next_real); !st.ok()) return fail(st);
  } else if (Status st = s_.fs().makeDirs(next_real); !st.ok()) {
    return fail(st);
  }
  if (!j.cur.empty()) {
    // The closed month loses its carried notes: kept whole until done.
    const std::string cur_real = s_.paths().lower(hh_);
    if (Status st = copyDir(s_, cur_real, cur_real + ".cur.tmp"); !st.ok()) return fail(st);
    // The rename comes after a full copy, so a directory ending in .cur is complete; a cut-off
    // copy keeps the .tmp ending and recovery throws it away.
    if (Status st = s_.fs().rename(cur_real + ".cur.tmp", cur_real + ".cur"); !st.ok())
      return fail(st);
  }

  std::map<std::string, double> counters;
  // A January that already had files keeps the current counters.
  if (january_ && !j.had_next)
    for (const auto& [k, val] : j.counters) counters[k] = 0;
  // The settlements-only closing: the registers and the open items, into
  // a next month whose stock and documents stay as they are.
  auto settlements = [&]() -> Status {
    RT_TRY(carryParties());
    RT_TRY(backup("fa_N", false));
    return copyTable("fa_N", "OBWN+OBMA<>0");
  };
  auto build = [&]() -> Status {
    if (fa_only_) return settlements();
    if (!counters.empty()) RT_TRY(putFirma(s_, bmr_, counters));
    // Before carryStock, because the units given back here have to be part of the next month's
    // opening stock.
    if (!j.cur.empty()) RT_TRY(carryNotes());
    RT_TRY(carryStock());
    RT_TRY(carryParties());
    RT_TRY(exciseCounter());
    if (!s_.fs().exists(nxt("dow.dbf"))) {
      uzgadniac_ = false;
      RT_TRY(emptyLike("dow"));
    }
    if (s_.fs().exists(cur("p23.dbf")) && !s_.fs().exists(nxt("p23.dbf"))) RT_TRY(copyTable("p23"));
    bool without_documents = false;
    if (!s_.fs().exists(nxt("dowod.dbf"))) {
      uzgadniac_ = false;
      RT_TRY(emptyLike("dowod"));
    } else {
      WorkArea d;
      RT_TRY(d.open(nxt("dowod.dbf")));
      // The table exists but holds no records, which lets carryKinds replace the numbering.
      without_documents = d.lastRec() == 0;
      RT_TRY(d.close());
    }
    RT_TRY(backup("fa_N", false));
    RT_TRY(copyTable("fa_N", "OBWN+OBMA<>0"));
    const bool had_slow = s_.fs().exists(nxt("slow.dbf"));
    RT_TRY(carryKinds(had_slow, without_documents));
    RT_TRY(carryAccounts());
    return Status::Ok();
  };
  if (Status st = build(); !st.ok()) return fail(st);
  // HH still names the closed month, so the tables just set aside in the next month survive for
  // the reconciliation.
  KASUJ_AS_(s_);
  // The empty map leaves the counters alone. The switch has to come before the re-indexing, which
  // works on the new period.
  if (Status st = putFirma(s_, next_bmr_, {}); !st.ok())
    return fail(Status::Io("Plik firma.dbf niedostepny"));
  v.set(shell::KOREKTA__AS, false);
  if (!INIT_NTX(s_, "BEZ_INIT_DBF")) return fail(Status::Ok());
  if (fa_only_) {
    // Re-indexing for a closing resets the month's stock: without the
    // reconciliation the next month's own movements would be lost.
    if (!KOREKTA_AS(s_)) return fail(Status::Ok());
    if (closingHooks(s_).ZO_FN_KOR && !closingHooks(s_).ZO_FN_KOR(s_)) return fail(Status::Ok());
  } else if (uzgadniac_ || wz_all_ || carry_) {
    // Notes carried by the list as well: their lines issue the next
    // month's stock only through the reconciliation.
    bool ok;
    if (shell::marker(s_, shell::Marker::kBoZbKor)) {
      const bool others = KOREKTA_AS(s_, std::string(",BO,ZB,"), true);
      // The call stands to the left of &&, so the second pass runs even when the first one failed.
      ok = KOREKTA_AS(s_, std::string(",BO,ZB,"), false) && others;
    } else {
      ok = KOREKTA_AS(s_);
    }
    if (!ok) return fail(Status::Ok());
    if (closingHooks(s_).ZO_FN_KOR && !closingHooks(s_).ZO_FN_KOR(s_)) return fail(Status::Ok());
  }
  v.set(shell::KOREKTA__AS, false);
  // The closing is done from here on; what follows is clean-up that
  // recoverClosing finishes when it is cut short.
  if (Status st = s_.fs().rename(s_.paths().lower(journalOf(bmr_, ".JRN")),
                                 s_.paths().lower(journalOf(bmr_, ".OK")));
      !st.ok())
    return fail(st);
  // The .JRN is gone, so the rollback no longer applies; the call below finds the .OK file and
  // clears the leftovers.
  journaled_ = false;
  if (!recoverClosing(s_)) return false;
  for (int n = 2; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != kProgramArea && s_.areas().area(n).used()) closeLogged(s_, s_.areas().area(n));
  // A false result here does not undo the closing, as the period has already moved on.
  return INIT_DBF(s_);
}

}  // namespace

// Gives ZAMKNIJ\R2014M03.TXT for "03.14". The text must have the full MM.RR form, since both parts
// are cut out by position.
std::string closingMarker(std::string_view bmr) {
  return "ZAMKNIJ\\R" + fourDigitYear(bmr.substr(3, 2)) + "M" + std::string(bmr.substr(0, 2)) +
         ".TXT";
}

// Stores the next month's directory in HH_NEW, which run() reads right after. Only the year's
// directory is created here, "14" for 14\04; the month's own follows once the journal is written.
bool CREATE_M_NEW(shell::Session& s, std::string_view period) {
  shell::Vars& v = s.vars();
  if (!rt::trimAll(v[shell::HH_ARC]).empty()) {
    showMessage(s, "Praca w archiwum - blokada", 2);
    return false;
  }
  const std::string next = nextPeriodDir(period);
  if (next.empty()) return false;
  v.set(shell::HH_NEW, next);
  if (Status st = s.fs().makeDirs(s.paths().lower(next.substr(0, 2))); !st.ok()) {
    showMessage(s, st.message(), 2);
    return false;
  }
  return true;
}

// Deletes the tables set aside by backup() in the directory HH names, so callers must set HH
// first. A failed removal is logged and the rest still goes on. The index of fa_n_ is left alone,
// as backup() is told not to move one.
void KASUJ_AS_(shell::Session& s) {
  const std::string& hh = s.vars()[shell::HH];
  for (const char* name : {"as_", "zo_", "zd_", "zp_", "zf_", "fa_n_", "fa_r_"}) {
    const std::string base = hh + "\\" + name;
    if (s.paths().exists(base + ".dbf")) logFailure(s, s.fs().remove(s.path(base + ".dbf")), base);
    if (std::string_view(name) != "fa_n_" && s.paths().exists(base + ".ntx"))
      logFailure(s, s.fs().remove(s.path(base + ".ntx")), base);
  }
}

// Handles each journal found in ZAMKNIJ and returns false as soon as one cannot be completed. The
// steps can be repeated, so a recovery that was itself cut short picks up again on the next call.
bool recoverClosing(shell::Session& s) {
  auto entries = s.fs().list(s.path("ZAMKNIJ"));
  if (!entries.ok()) return true;
  for (const auto& e : *entries) {
    const std::string up = rt::upperAscii(e.name);
    // Markers ending in .TXT and unfinished .tmp files match neither ending.
    const bool open = up.ends_with(".JRN"), done = up.ends_with(".OK");
    if (!open && !done) continue;
    const std::string path = s.path("ZAMKNIJ\\" + e.name);
    Journal j;
    if (!readJournal(readFile(s, path), j)) continue;
    const std::string next_real = s.paths().lower(j.next), old_real = next_real + ".old";
    Status st = Status::Ok();
    if (open) {
      // Back to the state before the closing began.
      if (std::filesystem::exists(old_real)) {
        // If the run stops after the removal, .old is still there and the next call completes the
        // rename.
        st = removeTree(next_real);
        if (st.ok()) st = s.fs().rename(old_real, next_real);
      } else if (!j.had_next) {
        st = removeTree(next_real);
      }
      if (st.ok() && !j.cur.empty()) {
        // The same exchange for the closed month. Without a .cur directory its files had not been
        // touched yet, so only the partial copy is removed.
        const std::string cur_real = s.paths().lower(j.cur), kept = cur_real + ".cur";
        if (std::filesystem::exists(kept)) {
          st = removeTree(cur_real);
          if (st.ok()) st = s.fs().rename(kept, cur_real);
        }
        if (st.ok()) st = removeTree(kept + ".tmp");
      }
      // The directories come first: the company record gets its old period once the files match
      // it.
      if (st.ok()) st = putFirma(s, j.bmr, j.counters);
    } else {
      // The closing stands, so the kept originals are dropped.
      st = removeTree(old_real);
      if (st.ok() && !j.cur.empty()) st = removeTree(s.paths().lower(j.cur) + ".cur");
      if (st.ok()) {
        const std::string keep = s.vars()[shell::HH];
        // KASUJ_AS_ works on HH, so it is pointed at the new month for the call and then put back.
        s.vars().set(shell::HH, j.next);
        KASUJ_AS_(s);
        s.vars().set(shell::HH, keep);
      }
    }
    if (st.ok()) st = s.fs().remove(s.path(closingMarker(j.bmr)));
    // The journal goes last: after a failure in any earlier step it is still there to be worked
    // through again.
    if (st.ok()) st = s.fs().remove(path);
    if (!st.ok()) {
      showMessage(s, st.message(), 3);
      return false;
    }
    if (open) logError(s, "Przerwane zamkniecie miesiaca " + j.bmr + " wycofane");
  }
  return true;
}

// Moves the company's period back one month without deleting or copying month data. It needs the
// earlier month's stock table, exclusive use of firma.dbf and a yes from the user.
bool ZM_BMR(shell::Session& s) {
  shell::Vars& v = s.vars();
  if (!rt::trimAll(v[shell::HH_ARC]).empty()) {
    showMessage(s, "Praca w archiwum - blokada", 2);
    return false;
  }
  WorkArea& firma = s.areas().area(kFirmaArea);
  std::string bmr;
  if (firma.used() && firma.goTop().ok() && !firma.eof())
    bmr = rt::trimAll(rt::table::text(firma, firma::BMR));
  if (!shell::isMonthPeriod(bmr)) return false;
  v.set(shell::HH, dirOf(bmr));
  const std::string old = previousPeriodDir(dirOf(bmr));
  v.set(shell::HH_OLD, old);
  if (!s.paths().exists(old + "\\as.dbf")) {
    showMessage(s, "Zmiana nie jest mozliwa /brak baz/", 2);
    return false;
  }
  if (Status st = writeFile(s, "KONIEC.TXT", readFile(s, s.path("parametr.mem"))); !st.ok()) {
    showMessage(s, st.message(), 2);
    return false;
  }
  (void)s.areas().select(kFirmaArea);
  closeLogged(s, firma);
  if (!NET_USE(s, "firma", "firma", true, 0.5)) {
    showMessage(s, "Wszyscy musza wyjsc z programu", 2);
    (void)NET_USE(s, "firma", "firma", false, 0.5);
    return false;
  }
  const std::string prev = previousPeriod(bmr);
  const std::string name =
      rt::trimAll(shell::MIESIAC(prev.substr(0, 2), fourDigitYear(prev.substr(3, 2))));
  // N is the preset answer. A refusal gives up the exclusive hold and tries to reopen firma.dbf
  // shared.
  if (!shell::OKNO(s, "Chcesz miec  " + name + "  ?", "N")) {
    closeLogged(s, firma);
    (void)NET_USE(s, "firma", "firma", false, 15);
    return false;
  }
  showMessage(s, "Zmieniam okres na " + name, -1);
  std::map<std::string, double> none;
  if (Status st = putFirma(s, prev, none); !st.ok()) {
    showMessage(s, st.message(), 2);
    return false;
  }
  // Starts at area 1, unlike the closing, so the exclusively held firma.dbf is released too before
  // INIT_DBF.
  for (int n = 1; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != kProgramArea && s.areas().area(n).used()) closeLogged(s, s.areas().area(n));
  return INIT_DBF(s, old);
}

// Chooses the month kept in HH_OLD and leaves the company's period as it is. With previous set it
// takes the month before the current one; otherwise that month is only the preset in the form.
bool WYBR_MIES(shell::Session& s, bool previous) {
  shell::Vars& v = s.vars();
  WorkArea& firma = s.areas().area(kFirmaArea);
  std::string bmr;
  if (firma.used() && firma.goTop().ok() && !firma.eof())
    bmr = rt::trimAll(rt::table::text(firma, firma::BMR));
  const std::string before = previousPeriod(bmr);
  int yy = before.empty() ? 0 : std::atoi(before.substr(3, 2).c_str());
  int mm = before.empty() ? 1 : std::atoi(before.substr(0, 2).c_str());
  if (!previous) {
    rt::term::Terminal& t = s.term();
    t.say(2, 8, " Wybor miesiaca i roku                     ", rt::term::Attr{15, 0, false});
    rt::Value rok(static_cast<double>(yy)), mies(static_cast<double>(mm));
    rt::ui::Form f(t);
    f.sayGet(2, 54, "Rok :", rok, "99");
    f.sayGet(2, 68, "Miesiac :", mies, "99").valid([](rt::Value& x) {
      return x.num() >= 1 && x.num() <= 12;
    });
    f.read();
    if (f.abandoned()) return false;
    yy = static_cast<int>(rok.num());
    mm = static_cast<int>(mies.num());
  }
  const std::string old = shell::STR2(yy) + "\\" + shell::STR2(mm);
  v.set(shell::HH_OLD, old);
  // HH_OLD has already been set at this point and keeps the chosen month even when its stock table
  // is missing.
  if (!s.paths().exists(old + "\\as.dbf")) return false;
  // The one-copy guard's table stays open: it holds this copy's place.
  for (int n = 2; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != kProgramArea && s.areas().area(n).used()) closeLogged(s, s.areas().area(n));
  (void)s.areas().select(kFirmaArea);
  return INIT_DBF(s, old);
}

// A new Closing for each call, so no flag or list from an earlier attempt carries over.
bool M_CLOSE(shell::Session& s, bool unattended) { return Closing(s, unattended).run(); }

bool M_CLOSE_FA_N(shell::Session& s) { return Closing(s, true, true).run(); }

}  // namespace store
