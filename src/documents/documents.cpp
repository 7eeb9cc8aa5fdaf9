/*
 * Publishes the documents' functions under names in the shell's routine table, where callers pass
 * untyped values. Wrappers that take arguments check the type of each before reading it and put a
 * default in place of one that is absent or of another type. The file-name filter is the one
 * routine worked out here; the others hand over to their own modules.
 */
#include "documents/documents.h"

#include "documents/correction.h"
#include "documents/document_list.h"
#include "documents/kind_editor.h"
#include "documents/kinds.h"
#include "documents/loop.h"
#include "documents/rwz.h"
#include "rt/core/xtext.h"
#include "shell/base/vars.h"

namespace documents {

std::string TYLKO_ZN_(std::string_view text, std::string_view allowed) {
  // Only the comparison is folded: the text keeps its own case, and each byte is replaced singly,
  // so the length does not change.
  const std::string folded = rt::upperAscii(allowed);
  std::string out(text);
  for (char& c : out)
    if (folded.find(rt::upperAscii(std::string(1, c))[0]) == std::string::npos) c = '_';
  return out;
}

void registerDocuments(shell::Routines& r) {
  using shell::Args;
  r.add("DBU_RD", [](shell::Session& s, Args) { return rt::Value(DBU_RD(s)); });
  registerCorrection(r);
  // DBU_DOW(mode [, RD, NRD]); a kind alone ("RR ") opens new documents of it.
  r.add("DBU_DOW", [](shell::Session& s, Args a) {
    Mode mode = Mode::kNew;
    std::string rd, nrd;
    // The remainder folds larger numbers back, so 4 is taken as mode 1.
    if (!a.empty() && a[0].isNum()) mode = static_cast<Mode>(static_cast<int>(a[0].num()) % 3);
    // RD and NRD count only as a pair of texts; otherwise both stay empty.
    if (a.size() > 2 && a[1].isText() && a[2].isText()) {
      rd = a[1].text();
      nrd = a[2].text();
    }
    if (a.empty() || !a[0].isText()) return rt::Value(DBU_DOW(s, mode, rd, nrd));
    // The kind proposed for this loop only.
    const rt::Value kept = s.vars()[shell::J_RD.id];
    s.vars().set(shell::J_RD, a[0]);
    const bool r = DBU_DOW(s, mode);
    s.vars().set(shell::J_RD, kept);
    return rt::Value(r);
  });
  r.add("OTB_DOWODY", [](shell::Session& s, Args) { return rt::Value(OTB_DOWODY(s)); });
  r.add("OTB_RWZ", [](shell::Session& s, Args) { return rt::Value(OTB_RWZ(s)); });
  r.add("HLP_RD", [](shell::Session& s, Args a) {
    // The code is handed over as a variable and returned as HLP_RD leaves it; a refusal yields a
    // logical false instead of a text.
    std::string code = !a.empty() && a[0].isText() ? a[0].text() : std::string("   ");
    return HLP_RD(s, code) ? rt::Value(code) : rt::Value(false);
  });
  r.add("TYLKO_ZN_", [](shell::Session&, Args a) {
    const std::string t = !a.empty() && a[0].isText() ? a[0].text() : std::string();
    // Without a list of allowed characters every character becomes "_".
    const std::string ok = a.size() > 1 && a[1].isText() ? a[1].text() : std::string();
    return rt::Value(TYLKO_ZN_(t, ok));
  });
}

}  // namespace documents
