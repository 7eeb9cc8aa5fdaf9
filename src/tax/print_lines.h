// The text of a tax print, made whole before anything is printed: lines
// of bytes ended by CR LF. A print that fails half-way (a table that
// cannot be read) is told and never leaves half a register in the print
// file. The finished text goes out through the print channel.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/session.h"

namespace tax {

class PrintLines {
 public:
  void line(std::string_view text = {}) {
    out_.append(text);
    out_ += "\r\n";
  }
  void raw(std::string_view bytes) { out_.append(bytes); }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

// The print through the print channel (print::out) into the station's
// print file (PLIK), then the report viewer on it; false after a message
// when the file cannot be written.
bool viewPrint(shell::Session& s, const PrintLines& p);

}  // namespace tax
