// Passwords kept as salted, slow hashes (yescrypt through the system's
// libcrypt), so that neither the parameter file nor the operator table
// gives a password away, and the comparisons that decide a log-in take the
// same time whatever the typed text.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// A new salted hash of `plain` (about 73 printable ASCII characters,
// beginning "$y$"); empty when the system cannot make one.
std::string hashPassword(std::string_view plain);

// Whether `stored` is a hash made by hashPassword (as opposed to a
// password still kept in an older, legacy form).
bool isPasswordHash(std::string_view stored);

// Whether `plain` matches the hash `stored`. False for anything that is not
// a hash of ours.
bool verifyPassword(std::string_view plain, std::string_view stored);

// Compares two texts in time that depends only on their lengths.
bool equalConstantTime(std::string_view a, std::string_view b);

}  // namespace shell
