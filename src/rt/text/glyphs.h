// The CP852 bytes of the block and line glyphs the screens draw bars,
// rules and marks with, named once so that a shade is not taken for another.
#pragma once

namespace rt {

inline constexpr char kLightShade = '\xB0';   // ░
inline constexpr char kMediumShade = '\xB1';  // ▒
inline constexpr char kFullBlock = '\xDB';    // █
inline constexpr char kUpperHalf = '\xDF';    // ▀
inline constexpr char kLowerHalf = '\xDC';    // ▄
inline constexpr char kLineSingle = '\xC4';   // ─
inline constexpr char kLineDouble = '\xCD';   // ═
inline constexpr char kBarSingle = '\xB3';    // │

}  // namespace rt
