// `sklad close --period MM.RR`: the unattended month closing for the
// administrator and for cron, in the current directory as the data tree.
// Ends with 0 only when the month closed and its next month was
// re-indexed and reconciled; every refusal is said on stderr.
#pragma once

namespace store {

// argv holds the arguments after "close".
int closeCommand(int argc, char** argv);

}  // namespace store
