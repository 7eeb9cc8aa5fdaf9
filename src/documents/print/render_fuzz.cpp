// Renders arbitrary bytes as a print file: whatever the sequences, a
// renderer never fails on its input and always gives a whole PDF.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "documents/print/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  auto pdf = print::renderPdf(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!pdf.ok() || pdf->rfind("%PDF", 0) != 0) __builtin_trap();
  return 0;
}
