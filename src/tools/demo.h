// The small screen the program shows until the shell exists.
#pragma once

namespace tools {
int demo(int argc, char** argv);
}  // namespace tools
