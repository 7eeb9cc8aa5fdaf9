// The lock that makes a correction of a stored document exclusive: one
// byte of the period's lock file "poprawa.lck", placed by the document's
// kind and number, held by this station from the loading of the document
// until it is stored again or given up. It lives outside the document's
// records, which the correction deletes and the posting appends anew, and
// the system drops it with the process, so a station that dies holds
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// What a station is told when another corrects the document.
inline constexpr const char* kCorrectionBusy = "Ten dowod poprawia inne stanowisko !";

// The byte of a kind and number in the lock file.
uint64_t correctionLockOffset(std::string_view rd, std::string_view nrd);

// Takes the lock of RD + NRD for this station: kLocked when another
// station corrects that document now. A station holds one correction at a
// time; taking another lets the first go.
[[nodiscard]] rt::Status takeCorrectionLock(shell::Session& s, std::string_view rd,
                                            std::string_view nrd);
// Lets the held lock go (nothing when none is held).
void releaseCorrectionLock(shell::Session& s);
// Whether another station holds the lock of RD + NRD now.
bool correctionHeldElsewhere(shell::Session& s, std::string_view rd, std::string_view nrd);
// Whether this station is correcting a document now (holds any lock).
bool correcting(shell::Session& s);
// Whether this station holds the lock of RD + NRD.
bool holdsCorrectionLock(shell::Session& s, std::string_view rd, std::string_view nrd);

}  // namespace documents
