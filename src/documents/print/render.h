// The renderer of print files: the text a print routine wrote for a
// printer, with its PCL and ESC/P control sequences and its Polish
// overstrike triples, laid out as the page printer would print it and
// written as a PDF document (cairo, DejaVu Sans Mono embedded). It serves
// the printers that take PDF, the PDF a firm mails, and `sklad print`.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "rt/io/file.h"

namespace print {

struct RenderOptions {
  int margin = 0;  // blanks before every line
  long from = 0;   // first line to print (1-based); 0: from the start
  long to = 0;     // last line to print, inclusive; 0: to the end
  std::string title = "Win32Prn(Doc name in Printer Properties)";
};

// The Polish letter a needle printer makes of a letter, backspace and a
// mark (o + "'" is ó, z + "." is ż, z + any other mark ź), or 0 when the
// letter has none.
char32_t overstrikeLetter(char letter, char mark);

// PARSESTREAM: the print file's bytes as PDF pages. A form feed starts a
// new page, a final one makes no empty page; lines too wide for the
// paper are narrowed to fit, never cut.
rt::Result<std::string> renderPdf(std::string_view bytes, const RenderOptions& opt = {});

// renderPdf written to a file (through a temporary name, so a reader never
// sees half a document).
rt::Status renderPdfFile(rt::io::Fs& fs, std::string_view bytes, const std::string& out_path,
                         const RenderOptions& opt = {});

}  // namespace print
