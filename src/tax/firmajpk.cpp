/*
 * Writes the company's tax-file data into record 1 of firmajpk, carrying one status through every
 * step so that the first failure stops the writes and is what the caller gets.
 */
#include "tax/firmajpk.h"

#include "rt/table/workarea.h"
#include "store/tworz.h"

namespace tax {

bool TWORZ_FIRMAJPK(shell::Session& s) {
  return store::TWORZ(s,
                      "firmajpk,KOD_US,C,4,0,REGON,C,20,0,WOJ,C,30,0,POW,C,30,0,GMINA,C,30,0,"
                      "ULICA,C,30,0,NR_DOMU,C,10,0,POCZTA,C,30,0,X,C,1,0");
}

rt::Status storeFirmaJpk(shell::Session& s, const FirmaJpk& v) {
  const std::string path = s.path("firmajpk.dbf");
  // Only a missing table is created, since creation leaves it empty and would drop the stored
  // record.
  if (!s.fs().exists(path) && !TWORZ_FIRMAJPK(s))
    return rt::Status::Io("Plik firmajpk niedostepny");
  rt::table::WorkArea a(s.fs());
  rt::Status st = a.open(path, "firmajpk");
  if (!st.ok()) return st;
  if (a.lastRec() == 0)
    st = a.appendBlank();
  else if (st = a.goTo(1); st.ok())
    st = a.lockRecord();
  const std::pair<const char*, const std::string*> fields[] = {
      {"KOD_US", &v.kod_us}, {"REGON", &v.regon}, {"WOJ", &v.woj},         {"POW", &v.pow},
      {"GMINA", &v.gmina},   {"ULICA", &v.ulica}, {"NR_DOMU", &v.nr_domu}, {"POCZTA", &v.poczta}};
  for (const auto& [name, value] : fields)
    if (st.ok()) st = a.put(name, rt::Value(*value));
  if (st.ok()) st = a.commit();
  // Unlock and close run even after a failed write; their own errors count only when nothing
  // failed earlier.
  if (const rt::Status unlocked = a.unlock(); st.ok()) st = unlocked;
  if (const rt::Status closed = a.close(); st.ok()) st = closed;
  return st;
}

}  // namespace tax
