/*
 * Turns a kind, a stock item and a quantity into line amounts and document totals, working only on
 * the values passed in. A Pricing object settles the kind's net, gross or combined pricing once,
 * and its family() then selects the formula for a line. USTAL_P proposes price and rate for a
 * chosen item, lineValues computes the amounts once the quantity is known, and JAKA_WARTOSC
 * corrects the lines and sums them per rate. The steps share state through the line: T_W_O_K and
 * item_rate, filled by USTAL_P, steer family(), zeroRate() and the later check of the rate.
 */
#include "documents/pricing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rt/core/xtext.h"
#include "rt/text/glyphs.h"
#include "shell/base/globals.h"

namespace documents {

using shell::NEWROUND;
using store::Keyword;

double stored(double x, int dec) {
  // A small negative such as -0.001 rounds to -0, which compares equal to 0 and is replaced by a
  // plain 0.
  const double r = rt::roundHalfAway(x, dec);
  return r == 0 ? 0.0 : r;
}

double vatRate(std::string_view code) {
  // Parsed in place: the totals ask it for every line on every key.
  size_t b = 0, e = code.size();
  while (b < e && code[b] == ' ') ++b;
  while (e > b && code[e - 1] == ' ') --e;
  const std::string_view c = code.substr(b, e - b);
  if (c.size() == 2) {
    // Clearing bit 0x20 upper-cases an ASCII letter, so "zw" and "np" match too.
    const char x = static_cast<char>(c[0] & ~0x20), y = static_cast<char>(c[1] & ~0x20);
    if ((x == 'Z' && y == 'W') || (x == 'N' && y == 'P')) return 0;
  }
  size_t i = 0;
  const bool negative = !c.empty() && c[0] == '-';
  if (!c.empty() && (c[0] == '-' || c[0] == '+')) ++i;
  double v = 0, scale = 1;
  bool fraction = false;
  // Reading stops at the first character that is neither a digit nor the first separator: "13,5"
  // gives 13.5, "23%" gives 23, and a blank code gives 0.
  for (; i < c.size(); ++i) {
    const char ch = c[i];
    if (ch >= '0' && ch <= '9') {
      if (fraction) {
        scale /= 10;
        v += (ch - '0') * scale;
      } else {
        v = v * 10 + (ch - '0');
      }
    } else if ((ch == '.' || ch == ',') && !fraction) {
      fraction = true;
    } else {
      break;
    }
  }
  return negative ? -v : v;
}

std::string normalizeVat(std::string_view typed, bool norwegia, bool wide) {
  std::string c = rt::upperAscii(typed);
  for (char& ch : c)
    if (ch == ',') ch = '.';
  const std::string t = rt::trimAll(c);
  const size_t width = wide ? 4 : 2;
  if (t == "ZW" || t == "NP") return rt::padRight(t, width);
  double r = std::atof(t.c_str());
  if (r < 0) r = 0;
  // Only exactly 25 passes the cap with `norwegia`; 24 still becomes 23.
  if (r > 23 && !(norwegia && r == 25)) r = 23;
  // strNum right-aligns and leaves no leading zero: "05" and "5 " give " 5".
  return wide ? rt::strNum(r, 4, 1) : rt::strNum(r, 2, 0);
}

namespace {

bool listedIn(std::string_view list, std::string_view rd) {
  const std::string code = rt::trimAll(rd);
  // An empty code is refused first, because find() reports an empty string as present in any list.
  return !code.empty() && list.find(code) != std::string_view::npos;
}

bool hurtItem(const Pricing& pr, const Line& l) {
  return pr.kind().kw.has(Keyword::kHurt) && l.T_W_O_K.find("HURT") != std::string::npos;
}

}  // namespace

std::string documentPricing(const Kind& k, const Params& p) {
  if (k.S_Z == "S") {
    // The receipt kind and the listed kinds are priced gross whatever their own NB says. J_SD is
    // padded to three characters to compare with RD.
    if (rt::exactEq(k.RD, rt::padRight(p.J_SD, 3)) || listedIn(p.J_DF, k.RD)) return "B";
    return k.NB == "B" ? "B" : "N";
  }
  if (k.S_Z == "X" || k.S_Z == "Y") return "0";
  return " ";
}

// nb_ is computed from kind_ and params_, so those two must stay declared before it in the class.
// The cached values do not depend on M_POZIOM, which is why setLevel can change it without
// recomputing them.
Pricing::Pricing(Kind k, Params p)
    : kind_(std::move(k)), params_(std::move(p)), nb_(documentPricing(kind_, params_)) {
  retail_ = rt::exactEq(kind_.RD, rt::padRight(params_.J_SD, 3));
  fiscal_ = retail_ || listedIn(params_.J_DF, kind_.RD);
  const bool foreign = kind_.kw.has(Keyword::kExport) || kind_.kw.has(Keyword::kWalut);
  currency_ = foreign && params_.M_KURS != 0 && params_.M_KURS != 1 && !retail_;
}

bool Pricing::marginVat() const { return kind_.kw.has(Keyword::kFakturaVatMarza) && gross(); }

// With a = 12 and b = 10, marza_pz gives 10, while cena0_first and the default give 12; with a =
// 10 and b = 12, cena0_first gives 10 and the others 12. marza_pz wins when both are set, and a
// preferred price that is not positive falls back to the larger one.
double Pricing::costBasis(double a, double b) const {
  if (params_.marza_pz) return b > 0 ? b : std::max(a, b);
  if (params_.cena0_first) return a > 0 ? a : std::max(a, b);
  return std::max(a, b);
}

// The order of the tests decides overlapping cases: a receipt stays a receipt even on a "[ZW]"
// kind, and a combined kind in a foreign currency stays kCombined. The line matters only through
// T_W_O_K, which marks a "HURT" item, so that field must be filled before the call.
Family Pricing::family(const Line& l) const {
  if (receipt())
    return kind_.R_P == "P" && kind_.S_Z == "D" && kind_.CUV == "C" ? Family::kReceiptPdc
                                                                    : Family::kReceipt;
  if (zw()) return Family::kZeroVat;
  if (atCost()) return Family::kAtCost;
  if (kind_.S_Z == "D")
    return kind_.CUV == "U" && kind_.kw.has(Keyword::kMarza0) ? Family::kAtCost
                                                              : Family::kIssueAtSale;
  if (combined()) return Family::kCombined;
  if (marginVat()) return Family::kMarginVat;
  if (currency() || hurtItem(*this, l)) return Family::kZeroVat;
  return gross() ? Family::kSaleGross : Family::kSaleNet;
}

std::string Pricing::zeroRate(const Line& l) const {
  if (zw()) return "ZW";
  // The line's own code is consulted as well, so "NP" survives repeated calls even when item_rate
  // is empty.
  if (rt::beginsEq(rt::trimAll(l.item_rate), "NP") || rt::beginsEq(rt::trimAll(l.PODATEK0), "NP"))
    return "NP";
  return " 0";
}

double lineValue(double qty, double price) {
  const double x = qty * price;
  if (x >= 0) return NEWROUND(x, 2);
  const double r = NEWROUND(-x, 2);
  return r == 0 ? 0.0 : -r;  // a tiny negative value rounds to 0, not -0
}

double levelPrice(double p, double pmin, int level, int levels) {
  // The guard on levels also prevents a division by zero below. A pmin of 0 means no lower price
  // is set, and P is returned unrounded.
  if (levels <= 1 || level <= 1 || pmin == 0) return p;
  level = std::min(level, levels);
  // With P 100, Pmin 80 and 5 levels, level 3 gives 100 - 2 * 20 / 4 = 90.
  return NEWROUND(p - (level - 1) * (p - pmin) / (levels - 1), 2);
}

double listPrice(const Pricing& pr, const Item& it, bool gross_pricing) {
  const Params& p = pr.params();
  // CENA3 is returned as it stands, with neither level nor exchange rate applied.
  if (pr.currency() && pr.kind().kw.has(Keyword::kCena3)) return it.CENA3;
  const int level = pr.levels() ? p.M_POZIOM : 1;
  double price = gross_pricing ? levelPrice(it.CENA2, it.CENA2M, level, p.J_POZIOM)
                               : levelPrice(it.CENA, it.CENAM, level, p.J_POZIOM);
  // The level is applied first and the result converted: 400.00 at a rate of 4 gives 100.00.
  if (pr.currency() && p.M_KURS > 0) price = NEWROUND(price / p.M_KURS, 2);
  return price;
}

bool levelMenuGross(const Pricing& pr) {
  return (rt::beginsEq(pr.params().J_CENA_BRU, "T") && !pr.exportKind()) || pr.gross() ||
         pr.combined();
}

std::vector<std::string> levelMenuRows(const Pricing& pr, const Item& it) {
  const bool gross = levelMenuGross(pr);
  const double rate = vatRate(it.PODATEK0);
  const double m = pr.costBasis(it.CENA0, it.CENA_PZ);
  const int n = std::max(pr.params().J_POZIOM, 1);
  std::vector<std::string> rows;
  for (int k = 1; k <= n; ++k) {
    const double price =
        gross ? levelPrice(it.CENA2, it.CENA2M, k, n) : levelPrice(it.CENA, it.CENAM, k, n);
    const double net = gross ? NEWROUND(price / (1 + rate / 100), 2) : price;
    // Markup is taken on net prices: 123.00 gross at 23% is 100.00 net, and over a cost of 80.00
    // that is 25.0%. The tiny addend keeps a zero cost from dividing by zero.
    const double markup = (net - m) / (m + 1e-09) * 100;
    rows.push_back(" " + std::to_string(k) + " " + rt::kBarSingle + rt::strNum(price, 9, 2) +
                   rt::kBarSingle + rt::strNum(markup, 5, 1));
  }
  return rows;
}

bool USTAL_P(const Pricing& pr, const Item& it, Line& l) {
  const Kind& k = pr.kind();
  const Params& p = pr.params();
  if (pr.receipt()) return false;
  // These copies come before any price is chosen, since hurtItem() and family() read T_W_O_K from
  // the line and zeroRate() reads item_rate. A receipt has already returned with its line
  // untouched.
  l.item_rate = it.PODATEK0;
  l.T_W_O_K = it.T_W_O_K;
  l.CENA_PZ = it.CENA_PZ;
  l.CENAM = it.CENAM;
  std::string rate = it.PODATEK0;
  const double r = vatRate(rate);
  const bool cena3 = k.kw.has(Keyword::kCena3);
  double price = 0;
  if (pr.atCost()) {
    // In correction mode the purchase price already on the line is preferred to the item's current
    // one; it has to be read here, before CENA0 is refilled further down.
    price = p.correction && l.CENA0 != 0 ? l.CENA0 : it.CENA0;
    if (k.kw.has(Keyword::kCenaPz) && it.CENA_PZ > 0) price = it.CENA_PZ;
  } else if (k.S_Z == "D" && k.CUV == "U" && k.kw.has(Keyword::kMarza0)) {
    price = it.CENA0;
  } else if (pr.sale() && pr.exportKind() && pr.currency()) {
    price = cena3 ? it.CENA3 : listPrice(pr, it, false);
  } else if (k.kw.has(Keyword::kWalut) && cena3) {
    // CENA3 is taken as net here, so a gross document adds the VAT: 100.00 at 23% becomes 123.00.
    price = pr.gross() ? stored(it.CENA3 * (1 + r / 100)) : it.CENA3;
  } else if (pr.combined()) {
    price = k.CUV == "U" && cena3 ? it.CENA3 : listPrice(pr, it, true);
  } else if (pr.gross()) {
    // A "HURT" item is a zero-VAT line, so it takes the net CENA even on a gross document.
    price = hurtItem(pr, l) ? it.CENA : listPrice(pr, it, true);
  } else {
    price = listPrice(pr, it, false);
  }
  l.CENA = price;
  l.PODATEK0 = rate;
  if (pr.family(l) == Family::kZeroVat) l.PODATEK0 = pr.zeroRate(l);
  l.UPUST0 = 0;
  l.by_hand = false;
  l.NB = pr.nb();
  if (pr.sale() && l.CENNIK != "T") {
    l.CENA_N = listPrice(pr, it, pr.gross());
    // Works back from the discounted price to the list price: 90.00 with M_SRAB 10 gives 100.00.
    // The range test keeps the divisor above zero.
    if (p.M_SRAB > 0 && p.M_SRAB < 100) l.CENA_N = NEWROUND(price / (1 - p.M_SRAB / 100), 2);
  }
  // CENA0 is the cost that lineValues subtracts on margin-VAT lines, and there it comes from
  // CENA3. If no branch applies, because the item's CENA0 is 0, the line keeps the value it had.
  if (pr.marginVat())
    l.CENA0 = it.CENA3;
  else if (k.kw.has(Keyword::kCenaPz))
    l.CENA0 = price;
  else if (it.CENA0 != 0)
    l.CENA0 = it.CENA0;
  return true;
}

void lineValues(const Pricing& pr, Line& l) {
  const double v = lineValue(l.ILOSC, l.CENA);
  const Family f = pr.family(l);
  // The code is replaced before the rate is read, so the amounts and the stored code agree.
  if (f == Family::kZeroVat) l.PODATEK0 = pr.zeroRate(l);
  const double r = vatRate(l.PODATEK0);
  l.WARTOSC = v;
  switch (f) {
    case Family::kSaleNet:
      l.PODATEK = stored(v * r / 100);
      l.BRUTTO = l.WARTOSC + l.PODATEK;
      break;
    case Family::kSaleGross:
      // VAT is extracted from the gross value: 123.00 at 23% contains 123 * 23 / 123 = 23.00.
      l.PODATEK = stored(v * r / (r + 100));
      l.BRUTTO = v;
      break;
    case Family::kIssueAtSale:
      l.PODATEK = NEWROUND(v * r / 100, 2);
      l.BRUTTO = v + l.PODATEK;
      break;
    case Family::kAtCost:
    case Family::kZeroVat:
      l.PODATEK = 0;
      l.BRUTTO = v;
      break;
    case Family::kCombined:
      // VAT rests on CENA0 but the gross on CENA, so BRUTTO is not WARTOSC plus PODATEK: one piece
      // with CENA0 80 and CENA 123 at 23% has VAT 18.40 and gross 123.00.
      l.PODATEK = stored(NEWROUND(l.ILOSC * l.CENA0, 2) * r / 100);
      l.BRUTTO = stored(l.ILOSC * l.CENA);
      break;
    case Family::kReceipt:
      // PODATEK is an input here, so it must be set before the call.
      l.BRUTTO = v + l.PODATEK;
      break;
    case Family::kReceiptPdc:
      l.WARTOSC = stored(l.ILOSC * l.CENA0);
      l.PODATEK = 0;
      l.BRUTTO = l.WARTOSC;
      break;
    case Family::kMarginVat: {
      // No tax is due on a sale below cost: a negative margin gives no VAT.
      const double margin = stored((l.CENA - l.CENA0) / (1 + r / 100) * l.ILOSC);
      l.PODATEK = margin > 0 ? NEWROUND(margin * r / 100, 2) : 0;
      l.BRUTTO = v;
      break;
    }
  }
  l.BRUTTO = stored(l.BRUTTO);
}

double lineWeight(const Item& it, double qty, bool dd_has_atrybut, bool waga_fv) {
  if (dd_has_atrybut) return 0;
  if (it.has_waga) {
    if (it.WAGA <= 0 || qty <= 0) return 0;
    if (rt::beginsEq(it.WAGA_OPA, "O")) {
      // WAGA is the weight of a package of OP units, and only whole packages count: with OP 12 and
      // WAGA 5, 24 pieces weigh 10 and 25 pieces give 0.
      const double k = it.OP > 0 ? qty / it.OP : 0;
      return NEWROUND((k == std::floor(k) ? k : 0) * it.WAGA, 3);
    }
    return NEWROUND(qty * it.WAGA, 3);
  }
  return waga_fv ? qty : 0;
}

bool pennyAdjustment(const Pricing& pr, const std::vector<Line>& lines) {
  const Kind& k = pr.kind();
  const Params& p = pr.params();
  if (k.kw.has(Keyword::kMinusGrosz) || p.M_ODBIORCA.find("-GROSZ") != std::string::npos ||
      p.M_ODBIORC1.find("-GROSZ") != std::string::npos)
    return false;
  // A sale issue loses the adjustment only when it is in foreign currency or for export and also
  // gross or fiscal.
  if (k.R_P == "R" && k.S_Z == "S")
    return (!pr.currency() && !pr.exportKind()) || (!pr.gross() && !pr.fiscal());
  if (k.R_P == "K" && k.S_Z == "S" && !pr.gross())
    return std::all_of(lines.begin(), lines.end(), [](const Line& l) { return l.ILOSC <= 0; });
  return k.R_P == "R" && k.S_Z == "D" && k.CUV == "U";
}

namespace {

int wholeRate(std::string_view code) {
  const double r = vatRate(code);
  // The result indexes Totals::rate, so everything outside 1 to 25, and fractions such as 13.5,
  // must come back as 0.
  if (r < 1 || r > 25 || r != std::floor(r)) return 0;
  return static_cast<int>(r);
}

// A rate written " 0" (or "0", " 0.0"), not "ZW" or "NP".
bool forcedZero(std::string_view code) {
  for (char c : code)
    if (c != ' ' && c != '0' && c != '.') return false;
  // A blank code holds no digit 0 and so does not count as forced to zero.
  return code.find('0') != std::string_view::npos;
}

// The amounts every line must carry before the totals sum it.
bool checkLine(const Pricing& pr, Line& l) {
  // The incoming values are kept so that the return value can tell whether the line was altered.
  const double wartosc = l.WARTOSC, podatek = l.PODATEK, brutto = l.BRUTTO;
  const std::string rate = l.PODATEK0;
  if (l.ILOSC == 0) {
    l.WARTOSC = l.PODATEK = l.BRUTTO = 0;
  } else {
    const Family f = pr.family(l);
    // A rate forced to 0 on a taxed item, or the 13.5 of an old rate table,
    // is the item's own again.
    const bool foreign_rate = forcedZero(l.PODATEK0) || rt::trimAll(l.PODATEK0) == "13.5";
    if ((f == Family::kSaleNet || f == Family::kSaleGross) && foreign_rate &&
        vatRate(l.item_rate) > 0 && rt::trimAll(l.item_rate) != rt::trimAll(l.PODATEK0)) {
      l.PODATEK0 = l.item_rate;
      const double r = vatRate(l.PODATEK0);
      const double v = lineValue(l.ILOSC, l.CENA);
      l.WARTOSC = v;
      if (f == Family::kSaleNet) {
        l.PODATEK = NEWROUND(v * r / 100, 2);
        l.BRUTTO = v + l.PODATEK;
      } else {
        l.PODATEK = v - NEWROUND(v / (1 + r / 100), 2);
        l.BRUTTO = v;
      }
      l.PODATEK = stored(l.PODATEK);
      l.BRUTTO = stored(l.BRUTTO);
    } else if (f == Family::kZeroVat || f == Family::kMarginVat) {
      lineValues(pr, l);
    }
    // This runs after the other corrections, so on the receipt kind the gross is quantity times
    // price whatever they left in it.
    if (pr.retailReceipt()) l.BRUTTO = lineValue(l.ILOSC, l.CENA);
  }
  return l.WARTOSC != wartosc || l.PODATEK != podatek || l.BRUTTO != brutto || l.PODATEK0 != rate;
}

}  // namespace

Totals JAKA_WARTOSC(const Pricing& pr, std::vector<Line>& lines, bool adjust) {
  Totals t;
  const bool positive_first = pr.issue();
  for (size_t i = 0; i < lines.size(); ++i) {
    Line& l = lines[i];
    // The check must precede the sums, as it can change both the amounts and the rate they are
    // filed under.
    if (checkLine(pr, l)) ++t.changed;
    t.net += l.WARTOSC;
    t.vat += l.PODATEK;
    t.gross += l.BRUTTO;
    const int r = wholeRate(l.PODATEK0);
    if (r == 0) {
      t.other_vat += l.PODATEK;
      continue;
    }
    RateSum& sum = t.rate[r];
    sum.net += l.WARTOSC;
    sum.vat += l.PODATEK;
    sum.gross += l.BRUTTO;
    // On issue kinds the line chosen for the penny difference needs a positive quantity; other
    // kinds take the first line of the rate.
    if (sum.first < 0 && (!positive_first || l.ILOSC > 0)) sum.first = static_cast<int>(i);
  }
  t.adjusted = pennyAdjustment(pr, lines);
  const bool gross = pr.gross();
  double rate_vat = 0;
  for (int r = 1; r <= 25; ++r) {
    RateSum& sum = t.rate[r];
    sum.net = stored(sum.net);
    sum.vat = stored(sum.vat);
    sum.gross = stored(sum.gross);
    sum.vat_doc = sum.vat;
    if (!t.adjusted || (sum.net == 0 && sum.vat == 0 && sum.gross == 0)) continue;
    // Three net lines of 10.10 at 23% carry 2.32 each, 6.96 together, while the VAT on 30.30 is
    // 6.97; the difference to place is 0.01.
    sum.vat_doc = gross ? NEWROUND(sum.gross, 2) - NEWROUND(sum.gross / (1 + r / 100.0), 2)
                        : NEWROUND(sum.net * r / 100, 2);
    sum.vat_doc = stored(sum.vat_doc);
    rate_vat += sum.vat_doc;
    const double diff = stored(sum.vat_doc - sum.vat);
    if (!adjust || diff == 0) continue;
    int at = sum.first;
    if (at < 0) {  // every line of the rate was negative: the first of them takes it
      for (size_t i = 0; i < lines.size() && at < 0; ++i)
        if (wholeRate(lines[i].PODATEK0) == r) at = static_cast<int>(i);
    }
    // The index is valid here: a rate with a non-zero sum has at least one line, and the search
    // above finds it.
    Line& l = lines[static_cast<size_t>(at)];
    l.PODATEK = stored(l.PODATEK + diff);
    t.vat += diff;
    // On a net document the gross follows the VAT; on a gross one the gross is fixed and only the
    // VAT share moves.
    if (!gross) {
      l.BRUTTO = stored(l.BRUTTO + diff);
      sum.gross = stored(sum.gross + diff);
      t.gross += diff;
    }
    sum.vat = sum.vat_doc;
    ++t.changed;
  }
  t.net = stored(t.net);
  t.vat = stored(t.vat);
  t.gross = stored(t.gross);
  t.other_vat = stored(t.other_vat);
  if (t.adjusted)
    t.total = gross ? t.gross : t.net + rate_vat + t.other_vat;
  else if (pr.receipt())
    t.total = t.net + t.vat;
  else
    t.total = t.gross;
  t.total = stored(t.total);
  t.shown = stored(t.total + pr.params().M_RESZTA);
  return t;
}

}  // namespace documents
