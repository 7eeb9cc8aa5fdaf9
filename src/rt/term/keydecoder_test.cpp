#include "rt/term/keydecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "rt/term/keys.h"

namespace rt::term {
namespace {

// Decodes a whole stream as a terminal would deliver it, then lets the
// Esc time-out pass.
std::vector<int> decodeAll(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes);
  std::vector<int> keys;
  while (int k = d.next(false)) keys.push_back(k);
  while (int k = d.next(true)) keys.push_back(k);
  return keys;
}

TEST(KeyDecoder, SequencesGiveTheClassicCodes) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      // arrows and the editing block, CSI and SS3 forms
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {K_UP, K_DOWN, K_RIGHT, K_LEFT}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {K_UP, K_DOWN, K_RIGHT, K_LEFT}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {K_HOME, K_END, K_HOME, K_END, K_HOME, K_END, K_HOME, K_END}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {K_PGUP, K_PGDN, K_INS, K_DEL}},
      // F-keys: SS3, CSI ~, the Linux console's ESC [ [
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {K_F1, K_F2, K_F3, K_F4}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {K_F1, K_F5, K_F6, K_F10, K_F11, K_F12}},
      {"\x1b[[A\x1b[[E", {K_F1, K_F5}},
      // xterm modifiers: ;2 Shift ;3 Alt ;4 Shift+Alt ;5 Ctrl ;6 Shift+Ctrl ;7 Ctrl+Alt
      {"\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;4P", {-10, -20, -30, -30}},
      {"\x1b[15;2~\x1b[15;5~\x1b[15;3~\x1b[20;3~\x1b[21;3~", {-14, -24, -34, -38, -39}},
      {"\x1b[24;2~\x1b[24;5~\x1b[24;3~\x1b[23;5~", {-43, -45, -47, -44}},
      {"\x1b[1;5C\x1b[1;5D\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
       {K_CTRL_RIGHT, K_CTRL_LEFT, K_CTRL_HOME, K_CTRL_END, K_CTRL_PGUP, K_CTRL_PGDN}},
      {"\x1b[1;3A\x1b[1;5B\x1b[1;2A\x1b[3;5~", {K_ALT_UP, K_CTRL_DOWN, K_UP, K_CTRL_DEL}},
      {"\x1bO2P\x1bO5Q", {-10, -21}},  // modifier in the SS3 form
      // rxvt forms
      {"\x1b[a\x1bOd\x1b[5^\x1b[2$", {K_UP, K_CTRL_LEFT, K_CTRL_PGUP, K_INS}},
      // control keys and their xterm variants
      {"\t\x1b[Z\r\n\x7f\x08", {K_TAB, K_SH_TAB, K_ENTER, K_CTRL_ENTER, K_BS, K_CTRL_BS}},
      {"\x1b[27;5;13~\x1b[13;3u\x1b[107;3u\x1b[49;3u", {K_CTRL_ENTER, K_ALT_ENTER, K_ALT_K, 376}},
      {"\x03\x17\x19\x0e", {K_PGDN, K_CTRL_W, K_CTRL_Y, K_CTRL_N}},
      // Alt as an Esc prefix
      {"\x1bk\x1bK\x1b"
       "a\x1bz\x1bq\x1bm",
       {293, 293, 286, 300, 272, 306}},
      {"\x1b\r\x1b\x7f", {K_ALT_ENTER, K_ALT_BS}},
      {"\x1b\x1b[15~\x1b\x1b[A", {-34, K_ALT_UP}},  // Esc then a special key = Alt
      // the fallbacks: Esc digit F-key, Esc shifted digit Shift+F-key, Esc Esc digit Ctrl+F-key
      {"\x1b"
       "1\x1b"
       "0\x1b-\x1b=",
       {K_F1, K_F10, K_F11, K_F12}},
      {"\x1b!\x1b(\x1b)\x1b+", {-10, -18, -19, -43}},
      {"\x1b\x1b"
       "8\x1b\x1b=",
       {-27, -45}},
      // text: ASCII and UTF-8 letters as CP852 bytes
      {"aZ9 ", {'a', 'Z', '9', ' '}},
      {"\xc4\x85\xc5\x82\xc5\xbb", {0xA5, 0x88, 0xBD}},  // ą ł Ż
      // lone Esc, two Escs, Esc Esc before text
      {"\x1b", {K_ESC}},
      {"\x1b\x1b", {K_ESC, K_ESC}},
      {"\x1b\x1bx", {K_ESC, 301}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeAll(c.bytes), c.keys)
        << "bytes: " << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"\x1b[99~x", {'x'}},                  // unknown CSI number
      {"\x1b[?1;2cx", {'x'}},                // a device answer
      {"\x1b[200~ab\x1b[201~", {'a', 'b'}},  // paste brackets
      {"\x1b[<0;3;4Mx", {'x'}},              // a mouse report
      {"\x1b[1;5Ex", {'x'}},                 // keypad centre
      {"\x1b[Ix\x1b[O", {'x'}},              // focus in/out
      {"\x1bOzy", {'y'}},                    // unknown SS3
      {"\x1b[12;", {}},                      // cut short, time-out passed
      {"\xe2\x82\xac"
       "a",
       {'a'}},                   // € has no CP852 byte
      {"\x80\xffq", {'q'}},      // stray bytes
      {"\x1b\xc4\x85w", {'w'}},  // Alt+ą has no code
      {"\x00q", {'q'}},
  };
  for (const Case& c : cases) {
    std::string bytes(c.bytes);
    if (bytes.empty()) bytes = std::string("\0q", 2);
    EXPECT_EQ(decodeAll(c.bytes[0] ? std::string_view(c.bytes) : std::string_view(bytes)), c.keys)
        << "bytes: " << testing::PrintToString(bytes);
  }
  // A sequence longer than any key is noise, not a hang.
  EXPECT_EQ(decodeAll("\x1b[" + std::string(100, '1') + "~z"), std::vector<int>{'z'});
  KeyDecoder d;
  d.feed("\x1b[" + std::string(40, '1'));
  EXPECT_EQ(d.next(), 0);
  d.feed("111;5~y");  // the rest of the noise arrives later
  EXPECT_EQ(d.next(), 'y');
}

TEST(KeyDecoder, PartialSequencesWaitForTheirEnd) {
  const char* partials[] = {"\x1b",   "\x1b[",  "\x1b[1", "\x1b[1;",  "\x1b[15;5", "\x1bO",
                            "\x1bO5", "\x1b[[", "\xc4",   "\xe2\x82", "\x1b\x1b",  "\x1b\x1b["};
  for (const char* p : partials) {
    EXPECT_FALSE(decodeKey(p, false).has_value()) << testing::PrintToString(std::string(p));
  }
  // Split over two reads, a sequence still gives one key.
  KeyDecoder d;
  d.feed("x\x1b[1");
  EXPECT_EQ(d.next(), 'x');
  EXPECT_EQ(d.next(), 0);
  EXPECT_TRUE(d.pending());
  d.feed(";5C");
  EXPECT_EQ(d.next(), K_CTRL_RIGHT);
  EXPECT_FALSE(d.pending());
  // Esc then O by hand, decided by the time-out: Alt+O.
  EXPECT_EQ(decodeAll("\x1bO"), std::vector<int>{280});
}

TEST(Keys, AltLettersAndNames) {
  const std::pair<char, int> alt[] = {{'k', 293}, {'A', 286}, {'b', 304}, {'w', 273},
                                      {'u', 278}, {'1', 376}, {'0', 385}, {'?', 0}};
  for (auto [c, code] : alt) EXPECT_EQ(altKey(c), code) << c;
  EXPECT_EQ(keyName(293), "Alt+K");
  EXPECT_EQ(keyName(-1), "F2");
  EXPECT_EQ(keyName(-20), "Ctrl+F1");
  EXPECT_EQ(keyName(-47), "Alt+F12");
  EXPECT_EQ(keyName(K_SH_TAB), "Shift+Tab");
}

}  // namespace
}  // namespace rt::term
