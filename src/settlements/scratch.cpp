/*
 * Copies the marking into the station's own dbf table, one record per item. writeScratch works out
 * the path, makes the directory, creates the table from scratchFields, opens it exclusively and
 * hands it to fill. The names fill puts must match those in scratchFields, so the two lists change
 * together.
 */
#include "settlements/scratch.h"

#include "documents/print/channel.h"
#include "rt/core/xtext.h"
#include "rt/table/dbf.h"

namespace settlements {

using rt::Status;
using rt::Type;
using rt::Value;
using rt::table::FieldDef;

std::string scratchTable(Session& s) { return "rob\\fa_n" + print::stationDigits(s) + ".dbf"; }

namespace {

std::vector<FieldDef> scratchFields() {
  return {
      {"R_P", Type::kChar, 1, 0},  {"RD", Type::kChar, 3, 0},       {"NRD", Type::kChar, 8, 0},
      {"DATA", Type::kDate, 8, 0}, {"MAG", Type::kChar, 1, 0},      {"TRESC", Type::kChar, 17, 0},
      {"KTO", Type::kChar, 1, 0},  {"ODB", Type::kChar, 8, 0},      {"OBWN", Type::kNum, 14, 2},
      {"OBMA", Type::kNum, 14, 2}, {"TERMIN", Type::kDate, 8, 0},   {"SPZ", Type::kChar, 1, 0},
      {"TEZ", Type::kNum, 4, 0},   {"WALUTA_X", Type::kChar, 1, 0}, {"WALUTA", Type::kChar, 3, 0},
      {"KURS", Type::kNum, 12, 6}, {"ZAP", Type::kChar, 1, 0}};
}

// Items and marks are read by the same index n, so the records follow the marking's order. The
// first step to fail ends the loop and its status goes back to writeScratch.
Status fill(rt::table::WorkArea& a, const Marking& m) {
  for (size_t n = 0; n < m.items().size(); ++n) {
    const Item& i = m.items()[n];
    RT_TRY(a.appendBlank());
    RT_TRY(a.put("R_P", Value(i.r_p)));
    RT_TRY(a.put("RD", Value(i.rd)));
    RT_TRY(a.put("NRD", Value(i.nrd)));
    RT_TRY(a.put("DATA", Value(i.data)));
    RT_TRY(a.put("MAG", Value(i.mag)));
    RT_TRY(a.put("TRESC", Value(i.tresc)));
    RT_TRY(a.put("KTO", Value(i.kto)));
    RT_TRY(a.put("ODB", Value(i.odb)));
    RT_TRY(a.put("OBWN", Value(zl(i.wn))));
    RT_TRY(a.put("OBMA", Value(zl(i.ma))));
    RT_TRY(a.put("TERMIN", Value(i.termin)));
    RT_TRY(a.put("SPZ", Value(i.spz)));
    RT_TRY(a.put("TEZ", Value(i.tez)));
    RT_TRY(a.put("WALUTA_X", Value(i.waluta_x)));
    RT_TRY(a.put("WALUTA", Value(i.waluta)));
    RT_TRY(a.put("KURS", Value(i.kurs)));
    // Taken from the marking's flag and not from the item's own zap, which callers can change
    // through items().
    RT_TRY(a.put("ZAP", Value(m.marked(n) ? "X" : " ")));
    RT_TRY(a.commit());
  }
  return Status::Ok();
}

}  // namespace

Status writeScratch(Session& s, const Marking& m) {
  const std::string name = scratchTable(s);
  const std::string path = s.paths().lower(name);
  // One message serves the three failures that come before any record is written: directory,
  // creation and opening.
  const Status unavailable = Status::Locked("Plik " + name + " niedostepny");
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !s.fs().makeDirs(path.substr(0, slash)).ok())
    return unavailable;
  if (!rt::table::DbfFile::create(s.fs(), path, scratchFields()).ok()) return unavailable;
  rt::table::WorkArea a(s.fs());
  if (!a.open(path, {}, rt::table::Share::kExclusive).ok()) return unavailable;
  const Status st = fill(a, m);
  // The table is closed even after a failed fill. The fill's failure is then the one returned; a
  // failed close counts only when the fill went through.
  const Status closed = a.close();
  return st.ok() ? closed : st;
}

}  // namespace settlements
