#include "fiscal/routines.h"

#include "fiscal/driver.h"
#include "fiscal/menu.h"
#include "fiscal/ports.h"
#include "fiscal/receipt.h"
#include "fiscal/receipt_file.h"
#include "shell/base/vars.h"

namespace fiscal {

void registerFiscal(shell::Routines& r) {
  using shell::arg;
  using shell::Args;
  using shell::Session;
  registerPorts(r);
  r.add("DF_300", [](Session& s, Args) { return rt::Value(DF_300(s)); });
  // .T. only for a document the printer confirmed (or a "PASON" printer,
  // which is told to send nothing); callers that must know why use
  // fiscal::DF_WYDRUK and its FiscalOutcome.
  r.add("DF_WYDRUK", [](Session& s, Args) {
    const FiscalOutcome out = DF_WYDRUK(s);
    return rt::Value(out.fiscal() || out.result == FiscalOutcome::Result::kSkipped);
  });
  // 0, 200, -1, -2 as the system's; a receipt the printer did not
  // confirm gives -3, never the 0 of a receipt done.
  r.add("ZALATW_PARAGON", [](Session& s, Args a) {
    const int n = arg(a, 0).isNum() ? static_cast<int>(arg(a, 0).num()) : 1;
    const ReceiptStep step = ZALATW_PARAGON(s, linesFromWorkingTable(s), 0, n);
    return rt::Value(step.confirmed || step.code < 0 ? step.code : -3);
  });
  r.add("ANULUJ", [](Session& s, Args) {
    ANULUJ(s);
    return rt::Value(true);
  });
  r.add("BLEDY", [](Session& s, Args a) {
    BLEDY(s, static_cast<int>(arg(a, 0).num()));
    return rt::Value(true);
  });
  r.add("DF_ENQ", [](Session& s, Args) { return rt::Value(DF_ENQ(s)); });
  r.add("RS_INIT", [](Session& s, Args a) { return rt::Value(RS_INIT(s, !a.empty())); });
  r.add("WYSWIETL", [](Session& s, Args a) {
    WYSWIETL(s, static_cast<int>(arg(a, 0).num()), arg(a, 1).text());
    return rt::Value(true);
  });
  r.add("FUN_PTU", [](Session& s, Args a) {
    const std::string rate = arg(a, 0).isText() ? arg(a, 0).text() : std::string();
    std::string code = rate;
    if (!arg(a, 0).isText()) {
      rt::table::WorkArea& dd = s.areas().area(4);
      if (dd.used())
        if (auto v = dd.get("PODATEK0"); v.ok()) code = v->text();
    }
    return rt::Value(std::string(1, FUN_PTU(s, code)));
  });
  r.add("KP_DO_DF", [](Session& s, Args a) {
    (void)KP_DO_DF(s, arg(a, 0).text(), arg(a, 1).text(), arg(a, 2).num());
    return rt::Value(0);
  });
  r.add("DF_TXT", [](Session& s, Args) { return rt::Value(DF_TXT(s)); });
  r.add("SD_FISK", [](Session& s, Args) { return rt::Value(SD_FISK(s)); });
  r.add("RAP_DOBOWY", [](Session& s, Args) { return rt::Value(RAP_DOBOWY(s)); });
  r.add("RAP_OKRESOWY", [](Session& s, Args a) {
    return rt::Value(RAP_OKRESOWY(s, arg(a, 0).text(), arg(a, 1).text()));
  });
  r.add("RAP_KASY_ZMIANY", [](Session& s, Args) { return rt::Value(RAP_KASY_ZMIANY(s)); });
  r.add("WPLATA_DO_KASY",
        [](Session& s, Args a) { return rt::Value(WPLATA_DO_KASY(s, arg(a, 0).num())); });
  r.add("WYPLATA_Z_KASY",
        [](Session& s, Args a) { return rt::Value(WYPLATA_Z_KASY(s, arg(a, 0).num())); });
  r.add("STAN_KASY", [](Session& s, Args) { return rt::Value(STAN_KASY(s)); });
  r.add("SET_ZEGAR", [](Session& s, Args) { return rt::Value(SET_ZEGAR(s)); });
  r.add("NAGLOWEK", [](Session& s, Args) { return rt::Value(NAGLOWEK(s)); });
}

}  // namespace fiscal
