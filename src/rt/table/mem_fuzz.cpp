// Reads arbitrary bytes as a .MEM file: a list of variables or kCorrupt,
// never a crash. What reads back must write and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rt/table/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto vars = rt::table::parseMem(bytes, "fuzz.mem");
  if (!vars.ok()) {
    if (vars.status().code() != rt::Code::kCorrupt) __builtin_trap();
    return 0;
  }
  auto again = rt::table::encodeMem(*vars);
  if (!again.ok()) return 0;  // a file may name a variable twice; SAVE may not
  auto back = rt::table::parseMem(*again, "again.mem");
  if (!back.ok() || back->size() != vars->size()) __builtin_trap();
  for (size_t i = 0; i < vars->size(); ++i) {
    const rt::Value& a = (*vars)[i].second;
    const rt::Value& b = (*back)[i].second;
    if ((*vars)[i].first != (*back)[i].first || a.type() != b.type() || a.text() != b.text() ||
        a.num() != b.num() || a.date() != b.date() || a.logic() != b.logic())
      __builtin_trap();
  }
  return 0;
}
