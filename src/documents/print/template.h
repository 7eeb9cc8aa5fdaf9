// Template printing (DRUK_PLIK): a text file printed line by line, its
// lines beginning with "&" calling a routine of the program. Only the
// routines a part registered as callable from templates can be called, so
// a template file, which anyone may edit, cannot run any routine it names.
#pragma once

#include <string_view>

#include "shell/base/session.h"

namespace print {

using shell::Session;

// Lets templates call the routine of that name (registered in the
// session's routines as usual).
void allowInTemplates(Session& s, std::string_view routine);
bool callableInTemplates(Session& s, std::string_view routine);

// DRUK_PLIK(template [, x]): a line beginning with a double quote makes
// the next text line continue the printed line; "&NAME" or "&NAME(text)"
// calls the routine (with the text as its argument; a text it returns is
// printed); "*" begins a comment; an empty line is printed only with
// `to_current`; any other line is printed on a new line. Output goes into
// "rob\zebraNN.prn", then to the printer; with `to_current` into the
// current printer output instead. False (told) when the template is
// missing or the print could not be written or sent.
bool DRUK_PLIK(Session& s, std::string_view template_file, bool to_current = false);

}  // namespace print
