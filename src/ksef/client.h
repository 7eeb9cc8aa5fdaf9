// The KSeF API 2.0 client: authentication with a KSeF token (the challenge,
// the token and its time encrypted for the Ministry's key, the status
// polled, the access token redeemed), an interactive session whose AES key
// travels encrypted for the Ministry's key, invoices sent and their status
// polled for the KSeF number, the UPO fetched, the session closed. A 429
// waits out its Retry-After; a transport failure is kIo (KSeF cannot be
// reached), a refusal kInvalid with the server's code and description.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ksef/config.h"
#include "ksef/http.h"
#include "rt/core/status.h"

namespace ksef {

struct SentInvoice {
  std::string reference{};  // the invoice's reference in the session
  int code = 0;             // 200 accepted, 440 duplicate, 4xx refused ...
  std::string description{}, details{};
  std::string ksef_number{};
  bool accepted() const { return code == 200; }
};

// An invoice KSeF holds for the firm as its buyer.
struct ReceivedInvoice {
  std::string ksef_number{}, number{}, issue_date{}, seller_nip{}, seller_name{}, currency{};
  double net = 0, vat = 0, gross = 0;
};

class Client {
 public:
  // `sleep` waits the given seconds (a test passes one that only counts).
  Client(Config config, Transport& http, std::function<void(int)> sleep = {});

  // The token is used for this call only and kept nowhere.
  rt::Status authenticate(const std::string& nip, const std::string& ksef_token);
  rt::Status openSession();
  // Sends one FA(3) file; `offline` marks an invoice issued offline.
  rt::Result<std::string> send(const std::string& xml, bool offline = false);
  // Polls the invoice until it is processed (code other than 1xx).
  rt::Result<SentInvoice> wait(const std::string& reference);
  rt::Result<std::string> upo(const std::string& ksef_number);
  rt::Status close();

  // Purchase invoices issued to the firm from `from` to `to`
  // ("yyyy-mm-dd"), every page of the answer.
  rt::Result<std::vector<ReceivedInvoice>> received(const std::string& from, const std::string& to);
  // The FA file of an invoice by its KSeF number.
  rt::Result<std::string> invoiceFile(const std::string& ksef_number);

  const std::string& session() const { return session_; }
  int waits() const { return waits_; }

 private:
  rt::Result<HttpReply> call(const std::string& method, const std::string& path,
                             const std::string& body, bool authorized = true);
  rt::Result<std::string> publicKey(const std::string& usage);

  Config config_;
  Transport& http_;
  std::function<void(int)> sleep_;
  std::string access_, session_, key_, iv_;
  int waits_ = 0;
};

// The server's reason of a refused answer: "kod: opis (szczegoly)".
std::string refusal(const HttpReply& r);

}  // namespace ksef
