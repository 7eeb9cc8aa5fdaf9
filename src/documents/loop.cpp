#include "documents/loop.h"

#include <cmath>

#include "documents/correction.h"
#include "documents/fill.h"
#include "documents/header.h"
#include "documents/numbering.h"
#include "master/operators.h"
#include "rt/io/file.h"
#include "shell/base/byname.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/store_hooks.h"

namespace documents {

namespace {

using rt::Value;

// The group discount of "rabat.gr": its first byte's value / 100.
double groupDiscount(shell::Session& s) {
  if (!s.paths().exists("rabat.gr")) return 0;
  auto f = s.fs().open(s.path("rabat.gr"), rt::io::Open::kRead);
  if (!f.ok()) return 0;
  unsigned char c = 0;
  size_t got = 0;
  if (!(*f)->read(0, &c, 1, &got).ok() || got != 1) return 0;
  return std::round(static_cast<double>(c)) / 100.0;
}

// One document; false when the operator left the loop.
bool oneDocument(shell::Session& s, Document& d, const std::string& rd, const std::string& nrd) {
  const Mode mode = d.mode;
  if (mode == Mode::kNew) {
    if (!PUSTY_NAG(s, d)) {
      // The header cannot start (no kind, no number): the loop ends, as
      // there is nothing else it could offer.
      return false;
    }
  } else {
    d = Document{};
    d.mode = mode;
    d.h.M_RD = rd.empty() ? rt::padRight(s.vars()[shell::J_RD], 3) : rt::padRight(rd, 3);
    if (auto k = findKind(s, d.h.M_RD)) d.kind = *k;
    if (!nrd.empty()) {
      d.h.M_NRD = nrd;
      if (!SPR_NRD(s, d)) return false;
    }
  }
  if (!ED_NAG(s, d, !rd.empty() && !nrd.empty())) return false;
  LoopServices& sv = loopServices(s);
  if (mode == Mode::kNew) {
    if (!INFO_D_W(s, d)) return false;
    if (!(sv.fill ? sv.fill(s, d) : FILL_DD(s, d))) return true;
  } else if (mode == Mode::kView && d.kind.purchase() && !master::PRAWA(s, 8)) {
    // Purchases are not shown to an operator without right 8: printed only.
    const rt::Value args[] = {rt::Value(d.h.M_RD), rt::Value(d.h.M_NRD)};
    (void)shell::callByName(s, "RAP_FAK", args);
    return true;
  } else if (sv.load) {
    if (!sv.load(s, d)) return true;
  } else {
    shell::notAvailable(s, "REP_D_WITH_DOW");
    return true;
  }
  publish(s, d);
  if (sv.lines)
    (void)sv.lines(s, d);
  else
    shell::notAvailable(s, "MYDOW");
  // A corrected document is never left undone when its screen ends.
  endCorrection(s, d);
  return true;
}

}  // namespace

bool DBU_DOW(shell::Session& s, Mode mode, const std::string& rd, const std::string& nrd) {
  shell::Vars& v = s.vars();
  v.set(shell::DOW_KOLOR, Value("W/N,N/W,,,W+/N"));
  v.assign("M_RABAT_GR", Value(groupDiscount(s)));
  const bool once = !rd.empty() && !nrd.empty();
  // The boss's consent to sell to a late payer holds for the whole loop.
  bool passed = false;
  for (;;) {
    Document d;
    d.mode = mode;
    d.late_payer_passed = passed;
    const bool more = oneDocument(s, d, rd, nrd);
    passed = d.late_payer_passed;
    if (!more || once) break;
  }
  return true;
}

}  // namespace documents
