// Feeds arbitrary bytes to the NTX reader as an index file: opening,
// checking, walking, seeking and changing it must give errors, never a
// crash or a hang.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "rt/table/ntx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string path = "/tmp/ntx_fuzz_" + std::to_string(::getpid()) + ".ntx";
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return 0;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);

  auto f = rt::table::NtxFile::open(rt::io::Fs::real(), path, false);
  if (!f.ok()) return 0;
  rt::table::NtxFile& ntx = **f;
  ntx.setCacheLimit(16);  // exercise eviction too
  const bool sound = ntx.check().ok();
  uint32_t walked = 0;
  std::vector<std::pair<std::string, uint32_t>> seen;  // entries spread over the tree
  (void)ntx.walk([&](std::string_view k, uint32_t r) {
    if (walked % 5 == 0 && seen.size() < 64) seen.emplace_back(std::string(k), r);
    return ++walked < 100000;
  });

  const std::string key(ntx.def().key_size, 'M');
  bool found = false;
  for (const std::string& k : {std::string(), std::string("A"), key, std::string("\xE0\xE0")})
    (void)ntx.seek(k, &found);
  (void)ntx.seekLast("M", &found);
  if (ntx.goFirst().ok())
    for (int i = 0; i < 200 && !ntx.eof(); ++i)
      if (!ntx.next().ok()) break;
  if (ntx.goLast().ok())
    for (int i = 0; i < 200 && !ntx.bof(); ++i)
      if (!ntx.prev().ok()) break;

  // Changes follow pointers the check did not vouch for only when it passed;
  // either way they must fail cleanly. Keys beside existing entries reach
  // every leaf, not only the right edge, and fill pages until they split;
  // removing existing entries takes inner entries out and makes pages
  // borrow and merge.
  if (ntx.beginUpdate().ok()) {
    for (uint32_t r = 1; r <= 60; ++r) {
      std::string k = key;
      if (r % 2 == 0 && !seen.empty()) {
        k = seen[r % seen.size()].first;
        k.back() = static_cast<char>(k.back() + r % 3);
      } else {
        k[0] = static_cast<char>('A' + r % 26);
      }
      (void)ntx.insert(k, 100000 + r);
      if (r % 3 == 0) (void)ntx.remove(k, 100000 + r);
    }
    for (size_t i = 0; i < seen.size(); i += 2) (void)ntx.remove(seen[i].first, seen[i].second);
    (void)ntx.endUpdate();
    if (sound && !ntx.check().ok()) __builtin_trap();  // a sound file must stay sound
  }
  ::unlink(path.c_str());
  return 0;
}
