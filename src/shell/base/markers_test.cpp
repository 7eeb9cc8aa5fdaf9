// Markers are looked for in their own place, whatever the case of the file
// on disk; names written elsewhere find their marker as FILE_X finds files.
#include "shell/base/markers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

TEST(Markers, EachIsLookedForInItsPlace) {
  char tmpl[] = "/tmp/sklad_markers_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2026, 12, 15)};
  Session s({.root = root, .term = &term, .clock = &clock});
  s.paths().mapDrive('C', root + "/c");
  struct Case {
    const char* on_disk;  // under the root
    Marker marker;
    bool found;
  };
  const Case cases[] = {
      {"SMALL.TXT", Marker::kSmall, true},
      {"tylko.FAN", Marker::kTylkoFan, true},  // any case on disk
      {"KP_.---", Marker::kKp, false},         // the other KP_ marker
      {"KOMU.TXT", Marker::kHlpKomu, false},   // not in HLP
      {"hlp/Rabat.dbf", Marker::kHlpRabatDbf, true},
      {"ROB.TXT", Marker::kCRob, false},  // not on the station's disk
      {"c/rob.txt", Marker::kCRob, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_disk);
    const fs::path file = fs::path(root) / c.on_disk;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    EXPECT_EQ(marker(s, c.marker), c.found) << markerName(c.marker);
    fs::remove(file);
  }
  fs::remove_all(root);
}

TEST(Markers, NamesWrittenElsewhereFindTheirMarker) {
  EXPECT_EQ(findMarker("SP EC.TXT"), Marker::kSpec);
  EXPECT_EQ(findMarker("wal.dbf"), Marker::kWalDbf);
  EXPECT_EQ(findMarker("WAL.TXT"), Marker::kWal);
  EXPECT_EQ(findMarker("TYLKO.FAN"), Marker::kTylkoFan);
  EXPECT_EQ(findMarker("WAL"), std::nullopt);
  EXPECT_EQ(findMarker("WAL.TXTX"), std::nullopt);
  EXPECT_EQ(findMarker(""), std::nullopt);
  // Only markers of the working directory are named that way.
  EXPECT_EQ(findMarker("KOMU.TXT"), std::nullopt);
  EXPECT_EQ(markerName(Marker::kHlpKomu), "HLP\\KOMU.TXT");
  EXPECT_EQ(markerName(Marker::kCRob), "C:\\ROB.TXT");
}

}  // namespace
}  // namespace shell
