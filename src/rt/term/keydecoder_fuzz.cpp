// Terminal input is outside bytes: whatever arrives, in whatever pieces,
// the decoder must end every key without a crash, a hang or a key code
// outside the ranges the screens know.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rt/term/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte says where the input is cut into reads.
  const size_t piece = 1 + data[0] % 16;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  rt::term::KeyDecoder d;
  auto check = [](int k) {
    if (k < -47 || k > 421) std::abort();
  };
  for (size_t at = 0; at < in.size(); at += piece) {
    d.feed(in.substr(at, piece));
    for (size_t n = 0; int k = d.next(false); ++n) {
      check(k);
      if (n > in.size()) std::abort();  // more keys than bytes: a loop
    }
  }
  for (size_t n = 0; int k = d.next(true); ++n) {
    check(k);
    if (n > in.size()) std::abort();
  }
  if (d.pending()) std::abort();  // the time-out decides everything held
  return 0;
}
