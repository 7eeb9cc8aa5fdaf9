// The running output of a routine copied into a print file, as the old
// alternate file of the console did: while an OutputCopy lives, every
// message the store shows and every line written with outputLine goes to
// the file as well. The reorganisation keeps its re-indexing this way, and
// the stock reconciliation writes its trace with outputLine, so that both
// end up in one print for the report viewer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace rt::io {
class OutputCopy;
}

namespace store {

class OutputCopy {
 public:
  // Starts copying the session's output into the file of system name
  // `file` ("rob\wydruk01.prn"), its directory made when missing. A copy
  // already running for the session is left as it is and this one copies
  // nothing.
  OutputCopy(shell::Session& s, std::string_view file);
  ~OutputCopy();
  OutputCopy(const OutputCopy&) = delete;
  OutputCopy& operator=(const OutputCopy&) = delete;

  // Ends the copy with `tail` written as it is; the first failure of the
  // copy, its creation included.
  rt::Status finish(std::string_view tail = "");

 private:
  shell::Session& s_;
  std::unique_ptr<rt::io::OutputCopy> copy_;
};

// One line of a routine's running output: written at the bottom of the
// screen, which scrolls up, and copied when a copy runs.
void outputLine(shell::Session& s, std::string_view text);

// Copies a line into the session's running copy, if there is one.
void copyLine(shell::Session& s, std::string_view text);

}  // namespace store
