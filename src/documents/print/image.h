// The pictures a print file carries: ESC "I", a name and four numbers
// (x, y, width and height in millimetres: x from the left margin, y down
// from the top of the line the sequence stands on), ended by the line's
// end or the next ESC. A name "QR:" + text stands for that text's QR
// symbol; any other name is a bitmap file, which is not drawn. The PDF
// renderer draws a QR symbol and starts the next line below it, a page
// printer fed raw PCL gets it as raster graphics, a needle printer as
// bit-image bands, and the other printers (receipt, fiscal) get the print
// without the pictures, so the lines around a picture say in words what it
// shows. Owns the QR encoding (libqrencode).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rt/core/status.h"

namespace print {

struct ImageRef {
  std::string name;     // "QR:..." or a file name
  double x = 0, y = 0;  // millimetres
  double w = 0, h = 0;  // millimetres
  size_t length = 0;    // bytes of the sequence, ESC included
  bool qr() const { return name.starts_with("QR:"); }
  std::string_view qrText() const { return std::string_view(name).substr(3); }
};

// The sequence of a picture. The name must hold no blank or control
// byte (it ends at the first blank): kInvalid otherwise.
rt::Result<std::string> imageSequence(std::string_view name, double x, double y, double w,
                                      double h);
// The QR symbol of `text` (a link: no blanks), `size` millimetres square
// with its quiet zone.
rt::Result<std::string> qrSequence(std::string_view text, double x, double y, double size);

// The picture whose ESC stands at `at` in `bytes`; nothing when the bytes
// there are not a whole picture sequence.
std::optional<ImageRef> parseImage(std::string_view bytes, size_t at);

// The print for a printer that cannot draw pictures: every picture
// sequence left out, and a line that held nothing else left out whole.
std::string withoutImages(std::string_view bytes);
// The print for a page printer fed raw PCL: a QR picture becomes PCL
// raster graphics at 300 dots an inch, placed as the renderer places it
// (the printer then goes on below it); other pictures are left out.
std::string withPclPictures(std::string_view bytes);
// The raster graphics of one QR picture, as withPclPictures writes it.
std::string pclRaster(const ImageRef& picture);
// The print for a needle printer (ESC/P, 24 pins, line spacing in 1/180
// inch as DRUK sets it): a QR picture becomes 24-dot bit-image bands at
// 180 dots an inch, the line spacing in force put back after it; other
// pictures are left out.
std::string withEscpPictures(std::string_view bytes);

// The QR symbol's modules row by row ('1' dark, '0' light) and its width
// in modules (without the quiet zone); error correction level M.
struct QrSymbol {
  int width = 0;
  std::string modules;
  bool dark(int row, int col) const {
    return modules[static_cast<size_t>(row) * static_cast<size_t>(width) + col] == '1';
  }
};
rt::Result<QrSymbol> qrSymbol(std::string_view text);

}  // namespace print
