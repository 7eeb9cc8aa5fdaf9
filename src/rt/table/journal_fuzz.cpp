// Reads arbitrary bytes as a station's write journal: entries or kCorrupt,
// never a crash. Every entry read names a table; a relative path comes back
// under the root.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rt/table/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = rt::table::FileJournal::parse(bytes, "zapis01.txt", "/dane");
  if (!entries.ok()) {
    if (entries.status().code() != rt::Code::kCorrupt) __builtin_trap();
    return 0;
  }
  for (const auto& w : *entries) {
    if (w.table.empty()) __builtin_trap();
    if (w.table.front() != '/') __builtin_trap();
  }
  return 0;
}
