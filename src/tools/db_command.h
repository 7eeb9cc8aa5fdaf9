// `sklad db …`: inspection and repair of DBF, NTX and MEM files on any tree.
#pragma once

namespace tools {
// argv holds the words after "db"; returns the process exit code.
int dbCommand(int argc, char** argv);
}  // namespace tools
