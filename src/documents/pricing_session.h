// Pricing on the session's tables: reads the kind of the document being
// entered (M_RD in `slow`), the parameters and markers, the item of `as` and
// the lines of the station's working table (`dd`, area 4) into the values
// of pricing.h, and writes the priced lines back. Registers the routines
// called by name: USTAL_P, IS_CENA, GET_UPUST, SAY_P_ZNALEZIONE,
// REPLACE_D_WITH_P, JAKA_WARTOSC, ZROB_RABAT, POZIOMC, DOW_RABAT and
// AS_EDYCJA, which line entry, finishing, posting and the print-outs call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/pricing.h"
#include "documents/pricing_entry.h"
#include "rt/core/status.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

Item readItem(const rt::table::WorkArea& as);
// The pricing fields of the working table's current record.
Line readLine(const rt::table::WorkArea& dd);
// Writes the line's pricing fields that the table has and that changed,
// all or none.
[[nodiscard]] rt::Status writeLine(rt::table::WorkArea& dd, const Line& l);

// The parameters, markers, rights and document state of the session.
Params readParams(shell::Session& s);
// The kind `rd` (M_RD when empty) from the kind table: the record area 9
// stands on when it is that kind, else found by a reader of its own.
std::optional<Kind> pricingKind(shell::Session& s, std::string_view rd = {});
// The pricing of the document being entered; kNotFound without its kind.
// Sets M_NB.
rt::Result<Pricing> sessionPricing(shell::Session& s);

// The item of a line, from the stock table in area 2 (MAG + INDEKS); the
// area's order and record are put back.
std::optional<Item> findItem(shell::Session& s, std::string_view mag, std::string_view indeks);

// The items of a document's lines, read once, found by warehouse and code.
class ItemsOfLines {
 public:
  ItemsOfLines(shell::Session& s, const std::vector<Line>& lines);
  // Valid while this object lives.
  ItemOf lookup() const;

 private:
  std::map<std::string, Item> items_;
};

// The working table's lines in record order (deleted ones left out).
struct WorkLines {
  std::vector<Line> lines;
  std::vector<uint32_t> recnos;
};
rt::Result<WorkLines> readLines(rt::table::WorkArea& dd);
// Writes back the lines that differ from `before`; the first failure is told.
[[nodiscard]] rt::Status writeLines(rt::table::WorkArea& dd, const WorkLines& before,
                                    const WorkLines& after);

// JAKA_WARTOSC over the working table. `mode` is the routine's argument:
// with one the VAT per rate is adjusted on the lines; 0 also sets
// M0_WARTOSC. Shows the total at row 23, and in big digits at rows 4 to 6
// for new sales paid in cash (or with J_NOWE_STA).
rt::Result<Totals> JAKA_WARTOSC(shell::Session& s, std::optional<double> mode = std::nullopt);
// The value JAKA_WARTOSC returns by name: the total, plus M_RESZTA for 888.
double totalReturned(const Totals& t, std::optional<double> mode);

// ZROB_RABAT over the working table (`run.only`: a line's index among the
// lines read). Without a percentage the party's discount M_RABAT is taken;
// the discount last applied to the document is kept by the session until
// resetDocumentDiscount, which the document loop calls for a new document.
rt::Result<DiscountResult> ZROB_RABAT(shell::Session& s, const DiscountRun& run);
// The customer's standing discounts, at finishing and printing: M_RABAT
// on the lines of warehouse 1 whose code begins "1", M_RABAT2 on those
// beginning "2", each when not 0. The number of lines changed.
rt::Result<int> standingDiscounts(shell::Session& s);
// A new document: no discount applied, no free loyalty line given.
void resetDocumentDiscount(shell::Session& s);
// A line deleted from the working table: the free loyalty line of an "SD "
// document (quantity 1 at 0.01) may be given again.
void loyaltyLineDeleted(shell::Session& s, const Line& l);

// Beeps and the message window for each notice.
void tell(shell::Session& s, const Outcome& o);
void tell(shell::Session& s, const std::vector<Notice>& notices);

// Registers the pricing routines by their names, each on the working
// table's current line where it prices one: USTAL_P(), IS_CENA(price as
// typed, gross when J_CENA_BRU shows gross), GET_UPUST([percent typed]),
// SAY_P_ZNALEZIONE() giving the line's gross without writing it,
// REPLACE_D_WITH_P(), JAKA_WARTOSC([mode]) giving the total,
// ZROB_RABAT([p [, selector]]), POZIOMC() giving the level chosen,
// DOW_RABAT([.T. for the current line]) and AS_EDYCJA("NOWY" | "STARY").
// The line routines answer .F. after telling the operator what failed.
void registerPricing(shell::Routines& r);

}  // namespace documents
