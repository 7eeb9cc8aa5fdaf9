// A small writer of the tax prints: lines of bytes ended by CR LF into the
// station's print file, handed to the printer when the operator prints
// without the viewer and otherwise left there with a word where it is.
// The print channel takes this over when it exists.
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

// Writes the print to the station's print file and hands it on; false
// after a message when the file cannot be written.
bool deliverPrint(shell::Session& s, const PrintLines& p);

}  // namespace tax
