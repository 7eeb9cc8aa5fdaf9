// The table browser on the demo screen: a table of generated stock items
// to page through by hand, with a frozen code column, coloured negative
// quantities and a typed search.
#pragma once

namespace rt::term {
class Terminal;
}

namespace tools {
// Runs the register until Esc; the screen is put back as it was.
void demoBrowse(rt::term::Terminal& t);
}  // namespace tools
