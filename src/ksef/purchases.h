// Purchase invoices received in KSeF: the list of a date range fetched
// with the firm's token and each invoice's FA file kept under
// "ksef\zakupy\" by its KSeF number, for the operator to take into a
// purchase document with that number.
#pragma once

#include <map>
#include <optional>
#include <string>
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

// A purchase document (R_P "P" or "K", S_Z "Z") of a period.
struct Booked {
  std::string hh, rd, nrd;
  std::string ksef;  // its NR_KSEF as stored
  bool operator==(const Booked&) const = default;
};

// The purchase document the received invoice was booked as, in the month
// of its issue or the next: the one holding its KSeF number, else the one
// of the seller's tax number (REGON) whose supplier's invoice number (the
// header text's first 12 characters) is the invoice's.
rt::Result<std::optional<Booked>> findPurchase(shell::Session& s, const ReceivedInvoice& i);

// The same for a whole list: the purchase headers of each period are read
// once and kept, so a month of received invoices costs one pass.
class PurchaseBook {
 public:
  explicit PurchaseBook(shell::Session& s) : s_(s) {}
  rt::Result<std::optional<Booked>> find(const ReceivedInvoice& i);
  // The document took the number (takeInto succeeded).
  void took(const Booked& b, const std::string& ksef);

 private:
  struct Period {
    std::vector<Booked> docs;
    std::map<std::string, size_t> by_ksef, by_invoice;  // by_invoice: NIP + "|" + number
  };
  rt::Result<Period*> period(const std::string& hh);
  shell::Session& s_;
  std::map<std::string, Period> periods_;
};

// Takes the received invoice into purchase document rd + nrd of period hh:
// its KSeF number in the header's NR_KSEF, where JPK_V7M(3) reads it. A
// document that is no purchase, or already holds another KSeF number, is
// refused with the reason; so is a header without the field (KSEF.TXT).
rt::Status takeInto(shell::Session& s, const ReceivedInvoice& i, const std::string& hh,
                    const std::string& rd, const std::string& nrd);

// Every received invoice found booked and still without its number taken
// into its document; the count taken.
rt::Result<int> assignPurchases(shell::Session& s, const std::vector<ReceivedInvoice>& list);

}  // namespace ksef
