#include "tools/demo.h"

#include <cstdio>

namespace tools {
int demo(int, char**) {
  std::printf("sklad\n");
  return 0;
}
}  // namespace tools
