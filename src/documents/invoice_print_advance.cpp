// The settlement of an advance under a partial or final invoice: the
// advance, the settlements before this invoice and this invoice's own.
#include <cstdlib>

#include "documents/invoice_print.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "rt/text/picture.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

using rt::trimAll;
using rt::trimRight;

namespace {

// All amounts share this ten-character mask, so the advance, settlement and total lines keep the
// same columns.
std::string am(double v) { return rt::transform(rt::Value(v), "999 999.99"); }
std::string amounts(double net, double vat, double gross) {
  return am(net) + "   " + am(vat) + "   " + am(gross);
}

}  // namespace

// Works in two steps: the register walk prints the advance and the settlements before this
// invoice, then the context supplies this invoice's own line and the totals. It reads c.total_net,
// c.total_vat, c.total_gross and c.settles, so the body must have run first.
void FZ_STOPA(PrintContext& c) {
  Session& s = *c.s;
  const std::string& line = c.doc.odbiorc1;
  const size_t fz = line.find("FZ ");
  const size_t z = line.find("Z DNIA");
  if (fz == std::string::npos || z == std::string::npos || z < fz) return;
  // In "FZ 12 Z DNIA " plus a date, fz is 0 and z is 6: the three characters from 3 give number
  // 12, and the date is read from position 13.
  const long advance_no = std::atol(line.substr(fz + 3, z - fz - 3).c_str());
  const rt::Date date = rt::Date::fromDtoc(line.substr(z + 7, 10));
  // Without "[K]" the invoice is treated as partial, whether or not "[CZ]" is there.
  const bool final_invoice = line.find("[K]") != std::string::npos;
  const std::string reg = "ZALICZKI\\DOWOD.DBF";
  if (!s.paths().exists(reg)) return;
  rt::table::WorkArea a(s.fs());
  if (rt::Status st = a.open(s.paths().map(reg)); !st.ok()) {
    store::showMessage(s, "1. Problem z " + reg, 3);
    return;
  }
  using rt::table::text;
  double adv_net = 0, adv_vat = 0, adv_gross = 0, settled = 0;
  bool head = false;
  for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
    // The number is compared as a number, so its padding in the table does not matter; customer,
    // kind and date must match as well.
    if (trimRight(text(a, "ODB")) != trimRight(c.doc.odb) || trimRight(text(a, "RD")) != "FZ" ||
        std::atol(text(a, "NRD").c_str()) != advance_no || rt::table::date(a, "DATA") != date)
      continue;
    const std::string rodzaj = text(a, "RODZAJ");
    // A "1" row counts only once head is set, so the advance's "0" row has to come before its
    // settlements in the table.
    if (rodzaj == "0") {
      adv_net = rt::table::number(a, "NETTO");
      adv_vat = rt::table::number(a, "VAT");
      adv_gross = rt::table::number(a, "BRUTTO");
      emit(c,
           "Nr faktury    Data wystawienia   Rodzaj         NETTO          VAT       BRUTTO      "
           "Rozliczenie zaliczki");
      emit(c, text(a, "RD") + text(a, "NRD") + std::string(6, ' ') + date.dtoc() +
                  "      zaliczkowa   " + amounts(adv_net, adv_vat, adv_gross));
      head = true;
    } else if (rodzaj == "1" && head && rt::table::date(a, "DATA_1") <= c.doc.data) {
      // This invoice's own record, once posted, is printed as its own line below.
      if (trimRight(text(a, "RD_1")) == trimRight(c.doc.rd) &&
          trimAll(text(a, "NRD_1")) == trimAll(c.doc.nrd))
        continue;
      const std::string who = text(a, "RD_1") + text(a, "NRD_1") + std::string(6, ' ') +
                              rt::table::date(a, "DATA_1").dtoc();
      if (text(a, "ROZLICZONA") == "2") {
        // A final settlement takes whatever is left: an advance of 1 000.00 with 400.00 settled
        // leaves 600.00, and settled then reaches 1 000.00.
        const double rest = adv_gross - settled;
        emit(c, who + "      koncowa      " + amounts(c.total_net, c.total_vat, c.total_gross) +
                    "   " + am(rest));
        settled += rest;
      } else {
        // A partial settlement shows zero net, VAT and gross; only ROZLICZ counts, and "@Z" leaves
        // a zero blank.
        const double part = rt::table::number(a, "ROZLICZ");
        emit(c, who + "      czesciowa    " + amounts(0, 0, 0) + "   " +
                    rt::transform(rt::Value(part), "@Z 999 999.99"));
        settled += part;
      }
    }
  }
  // Closed before the test of head, so both ways out leave the table closed.
  store::closeLogged(s, a);
  if (!head) return;
  const std::string me = rt::padRight(trimRight(c.doc.rd), 3) + rt::padLeft(trimAll(c.doc.nrd), 8) +
                         std::string(6, ' ') + c.doc.data.dtoc();
  double net = adv_net, vat = adv_vat, gross = adv_gross;
  if (!c.request.viewing) {
    if (final_invoice) {
      const double rest = adv_gross - settled;
      emit(c, me + "      koncowa      " + amounts(c.total_net, c.total_vat, c.total_gross) +
                  "   " + am(rest));
      settled += rest;
    } else {
      emit(c, me + "      czesciowa    " + amounts(0, 0, 0) + "   " +
                  rt::transform(rt::Value(c.settles), "@Z 999 999.99"));
      settled += c.settles;
    }
  }
  // Only a final invoice adds its own totals to the advance's: 1 000.00 gross and a final 2 000.00
  // give 3 000.00. Under a partial one the total stays the advance's.
  if (final_invoice) {
    net += c.total_net;
    vat += c.total_vat;
    gross += c.total_gross;
  }
  // The 46 blanks pass over number (11), gap (6), a ten-character date and the kind cell (19).
  emit(c, std::string(46, ' ') + std::string(50, '-'));
  emit(c, std::string(46, ' ') + amounts(net, vat, gross) + "   " + am(settled));
}

}  // namespace documents
