// The VAT summary under a line table: the sums per rate, the penny line
// that reconciles the rounded line VAT with the per-rate VAT, "Razem" and
// the "W tym" breakdown in rate order.
#include <cstdlib>

#include "documents/invoice_print.h"
#include "rt/core/xtext.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using shell::NEWROUND;

namespace {

std::string tr(double v, std::string_view mask) { return rt::transform(rt::Value(v), mask); }
std::string blanks(int n) { return std::string(n, ' '); }
// The rule starts at column 83, right under the bar that follows the 74 blanks and the nine
// characters of "Razem    ", so a change of one width needs the other.
const std::string kRule = std::string(83, ' ') + std::string(52, '-');

// A numeric rate code ("23", " 8", " 0"); -1 for "ZW", "NP" and the like.
int percent(const std::string& code) {
  // Only digits count after trimming: " 8" gives 8 and " 0" gives 0, while an empty code or one
  // with a decimal point gives -1.
  const std::string t = trimAll(code);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(t.c_str());
}

}  // namespace

// The code is the key exactly as given, padding included. The line VAT is summed twice, per rate
// and overall, because print() and printGross() compare the overall sum with vat().
void VatSummary::add(std::string_view rate, double value, double vat) {
  Rate& r = rates_[std::string(rate)];
  r.value += value;
  r.line_vat += vat;
  line_vat_ += vat;
}

// VAT is reckoned once per rate from the rate's sum, as the invoice states
// it; the lines' own rounded VAT may differ by pennies.
double VatSummary::rateVat(const std::string& code, const Rate& r) const {
  const int p = percent(code);
  // Codes without a percentage and the 0 rate have nothing to reckon from, so the VAT their lines
  // brought in is used.
  if (p <= 0) return NEWROUND(r.line_vat, 2);
  // For 23%, a net sum of 100.00 gives 100 * 23 / 100 = 23.00; a gross sum of 123.00 gives 123 *
  // 23 / 123 = 23.00.
  return NEWROUND(gross_ ? r.value * p / (100.0 + p) : r.value * p / 100.0, 2);
}

// In gross mode net is what remains after the rounded VAT, so the two add up to the gross sum:
// 100.00 at 23% has VAT 18.70 and net 81.30. Rounding net by itself could lose a penny.
double VatSummary::rateNet(const std::string& code, const Rate& r) const {
  return gross_ ? NEWROUND(r.value, 2) - rateVat(code, r) : NEWROUND(r.value, 2);
}

double VatSummary::net() const {
  // The penny differences enter through net, and so reach gross() as well, but never vat().
  double n = pennies_;
  for (const auto& [code, r] : rates_) n += rateNet(code, r);
  return n;
}
double VatSummary::vat() const {
  double v = 0;
  for (const auto& [code, r] : rates_) v += rateVat(code, r);
  return v;
}
double VatSummary::gross() const { return net() + vat(); }

namespace {

bool reverseKind(const PrintContext& c) { return c.kind.has("HURT") || c.kind.has("ODWROTNE"); }

// Fits the code to the four characters between the bars: "23" becomes " 23 ", a three-character
// code gets one leading blank, and a longer one is cut.
std::string commonRate(const PrintContext& c, const std::string& code) {
  if (code == " 0" && reverseKind(c)) return " oo ";
  const std::string t = rt::trimRight(code);
  if (code.size() >= 4) return code.substr(0, 4);
  if (t.size() == 3) return " " + t;
  return " " + rt::padRight(code, 2) + " ";
}

}  // namespace

void VatSummary::print(PrintContext& c) const {
  Session& s = *c.s;
  const bool specyfik = beginsEq(s.vars()[shell::J_SPECYFIK], "T");
  const double total_vat = vat();
  // Positive when the per-rate VAT exceeds the lines' own. Three lines of 0.33 at 23% carry 0.08
  // each, 0.24 together, while 0.99 gives 0.23, so diff is -0.01.
  const double diff = NEWROUND(total_vat - line_vat_, 2);
  if (pennies_ != 0) {
    bodyLine(c, blanks(60) + "Roznice groszowe       | " + tr(pennies_, "99 999 999.99") +
                    " |    | " + tr(0, "@Z 9999 999.99").substr(0, 11) + " | " +
                    tr(pennies_, "99 999 999.99") + " |");
    bodyLine(c, kRule);
  }
  // Layout "FV" shows this line only with J_SPECYFIK set to "T". It also gives way to the pennies
  // line above and to a document with a nonzero reszta.
  if (diff != 0 && (c.layout != "FV" || specyfik) && pennies_ == 0 && c.doc.reszta == 0) {
    bodyLine(c, blanks(75) + "+ -     | " + blanks(13) + " |  x | " + tr(diff, "9999 999.99") +
                    " | " + tr(diff, "99 999 999.99") + " |");
    bodyLine(c, kRule);
  }
  const bool several = rates_.size() > 1 || shell::marker(s, shell::Marker::kStawki);
  // A zero VAT total is not enough: J_VAT must read "0" too, otherwise the ordinary total with its
  // rate column is printed.
  const bool zero_vat = total_vat == 0 && trimAll(s.vars()[shell::J_VAT]) == "0";
  std::string razem = blanks(74) + "Razem    | " + tr(net(), "99 999 999.99");
  if (zero_vat) {
    const bool export_company = s.vars()[shell::J_NAZWA].find("EXPORT") != std::string::npos;
    razem += c.kind.has("ODWROTNE") ? " | oo | " : export_company ? " | -- | " : " |  0 | ";
    razem += std::string(export_company ? "    ---    " : "      0    ") + " | " +
             tr(gross(), "99 999 999.99") + " |";
  } else {
    // The rate is named only when a single one is present and the marker does not force "x".
    // Testing for an empty map first keeps begin() from being dereferenced with no rates.
    razem += " |" + (several || rates_.empty() ? "  x " : commonRate(c, rates_.begin()->first)) +
             "| " + tr(total_vat, "9999 999.99") + " | " + tr(gross(), "99 999 999.99") + " |";
  }
  bodyLine(c, razem);
  bodyLine(c, kRule);
  const bool retail =
      rt::trimRight(c.doc.rd) == rt::trimRight(s.vars()[shell::J_SD]) || beginsEq(c.doc.rd, "SD");
  const bool adjusted_export =
      c.exportKind() && c.doc.reszta != 0 && !shell::marker(s, shell::Marker::kButy);
  // The total and its rule are already out, so leaving here drops just the breakdown. With one
  // rate it would merely repeat the total.
  if (rates_.size() < 2 || retail || zero_vat || adjusted_export) return;
  std::string exempt = blanks(74) + "W tym    | ";
  const Rate* zw = nullptr;
  const Rate* np = nullptr;
  // The pointers refer into rates_, which this const method does not change, so they stay valid
  // for the row below.
  for (const auto& [code, r] : rates_) {
    if (trimAll(code) == "ZW") zw = &r;
    if (trimAll(code) == "NP") np = &r;
  }
  if (zw)
    exempt += tr(zw->value, "99 999 999.99") + " | zw.| " + tr(zw->line_vat, "9999 999.99") +
              " | " + tr(zw->value + zw->line_vat, "99 999 999.99") + " |";
  else if (np)
    exempt += tr(np->value, "99 999 999.99") + " | np | " + "    ---    " + " | " +
              tr(np->value, "99 999 999.99") + " |";
  else
    exempt += "      ---     | zw.|     ---     |       ---     |";
  bodyLine(c, exempt);
  // Counting down puts the highest rate first whatever the order of the map. A percentage above 25
  // would get no row, so the bound must cover the rates in use.
  for (int p = 25; p >= 1; --p)
    for (const auto& [code, r] : rates_) {
      if (percent(code) != p) continue;
      // The sum is taken as net here, with VAT added for the last column; printGross() handles
      // sums that already contain it.
      const double v = rateVat(code, r);
      bodyLine(c, blanks(83) + "| " + tr(r.value, "99 999 999.99") + " | " + rt::strNum(p, 2, 0) +
                      " | " + tr(v, "9999 999.99") + " | " + tr(r.value + v, "99 999 999.99") +
                      " |");
    }
  for (const auto& [code, r] : rates_) {
    if (percent(code) != 0) continue;
    // A rate whose sum rounds to zero, for instance after lines that cancel out, shows dashes
    // instead of amounts.
    if (NEWROUND(r.value, 2) == 0)
      bodyLine(c, blanks(83) + "|       ---     |  0 |     ---     |       ---     |");
    else
      bodyLine(c, blanks(83) + "| " + tr(r.value, "99 999 999.99") +
                      (reverseKind(c) ? " | oo | " : " |  0 | ") + tr(0, "9999 999.99") + " | " +
                      tr(r.value, "99 999 999.99") + " |");
  }
  bodyLine(c, kRule);
}

// The columns run gross, VAT, net, the reverse of print(), so the last amount comes from
// subtraction rather than addition.
void VatSummary::printGross(PrintContext& c) const {
  Session& s = *c.s;
  const double total_vat = vat();
  const double diff = NEWROUND(total_vat - line_vat_, 2);
  if (diff != 0) {
    // Gross is fixed in this layout, so a penny more VAT is a penny less net, hence the opposite
    // sign in the last column.
    bodyLine(c, blanks(75) + "+ -     | " + blanks(13) + " |  x | " + tr(diff, "9999 999.99") +
                    " | " + tr(-diff, "99 999 999.99") + " |");
    bodyLine(c, kRule);
  }
  bodyLine(c, blanks(74) + "Razem    | " + tr(gross(), "99 999 999.99") + " |  x | " +
                  tr(total_vat, "9999 999.99") + " | " + tr(net(), "99 999 999.99") + " |");
  bodyLine(c, kRule);
  const bool retail =
      rt::trimRight(c.doc.rd) == rt::trimRight(s.vars()[shell::J_SD]) || beginsEq(c.doc.rd, "SD");
  if (retail || total_vat == 0) return;
  std::string head = blanks(74) + "W tym    | ";
  const Rate* zw = nullptr;
  for (const auto& [code, r] : rates_)
    if (trimAll(code) == "ZW") zw = &r;
  if (zw)
    head += tr(zw->value, "99 999 999.99") + " | zw.| " + tr(0, "9999 999.99") + " | " +
            tr(zw->value, "99 999 999.99") + " |";
  else
    head += "      ---     | zw.|     ---     |       ---     |";
  bodyLine(c, head);
  for (int p = 25; p >= 1; --p)
    for (const auto& [code, r] : rates_) {
      if (percent(code) != p) continue;
      bodyLine(c, blanks(83) + "| " + tr(r.value, "99 999 999.99") + " | " + rt::strNum(p, 2, 0) +
                      " | " + tr(rateVat(code, r), "9999 999.99") + " | " +
                      tr(rateNet(code, r), "99 999 999.99") + " |");
    }
  // All codes worth 0 percent share one row, printed even when the sum is zero. "ZW" and "NP"
  // yield -1 and stay out of it.
  double zero = 0;
  for (const auto& [code, r] : rates_)
    if (percent(code) == 0) zero += r.value;
  bodyLine(c, blanks(83) + "| " + tr(zero, "99 999 999.99") + " |  0 | " + tr(0, "9999 999.99") +
                  " | " + tr(zero, "99 999 999.99") + " |");
  bodyLine(c, kRule);
}

}  // namespace documents
