// The document loop DBU_DOW: one document after another in the mode the
// Documents menu chose (new, view and print, correction), each a Document
// passed to its steps: the header, the credit check, the fill commands of
// the remarks, the stored lines loaded, line entry. The steps other parts
// build plug in as the loop's services; until one is filled the loop says
// it by its routine's name and goes on to the next document.
#pragma once

#include <functional>
#include <string>

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

struct LoopServices {
  // Fills the working table by the remarks' command ("WZ 12 15", "FZ 7",
  // the corrected document of a KS kind ...); false refuses the document.
  // Empty: FILL_DD.
  std::function<bool(shell::Session&, Document&)> fill;
  // Loads a stored document's lines into the working table (REP_D_WITH_DOW).
  std::function<bool(shell::Session&, Document&)> load;
  // Line entry up to posting or giving the document up (MYDOW).
  std::function<bool(shell::Session&, Document&)> lines;
};
inline LoopServices& loopServices(shell::Session& s) { return s.services<LoopServices>(); }

// The loop; with a kind and number it opens that document in `mode` and
// returns after it. True.
bool DBU_DOW(shell::Session& s, Mode mode, const std::string& rd = {}, const std::string& nrd = {});

}  // namespace documents
