// `sklad fiscal-sim`: the fiscal printer simulator as a command, on a
// pseudo-terminal (its slave path printed first) or on a TCP port of
// 127.0.0.1, driven by words on standard input.
#pragma once

namespace fiscal {

// argv[0] is "fiscal-sim". Exit code 0 when it ran and ended on request.
int fiscalSimCommand(int argc, char** argv);

extern const char* const kFiscalSimUsage;

}  // namespace fiscal
