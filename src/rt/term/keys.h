// Key codes as the system's screens receive them: the classic INKEY numbers
// (PC BIOS scan codes behind the Alt, Ctrl and Shift combinations), so that
// the codes written in the screens' key tables (F2 = -1, Alt+K = 293 …) work
// unchanged. Text keys are the CP852 byte of the character (1–255); 0 means
// "no key". Several combinations share a code as they did on the PC
// (Ctrl+S = Left = 19): the screens rely on that.
#pragma once

#include <string>

namespace rt::term {

// Movement and editing.
inline constexpr int K_UP = 5;
inline constexpr int K_DOWN = 24;
inline constexpr int K_LEFT = 19;
inline constexpr int K_RIGHT = 4;
inline constexpr int K_HOME = 1;
inline constexpr int K_END = 6;
inline constexpr int K_PGUP = 18;
inline constexpr int K_PGDN = 3;
inline constexpr int K_CTRL_LEFT = 26;
inline constexpr int K_CTRL_RIGHT = 2;
inline constexpr int K_CTRL_HOME = 29;
inline constexpr int K_CTRL_END = 23;
inline constexpr int K_CTRL_PGUP = 31;
inline constexpr int K_CTRL_PGDN = 30;
inline constexpr int K_CTRL_UP = 397;
inline constexpr int K_CTRL_DOWN = 401;
inline constexpr int K_ALT_UP = 408;
inline constexpr int K_ALT_DOWN = 416;
inline constexpr int K_ALT_LEFT = 411;
inline constexpr int K_ALT_RIGHT = 413;
inline constexpr int K_ALT_HOME = 407;
inline constexpr int K_ALT_END = 415;
inline constexpr int K_ALT_PGUP = 409;
inline constexpr int K_ALT_PGDN = 417;
inline constexpr int K_INS = 22;
inline constexpr int K_DEL = 7;
inline constexpr int K_CTRL_INS = 402;
inline constexpr int K_CTRL_DEL = 403;
inline constexpr int K_ALT_INS = 418;
inline constexpr int K_ALT_DEL = 419;
inline constexpr int K_ENTER = 13;
inline constexpr int K_CTRL_ENTER = 10;
inline constexpr int K_ALT_ENTER = 284;
inline constexpr int K_ESC = 27;
inline constexpr int K_ALT_ESC = 257;
inline constexpr int K_BS = 8;
inline constexpr int K_CTRL_BS = 127;
inline constexpr int K_ALT_BS = 270;
inline constexpr int K_TAB = 9;
inline constexpr int K_SH_TAB = 271;
inline constexpr int K_CTRL_TAB = 404;
inline constexpr int K_ALT_TAB = 421;
inline constexpr int K_SPACE = 32;

// Control letters are their ASCII codes; the editors give some of them a
// meaning of their own.
inline constexpr int K_CTRL_N = 14;  // insert a line
inline constexpr int K_CTRL_T = 20;  // delete the word to the right
inline constexpr int K_CTRL_U = 21;  // undo the field
inline constexpr int K_CTRL_W = 23;  // save and leave (same code as Ctrl+End)
inline constexpr int K_CTRL_Y = 25;  // delete a line
constexpr int ctrlKey(char letter) { return (letter | 0x20) - 'a' + 1; }

// Function keys: F1 is 28, F2..F10 are -1..-9, F11/F12 -40/-41; the Shift,
// Ctrl and Alt rows of F1..F10 are -10.., -20.., -30.. .
inline constexpr int K_F1 = 28;
constexpr int fKey(int n) {  // n = 1..12
  return n == 1 ? 28 : n <= 10 ? 1 - n : -29 - n;
}
constexpr int shiftF(int n) { return n <= 10 ? -9 - n : -31 - n; }  // F11 -42, F12 -43
constexpr int ctrlF(int n) { return n <= 10 ? -19 - n : -33 - n; }  // F11 -44, F12 -45
constexpr int altF(int n) { return n <= 10 ? -29 - n : -35 - n; }   // F11 -46, F12 -47
inline constexpr int K_F2 = -1;
inline constexpr int K_F3 = -2;
inline constexpr int K_F4 = -3;
inline constexpr int K_F5 = -4;
inline constexpr int K_F6 = -5;
inline constexpr int K_F7 = -6;
inline constexpr int K_F8 = -7;
inline constexpr int K_F9 = -8;
inline constexpr int K_F10 = -9;
inline constexpr int K_F11 = -40;
inline constexpr int K_F12 = -41;

// Alt+letter is 256 + the PC scan code of the letter's key (Alt+K = 293);
// 0 for a character without one.
int altKey(char c);
inline constexpr int K_ALT_K = 293;  // the calculator from anywhere

// A readable name for logs and test failure messages: "Alt+K", "F2", "'a'".
std::string keyName(int code);

}  // namespace rt::term
