// The batch commands of backup and restore for the administrator and for
// cron: `sklad backup` writes the archives of a period with the data held
// alone, `sklad restore` brings an archive back. Both work in the current
// directory as the data tree, print what they wrote on stdout and end with
// 0 only when all of it was done.
#pragma once

namespace maintenance {

// `sklad backup --period MM.RR [--to DIR] [--stamp] [--keep N]`; argv
// holds the arguments after "backup".
int backupCommand(int argc, char** argv);
// `sklad restore ARCHIVE`.
int restoreCommand(int argc, char** argv);

}  // namespace maintenance
