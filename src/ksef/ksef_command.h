// `sklad ksef send|list|add|token`: the KSeF queue from the command line
// of the data tree in the current directory, for cron and administrators;
// `send` exits 0 only when the whole queue reached KSeF.
#pragma once

namespace ksef {

// argv holds the words after "ksef"; returns the process exit code.
int ksefCommand(int argc, char** argv);

}  // namespace ksef
