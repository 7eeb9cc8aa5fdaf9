// The HTTP exchange of the KSeF client: one request, one reply. The real
// one is libcurl over TLS with the peer and the host verified (the
// system's CA store, or a CA file of the settings); a transport failure is
// kIo, the sign that KSeF cannot be reached.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rt/core/status.h"

namespace ksef {

struct HttpReply {
  long status = 0;
  std::string body{};
  long retry_after = -1;  // seconds of a Retry-After header, -1 when none
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual rt::Result<HttpReply> send(const std::string& method, const std::string& url,
                                     const std::vector<std::string>& headers,
                                     const std::string& body) = 0;
};

// `ca_file` blank: the system's store. `timeout_seconds` bounds a request.
std::unique_ptr<Transport> curlTransport(const std::string& ca_file, long timeout_seconds = 30);

}  // namespace ksef
