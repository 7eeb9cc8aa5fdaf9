/*
 * Keeps a document's note list, reservation totals and due date consistent, and copies its header
 * into the session's variables. The members work on the Document alone and touch neither table nor
 * session. publish copies one way, so a header changed afterwards must be published again before a
 * routine that reads the variables sees it.
 */
#include "documents/document.h"

#include <algorithm>

#include "shell/base/vars.h"
#include "store/names.h"

namespace documents {

using rt::Value;

bool Document::hasNote(const LoadedNote& n) const {
  // Equality covers rd, nrd, odb and period, so the same number read from another month's tables
  // counts as a different note.
  return std::find(notes.begin(), notes.end(), n) != notes.end();
}

bool Document::addNote(const LoadedNote& n) {
  if (hasNote(n)) return false;
  notes.push_back(n);
  return true;
}

// One entry per mag and indeks, compared exactly, padding included: 3 and then 7 on the same pair
// leave a single entry of 10.
void Document::reserve(std::string_view mag, std::string_view indeks, double quantity) {
  for (Reservation& r : reservations)
    if (r.mag == mag && r.indeks == indeks) {
      r.quantity += quantity;
      return;
    }
  reservations.push_back({std::string(mag), std::string(indeks), quantity});
}

void Document::fixTerm() {
  if (h.M_TEZ < 0) h.M_TEZ = 0;
  // Without a document date the term stays empty; a fractional M_TEZ is cut to whole days.
  h.M_TERMIN = h.M_DATA.empty() ? rt::Date() : h.M_DATA + static_cast<int>(h.M_TEZ);
}

rt::table::WorkArea& lines(shell::Session& s) { return s.areas().area(store::kDdArea); }

void publish(shell::Session& s, const Document& d) {
  shell::Vars& v = s.vars();
  const Header& h = d.h;
  v.set(shell::M_RD, Value(h.M_RD));
  v.set(shell::M_NRD, Value(h.M_NRD));
  v.set(shell::M_DATA, Value(h.M_DATA));
  v.set(shell::M_SPZ, Value(h.M_SPZ));
  v.set(shell::M_TEZ, Value(h.M_TEZ));
  v.set(shell::M_TERMIN, Value(h.M_TERMIN));
  v.set(shell::M_MAG, Value(h.M_MAG));
  v.set(shell::M_ODB, Value(h.M_ODB));
  v.set(shell::M_NODB, Value(h.M_NODB));
  v.set(shell::M_NODB1, Value(h.M_NODB1));
  v.set(shell::M_NODB2, Value(h.M_NODB2));
  v.set(shell::M_KODB, Value(h.M_KODB));
  v.set(shell::M_MODB, Value(h.M_MODB));
  v.set(shell::M_UODB, Value(h.M_UODB));
  v.set(shell::M_REGON, Value(h.M_REGON));
  v.set(shell::M_NIP_KRAJ, Value(h.M_NIP_KRAJ));
  v.set(shell::M_TEL, Value(h.M_TEL));
  v.set(shell::M_BODB, Value(h.M_BODB));
  v.set(shell::M_NRBO, Value(h.M_NRBO));
  v.set(shell::M_ODBIORCA, Value(h.M_ODBIORCA));
  v.set(shell::M_ODBIORC1, Value(h.M_ODBIORC1));
  v.set(shell::M_DATA_FA, Value(h.M_DATA_FA));
  // The fallback is resolved in the copy alone: the header's own field stays empty and follows a
  // later change of M_DATA.
  v.set(shell::M_DATA_WYD, Value(h.M_DATA_WYD.empty() ? h.M_DATA : h.M_DATA_WYD));
  v.set(shell::M_WALUTA, Value(h.M_WALUTA));
  v.set(shell::M_KURS, Value(h.M_KURS));
  v.set(shell::M_KURS_1, Value(h.M_KURS_1));
  v.set(shell::M_DOLAR, Value(h.M_DOLAR));
  v.set(shell::M_RABAT, Value(h.M_RABAT));
  v.set(shell::M_RABAT2, Value(h.M_RABAT2));
  v.set(shell::M_KIER, Value(h.M_KIER));
  v.set(shell::M_KOMU, Value(h.M_KOMU));
  v.set(shell::M_STOPA, Value(h.M_STOPA));
  v.set(shell::KLUCZ, Value(static_cast<double>(static_cast<int>(d.mode))));
}

}  // namespace documents
