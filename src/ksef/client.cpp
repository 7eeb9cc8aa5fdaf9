/*
 * Turns KSeF operations into HTTP exchanges and hands back a status or a value. Every request
 * passes through call(), which checks the address, adds the bearer header and repeats throttled
 * requests, so the other methods judge only replies below 500. The steps share state:
 * authenticate() fills access_, openSession() fills the session reference, key and vector that
 * send() uses, and wait(), upo() and close() build their paths from that reference. The order is
 * therefore authenticate, openSession, send, wait, upo, close, while received() and invoiceFile()
 * need the access token but no session.
 */
#include "ksef/client.h"

#include <chrono>
#include <thread>

#include "ksef/crypto.h"
#include "ksef/json.h"
#include "ksef/qr.h"

namespace ksef {

namespace {

bool loopback(const std::string& url) {
  for (const char* p : {"http://127.0.0.1:", "http://127.0.0.1/",
                        "http://localhost:", "http://localhost/", "http://[::1]:"})
    if (url.starts_with(p)) return true;
  return false;
}

// Joins the string items and skips the others: ["a", 5, "b"] gives "a; b", and a list without
// strings gives an empty text.
std::string details(const Json& list) {
  std::string out;
  for (const Json& d : list.items) {
    if (d.type != Json::Type::kString) continue;
    if (!out.empty()) out += "; ";
    out += d.s;
  }
  return out;
}

}  // namespace

// Tries three shapes of error body in turn and falls back to the bare HTTP status when the body is
// not JSON or fits none. Only the first exception of a list is told: code 123, description "X" and
// details ["a", "b"] give "123: X (a; b)".
std::string refusal(const HttpReply& r) {
  auto j = parseJson(r.body);
  std::string out = "HTTP " + std::to_string(r.status);
  if (!j.ok()) return out;
  const Json& list = j->at("exception.exceptionDetailList");
  if (!list.items.empty()) {
    const Json& e = list.items.front();
    out = std::to_string(e.num("exceptionCode")) + ": " + e.str("exceptionDescription");
    if (const std::string d = details(e.at("details")); !d.empty()) out += " (" + d + ")";
  } else if (!j->str("detail").empty()) {
    out += ": " + j->str("title") + " " + j->str("detail");
  } else if (j->at("status.code").type == Json::Type::kNumber) {
    out = std::to_string(j->num("status.code")) + ": " + j->str("status.description");
  }
  return out;
}

// The transport is kept by reference, so it must outlive the client. An empty `sleep` is replaced
// here because the retry and polling loops call it unchecked.
Client::Client(Config config, Transport& http, std::function<void(int)> sleep)
    : config_(std::move(config)), http_(http), sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = [](int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); };
}

// A result that is ok() means only that the server answered with a status below 500. Replies in
// the 4xx range come back as values, so each caller has to test r->status itself.
rt::Result<HttpReply> Client::call(const std::string& method, const std::string& path,
                                   const std::string& body, bool authorized) {
  // The token and the invoices go only over TLS, or to this machine.
  if (!config_.api.starts_with("https://") && !loopback(config_.api))
    return rt::Status::Invalid("Adres KSeF bez https: " + config_.api);
  std::vector<std::string> headers = {"Accept: application/json", "Content-Type: application/json"};
  // With no token held the header is left out and the request still goes, so a missing
  // authentication shows up in the server's answer.
  if (authorized && !access_.empty()) headers.push_back("Authorization: Bearer " + access_);
  for (int attempt = 0;; ++attempt) {
    auto r = http_.send(method, config_.api + path, headers, body);
    if (!r.ok()) return r.status();
    // Attempts 0 to 4 may wait, which allows six sends in all. A sixth 429 is returned like any
    // other reply and becomes a refusal in the caller.
    if (r->status == 429 && attempt < 5) {
      ++waits_;
      // A Retry-After of 7 waits 7 seconds, 3600 is cut to 600, and an absent or non-positive one
      // waits 1.
      sleep_(r->retry_after > 0 ? static_cast<int>(std::min<long>(r->retry_after, 600)) : 1);
      continue;
    }
    // Server errors share kIo with transport failures, so a caller can tell an outage, worth
    // trying later, from a kInvalid refusal.
    if (r->status >= 500) return rt::Status::Io("KSeF niedostepny: " + refusal(*r));
    return r;
  }
}

// Asked without a token, because authenticate() needs a key before it has one. The first
// certificate whose usage list holds `usage` wins, and its Base64 text goes unchanged to
// rsaOaepEncrypt().
rt::Result<std::string> Client::publicKey(const std::string& usage) {
  auto r = call("GET", "/security/public-key-certificates", "", false);
  if (!r.ok()) return r.status();
  if (r->status != 200) return rt::Status::Invalid("Klucz publiczny KSeF: " + refusal(*r));
  auto j = parseJson(r->body);
  if (!j.ok()) return j.status();
  for (const Json& c : j->items)
    for (const Json& u : c.at("usage").items)
      if (u.s == usage) return c.str("certificate");
  return rt::Status::NotFound("KSeF nie podal klucza " + usage);
}

// access_ holds two tokens in turn: the operation's own while its status is polled and redeemed,
// then the access token for later calls. Ok is returned only when the second one is not empty.
rt::Status Client::authenticate(const std::string& nip, const std::string& ksef_token) {
  auto ch = call("POST", "/auth/challenge", "", false);
  if (!ch.ok()) return ch.status();
  if (ch->status != 200) return rt::Status::Invalid("Uwierzytelnienie KSeF: " + refusal(*ch));
  auto cj = parseJson(ch->body);
  if (!cj.ok()) return cj.status();
  auto cert = publicKey("KsefTokenEncryption");
  if (!cert.ok()) return cert.status();
  // The time comes from the challenge answer, not from the local clock, and is joined as a whole
  // number: token "abc" with 1700000000000 is encrypted as "abc|1700000000000".
  const long long ms = static_cast<long long>(cj->at("timestampMs").n);
  auto enc = rsaOaepEncrypt(*cert, ksef_token + "|" + std::to_string(ms));
  if (!enc.ok()) return enc.status();
  const std::string body = "{\"challenge\":" + jsonQuote(cj->str("challenge")) +
                           ",\"contextIdentifier\":{\"type\":\"Nip\",\"value\":" + jsonQuote(nip) +
                           "},\"encryptedToken\":" + jsonQuote(base64(*enc)) + "}";
  auto init = call("POST", "/auth/ksef-token", body, false);
  if (!init.ok()) return init.status();
  if (init->status != 202) return rt::Status::Invalid("Uwierzytelnienie KSeF: " + refusal(*init));
  auto ij = parseJson(init->body);
  if (!ij.ok()) return ij.status();
  // The operation's own token reads its status and redeems the access.
  access_ = ij->str("authenticationToken.token");
  const std::string ref = ij->str("referenceNumber");
  // The bound is tested after the request, so polls = 30 allows 31 status requests with 30 pauses
  // between them.
  for (int i = 0;; ++i) {
    auto st = call("GET", "/auth/" + ref, "");
    if (!st.ok()) return st.status();
    auto sj = parseJson(st->body);
    if (!sj.ok()) return sj.status();
    const long code = sj->num("status.code");
    // The HTTP status tells only that the question was answered; the code inside the body tells
    // how the operation stands, so both must be 200.
    if (st->status == 200 && code == 200) break;
    // A code below 300 other than 200 earns another round until the polls run out. On giving up,
    // the operation's token is dropped so that no later call sends it.
    if (st->status != 200 || code >= 300 || i >= config_.polls) {
      access_.clear();
      return rt::Status::Invalid("Uwierzytelnienie KSeF: " + refusal(*st));
    }
    sleep_(config_.poll_seconds);
  }
  auto red = call("POST", "/auth/token/redeem", "");
  // Cleared only after call() has built its header from it, and before the reply is judged, so
  // that a failed redeem does not leave the operation's token behind as if it were an access
  // token.
  access_.clear();
  if (!red.ok()) return red.status();
  if (red->status != 200) return rt::Status::Invalid("Uwierzytelnienie KSeF: " + refusal(*red));
  auto rj = parseJson(red->body);
  if (!rj.ok()) return rj.status();
  access_ = rj->str("accessToken.token");
  if (access_.empty()) return rt::Status::Invalid("KSeF nie wydal tokenu dostepu");
  return rt::Status::Ok();
}

// Each session gets a fresh key and vector. The members are assigned only after a 201 with a
// readable body, so a failure on the way leaves the previous state as it was.
rt::Status Client::openSession() {
  auto cert = publicKey("SymmetricKeyEncryption");
  if (!cert.ok()) return cert.status();
  // 32 and 16 bytes are the exact sizes aes() insists on; any others would make each send() fail.
  auto key = randomBytes(32);
  auto iv = randomBytes(16);
  if (!key.ok()) return key.status();
  if (!iv.ok()) return iv.status();
  auto enc = rsaOaepEncrypt(*cert, *key);
  if (!enc.ok()) return enc.status();
  const std::string body =
      "{\"formCode\":{\"systemCode\":\"FA (3)\",\"schemaVersion\":\"1-0E\",\"value\":\"FA\"},"
      "\"encryption\":{\"encryptedSymmetricKey\":" +
      jsonQuote(base64(*enc)) + ",\"initializationVector\":" + jsonQuote(base64(*iv)) + "}}";
  auto r = call("POST", "/sessions/online", body);
  if (!r.ok()) return r.status();
  if (r->status != 201) return rt::Status::Invalid("Sesja KSeF: " + refusal(*r));
  auto j = parseJson(r->body);
  if (!j.ok()) return j.status();
  session_ = j->str("referenceNumber");
  key_ = *key;
  iv_ = *iv;
  return rt::Status::Ok();
}

// The result is the invoice's reference for wait(), not its KSeF number: a 202 says the file was
// taken in, not that it was accepted.
rt::Result<std::string> Client::send(const std::string& xml, bool offline) {
  if (session_.empty()) return rt::Status::Invalid("Brak sesji KSeF");
  // The server learned one key and one vector when the session opened, so its invoices must all be
  // encrypted with that pair.
  auto enc = aes256CbcEncrypt(key_, iv_, xml);
  if (!enc.ok()) return enc.status();
  // Hash and size are given for both the plain and the encrypted bytes. The sizes differ by the
  // padding: 1000 bytes of XML become 1008.
  const std::string body = "{\"invoiceHash\":" + jsonQuote(base64(sha256(xml))) +
                           ",\"invoiceSize\":" + std::to_string(xml.size()) +
                           ",\"encryptedInvoiceHash\":" + jsonQuote(base64(sha256(*enc))) +
                           ",\"encryptedInvoiceSize\":" + std::to_string(enc->size()) +
                           ",\"encryptedInvoiceContent\":" + jsonQuote(base64(*enc)) +
                           ",\"offlineMode\":" + (offline ? "true" : "false") + "}";
  auto r = call("POST", "/sessions/online/" + session_ + "/invoices", body);
  if (!r.ok()) return r.status();
  if (r->status != 202) return rt::Status::Invalid(refusal(*r));
  auto j = parseJson(r->body);
  if (!j.ok()) return j.status();
  return j->str("referenceNumber");
}

// Must run before close(), which empties the session reference used in the path.
rt::Result<SentInvoice> Client::wait(const std::string& reference) {
  for (int i = 0;; ++i) {
    auto r = call("GET", "/sessions/" + session_ + "/invoices/" + reference, "");
    if (!r.ok()) return r.status();
    if (r->status != 200) return rt::Status::Invalid(refusal(*r));
    auto j = parseJson(r->body);
    if (!j.ok()) return j.status();
    SentInvoice s;
    s.reference = reference;
    s.code = static_cast<int>(j->num("status.code"));
    s.description = j->str("status.description");
    s.details = details(j->at("status.details"));
    s.ksef_number = j->str("ksefNumber");
    // Codes below 200 mean the invoice is still in work. When the polls run out the last answer is
    // returned as an ok result, so the caller has to look at the code or accepted(), not only at
    // ok().
    if (s.code >= 200 || i >= config_.polls) return s;
    sleep_(config_.poll_seconds);
  }
}

// The path needs the session reference, so fetch it before close(). The body is returned as
// received, without parsing.
rt::Result<std::string> Client::upo(const std::string& ksef_number) {
  auto r = call("GET", "/sessions/" + session_ + "/invoices/ksef/" + ksef_number + "/upo", "");
  if (!r.ok()) return r.status();
  if (r->status != 200) return rt::Status::Invalid("UPO: " + refusal(*r));
  return r->body;
}

// Without a session it succeeds and sends nothing, so a repeated call does no harm.
rt::Status Client::close() {
  if (session_.empty()) return rt::Status::Ok();
  auto r = call("POST", "/sessions/online/" + session_ + "/close", "");
  // Forgotten before the reply is judged: even after a failed close, send() reports a missing
  // session and another close() does not ask again.
  session_.clear();
  if (!r.ok()) return r.status();
  if (r->status != 204 && r->status != 200)
    return rt::Status::Invalid("Zamkniecie sesji KSeF: " + refusal(*r));
  return rt::Status::Ok();
}

// The dates are widened to whole days in UTC: "2027-01-31" as `to` becomes "2027-01-31T23:59:59Z".
// An error on a later page discards the invoices gathered so far.
rt::Result<std::vector<ReceivedInvoice>> Client::received(const std::string& from,
                                                          const std::string& to) {
  std::vector<ReceivedInvoice> out;
  const std::string body =
      "{\"subjectType\":\"Subject2\",\"dateRange\":{\"dateType\":\"Issue\",\"from\":" +
      jsonQuote(from + "T00:00:00Z") + ",\"to\":" + jsonQuote(to + "T23:59:59Z") + "}}";
  // The offset counts pages, not invoices, so it grows by one. The bound ends the loop after 1000
  // requests even if the server keeps answering that there is more.
  for (int page = 0; page < 1000; ++page) {
    auto r = call("POST",
                  "/invoices/query/metadata?pageOffset=" + std::to_string(page) +
                      "&pageSize=100&sortOrder=Asc",
                  body);
    if (!r.ok()) return r.status();
    if (r->status != 200) return rt::Status::Invalid("Faktury zakupu: " + refusal(*r));
    auto j = parseJson(r->body);
    if (!j.ok()) return j.status();
    for (const Json& i : j->at("invoices").items) {
      ReceivedInvoice x;
      x.ksef_number = i.str("ksefNumber");
      x.number = i.str("invoiceNumber");
      x.issue_date = i.str("issueDate");
      x.seller_nip = i.str("seller.nip");
      x.seller_name = i.str("seller.name");
      x.currency = i.str("currency");
      x.net = i.at("netAmount").n;
      x.vat = i.at("vatAmount").n;
      x.gross = i.at("grossAmount").n;
      out.push_back(std::move(x));
    }
    if (!j->at("hasMore").b) break;
  }
  return out;
}

// The path names no session, so this works with the access token alone. The file's text is
// returned unparsed.
rt::Result<std::string> Client::invoiceFile(const std::string& ksef_number) {
  auto r = call("GET", "/invoices/ksef/" + ksef_number, "");
  if (!r.ok()) return r.status();
  if (r->status != 200) return rt::Status::Invalid("Faktura " + ksef_number + ": " + refusal(*r));
  return r->body;
}

}  // namespace ksef
