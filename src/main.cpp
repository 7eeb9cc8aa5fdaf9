// sklad: the interactive program, and `sklad db …` for administrators.
#include <cstring>

#include "tools/db_command.h"
#include "tools/demo.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "db") == 0) return tools::dbCommand(argc - 2, argv + 2);
  return tools::demo(argc, argv);
}
