#include "documents/loop.h"

#include <cmath>

#include "documents/correction.h"
#include "documents/fill.h"
#include "documents/header.h"
#include "documents/numbering.h"
#include "master/operators.h"
#include "rt/io/file.h"
#include "shell/base/byname.h"
#include "shell/base/markers.h"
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

// The company field that lists the operators correcting documents now.
constexpr std::string_view kCorrectors = "ST_2";

std::vector<std::string> numbersIn(std::string_view list) {
  std::vector<std::string> out;
  std::string word;
  for (char c : std::string(list) + " ") {
    if (c == ' ' || c == ',') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

bool listsCorrectors(shell::Session& s) {
  rt::table::WorkArea& f = s.areas().area(store::kFirmaArea);
  return shell::marker(s, shell::Marker::kSt2) && f.used() && f.fieldIndex(kCorrectors) >= 0;
}

// This operator put on (or struck off) the list of operators correcting,
// under the company record's lock; joining is refused while another
// operator is listed.
bool correctors(shell::Session& s, bool join) {
  const std::string me = rt::trimAll(s.vars()[shell::M_NR]);
  std::string others;
  store::Edit e(s);
  e.record(s.areas().area(store::kFirmaArea), 1)
      .check([&](store::EditFields& f) {
        if (!join) return rt::Status::Ok();
        for (const std::string& n : numbersIn(f.text(kCorrectors)))
          if (n != me) others += (others.empty() ? "" : ",") + n;
        return others.empty() ? rt::Status::Ok() : rt::Status::Locked("corrected elsewhere");
      })
      .derive([&](store::EditFields& f) {
        std::string list;
        for (const std::string& n : numbersIn(f.text(kCorrectors)))
          if (n != me) list += (list.empty() ? "" : ",") + n;
        if (join) list += (list.empty() ? "" : ",") + me;
        f.set(kCorrectors, Value(list));
      });
  const rt::Status st = e.write();
  if (!others.empty()) {
    store::showMessage(s, "Poprawia operator " + others + " - sprobuj pozniej", 3);
    return false;
  }
  if (!st.ok()) {
    store::showEditFailure(s, st);
    return !join;
  }
  return true;
}

}  // namespace

bool DBU_DOW(shell::Session& s, Mode mode, const std::string& rd, const std::string& nrd) {
  shell::Vars& v = s.vars();
  v.set(shell::DOW_KOLOR, Value("W/N,N/W,,,W+/N"));
  v.assign("M_RABAT_GR", Value(groupDiscount(s)));
  const bool once = !rd.empty() && !nrd.empty();
  const bool listed = mode == Mode::kCorrect && listsCorrectors(s);
  if (listed && !correctors(s, true)) return false;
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
  if (listed) (void)correctors(s, false);
  return true;
}

}  // namespace documents
