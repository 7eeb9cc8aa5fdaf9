// Purchase invoices received in KSeF: the list of a date range fetched
// with the firm's token and each invoice's FA file kept under
// "ksef\zakupy\" by its KSeF number, for the operator to take into a
// purchase document with that number.
#pragma once

#include <vector>

#include "ksef/client.h"
#include "ksef/http.h"
#include "rt/core/date.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace ksef {

rt::Result<std::vector<ReceivedInvoice>> fetchPurchases(shell::Session& s, Transport& http,
                                                        rt::Date from, rt::Date to,
                                                        std::function<void(int)> sleep = {});
// With the transport of the settings.
rt::Result<std::vector<ReceivedInvoice>> fetchPurchases(shell::Session& s, rt::Date from,
                                                        rt::Date to);

}  // namespace ksef
