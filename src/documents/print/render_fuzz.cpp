// Renders arbitrary bytes as a print file: whatever the sequences, a
// renderer never fails on its input and always gives a whole PDF; the
// pictures made over for each printer never read past the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "documents/print/image.h"
#include "documents/print/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (print::withoutImages(bytes).size() > size) __builtin_trap();
  (void)print::withPclPictures(bytes);
  (void)print::withEscpPictures(bytes);
  auto pdf = print::renderPdf(bytes);
  if (!pdf.ok() || pdf->rfind("%PDF", 0) != 0) __builtin_trap();
  return 0;
}
