// Reads arbitrary bytes as a line of a print file: the visible text never
// holds a control byte, is no longer than the line, and every byte maps to
// a column within it, in order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rt/text/printer_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  const rt::ShownLine shown = rt::showPrinterLine(line);
  if (shown.text.size() > line.size() || shown.col.size() != line.size() + 1) __builtin_trap();
  for (unsigned char c : shown.text)
    if (c < 0x20) __builtin_trap();
  for (size_t i = 0; i < shown.col.size(); ++i) {
    if (shown.col[i] < 0 || static_cast<size_t>(shown.col[i]) > shown.text.size()) __builtin_trap();
    if (i > 0 && shown.col[i] < shown.col[i - 1]) __builtin_trap();
  }
  return 0;
}
