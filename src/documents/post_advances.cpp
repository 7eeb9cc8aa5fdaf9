/*
 * Keeps the advance register in step with documents that have just been stored. advanceMode picks
 * the case from the kind and the remarks, and DOD_ZALICZKI then opens the register, reads the
 * stored lines back from dow and gathers its changes in one Edit, written once at the end. In mode
 * "0" an advance is appended after open duplicates of its number are removed; in mode "1" the
 * advance's running total ROZLICZ grows and a settlement record is appended beside it. Seeks
 * depend on fixed-width key parts, so party and number must be padded exactly as the index has
 * them.
 */
#include "documents/post_advances.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "documents/post_side_tables.h"
#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using rt::table::WorkArea;

namespace {

// The plain columns describe the advance, those ending in _1 the invoice that settles it, and
// those ending in _2 the removal of a record. The key starts with party (8), RD (3) and NRD (8),
// then RODZAJ and ROZLICZONA. A seek on the first 19 characters therefore reaches all records of
// one advance, and adding "0 " reaches only one that is still open. Changing a width or the key
// order breaks both seeks in DOD_ZALICZKI.
const SideTable kRegister{
    "ZALICZKI\\DOWOD",
    "ODB,C,8,0,RD,C,3,0,NRD,C,8,0,DATA,D,8,0,RODZAJ,C,1,0,ROZLICZONA,C,1,0,MAG,C,1,0,"
    "INDEKS,C,8,0,NAZWA,C,30,0,JM,C,3,0,PODATEK0,C,2,0,NB,C,1,0,NETTO,N,18,4,VAT,N,14,4,"
    "BRUTTO,N,18,4,R_DATA,D,8,0,R_CZAS,C,8,0,ZAP,C,1,0,OPERATOR,C,1,0,RD_1,C,3,0,NRD_1,C,8,0,"
    "DATA_1,D,8,0,BRUTTO_1,N,14,2,R_DATA_1,D,8,0,R_CZAS_1,C,8,0,ZAP_1,C,1,0,OPERATOR_1,C,1,0,"
    "ROZLICZ,N,14,2,UWAGI_2,C,30,0,R_DATA_2,D,8,0,R_CZAS_2,C,8,0,OPERATOR_2,C,1,0,X_,C,1,0",
    "odb+rd+nrd+rodzaj+rozliczona+STR(RECNO(),4)"};

// Local time as HH:MM:SS, exactly the eight characters of the R_CZAS columns.
std::string timeText(shell::Session& s) {
  const std::time_t now = s.clock().now();
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// A failed read or a value that is not text comes back as an empty string, so callers can join and
// compare fields without checking each one.
std::string field(const WorkArea& a, std::string_view f) {
  auto v = a.get(f);
  return v.ok() && v->isText() ? v->text() : std::string();
}
double numField(const WorkArea& a, std::string_view f) {
  auto v = a.get(f);
  return v.ok() ? v->num() : 0;
}

// The first stored line, and DD_PLUS: the gross of the lines with a
// positive quantity, and of the returned advances entered negative.
struct Lines {
  // Values by field name, ready to be copied into a new register record of the same field names.
  std::map<std::string, Value, std::less<>> first;
  double plus = 0;
};

// Walks the document's lines in order 1 from the first one with its RD and NRD. The loop tests the
// key itself, so a document without lines gives an empty `first` and a `plus` of 0. The dow area
// is left in order 1, at the record where the walk stopped.
rt::Result<Lines> readLines(shell::Session& s, const Posted& p) {
  WorkArea& dow = s.areas().area(store::kDowArea);
  const std::string key = p.RD + p.NRD;
  Lines out;
  RT_TRY(dow.setOrder(1));
  RT_TRY(dow.seek(Value(key)));
  while (!dow.eof() && store::get(dow, store::dow::RD) + store::get(dow, store::dow::NRD) == key) {
    if (out.first.empty())
      for (const char* f : {"MAG", "INDEKS", "NAZWA", "JM", "PODATEK0", "NB"})
        out.first[f] = Value(field(dow, f));
    const double q = numField(dow, "ILOSC"), w = numField(dow, "WARTOSC");
    // With NB "B" WARTOSC already includes the tax; otherwise PODATEK is added, so 500.00 and
    // 115.00 give 615.00.
    const double gross = field(dow, "NB") == "B" ? w : w + numField(dow, "PODATEK");
    // A returned advance counts by its absolute gross because it uses up the advance just as goods
    // do: goods of 123.00 and a return of -492.00 make 615.00. Other lines without a positive
    // quantity add nothing.
    if (q > 0)
      out.plus += gross;
    else if (rt::beginsEq(field(dow, "NAZWA"), "ZWROT ZALICZKI"))
      out.plus += std::abs(gross);
    RT_TRY(dow.skip(1));
  }
  return out;
}

}  // namespace

const SideTable& advanceRegister() { return kRegister; }

// At most eight characters after "FZ " are read, and atof stops at the first one that is no part
// of a number, so "FZ 7 ZA TOWAR" gives 7 padded to eight places, as NRD is stored.
std::string FUN_FZ_NRD(const Header& h) {
  for (const std::string* line : {&h.M_ODBIORCA, &h.M_ODBIORC1})
    if (rt::beginsEq(*line, "FZ ")) {
      const std::string digits = rt::trimAll(line->size() > 3 ? line->substr(3, 8) : "");
      // Leaving the loop here means that a first line starting with "FZ " but without a digit
      // after it gives blank, and the second line is not tried.
      if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0]))) break;
      return rt::strNum(std::atof(digits.c_str()), 8, 0);
    }
  return std::string(8, ' ');
}

std::string advanceMode(shell::Session& s, const Document& d, const Kind& k) {
  if (!shell::marker(s, shell::Marker::kZaliczki) || d.mode != Mode::kNew ||
      rt::trimAll(d.h.M_ODB).empty() || !k.sale())
    return {};
  // "FZ " has to be tested before the wider "F": an advance whose own remarks name another advance
  // would otherwise be taken for a final invoice.
  if (k.is("FZ ")) return "0";
  if (k.is("F") && !rt::trimAll(FUN_FZ_NRD(d.h)).empty()) return "1";
  return {};
}

bool DOD_ZALICZKI(shell::Session& s, const Document& d, const Posted& p, std::string_view mode) {
  if (d.mode != Mode::kNew) {
    store::showMessage(s, "Nie zmieniam bazy zaliczek", 5);
    return false;
  }
  WorkArea a;
  if (rt::Status st = openSideTable(s, a, kRegister); !st.ok()) {
    store::showMessage(s, "1. Problem z " + kRegister.name, 3);
    return false;
  }
  auto lines = readLines(s, p);
  // Cut and padded to the column width, because the parts are joined into one key and a shorter
  // code would shift everything after it.
  const std::string odb = rt::padRight(d.h.M_ODB, 8).substr(0, 8);
  const std::string op = rt::padRight(std::string(s.vars()[shell::M_NR]), 1).substr(0, 1);
  const rt::Date today = s.today();
  const std::string now = timeText(s);
  store::Edit e(s, 1);
  // Starts from the result of reading the lines, so a failed read skips both branches and `lines`
  // is used only when it holds a value.
  rt::Status st = lines.status();
  auto seek = [&](const std::string& key) -> rt::Result<bool> {
    RT_TRY(a.seek(Value(key)));
    return a.found();
  };
  if (st.ok() && mode == "0") {
    const std::string key = odb + p.RD + p.NRD;
    // "0 " is RODZAJ "0" with ROZLICZONA blank. An advance already settled has "2" there, is not
    // found, and so does not start the removal.
    auto twice = seek(key + "0 ");
    if (!twice.ok()) st = twice.status();
    if (st.ok() && *twice) {
      const rt::Value date = *a.get("DATA");
      store::showMessage(s, "Kasuje bo dublujesz nr zal", 5);
      store::showMessage(
          s,
          "Kasuje " + odb + ", " + p.RD + p.NRD + " " + (date.isDate() ? date.date().dtoc() : ""),
          5);
      // Goes back to the start of this party and number, without RODZAJ, so that settlement
      // records ("1") of the replaced advance go too. They carry the same DATA, copied from it;
      // records with another date are kept.
      st = a.seek(Value(key));
      for (; st.ok() && !a.eof() && field(a, "ODB") + field(a, "RD") + field(a, "NRD") == key;
           st = a.skip(1)) {
        auto v = a.get("DATA");
        if (!v.ok() || !store::sameStored(*v, date)) continue;
        e.record(a, a.recno())
            .set("UWAGI_2", Value(rt::pl("kasuje bo ") + op + rt::pl(" zakłada nową")))
            .set("R_DATA_2", Value(today))
            .set("R_CZAS_2", Value(now))
            .set("OPERATOR_2", Value(op))
            .remove();
      }
    }
    if (st.ok()) {
      store::Edit::Part& n = e.append(a);
      for (const auto& [f, v] : lines->first) n.set(f, v);
      n.set("ODB", Value(odb))
          .set("RD", Value(p.RD))
          .set("NRD", Value(p.NRD))
          .set("DATA", Value(d.h.M_DATA))
          .set("RODZAJ", Value("0"))
          .set("ROZLICZONA", Value(" "))
          .set("NETTO", Value(p.NETTO))
          .set("VAT", Value(p.VAT))
          .set("BRUTTO", Value(p.NETTO + p.VAT))
          .set("R_DATA", Value(today))
          .set("R_CZAS", Value(now))
          .set("ZAP", Value(" "))
          .set("OPERATOR", Value(op));
    }
  } else if (st.ok()) {
    const std::string fz = FUN_FZ_NRD(d.h);
    // Finds only an open advance of the same party. One already settled in full is keyed "02" and
    // is reported as not there.
    auto open = seek(odb + "FZ " + fz + "0 ");
    if (!open.ok()) st = open.status();
    if (st.ok() && !*open) {
      store::showMessage(s, "Brak zaliczki FZ " + rt::trimAll(fz), 5);
      store::logFailure(s, a.close(), kRegister.name);
      return false;
    }
    if (st.ok()) {
      const double amount = lines->plus;
      const double settled = numField(a, "ROZLICZ") + amount;
      // The half-grosz tolerance keeps rounding in the doubles from leaving a fully paid advance
      // open: with BRUTTO 1230.00, a total of 615.00 stays open and 1230.00 gives "2".
      const std::string done = settled >= numField(a, "BRUTTO") - 0.005 ? "2" : " ";
      std::map<std::string, Value, std::less<>> advance;
      for (int i = 0; i < a.fieldCount(); ++i) advance[a.field(i).name] = *a.get(i);
      e.record(a, a.recno())
          .derive([amount](store::EditFields& f) {
            // Adds to the value the edit hands over rather than to the total read above, and
            // decides about "2" from that sum.
            const double now_settled = f.num("ROZLICZ") + amount;
            f.set("ROZLICZ", Value(now_settled));
            if (now_settled >= f.num("BRUTTO") - 0.005) f.set("ROZLICZONA", Value("2"));
          })
          .check([](store::EditFields& f) {
            // Settled in full meanwhile by another station's invoice.
            return rt::beginsEq(f.stored("ROZLICZONA").text(), "2")
                       ? rt::Status::Changed("zaliczka juz rozliczona")
                       : rt::Status::Ok();
          });
      store::Edit::Part& n = e.append(a);
      // The new record takes over the advance's own columns but not its _1 and _2 ones. RODZAJ,
      // ROZLICZONA and ROZLICZ are copied too and then replaced below, so these sets must come
      // after the loop. ROZLICZ here is this invoice's amount, while on the advance it is the
      // running total.
      for (const auto& [f, v] : advance)
        if (f.rfind("_1") == std::string::npos && !f.ends_with("_2")) n.set(f, v);
      n.set("RODZAJ", Value("1"))
          .set("ROZLICZONA", Value(done))
          .set("RD_1", Value(p.RD))
          .set("NRD_1", Value(p.NRD))
          .set("DATA_1", Value(d.h.M_DATA))
          .set("BRUTTO_1", Value(amount))
          .set("R_DATA_1", Value(today))
          .set("R_CZAS_1", Value(now))
          .set("ZAP_1", Value(" "))
          .set("OPERATOR_1", Value(op))
          .set("ROZLICZ", Value(amount));
    }
  }
  if (st.ok()) st = e.write();
  // The register is closed whether or not the write went through, and the first error is the one
  // shown.
  rt::Status closed = a.close();
  if (st.ok()) st = closed;
  if (!st.ok()) {
    store::showEditFailure(s, st, "baza zaliczek");
    return false;
  }
  return true;
}

}  // namespace documents
