/*
 * Hands the viewer a callback that writes the finished text in one piece to the session's print
 * channel.
 */
#include "tax/print_lines.h"

#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "shell/base/globals.h"

namespace tax {

bool viewPrint(shell::Session& s, const PrintLines& p) {
  return print::VIEW_DRUK(
      s, [&p](shell::Session& s) { print::out(s).write(p.text()); }, shell::printFile(s));
}

}  // namespace tax
