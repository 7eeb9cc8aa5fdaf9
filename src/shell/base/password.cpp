/*
 * Wraps libcrypt so that a failure it reports, as a null result or a text beginning with an
 * asterisk, turns into an empty hash or a failed match. The stored hash carries its own salt and
 * settings, so verifying hashes the typed text with it and compares the two.
 */
#include "shell/base/password.h"

#include <crypt.h>

#include <memory>

namespace shell {

namespace {
constexpr std::string_view kPrefix = "$y$";
}

std::string hashPassword(std::string_view plain) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn(kPrefix.data(), 0, nullptr, 0, salt, sizeof salt)) return {};
  auto data = std::make_unique<crypt_data>();
  const std::string text(plain);
  const char* out = crypt_rn(text.c_str(), salt, data.get(), sizeof *data);
  if (!out || out[0] == '*') return {};
  return out;
}

bool isPasswordHash(std::string_view stored) {
  // The length bound refuses a bare or cut prefix: $y$short has 8 characters, and more than 23 are
  // needed.
  return stored.size() > kPrefix.size() + 20 && stored.substr(0, kPrefix.size()) == kPrefix;
}

bool verifyPassword(std::string_view plain, std::string_view stored) {
  if (!isPasswordHash(stored)) return false;
  auto data = std::make_unique<crypt_data>();
  const std::string text(plain), setting(stored);
  const char* out = crypt_rn(text.c_str(), setting.c_str(), data.get(), sizeof *data);
  if (!out || out[0] == '*') return false;
  return equalConstantTime(out, stored);
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  // Unequal lengths only mark the result; the loop still runs over the shorter length and does not
  // stop at a difference.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace shell
