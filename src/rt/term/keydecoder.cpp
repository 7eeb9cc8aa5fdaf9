#include "rt/term/keydecoder.h"

#include <cstdint>
#include <cstring>

#include "rt/term/keys.h"
#include "rt/text/codepage.h"

namespace rt::term {
namespace {

// Modifier bits as xterm numbers them (parameter = 1 + bits); Meta counts
// as Alt because terminals send one or the other for the same key.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

enum class Base {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kTab,
  kEnter,
  kBs,
  kEsc,
  kF
};

// Codes of the keys that are not function keys, per modifier. 0 = the plain
// code (the PC had no separate code for that combination).
struct Special {
  Base base;
  int plain, shift, ctrl, alt;
};
constexpr Special kSpecial[] = {
    {Base::kUp, K_UP, 0, K_CTRL_UP, K_ALT_UP},
    {Base::kDown, K_DOWN, 0, K_CTRL_DOWN, K_ALT_DOWN},
    {Base::kRight, K_RIGHT, 0, K_CTRL_RIGHT, K_ALT_RIGHT},
    {Base::kLeft, K_LEFT, 0, K_CTRL_LEFT, K_ALT_LEFT},
    {Base::kHome, K_HOME, 0, K_CTRL_HOME, K_ALT_HOME},
    {Base::kEnd, K_END, 0, K_CTRL_END, K_ALT_END},
    {Base::kPgUp, K_PGUP, 0, K_CTRL_PGUP, K_ALT_PGUP},
    {Base::kPgDn, K_PGDN, 0, K_CTRL_PGDN, K_ALT_PGDN},
    {Base::kIns, K_INS, 0, K_CTRL_INS, K_ALT_INS},
    {Base::kDel, K_DEL, 0, K_CTRL_DEL, K_ALT_DEL},
    {Base::kTab, K_TAB, K_SH_TAB, K_CTRL_TAB, K_ALT_TAB},
    {Base::kEnter, K_ENTER, 0, K_CTRL_ENTER, K_ALT_ENTER},
    {Base::kBs, K_BS, 0, K_CTRL_BS, K_ALT_BS},
    {Base::kEsc, K_ESC, 0, 0, K_ALT_ESC},
};

// Alt wins over Ctrl, Ctrl over Shift: the PC could report only one.
int code(Base base, int fn, int mods) {
  if (mods & kMeta) mods |= kAlt;
  if (base == Base::kF) {
    if (mods & kAlt) return altF(fn);
    if (mods & kCtrl) return ctrlF(fn);
    if (mods & kShift) return shiftF(fn);
    return fKey(fn);
  }
  for (const Special& s : kSpecial) {
    if (s.base != base) continue;
    int c = (mods & kAlt) ? s.alt : (mods & kCtrl) ? s.ctrl : (mods & kShift) ? s.shift : 0;
    return c ? c : s.plain;
  }
  return 0;
}

struct Named {
  Base base;
  int fn;  // F-key number for Base::kF
};

// Final letters of CSI and SS3 sequences.
std::optional<Named> byLetter(char c) {
  switch (c) {
    case 'A':
      return Named{Base::kUp, 0};
    case 'B':
      return Named{Base::kDown, 0};
    case 'C':
      return Named{Base::kRight, 0};
    case 'D':
      return Named{Base::kLeft, 0};
    case 'H':
      return Named{Base::kHome, 0};
    case 'F':
      return Named{Base::kEnd, 0};
    case 'P':
      return Named{Base::kF, 1};
    case 'Q':
      return Named{Base::kF, 2};
    case 'R':
      return Named{Base::kF, 3};
    case 'S':
      return Named{Base::kF, 4};
    default:
      return std::nullopt;
  }
}

// Numbers of CSI n ~ (VT220, xterm, rxvt, the Linux console).
std::optional<Named> byTilde(int n) {
  struct Row {
    int n;
    Named key;
  };
  static const Row kRows[] = {
      {1, {Base::kHome, 0}}, {2, {Base::kIns, 0}},  {3, {Base::kDel, 0}},  {4, {Base::kEnd, 0}},
      {5, {Base::kPgUp, 0}}, {6, {Base::kPgDn, 0}}, {7, {Base::kHome, 0}}, {8, {Base::kEnd, 0}},
      {11, {Base::kF, 1}},   {12, {Base::kF, 2}},   {13, {Base::kF, 3}},   {14, {Base::kF, 4}},
      {15, {Base::kF, 5}},   {17, {Base::kF, 6}},   {18, {Base::kF, 7}},   {19, {Base::kF, 8}},
      {20, {Base::kF, 9}},   {21, {Base::kF, 10}},  {23, {Base::kF, 11}},  {24, {Base::kF, 12}},
  };
  for (const Row& r : kRows)
    if (r.n == n) return r.key;
  return std::nullopt;
}

// A character typed with modifiers (CSI u, modifyOtherKeys, Esc prefix).
int charCode(char32_t cp, int mods) {
  if (mods & kMeta) mods |= kAlt;
  switch (cp) {
    case 13:
      return code(Base::kEnter, 0, mods);
    case 9:
      return code(Base::kTab, 0, mods);
    case 27:
      return code(Base::kEsc, 0, mods);
    case 8:
    case 127:
      return code(Base::kBs, 0, mods);
  }
  if (cp < 128) {
    char c = static_cast<char>(cp);
    if (mods & kAlt) return altKey(c);
    if ((mods & kCtrl) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return ctrlKey(c);
    return cp >= 32 ? static_cast<int>(cp) : 0;
  }
  if (mods & (kAlt | kCtrl)) return 0;
  return fromUnicode(cp);
}

// One byte or one UTF-8 character, not starting with Esc.
std::optional<KeyDecode> plainChar(std::string_view b, bool at_end) {
  unsigned char c = static_cast<unsigned char>(b[0]);
  if (c < 0x80) {
    switch (c) {
      case 0x00:
        return KeyDecode{1, 0};
      case 0x7F:
        return KeyDecode{1, K_BS};  // the Backspace key of xterm-like terminals
      case 0x08:
        return KeyDecode{1, K_CTRL_BS};  // what they send for Ctrl+Backspace
      default:
        return KeyDecode{1, c};
    }
  }
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (len == 1) return KeyDecode{1, 0};  // a stray continuation byte
  for (size_t i = 1; i < len; ++i) {
    if (i >= b.size()) {
      if (at_end) return KeyDecode{i, 0};
      return std::nullopt;
    }
    if ((static_cast<unsigned char>(b[i]) & 0xC0) != 0x80) return KeyDecode{i, 0};
  }
  size_t pos = 0;
  char32_t cp = nextUtf8(b.substr(0, len), pos);
  return KeyDecode{len, cp == 0xFFFD ? 0 : static_cast<int>(fromUnicode(cp))};
}

// Longest CSI we wait for; anything longer is noise and is dropped.
constexpr size_t kMaxSequence = 32;

// ESC [ … : parameters, then one final byte.
std::optional<KeyDecode> csi(std::string_view b, bool at_end) {
  size_t i = 2;
  if (i < b.size() && b[i] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (b.size() < 4)
      return at_end ? std::optional<KeyDecode>(KeyDecode{b.size(), 0}) : std::nullopt;
    char f = b[3];
    return KeyDecode{4, (f >= 'A' && f <= 'E') ? fKey(f - 'A' + 1) : 0};
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool any_digit = false, private_marker = false;
  for (;; ++i) {
    if (i >= b.size()) {
      if (at_end) return KeyDecode{b.size(), 0};
      if (i > kMaxSequence) return KeyDecode{b.size(), 0, true};
      return std::nullopt;
    }
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c >= '0' && c <= '9') {
      if (count < 4) params[count] = params[count] * 10 + (c - '0');
      if (params[count < 4 ? count : 3] > 100000) params[count < 4 ? count : 3] = 100000;
      any_digit = true;
    } else if (c == ';' || c == ':') {
      ++count;
    } else if (c >= 0x3C && c <= 0x3F) {
      private_marker = true;
    } else if (c == '$' || (c >= 0x40 && c <= 0x7E)) {
      break;
    } else if (c >= 0x20 && c <= 0x2F) {
      // intermediates: allowed, ignored
    } else {
      return KeyDecode{i, 0};  // a control byte cuts the sequence short
    }
  }
  const size_t n = i + 1;
  const char fin = b[i];
  if (private_marker) return KeyDecode{n, 0};
  const int nparams = any_digit || count ? count + 1 : 0;
  auto mods_of = [](int p) { return p > 1 ? (p - 1) & 15 : 0; };

  if (fin == '~' || fin == '$' || fin == '^' || fin == '@') {
    int mods = fin == '$' ? kShift : fin == '^' ? kCtrl : fin == '@' ? (kCtrl | kShift) : 0;
    if (fin == '~' && params[0] == 27 && nparams >= 3)  // xterm modifyOtherKeys
      return KeyDecode{n, charCode(static_cast<char32_t>(params[2]), mods_of(params[1]))};
    if (fin == '~' && nparams >= 2) mods = mods_of(params[1]);
    auto k = byTilde(params[0]);
    return KeyDecode{n, k ? code(k->base, k->fn, mods) : 0};
  }
  if (fin == 'u') {  // CSI code ; modifiers u
    return KeyDecode{n, nparams ? charCode(static_cast<char32_t>(params[0]),
                                           nparams >= 2 ? mods_of(params[1]) : 0)
                                : 0};
  }
  if (fin == 'Z') return KeyDecode{n, K_SH_TAB};
  if (fin >= 'a' && fin <= 'd' && nparams == 0)  // rxvt Shift+arrows
    return KeyDecode{n, code(byLetter(static_cast<char>(fin - 32))->base, 0, kShift)};
  if (auto k = byLetter(fin)) {
    int mods = nparams >= 2 ? mods_of(params[1]) : 0;
    return KeyDecode{n, code(k->base, k->fn, mods)};
  }
  return KeyDecode{n, 0};
}

// ESC O [modifier digits] final.
std::optional<KeyDecode> ss3(std::string_view b, bool at_end) {
  size_t i = 2;
  int mod_param = 0;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9' && i < 6)
    mod_param = mod_param * 10 + (b[i++] - '0');
  if (i >= b.size()) {
    if (!at_end) return std::nullopt;
    // Esc then O typed by hand: Alt+O.
    return b.size() == 2 ? KeyDecode{2, altKey('o')} : KeyDecode{b.size(), 0};
  }
  const char fin = b[i];
  const size_t n = i + 1;
  const int mods = mod_param > 1 ? (mod_param - 1) & 15 : 0;
  if (auto k = byLetter(fin)) return KeyDecode{n, code(k->base, k->fn, mods)};
  if (fin >= 'a' && fin <= 'd')  // rxvt Ctrl+arrows
    return KeyDecode{n, code(byLetter(static_cast<char>(fin - 32))->base, 0, kCtrl)};
  if (fin == 'M') return KeyDecode{n, K_ENTER};  // keypad Enter in application mode
  static const char kKeypadFinals[] = "pqrstuvwxynkmjoX";
  static const char kKeypadChars[] = "0123456789.+-*/=";
  if (const char* p = std::strchr(kKeypadFinals, fin); p && fin)
    return KeyDecode{n, kKeypadChars[p - kKeypadFinals]};
  return KeyDecode{n, 0};
}

// The fallbacks after a lone Esc (docs/keys.md): digits are F-keys, the
// shifted digits Shift+F-keys, Esc Esc digit Ctrl+F-keys, a letter Alt+letter.
int escDigitFn(char c) {
  static const char kPlain[] = "1234567890-=";
  static const char kShifted[] = "!@#$%^&*()_+";
  if (const char* p = std::strchr(kPlain, c); p && c) return static_cast<int>(p - kPlain) + 1;
  if (const char* p = std::strchr(kShifted, c); p && c)
    return -(static_cast<int>(p - kShifted) + 1);
  return 0;
}

}  // namespace

std::optional<KeyDecode> decodeKey(std::string_view b, bool at_end) {
  if (b.empty()) return std::nullopt;
  if (b[0] != '\x1b') return plainChar(b, at_end);
  if (b.size() == 1) return at_end ? std::optional<KeyDecode>(KeyDecode{1, K_ESC}) : std::nullopt;
  const char c1 = b[1];
  if (c1 == '[') {
    if (b.size() == 2 && at_end) return KeyDecode{2, altKey('[')};
    return csi(b, at_end);
  }
  if (c1 == 'O') return ss3(b, at_end);
  if (c1 == '\x1b') {
    // Esc before an escape sequence is Alt on that key (and old rxvt's Alt);
    // Esc Esc digit is the Ctrl+F-key fallback; otherwise two Escs.
    if (b.size() == 2) return at_end ? std::optional<KeyDecode>(KeyDecode{1, K_ESC}) : std::nullopt;
    const char c2 = b[2];
    if (int fn = escDigitFn(c2); fn > 0) return KeyDecode{3, ctrlF(fn)};
    if (c2 == '[' || c2 == 'O') {
      auto inner = decodeKey(b.substr(1), at_end);
      if (!inner) return std::nullopt;
      if (inner->key == 0) return KeyDecode{1 + inner->consumed, 0};
      if (b.size() == 3 && at_end) return KeyDecode{1, K_ESC};
      for (int fn = 1; fn <= 12; ++fn)
        if (inner->key == fKey(fn)) return KeyDecode{1 + inner->consumed, altF(fn)};
      for (const Special& s : kSpecial)
        if (inner->key == s.plain) return KeyDecode{1 + inner->consumed, s.alt ? s.alt : s.plain};
      return KeyDecode{1 + inner->consumed, inner->key};
    }
    return KeyDecode{1, K_ESC};
  }
  if (int fn = escDigitFn(c1)) return KeyDecode{2, fn > 0 ? fKey(fn) : shiftF(-fn)};
  unsigned char u1 = static_cast<unsigned char>(c1);
  if (u1 >= 0x80) {  // Esc then a non-ASCII letter: no Alt code exists
    auto inner = plainChar(b.substr(1), at_end);
    if (!inner) return std::nullopt;
    return KeyDecode{1 + inner->consumed, 0};
  }
  return KeyDecode{2, charCode(u1, kAlt)};
}

int KeyDecoder::next(bool timed_out) {
  while (skipping_ && !buf_.empty()) {
    unsigned char c = static_cast<unsigned char>(buf_[0]);
    if (c < 0x20 || c > 0x7E) {
      skipping_ = false;
      break;
    }
    buf_.erase(0, 1);
    if (c >= 0x40) skipping_ = false;  // the final byte ends it
  }
  if (skipping_ && timed_out) skipping_ = false;
  while (!buf_.empty()) {
    auto d = decodeKey(buf_, timed_out);
    if (!d) return 0;
    buf_.erase(0, d->consumed ? d->consumed : 1);
    if (d->rest_follows) {
      skipping_ = true;
      return next(timed_out);
    }
    if (d->key) return d->key;
  }
  return 0;
}

}  // namespace rt::term
