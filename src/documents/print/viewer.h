// The report viewer (READTEXT): a print file shown as it would look on
// paper, its control sequences hidden and its CP852 text on the UTF-8
// terminal, scrolled by lines and columns (up to column 750), and the keys
// that print all or part of it, copy it to a text file, copy the current
// table into the export folder, turn it into a PDF or mail that PDF.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace print {

using shell::Session;

// READTEXT(file): the viewer on the file of system name `file`;
// "Brak pliku " + file when there is none.
void READTEXT(Session& s, std::string_view file);

// The PDF of a print file: "PDF\" + the file's base name + ".pdf".
std::string pdfNameFor(std::string_view file);
// Renders the file at `path` into `pdf` (system names); the message of a failure.
rt::Status makePdf(Session& s, const std::string& path, std::string_view pdf);
// The hand-over "PDFNN.TXT" left for conversion, if any, rendered into the
// PDF of `file` and removed. False when there was nothing to convert.
bool convertHandOver(Session& s, std::string_view file);

// The table of the current work area copied (without deleted records) to
// "EXPORT\" + name + ".dbf"; refused for a name of a program table or a
// table that exists, so no export ever replaces data.
rt::Status exportTable(Session& s, std::string_view name, std::string* target = nullptr);

// Mails the PDF of the file through "vat.ini"'s MailProgram: its words are
// the argument vector, "{to}", "{subject}", "{text}", "{file}", "{smtp}"
// each replaced by one whole argument (the text also on standard input);
// without any of them the program is called as
// PROGRAM -s SUBJECT -a PDF -- ADDRESS.
rt::Status mailPdf(Session& s, std::string_view file, std::string_view address,
                   std::string_view text);

}  // namespace print
