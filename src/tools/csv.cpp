/*
 * Turns CSV text into rows of fields in one pass over the bytes, and writes single rows back. The
 * parser is either inside quotes, where commas and line ends are plain text, or outside, where
 * they close a field or a row. csvRow doubles inner quotes, which parseCsv folds back into one.
 */
#include "tools/csv.h"

namespace tools {

rt::Result<std::vector<std::vector<std::string>>> parseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // Set once the current row has begun, even by an empty pair of quotes, which leaves field and
  // row empty.
  bool quoted = false, any = false;
  int line = 1, quote_line = 0;
  size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a spreadsheet's byte-order mark
  auto endRow = [&] {
    row.push_back(std::move(field));
    field.clear();
    rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        quote_line = line;
        any = true;
        break;
      case ',':
        row.push_back(std::move(field));
        field.clear();
        any = true;
        break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        [[fallthrough]];
      case '\n':
        ++line;
        // A blank line also ends a row, giving one empty field; callers skip it if they want to.
        endRow();
        break;
      default:
        field += c;
        any = true;
    }
  }
  if (quoted)
    return rt::Status::Invalid("CSV: quoted field opened on line " + std::to_string(quote_line) +
                               " is never closed");
  // Text without a final line end still owes its last row; after "A\n" nothing is pending, so no
  // second row appears.
  if (any || !field.empty() || !row.empty()) endRow();
  return rows;
}

std::string csvRow(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

}  // namespace tools
