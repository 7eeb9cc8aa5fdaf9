// The small screen the program shows until the shell exists: a menu, a
// form, a pick list and the memo editor on the real terminal, so that the
// terminal layer can be tried by hand and driven by the end-to-end tests.
#pragma once

namespace rt::term {
class Terminal;
}

namespace tools {
// The program's plain start: opens the terminal and runs the screen.
int demo(int argc, char** argv);
// The screen itself on any terminal; returns when the operator leaves.
void demoScreen(rt::term::Terminal& t);
}  // namespace tools
