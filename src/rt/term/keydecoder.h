// The one place where bytes from a terminal become key codes: xterm and VT
// escape sequences (arrows, Home/End in their several forms, F-keys in SS3
// and CSI forms, xterm modifier parameters, modifyOtherKeys and CSI u),
// Alt as an Esc prefix, the Esc-prefix fallbacks for terminals that cannot
// send a combination (docs/keys.md), UTF-8 text to CP852 bytes. Unknown
// sequences are dropped whole so that they never reach a field as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt::term {

struct KeyDecode {
  size_t consumed = 0;
  int key = 0;  // 0: the consumed bytes meant nothing and are dropped
  // An over-long sequence was cut: its remaining bytes are dropped as they come.
  bool rest_follows = false;
};

// Decodes the key at the start of `bytes`. nullopt when the bytes are the
// beginning of a longer sequence and more are expected; `at_end` says that
// no more came within the Esc time-out, so what is there must be decided
// now (a lone Esc is the Esc key, a cut sequence is dropped).
std::optional<KeyDecode> decodeKey(std::string_view bytes, bool at_end);

// A byte stream decoder: feed what the terminal sent, take keys out. Bytes
// of an unfinished sequence stay until more arrive or the caller says the
// time-out passed.
class KeyDecoder {
 public:
  void feed(std::string_view bytes) { buf_.append(bytes); }
  // The next key, or 0 when none is complete. With timed_out, a pending
  // sequence is decided (call again until it returns 0).
  int next(bool timed_out = false);
  bool pending() const { return !buf_.empty(); }

 private:
  std::string buf_;
  bool skipping_ = false;
};

}  // namespace rt::term
