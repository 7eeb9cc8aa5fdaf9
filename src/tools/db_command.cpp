#include "tools/db_command.h"

#include <cstdio>

namespace tools {
int dbCommand(int, char**) {
  std::fprintf(stderr, "sklad db: not built yet\n");
  return 2;
}
}  // namespace tools
