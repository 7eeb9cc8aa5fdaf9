/*
 * Turns a stored document line into a value and a VAT amount and adds them up by rate. lineVat
 * picks the amounts, grossLine tells whether the value contains the VAT, and slotOf or
 * rateColumnOf gives the index; together they feed the add methods. The sums collect amounts
 * unrounded until round2, which rounds each slot and then rebuilds gross from the rounded figures,
 * so that the parts agree with their total.
 */
#include "tax/vat_lines.h"

#include <cmath>
#include <cstdlib>

#include "rt/core/xtext.h"
#include "shell/base/globals.h"

namespace tax {

namespace {

using shell::NEWROUND;

double r2(double x) { return NEWROUND(x, 2); }
double r6(double x) { return NEWROUND(x, 6); }

// A blank period takes the rates from 2011 on, not the old ones.
bool from2011(rt::Date period) { return period.empty() || period.year() >= 2011; }

}  // namespace

int slotOf(std::string_view code, rt::Date period) {
  const std::string c = rt::trimAll(code);
  if (c == "22" || c == "23") return k22;
  if (c == "8") return k07;
  if (c == "7") return from2011(period) ? k12 : k07;
  if (c == "0") return k00;
  if (c == "ZW") return kZW;
  if (c == "NP") return kNP;
  if (c == "12" || c == "6") return k12;
  return k03;
}

double ratePercent(std::string_view code) {
  const std::string c = rt::trimAll(code);
  if (c.empty() || !(std::isdigit(static_cast<unsigned char>(c[0])))) return 0;
  return std::atof(c.c_str());
}

double grossVatFraction(int slot, rt::Date period) {
  const bool now = from2011(period);
  switch (slot) {
    case k22:
      return now ? 23.0 / 123 : 22.0 / 122;
    case k07:
      return now ? 8.0 / 108 : 7.0 / 107;
    case k12:
      return now ? 6.0 / 106 : 12.0 / 112;
    case k03:
      return now ? 5.0 / 105 : 3.0 / 103;
    default:
      return 0;
  }
}

bool grossLine(const VatLine& l) {
  const std::string nb = rt::trimAll(l.nb);
  if (nb.empty()) return rt::trimAll(l.rd) == "SD";
  return nb == "B";
}

// The first matching case wins, so the order is the rule: a "D" line without halving and an
// internal purchase are settled before stored_values is looked at, while halving, reverse charge
// and currency come after it and are switched off by it.
LineVat lineVat(const VatLine& l) {
  LineVat v{l.wartosc, l.podatek};
  const bool purchase = l.s_z == "Z";
  if (l.s_z == "D" && !l.half) return {r2(l.ilosc * l.cena0), 0};
  if (purchase && l.wewn) {
    v.vat = 0;
    return v;
  }
  if (l.stored_values) return v;
  if ((purchase || (l.r_p == "R" && l.s_z == "D")) && l.half && !l.no_half) {
    // Only the half is rounded and the value takes the remainder, so both still add up to the
    // stored pair: 100 and 23 give 111.50 and 11.50.
    const double half = r2(l.podatek / 2);
    return {l.wartosc + l.podatek - half, half};
  }
  if (purchase && l.odwrotne) {
    // The stored VAT is ignored here and worked out from the rate: 2 x 10 at 4.5 is 90, and 23 %
    // of it 20.70.
    double value = l.wartosc;
    if (l.dolar_i != 0 && !rt::trimAll(l.waluta).empty())
      value = l.ilosc * l.dolar_i * (l.kurs != 0 ? l.kurs : l.kurs_1);
    return {value, r6(value * ratePercent(l.rate) / 100)};
  }
  if (l.s_z == "S" && l.kurs > 0 && !rt::trimAll(l.waluta).empty())
    return {r6(l.wartosc * l.kurs), r6(l.podatek * l.kurs), true};
  return v;
}

void Sums::add(int slot, const LineVat& v, bool gross_line) {
  // VAT stored on an exempt or 0 % line is dropped, so a gross line there goes into net whole.
  const double tax = slotHasVat(slot) ? v.vat : 0;
  if (gross_line) {
    gross += v.value;
    net[slot] += v.value - tax;
  } else {
    net[slot] += v.value;
    gross += v.value + tax;
  }
  vat[slot] += tax;
}

void Sums::add(const Sums& o) {
  for (int i = 0; i < kSlots; ++i) {
    net[i] += o.net[i];
    vat[i] += o.vat[i];
  }
  gross += o.gross;
}

void Sums::round2() {
  for (int i = 0; i < kSlots; ++i) {
    net[i] = r2(net[i]);
    vat[i] = r2(vat[i]);
  }
  gross = r2(netTotal() + vatTotal());
}

double Sums::netTotal() const {
  double t = 0;
  for (double x : net) t += x;
  return t;
}

double Sums::vatTotal() const {
  double t = 0;
  for (double x : vat) t += x;
  return t;
}

bool Sums::empty() const {
  // Amounts that cancel in gross, such as 100 in one slot and -100 in another, still make the sums
  // non-empty.
  for (int i = 0; i < kSlots; ++i)
    if (net[i] != 0 || vat[i] != 0) return false;
  return gross == 0;
}

void Sums::halveVat() {
  for (int i = 0; i < kSlots; ++i) {
    const double kept = r2(vat[i] / 2);
    net[i] += vat[i] - kept;
    vat[i] = kept;
  }
}

void Sums::vatFromGross(rt::Date period) {
  for (int i = 0; i < kSlots; ++i) {
    if (!slotHasVat(i)) continue;
    const double g = r2(net[i] + vat[i]);
    vat[i] = r2(g * grossVatFraction(i, period));
    net[i] = r2(g - vat[i]);
  }
  gross = r2(netTotal() + vatTotal());
}

int rateColumnOf(std::string_view code) {
  const std::string c = rt::trimAll(code);
  // The position in this list is the RateColumn value, so both must keep the same order.
  static const char* kCodes[] = {"22", "23", "7", "8", "3", "5", "0", "ZW", "NP"};
  for (int i = 0; i < 9; ++i)
    if (c == kCodes[i]) return i;
  return cOther;
}

void ColumnSums::add(int c, const LineVat& v, bool gross_line) {
  const double tax = columnHasVat(c) ? v.vat : 0;
  if (gross_line) {
    gross += v.value;
    net[c] += v.value - tax;
  } else {
    net[c] += v.value;
    gross += v.value + tax;
  }
  vat[c] += tax;
}

void ColumnSums::add(const ColumnSums& o) {
  for (int i = 0; i < kRateColumns; ++i) {
    net[i] += o.net[i];
    vat[i] += o.vat[i];
  }
  gross += o.gross;
}

void ColumnSums::round2() {
  for (int i = 0; i < kRateColumns; ++i) {
    net[i] = r2(net[i]);
    vat[i] = r2(vat[i]);
  }
  gross = r2(netTotal() + vatTotal());
}

double ColumnSums::vatTotal() const {
  double t = 0;
  for (double x : vat) t += x;
  return t;
}

double ColumnSums::netTotal() const {
  double t = 0;
  for (double x : net) t += x;
  return t;
}

void ColumnSums::vatFromGross(rt::Date period) {
  const bool now = from2011(period);
  const struct {
    int column;
    double rate;
  } rates[] = {{now ? c23 : c22, now ? 23.0 : 22.0},
               {now ? c08 : c07, now ? 8.0 : 7.0},
               {now ? c05 : c03, now ? 5.0 : 3.0}};
  // Only the three rates of the period are recomputed; a " 7" line from 2011 on keeps its entered
  // VAT here, while Sums recomputes it in k12.
  for (const auto& r : rates) {
    const double g = r2(net[r.column] + vat[r.column]);
    vat[r.column] = r2(g * r.rate / (100 + r.rate));
    net[r.column] = r2(g - vat[r.column]);
  }
  gross = r2(netTotal() + vatTotal());
}

void Levels::add(int slot, const LineVat& v, bool gross_line) {
  for (Sums& s : level) s.add(slot, v, gross_line);
}

void Levels::roundLower() {
  // Level 3 keeps its fractions, so the register total may differ from the sum of the rounded
  // documents.
  for (int i = 0; i < 3; ++i) level[i].round2();
}

}  // namespace tax
