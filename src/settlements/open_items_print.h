// The prints of a party's open items: by date (ALT_D_DRUK) and by currency
// (FA_N_WAL); and the removal of the party's matchings from the journal.
#pragma once

#include <string>
#include <vector>

#include "settlements/items.h"

namespace settlements {

std::vector<std::string> ALT_D_DRUK(Session& s, char kto, std::string_view odb);
std::vector<std::string> FA_N_WAL(Session& s, char kto, std::string_view odb);
// Deletes every journal entry of the party; how many.
rt::Result<int> USUN_PAROWANIA(Session& s, char kto, std::string_view odb);

}  // namespace settlements
