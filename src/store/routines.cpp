/*
 * Binds system names to the store's C++ functions so that menus and expressions can call them by
 * text. Each entry is a small function without state that gets the session and the arguments at
 * call time, converts the arguments by position, calls the store function and wraps its result in
 * a Value. Defaults for missing arguments are chosen here, so a change of position or default
 * alters what every caller by name gets.
 */
#include "store/routines.h"

#include "store/catalogue.h"
#include "store/closing.h"
#include "store/copy_family.h"
#include "store/firma.h"
#include "store/init_dbf.h"
#include "store/korekta_as.h"
#include "store/net.h"
#include "store/reindex.h"
#include "store/station.h"

namespace store {

namespace {

using shell::arg;
using shell::Args;
std::string text(Args a, size_t i) { return arg(a, i).text(); }
// The default replaces a missing argument and also one of another type; an explicit 0 is a number
// and is passed on as 0.
double num(Args a, size_t i, double dflt) { return arg(a, i).isNum() ? arg(a, i).num() : dflt; }
// A missing area number becomes 0, and a fraction is cut off.
int area(Args a, size_t i) { return static_cast<int>(num(a, i, 0)); }
// A fourth or fifth argument of any value asks to keep the target.
bool given(Args a, size_t i) { return !arg(a, i).isNil(); }

}  // namespace

void registerStore(shell::Routines& r) {
  // Without a wait: half a second, never the endless wait of 0.
  constexpr double kOneTry = 0.5;
  // The arguments are table, alias, exclusive and wait. With three of them the wait is 0.5.
  r.add("NET_USE", [](shell::Session& s, Args a) {
    return rt::Value(NET_USE(s, text(a, 0), text(a, 1), arg(a, 2).logic(), num(a, 3, kOneTry)));
  });
  r.add("REC_LOCK",
        [](shell::Session& s, Args a) { return rt::Value(REC_LOCK(s, num(a, 0, kOneTry))); });
  r.add("FIL_LOCK",
        [](shell::Session& s, Args a) { return rt::Value(FIL_LOCK(s, num(a, 0, kOneTry))); });
  r.add("ADD_REC",
        [](shell::Session& s, Args a) { return rt::Value(ADD_REC(s, num(a, 0, kOneTry))); });
  // Any argument at all, even a false or zero value, becomes 1.
  r.add("IN_NET",
        [](shell::Session& s, Args a) { return rt::Value(IN_NET(s, given(a, 0) ? 1 : 0)); });
  r.add("OUT_NET", [](shell::Session& s, Args) { return rt::Value(OUT_NET(s)); });
  // The width or count in the third position falls back to 0, while the flag after the name is
  // fixed at true for calls by name.
  r.add("TWORZ", [](shell::Session& s, Args a) {
    return rt::Value(TWORZ(s, text(a, 0), true, static_cast<int>(num(a, 2, 0))));
  });
  // Only a number replaces 30; the text "20" would still give 30.
  r.add("TWORZ_FIRMA", [](shell::Session& s, Args a) {
    return rt::Value(TWORZ_FIRMA(s, static_cast<int>(num(a, 0, 30))));
  });
  // INIT_DBF without a period: the company record's; NOWE_DD with any
  // argument clears the relation to the stock table.
  r.add("INIT_DBF", [](shell::Session& s, Args a) { return rt::Value(INIT_DBF(s, text(a, 0))); });
  r.add("NOWE_DD", [](shell::Session& s, Args a) { return rt::Value(NOWE_DD(s, given(a, 0))); });
  r.add("APPEND_FROM",
        [](shell::Session& s, Args a) { return rt::Value(APPEND_FROM(s, text(a, 0))); });
  r.add("INIT_NTX", [](shell::Session& s, Args a) { return rt::Value(INIT_NTX(s, text(a, 0))); });
  r.add("RATUNEK", [](shell::Session& s, Args) { return rt::Value(RATUNEK(s)); });
  r.add("REORGANIZACJA", [](shell::Session& s, Args) { return rt::Value(REORGANIZACJA(s)); });
  r.add("ODSWIEZ", [](shell::Session& s, Args a) { return rt::Value(ODSWIEZ(s, text(a, 0))); });
  r.add("TOT_ZODPF", [](shell::Session& s, Args a) { return rt::Value(TOT_ZODPF(s, text(a, 0))); });
  r.add("AS_DUBLOWANE", [](shell::Session& s, Args) { return rt::Value(AS_DUBLOWANE(s)); });
  r.add("ZAMKNIECIE", [](shell::Session& s, Args) { return rt::Value(ZAMKNIECIE(s)); });
  // Here the argument's logical value counts, unlike WYBR_MIES below, where a false value also
  // counts as given.
  r.add("M_CLOSE",
        [](shell::Session& s, Args a) { return rt::Value(M_CLOSE(s, arg(a, 0).logic())); });
  r.add("M_CLOSE_FA_N", [](shell::Session& s, Args) { return rt::Value(M_CLOSE_FA_N(s)); });
  r.add("WYBR_MIES",
        [](shell::Session& s, Args a) { return rt::Value(WYBR_MIES(s, !arg(a, 0).isNil())); });
  r.add("ZM_BMR", [](shell::Session& s, Args) { return rt::Value(ZM_BMR(s)); });
  r.add("CREATE_M_NEW",
        [](shell::Session& s, Args a) { return rt::Value(CREATE_M_NEW(s, text(a, 0))); });
  // The routine's own outcome is not passed on; callers by name get true once it returns.
  r.add("KASUJ_AS_", [](shell::Session& s, Args) {
    KASUJ_AS_(s);
    return rt::Value(true);
  });
  // KOREKTA_AS(kinds, skip): without a kind list every line.
  r.add("KOREKTA_AS", [](shell::Session& s, Args a) {
    // An empty text still counts as a kind list; only an argument that is not text leaves it
    // unset.
    std::optional<std::string> kinds;
    if (arg(a, 0).isText()) kinds = arg(a, 0).text();
    return rt::Value(KOREKTA_AS(s, kinds, arg(a, 1).logic()));
  });
  r.add("UPDATE_X_FROM_Y", [](shell::Session& s, Args a) {
    return rt::Value(UPDATE_X_FROM_Y(s, area(a, 0), area(a, 1), text(a, 2)));
  });
  r.add("UPDATE0_X_FROM_Y", [](shell::Session& s, Args a) {
    return rt::Value(UPDATE0_X_FROM_Y(s, area(a, 0), area(a, 1), text(a, 2)));
  });
  r.add("ZAMIEN_X_FROM_Y", [](shell::Session& s, Args a) {
    return rt::Value(ZAMIEN_X_FROM_Y(s, area(a, 0), area(a, 1)));
  });
  // Callers use the name with the leading underscore. The fourth argument counts by its presence,
  // so passing false also sets the flag.
  r.add("_APPEND_X_FROM_Y", [](shell::Session& s, Args a) {
    return rt::Value(u_APPEND_X_FROM_Y(s, area(a, 0), area(a, 1), text(a, 2), given(a, 3)));
  });
  // The third argument goes through unconverted, so its type reaches the function; this moves the
  // text to fourth place and the flag to fifth.
  r.add("APPEND_X_FROM_Y", [](shell::Session& s, Args a) {
    return rt::Value(
        APPEND_X_FROM_Y(s, area(a, 0), area(a, 1), arg(a, 2), text(a, 3), given(a, 4)));
  });
  // Takes the same first four arguments, but its fifth is a text and not a flag.
  r.add("APP_X_FROM_Y", [](shell::Session& s, Args a) {
    return rt::Value(APP_X_FROM_Y(s, area(a, 0), area(a, 1), arg(a, 2), text(a, 3), text(a, 4)));
  });
}

}  // namespace store
