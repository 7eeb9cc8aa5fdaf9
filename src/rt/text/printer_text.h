// What a print file looks like on the screen: printer control sequences
// (ESC/P and PCL) and other control bytes take no place, as on paper. The
// editor of print files and the report viewer show lines through this.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct ShownLine {
  std::string text;        // the visible characters, CP852
  std::vector<int> col;    // col[i]: screen column of byte i of the line (size + 1 entries)
};

// The line without its control sequences; bytes of a sequence map to the
// column of the next visible character.
ShownLine showPrinterLine(std::string_view line);

}  // namespace rt
