/*
 * Turns characters into the codes Alt gives them, and key codes back into readable names. The
 * naming side has no reverse table for Alt characters: it runs the forward mapping over ASCII
 * until the code matches, so a change to the rows there changes the names too. Nothing is kept
 * between calls.
 */
#include "rt/term/keys.h"

#include <cstdio>
#include <cstring>

namespace rt::term {

int altKey(char c) {
  // PC scan codes of the main block, row by row; Alt+key is 256 + scan code.
  static const char kRow1[] = "qwertyuiop[]";    // 0x10..
  static const char kRow2[] = "asdfghjkl;'`";    // 0x1E..
  static const char kRow3[] = "\\zxcvbnm,./";    // 0x2B..
  static const char kDigits[] = "1234567890-=";  // 0x78.. (Alt+digits)
  // Both cases of a letter sit on one key, so 'K' and 'k' both reach row 2 at index 7: 256 + 30 +
  // 7 = 293.
  char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
  // strchr also matches the terminating NUL, so without this a zero character would give 256 + 16
  // + 12 = 284, the code of K_ALT_ENTER.
  if (l == 0) return 0;
  if (const char* p = std::strchr(kRow1, l)) return 256 + 0x10 + static_cast<int>(p - kRow1);
  if (const char* p = std::strchr(kRow2, l)) return 256 + 0x1E + static_cast<int>(p - kRow2);
  if (const char* p = std::strchr(kRow3, l)) return 256 + 0x2B + static_cast<int>(p - kRow3);
  if (const char* p = std::strchr(kDigits, l)) return 256 + 0x78 + static_cast<int>(p - kDigits);
  return 0;
}

std::string keyName(int code) {
  struct Named {
    int code;
    const char* name;
  };
  static const Named kNames[] = {
      {K_UP, "Up"},
      {K_DOWN, "Down"},
      {K_LEFT, "Left"},
      {K_RIGHT, "Right"},
      {K_HOME, "Home"},
      {K_END, "End"},
      {K_PGUP, "PgUp"},
      {K_PGDN, "PgDn"},
      {K_CTRL_LEFT, "Ctrl+Left"},
      {K_CTRL_RIGHT, "Ctrl+Right"},
      {K_CTRL_HOME, "Ctrl+Home"},
      {K_CTRL_END, "Ctrl+End"},
      {K_CTRL_PGUP, "Ctrl+PgUp"},
      {K_CTRL_PGDN, "Ctrl+PgDn"},
      {K_CTRL_UP, "Ctrl+Up"},
      {K_CTRL_DOWN, "Ctrl+Down"},
      {K_ALT_UP, "Alt+Up"},
      {K_ALT_DOWN, "Alt+Down"},
      {K_ALT_LEFT, "Alt+Left"},
      {K_ALT_RIGHT, "Alt+Right"},
      {K_ALT_HOME, "Alt+Home"},
      {K_ALT_END, "Alt+End"},
      {K_ALT_PGUP, "Alt+PgUp"},
      {K_ALT_PGDN, "Alt+PgDn"},
      {K_INS, "Ins"},
      {K_DEL, "Del"},
      {K_CTRL_INS, "Ctrl+Ins"},
      {K_CTRL_DEL, "Ctrl+Del"},
      {K_ALT_INS, "Alt+Ins"},
      {K_ALT_DEL, "Alt+Del"},
      {K_ENTER, "Enter"},
      {K_CTRL_ENTER, "Ctrl+Enter"},
      {K_ALT_ENTER, "Alt+Enter"},
      {K_ESC, "Esc"},
      {K_ALT_ESC, "Alt+Esc"},
      {K_BS, "Backspace"},
      {K_CTRL_BS, "Ctrl+Backspace"},
      {K_ALT_BS, "Alt+Backspace"},
      {K_TAB, "Tab"},
      {K_SH_TAB, "Shift+Tab"},
      {K_CTRL_TAB, "Ctrl+Tab"},
      {K_ALT_TAB, "Alt+Tab"},
  };
  // The table goes first because codes are shared: 19 is named "Left" and 23 "Ctrl+End", never
  // Ctrl+S or Ctrl+W.
  for (const auto& n : kNames)
    if (n.code == code) return n.name;
  for (int n = 1; n <= 12; ++n) {
    const std::string f = "F" + std::to_string(n);
    if (code == fKey(n)) return f;
    if (code == shiftF(n)) return "Shift+" + f;
    if (code == ctrlF(n)) return "Ctrl+" + f;
    if (code == altF(n)) return "Alt+" + f;
  }
  // Capitals are skipped since their lower-case twins give the same code; the match is printed in
  // upper case, so 293 stops at 'k' and gives "Alt+K".
  for (int c = 1; c < 128; ++c)
    if (c > ' ' && altKey(static_cast<char>(c)) == code && !(c >= 'A' && c <= 'Z'))
      return std::string("Alt+") + static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // Only control codes without a table name get here, such as 14, "Ctrl+N".
  if (code >= 1 && code <= 26) return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
  char buf[32];
  if (code >= 32 && code < 127)
    std::snprintf(buf, sizeof buf, "'%c'", static_cast<char>(code));
  else
    std::snprintf(buf, sizeof buf, "key %d", code);
  return buf;
}

}  // namespace rt::term
