// The netting note sent to the party: made from the marking when a netting
// is done (KOMPENSDRUK), and again from the journal for a netting item
// under review (KOMPENS_8_DRUK). Lines only; the caller prints them.
#pragma once

#include <string>
#include <vector>

#include "settlements/settle.h"

namespace settlements {

// The note of netting the marked items of the marking, dated today.
std::vector<std::string> KOMPENSDRUK(Session& s, const Marking& m);
// The note of the netting whose open remainder is `ko`, from its batch.
std::vector<std::string> KOMPENS_8_DRUK(Session& s, const Item& ko, const Batch& b);

}  // namespace settlements
