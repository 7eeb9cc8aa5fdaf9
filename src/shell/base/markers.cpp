#include "shell/base/markers.h"

#include "shell/base/textutil.h"

namespace shell {

namespace {

constexpr bool inOrder() {
  int i = 0;
  for (const MarkerEntry& e : kMarkers)
    if (static_cast<int>(e.marker) != i++) return false;
  return true;
}
static_assert(inOrder(), "kMarkers is indexed by Marker");

// Two entries for one file would let one of them be changed without the
// other; the names are kept apart by the enum already.
constexpr bool filesDistinct() {
  for (const MarkerEntry& a : kMarkers)
    for (const MarkerEntry& b : kMarkers)
      if (&a != &b && a.place == b.place && markers_detail::sameFile(a.file, b.file)) return false;
  return true;
}
static_assert(filesDistinct(), "a file is listed twice in markers.def");

std::string_view prefix(MarkerPlace p) {
  switch (p) {
    case MarkerPlace::kHlp:
      return "HLP\\";
    case MarkerPlace::kDriveC:
      return "C:\\";
    case MarkerPlace::kDd:
      return "DD\\";
    case MarkerPlace::kWorking:
      break;
  }
  return "";
}

}  // namespace

std::string markerName(Marker m) {
  const MarkerEntry& e = kMarkers[static_cast<int>(m)];
  return std::string(prefix(e.place)) + std::string(e.file);
}

bool marker(Session& s, Marker m) { return FILE_X(s, markerName(m)); }

}  // namespace shell
