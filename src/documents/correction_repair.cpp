// The ends of a correction: the document loop's, which never leaves a
// corrected document undone, and the start's, which completes a correction
// a crash cut short and offers the document back.
#include <string>

#include "documents/correction.h"
#include "documents/correction_journal.h"
#include "documents/correction_lock.h"
#include "documents/parking.h"
#include "documents/post.h"
#include "documents/post_journal.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "shell/base/dialogs.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

using rt::table::WorkArea;

namespace {

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}

}  // namespace

void endCorrection(shell::Session& s, Document& d) {
  if (d.mode != Mode::kCorrect || !correctionPending(s)) {
    releaseCorrectionLock(s);
    return;
  }
  WorkArea& dd = lines(s);
  bool has_lines = false;
  for (uint32_t r = 1; r <= dd.lastRec() && !has_lines; ++r)
    has_lines = dd.goTo(r).ok() && !dd.deleted();
  if (has_lines) {
    // The stored document was undone: it is stored again as it stands,
    // or parked, never left for the main loop to empty.
    say(s, "Poprawiony dowod nie zapisany - zapisuje go", 2);
    auto r = REP_DOW_WITH_D(s, d);
    if (r.ok() && *r) return;
    auto parked = ZAP_STOLARSKI(s, d);
    if (!parked.ok()) {
      // Lines kept apart from the working table the main loop empties.
      auto bytes = rt::io::readWholeFile(s.fs(), correctionLinesPath(s));
      rt::Status st = bytes.ok() ? rt::io::writeFileAtomic(s.fs(), correctionLinesPath(s), *bytes)
                                 : bytes.status();
      store::showEditFailure(s, st.ok() ? parked.status() : st,
                             "wiersze poprawy w " + correctionLinesPath(s));
      // What they hold stays held for the start that offers them back.
      if (st.ok()) store::logFailure(s, dd.zap(), dd.alias());
      return;
    }
    // Parked: its lines hold their stock there, not in the working table.
    store::logFailure(s, dd.zap(), dd.alias());
  }
  store::logFailure(s, dropCorrectionMarker(s), "rob\\popr");
  releaseCorrectionLock(s);
}

bool REPAIR_CORRECTION(shell::Session& s, bool reposted) {
  // The tables opened again in the middle of this station's own correction
  // (a period reopened): its marker is its own, not one left by a crash.
  if (correcting(s)) return true;
  if (!s.fs().exists(correctionMarkerPath(s))) {
    store::logFailure(s, dropCorrectionMarker(s), "rob\\popr");
    return true;
  }
  auto m = readCorrectionMarker(s);
  if (!m.ok()) {
    store::showEditFailure(s, m.status(), "poprawa dowodu nie naprawiona");
    return false;
  }
  Document& d = m->doc;
  const std::string name = rt::trimAll(d.h.M_RD) + "-" + rt::trimAll(d.h.M_NRD);
  auto drop = [&] {
    rt::Status st = dropCorrectionMarker(s);
    if (!st.ok()) store::showEditFailure(s, st);
    return st.ok();
  };
  if (!m->undo.complete) {
    say(s, "Poprawa dowodu " + name + " przerwana - dowod bez zmian", 3);
    return drop();
  }
  if (reposted) return drop();
  if (m->period != std::string(s.vars()[shell::HH])) {
    say(s, "Poprawa dowodu " + name + " niedokonczona w miesiacu " + m->period, 3);
    return false;
  }
  if (rt::Status st = takeCorrectionLock(s, d.h.M_RD, d.h.M_NRD); !st.ok()) {
    store::showEditFailure(s, st, "poprawa dowodu " + name + " nie naprawiona");
    return false;
  }
  WorkArea& dd = lines(s);
  rt::Status st = dd.used() ? rt::Status::Ok() : rt::Status::NotFound("tabela robocza");
  // Lines the posting's repair gave back are the same file's.
  if (st.ok() && dd.lastRec() == 0 && s.fs().exists(correctionLinesPath(s)))
    st = dd.appendFrom(correctionLinesPath(s));
  if (st.ok()) st = dd.commit();
  if (st.ok() && !m->undone) st = completeJournal(s, m->undo);
  if (!st.ok()) {
    store::logError(s, "Poprawa dowodu " + name + " nie dokonczona: " + st.message());
    store::showEditFailure(s, st, "poprawa dowodu nie dokonczona");
    return false;
  }
  // Its lines stay under their second name, apart from the working table
  // the main loop empties, until the document is stored again or parked.
  bool has_lines = false;
  for (uint32_t r = 1; r <= dd.lastRec() && !has_lines; ++r)
    has_lines = dd.goTo(r).ok() && !dd.deleted();
  if (!has_lines) {
    // Every line was taken out: the document was being given up.
    say(s, "Poprawiany dowod " + name + " bez pozycji - skasowany", 3);
    store::logError(s, "Poprawiany dowod " + name + " bez pozycji - skasowany");
    releaseCorrectionLock(s);
    return drop();
  }
  store::logError(s, "Poprawa dowodu " + name + " wrocila do tabeli roboczej");
  d.number_taken = true;
  if (shell::OKNO(s, "Zapisac poprawiany dowod " + name + " ? (N - odloz)", "T")) {
    auto r = REP_DOW_WITH_D(s, d);
    if (r.ok() && *r) {
      say(s, "Zapisano poprawiony dowod " + name, 3);
      return true;
    }
  }
  auto parked = ZAP_STOLARSKI(s, d);
  // The lines stay in the parked table or under their second name, holding
  // their stock there; the working table the main loop empties has none.
  store::logFailure(s, dd.zap(), dd.alias());
  if (!parked.ok()) {
    store::showEditFailure(s, parked.status(), "dowod " + name + " w " + correctionLinesPath(s));
    return false;
  }
  say(s, "Poprawiany dowod " + name + " odlozony", 3);
  releaseCorrectionLock(s);
  return drop();
}

bool repairAtStart(shell::Session& s) {
  bool reposted = false;
  if (s.fs().exists(postingJournalPath(s))) {
    auto text = rt::io::readWholeFile(s.fs(), postingJournalPath(s));
    if (text.ok()) {
      auto doc = parsePostingJournal(*text);
      reposted = doc.ok() && doc->complete;
    }
  }
  if (!REPAIR_POSTING(s)) return false;
  return REPAIR_CORRECTION(s, reposted);
}

}  // namespace documents
