// The firm's KSeF settings, kept in the data tree: "ksef\ksef.cfg"
// (key=value lines: srodowisko test|demo|prod, api, qr, nip, zwolnienie,
// ca, offline, certyfikat) and the KSeF token alone in "ksef\token", owner-only. The
// token is read only to be sent; it is never shown or logged.
#pragma once

#include <string>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace ksef {

enum class Env { kTest, kDemo, kProd };

// The settings file; a firm without one issues no invoices in KSeF from posting.
inline constexpr const char* kConfigFile = "ksef\\ksef.cfg";

struct Config {
  Env env = Env::kTest;
  std::string api{};             // the API's base address, ".../v2"
  std::string qr{};              // the verification codes' address
  std::string nip{};             // the firm's NIP for the context (blank: the company's)
  std::string exempt_basis{};    // the legal basis printed on exempt lines
  std::string ca_file{};         // a CA bundle besides the system's (blank: the system's)
  bool offline = false;          // the firm issues offline by choice
  std::string offline_serial{};  // the offline certificate's serial number (KOD II)
  int poll_seconds = 1, polls = 30;
};

// The addresses of an environment.
std::string apiAddress(Env e);
std::string qrAddress(Env e);

// The settings; a missing file gives the test environment's defaults, an
// unknown environment name is kInvalid naming it.
rt::Result<Config> loadConfig(shell::Session& s);

// The token: kNotFound when none is stored; kInvalid when the file can be
// read by others than its owner (it is then not used).
rt::Result<std::string> readToken(shell::Session& s);
// The offline certificate's private key (PEM), "ksef\offline.key", under
// the same rules as the token.
rt::Result<std::string> readOfflineKey(shell::Session& s);
// Stores the token with owner-only permissions.
rt::Status storeToken(shell::Session& s, const std::string& token);

}  // namespace ksef
