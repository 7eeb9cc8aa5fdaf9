// A KSeF server for the tests on 127.0.0.1, written from the API 2.0
// description: the challenge, token authentication, public keys (a key
// pair and a self-signed certificate made here), online sessions with the
// AES key decrypted, invoices decrypted and checked (hash, duplicate
// number, an issue date later than today refused), their status, UPO and
// closing. Speaks plain HTTP/1.1, one request per connection.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "ksef/crypto.h"
#include "ksef/json.h"
#include "ksef/qr.h"

namespace ksef::testing {

// One background thread accepts connections and answers them in turn, while the test steers the
// server through the public methods. These take m_ where they touch what handle() reads or
// changes. Accepted numbers, invoices and received documents outlive stop() and start(), so a test
// can break the connection and go on.
class Server {
 public:
  // The date is compared as text with the invoice's P_1, so it must be written YYYY-MM-DD.
  explicit Server(std::string token, std::string today = "2027-01-03")
      : token_(std::move(token)), today_(std::move(today)) {
    // One key pair serves both uses: the token and the session's AES key are decrypted with it.
    key_ = EVP_RSA_gen(2048);
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    // The certificate is valid for 86400 seconds, one day from the start of the test.
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key_);
    X509_NAME* n = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("KSeF test"), -1, -1, 0);
    // The issuer is the subject itself and the signature is made with its own key, which makes the
    // certificate self-signed.
    X509_set_issuer_name(x, n);
    X509_sign(x, key_, EVP_sha256());
    // Given a null pointer, i2d_X509 allocates the buffer itself, and it has to be released with
    // OPENSSL_free once base64 has made its text.
    unsigned char* der = nullptr;
    const int len = i2d_X509(x, &der);
    cert_ = base64(std::string(reinterpret_cast<char*>(der), static_cast<size_t>(len)));
    OPENSSL_free(der);
    X509_free(x);
    // Comes last because the thread may need cert_ and key_ with the first request.
    start();
  }
  // The thread has to be joined before the key goes, since handle() decrypts with it.
  ~Server() {
    stop();
    EVP_PKEY_free(key_);
  }
  void stop() {
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (fd_ < 0) return;
    // Cleared before the shutdown: accept() then fails in loop(), which leaves only if it sees the
    // flag down. The join also waits for a request still being served.
    running_ = false;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    if (thread_.joinable()) thread_.join();
  }
  // A new listener on the same port, as when KSeF comes back.
  void start() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets a restart bind the port while old connections on it still linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Zero at the first start, so the system picks a free port. getsockname reads it back below
    // and port_ keeps it, so a restart binds the same one and url() does not change.
    a.sin_port = htons(port_);
    // On failure ASSERT_EQ returns from here, before a thread exists. It can do so only in a
    // function returning void.
    ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t l = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 16);
    // Set before the thread begins, or loop() could find it false and end at once.
    running_ = true;
    thread_ = std::thread([this] { loop(); });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v2"; }

  // Answer the next `n` sends with 429 and Retry-After.
  void throttle(int n, int seconds) {
    std::lock_guard<std::mutex> g(m_);
    throttle_ = n;
    retry_after_ = seconds;
  }
  // Returns a copy of the decrypted XML of accepted invoices, in the order they came; refused ones
  // are not among them.
  std::vector<std::string> accepted() {
    std::lock_guard<std::mutex> g(m_);
    return accepted_xml_;
  }
  // Every request line and body seen, for checks that the token never
  // travels in the clear.
  std::string log() {
    std::lock_guard<std::mutex> g(m_);
    return log_;
  }
  // An invoice the firm received, answered one to a page.
  void receive(const std::string& ksef, const std::string& number, const std::string& date,
               const std::string& xml) {
    std::lock_guard<std::mutex> g(m_);
    received_.push_back({ksef, number, date, xml});
  }
  int sessionsClosed() {
    std::lock_guard<std::mutex> g(m_);
    return closed_;
  }

 private:
  // An answer before it is put on the wire. The extra text is pasted among the headers as it is,
  // so each line in it must end with CR LF.
  struct Reply {
    int status;
    std::string body;
    std::string extra{};
  };

  // RSA-OAEP with SHA-256 for both the hash and the mask. Any failure gives an empty string, which
  // then fails the caller's comparison or length check.
  std::string decrypt(const std::string& b64) {
    auto c = unbase64(b64);
    if (!c.ok()) return "";
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
    size_t len = 0;
    std::string out;
    if (EVP_PKEY_decrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(c->data()),
                         c->size()) == 1) {
      // The first call gave only an upper bound for the size; the second one sets the real length,
      // to which the text is cut.
      out.resize(len);
      if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                           reinterpret_cast<const unsigned char*>(c->data()), c->size()) == 1)
        out.resize(len);
      else
        out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
  }

  // Finds the first element written without attributes; an absent one gives an empty text. In
  // "<P_2>FV/1</P_2>" a is 0 and b is 9, so 9 - 0 - 3 - 2 = 4 characters are taken from position
  // 5.
  static std::string element(const std::string& xml, const std::string& tag) {
    const auto a = xml.find("<" + tag + ">");
    if (a == std::string::npos) return "";
    const auto b = xml.find("</" + tag + ">", a);
    return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
  }

  // The first number is the HTTP status, the second the API's own code inside the exception body.
  static Reply error(int status, int code, const std::string& text) {
    return {status,
            "{\"exception\":{\"exceptionDetailList\":[{\"exceptionCode\":" + std::to_string(code) +
                ",\"exceptionDescription\":" + jsonQuote(text) + ",\"details\":[]}]}}"};
  }

  // Answers one request under the lock, by the first branch that fits. The order carries the
  // authorization: key, challenge and login come first, and past the access token check lie the
  // sessions, invoices and queries. What fits nothing ends as 404.
  Reply handle(const std::string& method, const std::string& path, const std::string& auth,
               const std::string& body) {
    std::lock_guard<std::mutex> g(m_);
    log_ += method + " " + path + " " + auth + "\n" + body + "\n";
    // An empty body counts as {}, and one that does not parse becomes a null value whose members
    // read as blank, so the branch's own checks refuse it.
    auto j = parseJson(body.empty() ? "{}" : body);
    const Json req = j.ok() ? *j : Json{};
    std::smatch mt;
    if (method == "GET" && path == "/v2/security/public-key-certificates") {
      std::string c = "{\"certificate\":\"" + cert_ +
                      "\",\"certificateId\":\"1\",\"publicKeyId\":\"1\",\"validFrom\":"
                      "\"2025-01-01T00:00:00Z\",\"validTo\":\"2030-01-01T00:00:00Z\",";
      return {200, "[" + c + "\"usage\":[\"KsefTokenEncryption\"]}," + c +
                       "\"usage\":[\"SymmetricKeyEncryption\"]}]"};
    }
    if (method == "POST" && path == "/v2/auth/challenge")
      return {200,
              "{\"challenge\":\"20270103-CR-0000000001-AAAAAAAAAA-01\",\"timestamp\":"
              "\"2027-01-03T09:00:00.000Z\",\"timestampMs\":1798966800000,\"clientIp\":"
              "\"127.0.0.1\"}"};
    if (method == "POST" && path == "/v2/auth/ksef-token") {
      if (req.str("challenge") != "20270103-CR-0000000001-AAAAAAAAAA-01")
        return error(400, 21001, "Nieprawidlowe wyzwanie");
      // The encrypted text must be the token, a bar and the timestampMs of the challenge above, so
      // a client that takes the time from elsewhere is refused.
      if (decrypt(req.str("encryptedToken")) != token_ + "|1798966800000")
        return error(400, 21115, "Nieprawidlowy token");
      // Remembered for the KSeF numbers, which begin with it.
      nip_ = req.str("contextIdentifier.value");
      return {202,
              "{\"referenceNumber\":\"20270103-AU-0000000001-AAAAAAAAAA-01\","
              "\"authenticationToken\":{\"token\":\"op-token\",\"validUntil\":\"x\"}}"};
    }
    if (method == "GET" && path == "/v2/auth/20270103-AU-0000000001-AAAAAAAAAA-01") {
      if (auth != "Bearer op-token") return error(401, 0, "Brak autoryzacji");
      // Only the first poll in the server's life answers 100, which makes the client ask again; a
      // later login gets 200 at once.
      if (auth_polls_++ == 0)
        return {200, "{\"status\":{\"code\":100,\"description\":\"W toku\"}}"};
      return {200, "{\"status\":{\"code\":200,\"description\":\"Sukces\"}}"};
    }
    if (method == "POST" && path == "/v2/auth/token/redeem") {
      if (auth != "Bearer op-token") return error(401, 0, "Brak autoryzacji");
      return {200,
              "{\"accessToken\":{\"token\":\"access-1\",\"validUntil\":\"x\"},"
              "\"refreshToken\":{\"token\":\"refresh-1\",\"validUntil\":\"x\"}}"};
    }
    if (auth != "Bearer access-1") return error(401, 0, "Brak autoryzacji");
    if (method == "POST" && path == "/v2/sessions/online") {
      if (req.str("formCode.systemCode") != "FA (3)") return error(400, 21405, "Zly formularz");
      session_key_ = decrypt(req.str("encryption.encryptedSymmetricKey"));
      auto iv = unbase64(req.str("encryption.initializationVector"));
      // AES-256 needs a key of 32 bytes and CBC a vector of 16. A key that failed to decrypt is
      // empty and is caught here too.
      if (session_key_.size() != 32 || !iv.ok() || iv->size() != 16)
        return error(400, 21405, "Zly klucz");
      session_iv_ = *iv;
      return {201,
              "{\"referenceNumber\":\"20270103-SO-0000000001-AAAAAAAAAA-01\","
              "\"validUntil\":\"x\"}"};
    }
    const std::string sess = "/v2/sessions/online/20270103-SO-0000000001-AAAAAAAAAA-01";
    if (method == "POST" && path == sess + "/invoices") {
      // Comes before the content is looked at, so a throttled invoice leaves no trace and the
      // client can send it again unchanged.
      if (throttle_ > 0) {
        --throttle_;
        return {429, "{\"status\":{\"code\":429,\"description\":\"Za duzo zadan\"}}",
                "Retry-After: " + std::to_string(retry_after_) + "\r\n"};
      }
      auto enc = unbase64(req.str("encryptedInvoiceContent"));
      auto xml = enc.ok() ? aes256CbcDecrypt(session_key_, session_iv_, *enc)
                          : rt::Result<std::string>(enc.status());
      // The hash is that of the plain XML, so it matches only if key, vector and content all came
      // through correctly.
      if (!xml.ok() || base64(sha256(*xml)) != req.str("invoiceHash"))
        return error(400, 21405, "Blad odszyfrowania");
      // Counting from 10 keeps the number at two digits for the first 90 invoices: the first ends
      // its middle part in 0000000010, the next in 0000000011.
      const std::string ref =
          "20270103-EE-00000000" + std::to_string(10 + invoices_.size()) + "-AAAAAAAAAA-01";
      Invoice inv;
      const std::string number = element(*xml, "P_2"), date = element(*xml, "P_1");
      // A refusal is not an HTTP error: the send still gets 202 and the code shows up when the
      // status is asked for. Only accepted numbers are remembered, so an invoice refused for its
      // date may come again under the same number.
      if (numbers_.count(number)) {
        inv.code = 440;
        inv.description = "Duplikat faktury";
      } else if (date > today_) {
        inv.code = 450;
        inv.description = "Blad weryfikacji semantyki dokumentu faktury";
        inv.details = "Data wystawienia pozniejsza niz data przyjecia";
      } else {
        numbers_.insert(number);
        inv.code = 200;
        inv.description = "Sukces";
        char k[64];
        // The invoice is not in the map yet, so the first one gets 00: taxpayer 5260001246 and
        // date 2027-01-02 give 5260001246-20270102-0A1B2C3D4E00-6A. Refused invoices raise the
        // counter as well.
        std::snprintf(k, sizeof k, "%s-%s-0A1B2C3D4E%02zX-6A", nip_.c_str(),
                      (date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2)).c_str(),
                      invoices_.size());
        inv.ksef = k;
        accepted_xml_.push_back(*xml);
      }
      invoices_[ref] = inv;
      return {202, "{\"referenceNumber\":\"" + ref + "\"}"};
    }
    // The last group admits no slash, so this pattern cannot take the longer UPO address below.
    static const std::regex status_re(
        "/v2/sessions/20270103-SO-0000000001-AAAAAAAAAA-01/invoices/([^/]+)");
    static const std::regex upo_re(
        "/v2/sessions/20270103-SO-0000000001-AAAAAAAAAA-01/invoices/ksef/([^/]+)/upo");
    if (method == "GET" && std::regex_match(path, mt, upo_re))
      return {200, "<?xml version=\"1.0\"?><Potwierdzenie><NumerKSeFDokumentu>" + mt[1].str() +
                       "</NumerKSeFDokumentu></Potwierdzenie>"};
    if (method == "GET" && std::regex_match(path, mt, status_re)) {
      auto it = invoices_.find(mt[1].str());
      if (it == invoices_.end()) return error(404, 21164, "Nie znaleziono faktury");
      Invoice& inv = it->second;
      // One answer "in progress" before the result.
      if (inv.polls++ == 0)
        return {200, "{\"ordinalNumber\":1,\"status\":{\"code\":150,\"description\":\"Trwa\"}}"};
      std::string b = "{\"ordinalNumber\":1,\"referenceNumber\":\"" + it->first + "\",";
      // Only an accepted invoice has a number, so a refused one is answered without the field.
      if (!inv.ksef.empty()) b += "\"ksefNumber\":\"" + inv.ksef + "\",";
      b += "\"status\":{\"code\":" + std::to_string(inv.code) +
           ",\"description\":" + jsonQuote(inv.description) + ",\"details\":[" +
           (inv.details.empty() ? "" : jsonQuote(inv.details)) + "]}}";
      return {200, b};
    }
    static const std::regex query_re("/v2/invoices/query/metadata\\?pageOffset=([0-9]+)&.*");
    if (method == "POST" && std::regex_match(path, mt, query_re)) {
      if (req.str("subjectType") != "Subject2" || req.str("dateRange.dateType") != "Issue")
        return error(400, 21405, "Zle zapytanie");
      // Only the first ten characters count, so a time after the date is ignored. Both ends belong
      // to the range.
      const std::string from = req.str("dateRange.from").substr(0, 10),
                        to = req.str("dateRange.to").substr(0, 10);
      // The pointers hold because m_ is locked for the whole request and receive() cannot grow the
      // vector meanwhile.
      std::vector<const Received*> in;
      for (const Received& r : received_)
        if (r.date >= from && r.date <= to) in.push_back(&r);
      // With one invoice to a page the offset is simply an index. For two matches page 0 says
      // hasMore true and page 1 false; a page past the end has an empty list.
      const size_t page = std::stoul(mt[1].str());
      std::string b = "{\"invoices\":[";
      if (page < in.size())
        b += "{\"ksefNumber\":\"" + in[page]->ksef +
             "\",\"invoiceNumber\":" + jsonQuote(in[page]->number) + ",\"issueDate\":\"" +
             in[page]->date +
             "\",\"seller\":{\"nip\":\"5250000007\",\"name\":\"Dostawca \\u0141\\u00f3d\\u017a\"},"
             "\"netAmount\":100.0,\"vatAmount\":23.0,\"grossAmount\":123.0,\"currency\":\"PLN\"}";
      b += std::string("],\"hasMore\":") + (page + 1 < in.size() ? "true" : "false") +
           ",\"isTruncated\":false}";
      return {200, b};
    }
    static const std::regex get_re("/v2/invoices/ksef/([^/]+)");
    if (method == "GET" && std::regex_match(path, mt, get_re)) {
      for (const Received& r : received_)
        if (r.ksef == mt[1].str()) return {200, r.xml};
      return error(404, 21164, "Nie znaleziono faktury");
    }
    if (method == "POST" && path == sess + "/close") {
      ++closed_;
      return {204, ""};
    }
    return error(404, 0, "Nieznany adres " + path);
  }

  // Reads one request, which may arrive in several pieces, answers it and leaves the closing to
  // loop().
  void serve(int c) {
    std::string in;
    char buf[65536];
    // Stays 0 without a Content-Length header, so a GET is complete at the blank line.
    size_t head_end = std::string::npos, need = 0;
    for (;;) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      if (head_end == std::string::npos) {
        head_end = in.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        std::smatch m;
        static const std::regex cl("[Cc]ontent-[Ll]ength: *([0-9]+)");
        const std::string head = in.substr(0, head_end);
        if (std::regex_search(head, m, cl)) need = std::stoul(m[1].str());
      }
      // The 4 is the blank line itself, CR LF CR LF, between headers and body.
      if (in.size() >= head_end + 4 + need) break;
    }
    // The client left before its headers were complete, so nothing is logged or answered.
    if (head_end == std::string::npos) return;
    const std::string head = in.substr(0, head_end);
    const std::string method = head.substr(0, head.find(' '));
    // In "GET /v2/x HTTP/1.1" p is 4 and the next blank is at 9, which gives the five characters
    // of the path.
    const size_t p = head.find(' ') + 1;
    const std::string path = head.substr(p, head.find(' ', p) - p);
    std::string auth;
    // The line break in front ties the match to the start of a header line.
    static const std::regex au("\r\nAuthorization: ([^\r]*)");
    std::smatch m;
    if (std::regex_search(head, m, au)) auth = m[1].str();
    const Reply r = handle(method, path, auth, in.substr(head_end + 4, need));
    const std::string out =
        "HTTP/1.1 " + std::to_string(r.status) +
        " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(r.body.size()) +
        "\r\n" + r.extra + "Connection: close\r\n\r\n" + r.body;
    size_t sent = 0;
    while (sent < out.size()) {
      // send may take only a part, hence the loop. MSG_NOSIGNAL turns a client that has hung up
      // into an error return; SIGPIPE would end the whole test process.
      const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }

  void loop() {
    while (running_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) {
        // A failed accept ends the thread only after stop() has cleared the flag; otherwise it
        // waits for the next connection.
        if (!running_) return;
        continue;
      }
      serve(c);
      ::close(c);
    }
  }

  struct Received {
    std::string ksef, number, date, xml;
  };
  // What became of a sent invoice: the code its status will report, and how often it was asked
  // for, since the first answer is "in progress".
  struct Invoice {
    int code = 0, polls = 0;
    std::string description{}, details{}, ksef{};
  };

  std::string token_, today_, cert_, nip_, session_key_, session_iv_, log_;
  EVP_PKEY* key_ = nullptr;
  int fd_ = -1, throttle_ = 0, retry_after_ = 0, auth_polls_ = 0, closed_ = 0;
  uint16_t port_ = 0;
  // Atomic because the test's thread writes it while loop() reads it without the lock.
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex m_;
  // By the reference number given at sending, which the client uses to ask for the status.
  std::map<std::string, Invoice> invoices_;
  // The P_2 of accepted invoices, against which duplicates are found.
  std::set<std::string> numbers_;
  std::vector<std::string> accepted_xml_;
  std::vector<Received> received_;
};

}  // namespace ksef::testing
