// CSV as administrators exchange it with spreadsheets: RFC 4180 quoting,
// CR, LF or CRLF line ends, UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"

namespace tools {

// Splits CSV text into rows of fields. A quote left open is an error that
// names the line where the field began.
rt::Result<std::vector<std::vector<std::string>>> parseCsv(std::string_view text);

// One row, quoting a field only where it needs it; ends with "\n".
std::string csvRow(const std::vector<std::string>& fields);

}  // namespace tools
