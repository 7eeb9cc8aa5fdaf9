// Colour attributes and the colour strings the screens are written with:
// "W+/N", "GR+/B", "N/W*", "0/7", monochrome "U", "I", "X", and the lists of
// slots "standard,enhanced,border,background,unselected" ("W+/N,N/W").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/core/status.h"

namespace rt::term {

// PC colour numbers: N=0 B=1 G=2 BG=3 R=4 RB=5 GR=6 W=7, +8 for bright.
struct Attr {
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool blink = false;

  friend bool operator==(const Attr&, const Attr&) = default;
  // A small number naming the attribute (for tables and shadow buffers).
  uint16_t code() const { return static_cast<uint16_t>(fg | bg << 4 | (blink ? 0x100 : 0)); }
};

// One colour ("W+/N"); an empty side keeps the side of `base`.
Result<Attr> parseAttr(std::string_view text, Attr base = {});
// The canonical text of an attribute: "W+/N", "N/W*".
std::string attrText(Attr a);

// The colour slots of SETCOLOR(). Unselected is what an inactive GET uses.
struct Colors {
  Attr standard{7, 0};
  Attr enhanced{0, 7};
  Attr border{0, 0};
  Attr background{0, 0};
  Attr unselected{0, 7};

  friend bool operator==(const Colors&, const Colors&) = default;
};

// "W+/N,N/W": slots in order; an empty slot (",N/W") keeps the slot of
// `base`. A bad colour gives kInvalid naming it.
Result<Colors> parseColors(std::string_view text, const Colors& base = {});
// For screen code that takes a colour string the system wrote: a bad one
// keeps `base` (the classic runtime ignored what it could not read).
Colors colorsOr(std::string_view text, const Colors& base = {});
// The standard slot of a colour string, or `fallback` when it is bad.
Attr attrOr(std::string_view text, Attr fallback = {});

}  // namespace rt::term
