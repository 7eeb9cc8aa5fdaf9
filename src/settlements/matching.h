// The matching screen of one party's open items (FA_N_ROZLICZANIE), opened
// from the counterparty register: marking with running totals, settling a
// balanced marking, netting an unbalanced one with its note, the payment
// document made from the marking (F3), the review and withdrawal of a
// netting, the rebuild of the account; and the registration of the
// settlements' routines by their names.
#pragma once

#include <string>
#include <string_view>

#include "settlements/cash.h"
#include "settlements/settle.h"

namespace shell {
class Routines;
}

namespace settlements {

// The screen for the party M_KTO + M_ODB; mode 157 gathers the open items
// of every party of the register sharing the party's tax number.
bool FA_N_ROZLICZANIE(Session& s, int mode = 0);

// The items of every party of the register of `kto` whose tax number
// (digits of REGON) is that of `odb`, each item's text its party's code.
rt::Result<std::vector<Item>> taxNumberItems(Session& s, char kto, std::string_view odb);

// The reference text of a payment over the marked items, joined by ",".
std::string paymentText(const std::vector<Item>& marked);

// PP_DODAJ: stores a payment document of kind `rd` for the marking of one
// party (the difference of the sides, in the marking's currency when it
// is one foreign currency) and adds its item to the marking, marked.
rt::Result<StoredCash> PP_DODAJ(Session& s, Marking& m, std::string_view rd,
                                const std::string& text);
// ODB_PP_DODAJ: one document per marked item, each for the item's party,
// for markings spanning several parties; none is added to the marking.
rt::Status ODB_PP_DODAJ(Session& s, const Marking& m, std::string_view rd);

// The station's flag file "NIP_FA" + station + ".TXT": payments made per
// item for several parties stand open until the next Esc of the matching
// screen, which removes the flag instead of settling.
std::string severalPartiesFlag(Session& s);
// Leaves the flag: a copy of the parameter file (empty when there is none).
rt::Status raiseSeveralPartiesFlag(Session& s);

// NOWE_M_NODB: the party's name split into the two print lines.
std::pair<std::string, std::string> NOWE_M_NODB(std::string_view name);

// Registers FA_N_ROZLICZANIE, FUN_ALT_F2, USUN_PAROWANIA, ALT_D_DRUK,
// FA_N_WAL, EW_NAL_ZOB, KW_KP_DRUK, RAP_RK, BO_KASY, USTAW_DATE, PRZEKAZ_KASY
// and DBU_BILON.
void registerSettlements(shell::Routines& r);

}  // namespace settlements
