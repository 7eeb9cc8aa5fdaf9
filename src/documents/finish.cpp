#include "documents/finish.h"

#include "documents/post.h"
#include "documents/reserve.h"
#include "rt/text/codepage.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "store/edit.h"

namespace documents {

// The first form of the finishing dialogue: asked, the document is given
// up with its reservations released; automatic, it is posted. Nothing is
// checked yet.

bool finishingChecks(shell::Session&, Document&, int, int) { return true; }

bool DOW_POPRAWNY(shell::Session&, Document&) { return true; }

bool TWORZ_KANT(shell::Session&, const Document&, int, std::string_view) { return false; }

bool KANT_NR(shell::Session&, const Document&, std::string_view) { return false; }

bool WYJSCIE(shell::Session& s, Document& d, bool automatic) {
  if (!automatic) {
    if (!shell::OKNO(s, rt::pl("CZY SKONCZYŁES EDYCJE DOWODU ?"), "T")) return false;
    const rt::Status st = REZ_ZW0(s);
    if (!st.ok()) {
      store::showEditFailure(s, st, "rezerwacje nie zwolnione");
      return false;
    }
    return true;
  }
  rt::Result<bool> posted = REP_DOW_WITH_D(s, d);
  if (!posted.ok()) {
    store::showEditFailure(s, posted.status());
    return false;
  }
  return *posted;
}

void registerFinishing(shell::Routines& r) {
  r.add("WYJSCIE", [](shell::Session& s, shell::Args a) {
    CurrentDocument& c = s.services<CurrentDocument>();
    if (!c.doc) return rt::Value(false);
    const bool automatic = !a.empty() && a[0].isText() && rt::beginsEq(a[0].text(), "T");
    return rt::Value(WYJSCIE(s, *c.doc, automatic));
  });
  r.add("DOW_POPRAWNY", [](shell::Session& s, shell::Args) {
    CurrentDocument& c = s.services<CurrentDocument>();
    return rt::Value(c.doc && DOW_POPRAWNY(s, *c.doc));
  });
}

}  // namespace documents
