/*
 * Sends one HTTP request through libcurl and gathers the reply. Each send opens its own handle,
 * and the two callbacks fill the HttpReply while curl_easy_perform runs.
 */
#include "ksef/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace ksef {

namespace {

// May run several times per reply, so it appends; returning any other count makes libcurl abort
// the transfer.
size_t onBody(char* p, size_t size, size_t n, void* ctx) {
  static_cast<std::string*>(ctx)->append(p, size * n);
  return size * n;
}

// Gets one header line at a time, without a terminating zero, hence the copy. "Retry-After: 30"
// stores 30; a date in place of seconds stores 0, as atol finds no digits.
size_t onHeader(char* p, size_t size, size_t n, void* ctx) {
  std::string h(p, size * n);
  const std::string name = "retry-after:";
  if (h.size() > name.size()) {
    std::string low = h.substr(0, name.size());
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low == name) *static_cast<long*>(ctx) = std::atol(h.c_str() + name.size());
  }
  return size * n;
}

class Curl final : public Transport {
 public:
  Curl(std::string ca, long timeout) : ca_(std::move(ca)), timeout_(timeout) {
    static std::once_flag once;
    // Global setup must come before the first handle and run once, however many transports are
    // made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }
  rt::Result<HttpReply> send(const std::string& method, const std::string& url,
                             const std::vector<std::string>& headers,
                             const std::string& body) override {
    CURL* c = curl_easy_init();
    if (!c) return rt::Status::Io("KSeF niedostepny: brak libcurl");
    HttpReply r;
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (method != "GET") {
      // libcurl keeps just the pointer, so body must outlive the perform call. The explicit size
      // lets it contain zero bytes.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.retry_after);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
    // Keeps libcurl from using signals for timeouts, which matters in threaded programs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout_);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    // The handle refers to this list, so it is freed after the transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    // An HTTP error such as 404 is still CURLE_OK and returns as a reply with that status.
    if (rc != CURLE_OK)
      return rt::Status::Io(std::string("KSeF niedostepny: ") + curl_easy_strerror(rc));
    return r;
  }

 private:
  std::string ca_;
  long timeout_;
};

}  // namespace

std::unique_ptr<Transport> curlTransport(const std::string& ca_file, long timeout_seconds) {
  return std::make_unique<Curl>(ca_file, timeout_seconds);
}

}  // namespace ksef
