// The pricing of document lines: the VAT rate codes, the document's pricing
// (net, gross, combined), the default price of a line (USTAL_P), the price
// levels, the line values of every kind family (SAY_P_ZNALEZIONE and
// REPLACE_D_WITH_P) and the document totals with the penny adjustment of
// VAT per rate (JAKA_WARTOSC). Works on plain values: the kind, the item,
// the line and the parameters are given explicitly, so line entry, posting,
// finishing and the print-outs all price alike; pricing_session.h reads
// them from the work areas and the session.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/kinds.h"
#include "store/kind_keywords.h"

namespace documents {

// ROUND as the system's arithmetic gives it, the value a field of `dec`
// decimals stores: halves away from zero on the binary value, never -0.
double stored(double x, int dec = 2);

// The numeric value of a VAT rate code: 0 for "ZW", "NP" and " 0".
double vatRate(std::string_view code);
// A typed rate code made regular: a comma becomes a point, "00", "  " and
// "0 " become " 0", a number is right-aligned with its leading "0" blanked,
// a rate above 23 becomes "23" (25 stays with `norwegia`). `wide` (the
// marker "VAT_13_5.TXT") gives four characters with one decimal ("13.5").
std::string normalizeVat(std::string_view typed, bool norwegia = false, bool wide = false);

// The price fields of a stock item (`as`).
struct Item {
  std::string INDEKS, NAZWA, PODATEK0, T_W_O_K, ATEST, WAGA_OPA;
  double CENA0 = 0, CENA_PZ = 0, CENA = 0, CENA2 = 0, CENAM = 0, CENA2M = 0, CENA3 = 0, CENA_UZ = 0,
         OP = 0, RABAT_SD = 0, WAGA = 0;
  bool has_waga = false;  // the table has WAGA and WAGA_OPA
};

// The fields of a line of the working table that pricing reads and writes.
struct Line {
  std::string LP, MAG, INDEKS, NAZWA, PODATEK0 = " 0", NB, CENNIK, T_W_O_K;
  double ILOSC = 0, CENA = 0, UPUST0 = 0, WARTOSC = 0, PODATEK = 0, BRUTTO = 0, CENA0 = 0,
         CENA_N = 0, CENA_B = 0, CENA_PZ = 0, CENAM = 0, WAGA = 0;
  // The item's own rate, when known: a sale line forced to " 0" gets it back.
  std::string item_rate;
  // The price was typed over the proposal: the discount is derived from it.
  bool by_hand = false;
};

// The parameters and the state of the document being priced.
struct Params {
  std::string J_UPUST = "N", J_RABAT_AS = "T", J_CENA_BRU = "N", J_SD = "SD ", J_DF,
              J_WIELE_W = "N", J_OPA = "OPA", J_MAG_U = "U ", J_MAG_K = "K";
  int J_POZIOM = 1;
  double J_MIN_MARZ = 0, J_SD_RABAT = 2;
  double M_KURS = 0, M_RESZTA = 0, M_SRAB = 0;
  int M_POZIOM = 1;
  std::string M_ODB, M_NR, M_MAG, M_ODBIORCA, M_ODBIORC1;
  bool correction = false;  // correction mode (KLUCZ 2): typed prices may be negative
  // Markers.
  bool cena_min = false, rabat_r = false, norwegia = false, export_f2 = false, waga_fv = false;
  bool marza_pz = false, cena0_first = false;  // the cost basis (MOJMAX)
  // PRAWA(n) of the operator.
  std::function<bool(int)> right = [](int) { return true; };
};

// How a line's amounts are computed.
enum class Family {
  kSaleNet,      // sale priced net
  kSaleGross,    // sale priced gross
  kIssueAtSale,  // warehouse issue or transfer at sale prices
  kAtCost,       // warehouse kinds at purchase prices
  kCombined,     // X and Y kinds: VAT on the purchase value
  kReceipt,      // receipts and purchases: VAT as entered
  kReceiptPdc,   // "PDC" receipts at the purchase price
  kZeroVat,      // foreign currency, "HURT" items, "[ZW]" kinds
  kMarginVat,    // "FAKTURA VAT MARZA"
};

// A kind and its document's parameters, with the tests every rule asks.
class Pricing {
 public:
  Pricing(Kind k, Params p);

  const Kind& kind() const { return kind_; }
  const Params& params() const { return params_; }
  // The document's price level, the one parameter that changes while it is priced.
  void setLevel(int level) { params_.M_POZIOM = level; }

  // M_NB: "N", "B", "0" for combined kinds, " " for the rest.
  const std::string& nb() const { return nb_; }
  bool gross() const { return nb_ == "B"; }
  bool sale() const { return kind_.S_Z == "S"; }
  bool issue() const { return kind_.R_P == "R"; }
  bool transfer() const { return kind_.R_P == "M"; }
  bool receipt() const { return kind_.R_P == "P" || kind_.S_Z == "Z"; }
  bool combined() const { return kind_.S_Z == "X" || kind_.S_Z == "Y"; }
  bool atCost() const { return kind_.CUV == "C"; }
  bool retailReceipt() const { return retail_; }  // the kind J_SD
  bool fiscal() const { return fiscal_; }         // J_SD or a kind listed in J_DF
  bool exportKind() const { return kind_.kw.has(store::Keyword::kExport); }
  // A document in a foreign currency at a rate other than 0 or 1.
  bool currency() const { return currency_; }
  bool zw() const { return kind_.kw.has(store::Keyword::kZwBracket); }
  bool marginVat() const;
  bool levels() const { return params_.J_POZIOM > 1; }
  // Cost basis of margins and losses: the larger of CENA0 and CENA_PZ as MOJMAX takes it.
  double costBasis(double cena0, double cena_pz) const;

  Family family(const Line& l) const;
  // The rate code a zero-VAT line carries.
  std::string zeroRate(const Line& l) const;

 private:
  Kind kind_;
  Params params_;
  std::string nb_;
  // Asked for every line: found once.
  bool retail_, fiscal_, currency_;
};

// The document's pricing M_NB for a kind: the kind's NB on sale kinds ("B"
// for the receipt kind and the kinds named in J_DF), "0" for combined
// kinds, blank otherwise.
std::string documentPricing(const Kind& k, const Params& p);

// NEWROUND(quantity × price, 2), rounded as a positive amount when negative.
double lineValue(double qty, double price);

// The price of level k on the straight line from P (level 1) to Pmin
// (level J_POZIOM); P itself when levels do not apply.
double levelPrice(double p, double pmin, int level, int levels);
// The item's list price for the document's pricing at its level (net CENA
// or gross CENA2, CENA3 on "CENA3" currency kinds).
double listPrice(const Pricing& pr, const Item& it, bool gross_pricing);
// Gross pricing for the level menu: J_CENA_BRU on a kind without "EXPORT",
// a gross document, or an X or Y kind.
bool levelMenuGross(const Pricing& pr);
// The rows of the level menu (" 1 │ 100.00│ 25.0"), one per level.
std::vector<std::string> levelMenuRows(const Pricing& pr, const Item& it);

// USTAL_P: fills the line's price, rate, list price and purchase price for
// a newly chosen item. False for receipts, whose prices the item form sets.
bool USTAL_P(const Pricing& pr, const Item& it, Line& l);

// SAY_P_ZNALEZIONE / REPLACE_D_WITH_P: the line's WARTOSC, PODATEK and
// BRUTTO (and rate code for zero-VAT lines) from its quantity and price.
void lineValues(const Pricing& pr, Line& l);
// The line weight WAGA.
double lineWeight(const Item& it, double qty, bool dd_has_atrybut, bool waga_fv);

// The sums of one integer rate.
struct RateSum {
  double net = 0, vat = 0, gross = 0;
  double vat_doc = 0;  // VAT computed on the rate's total when adjusted
  int first = -1;      // the line that takes the penny difference
};

struct Totals {
  std::array<RateSum, 26> rate{};  // index = integer rate 1..25
  double other_vat = 0;            // VAT of rates that are not whole numbers
  double net = 0, vat = 0, gross = 0;
  double total = 0;       // the document total (M0_WARTOSC)
  double shown = 0;       // with the penny differences M_RESZTA
  bool adjusted = false;  // the per-rate adjustment applies
  int changed = 0;        // lines whose amounts changed
};

// Whether the penny adjustment applies to the document.
bool pennyAdjustment(const Pricing& pr, const std::vector<Line>& lines);

// JAKA_WARTOSC: checks every line, sums per rate and totals the document.
// With `adjust` (the routine called with an argument) the VAT of each rate
// is recomputed on its total and the difference put on its first line.
Totals JAKA_WARTOSC(const Pricing& pr, std::vector<Line>& lines, bool adjust);

}  // namespace documents
