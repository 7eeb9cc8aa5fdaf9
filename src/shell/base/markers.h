// Marker files by name: every marker the program tests is listed once in
// markers.def with its file and the place it is looked for, and is read
// through marker(), so that a misspelt marker does not build instead of
// reading as absent:
//
//   if (shell::marker(s, shell::Marker::kSmall)) ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Session;

enum class MarkerPlace { kWorking, kHlp, kDriveC, kDd };

enum class Marker {
#define SKLAD_MARKER(name, file, place) name,
#include "shell/base/markers.def"
#undef SKLAD_MARKER
};

struct MarkerEntry {
  Marker marker;
  std::string_view file;
  MarkerPlace place;
};

inline constexpr MarkerEntry kMarkers[] = {
#define SKLAD_MARKER(name, file, place) {Marker::name, file, MarkerPlace::place},
#include "shell/base/markers.def"
#undef SKLAD_MARKER
};

// Whether the marker exists: FILE_X on its name, so blanks and case of the
// file on disk do not matter.
bool marker(Session& s, Marker m);
// The system's name of the marker with its place ("C:\ROB.TXT"), for
// routines that remove a marker once it has done its work.
std::string markerName(Marker m);

namespace markers_detail {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Equal as FILE_X finds files: blanks dropped, case ignored.
constexpr bool sameFile(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (upper(a[i++]) != upper(b[j++])) return false;
  }
}

}  // namespace markers_detail

// The marker of the working directory a name written elsewhere (the
// conditions of tables.def) means; none when no marker has that name.
constexpr std::optional<Marker> findMarker(std::string_view file) {
  for (const MarkerEntry& e : kMarkers)
    if (e.place == MarkerPlace::kWorking && markers_detail::sameFile(e.file, file)) return e.marker;
  return std::nullopt;
}

}  // namespace shell
