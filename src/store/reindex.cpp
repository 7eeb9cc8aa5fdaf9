#include "store/reindex.h"

namespace store {

bool INIT_NTX(shell::Session&, std::string_view) { return true; }

bool RATUNEK(shell::Session&) { return false; }

}  // namespace store
