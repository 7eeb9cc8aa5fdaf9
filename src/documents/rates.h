// Exchange rates of the header: the rate of a currency on a day from the
// rate table wal (the latest rate not after that day), and a rate typed in
// the header stored for its day.
#pragma once

#include <optional>
#include <string_view>

#include "rt/core/date.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// Nothing when the table holds no rate of the currency up to that day.
std::optional<double> rateOn(shell::Session& s, std::string_view waluta, rt::Date day);
// The rate of the currency for the day: the day's record changed, or one added.
rt::Status storeRate(shell::Session& s, std::string_view waluta, rt::Date day, double kurs);

}  // namespace documents
