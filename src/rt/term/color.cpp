/*
 * Turns colour text into attributes and back. parseAttr splits at the slash, has parseSide read
 * each half, and lays what was given over a base attribute; parseColors does this for each
 * comma-separated slot. Errors travel up as a Status until colorsOr or attrOr replaces them with
 * the caller's default.
 */
#include "rt/term/color.h"

#include <cctype>

#include "rt/core/xtext.h"

namespace rt::term {
namespace {

// A colour side: letters, a number 0–15, "+" bright and "*" blink anywhere.
struct Side {
  int color = -1;  // -1: not given
  bool bright = false, blink = false;
  bool underline = false, inverse = false, hidden = false;
};

// Signs and spaces may stand anywhere, so "+W" and "W +" read the same. An empty side is valid and
// leaves color at -1. The whole text is passed only for the error messages.
Result<Side> parseSide(std::string_view s, std::string_view whole) {
  Side side;
  std::string letters;
  std::string digits;
  for (char ch : s) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (c == '+')
      side.bright = true;
    else if (c == '*')
      side.blink = true;
    else if (c == ' ')
      continue;
    else if (c >= '0' && c <= '9')
      digits += c;
    else
      letters += c;
  }
  if (!digits.empty() && !letters.empty())
    return Status::Invalid("colour \"" + std::string(whole) + "\" mixes digits and letters");
  if (!digits.empty()) {
    // The cut keeps stoi from throwing on a long run: 99999999999 is read as 999 and refused by
    // the next test.
    int n = std::stoi(digits.substr(0, 3));
    if (n > 15) return Status::Invalid("colour \"" + std::string(whole) + "\" above 15");
    side.color = n;
    return side;
  }
  if (letters.empty()) return side;
  struct Name {
    const char* name;
    int color;
  };
  static const Name kNames[] = {{"N", 0}, {"B", 1},   {"G", 2},  {"BG", 3}, {"GB", 3},
                                {"R", 4}, {"RB", 5},  {"BR", 5}, {"GR", 6}, {"RG", 6},
                                {"W", 7}, {"RGB", 7}, {"BGR", 7}};
  for (const Name& n : kNames)
    if (letters == n.name) {
      side.color = n.color;
      return side;
    }
  if (letters == "U")
    side.underline = true;
  else if (letters == "I")
    side.inverse = true;
  else if (letters == "X")
    side.hidden = true;
  else
    return Status::Invalid("colour \"" + std::string(whole) + "\" is not a colour");
  return side;
}

}  // namespace

Result<Attr> parseAttr(std::string_view text, Attr base) {
  // Only the first slash splits. A second one lands among the background's letters and makes that
  // side invalid.
  std::string_view fg_text = text, bg_text;
  bool has_bg = false;
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    fg_text = text.substr(0, slash);
    bg_text = text.substr(slash + 1);
    has_bg = true;
  }
  auto fg = parseSide(fg_text, text);
  if (!fg.ok()) return fg.status();
  Side bg;
  if (has_bg) {
    auto b = parseSide(bg_text, text);
    if (!b.ok()) return b.status();
    bg = *b;
  }
  Attr a = base;
  // Monochrome names as a colour display shows them: underline is blue
  // (the PC's underline attribute), inverse is black on white, hidden is
  // black on black.
  if (fg->underline)
    a = Attr{1, 0};
  else if (fg->inverse)
    a = Attr{0, 7};
  else if (fg->hidden)
    a = Attr{0, 0};
  else if (fg->color >= 0)
    a.fg = static_cast<uint8_t>(fg->color);
  if (bg.color >= 0)
    a.bg = static_cast<uint8_t>(bg.color);
  else if (bg.inverse)
    a.bg = 7;
  else if (!has_bg && fg->color >= 0)
    a.bg = 0;  // "W+" is W+/N
  // Bright is added to whatever colour stands by now, so "+" alone over 7 on 1 gives 15 on 1.
  if (fg->bright) a.fg |= 8;
  if (bg.bright) a.bg |= 8;
  // Naming a colour or writing a slash drops the blink of the base; a bare "+" keeps it.
  if (fg->color >= 0 || fg->underline || fg->inverse || fg->hidden || has_bg) a.blink = false;
  if (fg->blink || bg.blink) a.blink = true;
  // This has to come last: "X+" has just become 8 on 0, which would show, and "X/W" needs 7 on 7.
  if (fg->hidden) a.fg = a.bg;
  return a;
}

// The star goes at the end although it belongs to the whole attribute; parseAttr takes it on
// either side. Foreground 14 on 1 with blink gives "GR+/B*".
std::string attrText(Attr a) {
  static const char* kNames[] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
  std::string s = kNames[a.fg & 7];
  if (a.fg & 8) s += '+';
  s += '/';
  s += kNames[a.bg & 7];
  if (a.bg & 8) s += '+';
  if (a.blink) s += '*';
  return s;
}

Result<Colors> parseColors(std::string_view text, const Colors& base) {
  Colors c = base;
  Attr* slots[] = {&c.standard, &c.enhanced, &c.border, &c.background, &c.unselected};
  size_t slot = 0;
  size_t start = 0;
  // Text after the fifth slot is ignored. In "W+/N,,R" the blank second slot keeps its base and
  // the third becomes R on N.
  while (slot < 5) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!trimAll(part).empty()) {
      auto a = parseAttr(part, *slots[slot]);
      if (!a.ok()) return a.status();
      *slots[slot] = *a;
    }
    ++slot;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return c;
}

Colors colorsOr(std::string_view text, const Colors& base) {
  auto c = parseColors(text, base);
  return c.ok() ? *c : base;
}

Attr attrOr(std::string_view text, Attr fallback) {
  // The fallback is also the base, so an empty first slot or a missing side takes its value from
  // there. A bad later slot gives the fallback too, since the whole list is parsed.
  auto c = parseColors(text, Colors{fallback});
  return c.ok() ? c->standard : fallback;
}

}  // namespace rt::term
