/*
 * Loads the settings from key=value lines and keeps the secrets in files of their own.
 * loadConfig() starts from the defaults of Config, lets the lines override them and then settles
 * the addresses. readToken() and readOfflineKey() both read through ownerOnly(), which refuses a
 * file others have rights to, and storeToken() writes the token with the permissions that check
 * demands.
 */
#include "ksef/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rt/core/xtext.h"

namespace ksef {

// The test address stands after the switch, so it also answers for a value outside the enum;
// qrAddress() is built the same way.
std::string apiAddress(Env e) {
  switch (e) {
    case Env::kProd:
      return "https://api.ksef.mf.gov.pl/v2";
    case Env::kDemo:
      return "https://api-demo.ksef.mf.gov.pl/v2";
    case Env::kTest:
      break;
  }
  return "https://api-test.ksef.mf.gov.pl/v2";
}

std::string qrAddress(Env e) {
  switch (e) {
    case Env::kProd:
      return "https://qr.ksef.mf.gov.pl";
    case Env::kDemo:
      return "https://qr-demo.ksef.mf.gov.pl";
    case Env::kTest:
      break;
  }
  return "https://qr-test.ksef.mf.gov.pl";
}

// A missing file makes the first getline fail, which leaves the defaults in place. Unknown keys
// are skipped, and when a key repeats the last line wins.
rt::Result<Config> loadConfig(shell::Session& s) {
  Config c;
  std::string api, qr;
  std::ifstream in(s.path(kConfigFile));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.starts_with("#") || eq == std::string::npos) continue;
    const std::string key = rt::upperAscii(rt::trimAll(line.substr(0, eq)));
    const std::string value = rt::trimAll(line.substr(eq + 1));
    if (key == "SRODOWISKO") {
      const std::string v = rt::upperAscii(value);
      if (v == "TEST" || v == "TE")
        c.env = Env::kTest;
      else if (v == "DEMO")
        c.env = Env::kDemo;
      else if (v == "PROD" || v == "PRD")
        c.env = Env::kProd;
      else
        return rt::Status::Invalid("Nieznane srodowisko KSeF: " + value);
    } else if (key == "API") {
      api = value;
    } else if (key == "QR") {
      qr = value;
    } else if (key == "NIP") {
      c.nip = value;
    } else if (key == "ZWOLNIENIE") {
      c.exempt_basis = value;
    } else if (key == "CA") {
      c.ca_file = value;
    } else if (key == "OFFLINE") {
      // T, t or 1 switches it on; any other text switches it off.
      c.offline = rt::upperAscii(value) == "T" || value == "1";
    } else if (key == "CERTYFIKAT") {
      c.offline_serial = value;
    } else if (key == "CZEKAJ") {
      c.poll_seconds = std::atoi(value.c_str());
    }
  }
  // Settled after the loop, since the environment line may come after the address lines. An
  // address given in the file wins over the environment's. Trailing slashes are cut because the
  // client appends paths that begin with one: "/v2/" would lead to "/v2//auth".
  c.api = api.empty() ? apiAddress(c.env) : api;
  c.qr = qr.empty() ? qrAddress(c.env) : qr;
  while (c.api.ends_with("/")) c.api.pop_back();
  return c;
}

namespace {

rt::Result<std::string> ownerOnly(shell::Session& s, const std::string& name,
                                  const std::string& what) {
  const std::string path = s.path(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return rt::Status::NotFound("Brak " + what);
  // 077 covers the rights of the group and of others: 0600 & 077 is 0 and passes, 0640 & 077 is
  // 040 and is refused.
  if (st.st_mode & 077)
    return rt::Status::Invalid(what + " dostepny dla innych (" + name + "): chmod 600");
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

rt::Result<std::string> readOfflineKey(shell::Session& s) {
  return ownerOnly(s, "ksef\\offline.key", "klucz certyfikatu offline KSeF");
}

rt::Result<std::string> readToken(shell::Session& s) {
  auto text = ownerOnly(s, "ksef\\token", "token KSeF");
  if (!text.ok()) return text.status();
  std::string t = rt::trimAll(*text);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  // A file holding only blanks or line ends counts as no token at all.
  if (t.empty()) return rt::Status::NotFound("Brak tokenu KSeF");
  return t;
}

// Writes a temporary file beside the target and renames it over, so a reader finds either the old
// token or the whole new one. An error in creating the directory is not checked, because open()
// then fails and reports it.
rt::Status storeToken(shell::Session& s, const std::string& token) {
  const std::string path = s.path("ksef\\token");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return rt::Status::Io("Nie moge zapisac tokenu KSeF");
  // The mode given to open() applies only to a file it creates; fchmod also sets it on a temporary
  // file left from before. A short write counts as a failure.
  const bool ok = ::fchmod(fd, 0600) == 0 &&
                  ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size()) &&
                  ::fsync(fd) == 0;
  // close() stands first so that the descriptor is released whatever `ok` says, and the rename is
  // reached only when everything before it succeeded.
  if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return rt::Status::Io("Nie moge zapisac tokenu KSeF");
  }
  return rt::Status::Ok();
}

}  // namespace ksef
