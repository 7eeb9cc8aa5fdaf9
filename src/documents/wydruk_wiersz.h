// Text templates (WIERSZ): a document, a footer or a letter printed from a
// text file line by line, its expression lines evaluated over the
// document, its "&" lines calling the print-out's parts or the routines
// allowed in templates, with the page head, page length and closing part
// the template asks for. Also the choice of the template a kind with
// "FORMAT" prints from.
#pragma once

#include <string>
#include <string_view>

#include "documents/invoice_print.h"

namespace documents {

// The template file WIERSZ reads for the argument ("" none, "TXT.",
// "3.TXT" or a file name); "" when there is none (told as "Brak " + name
// for "TXT.").
std::string templateFor(PrintContext& c, std::string_view arg);

// WIERSZ([template]): prints the template into the current print output;
// false when there was no template to print.
bool WIERSZ(PrintContext& c, std::string_view arg = "");

// The "FORMAT." file of a kind with "FORMAT" for this print ("" when the
// kind prints no template).
std::string formatTemplate(const PrintContext& c, int last_key);

}  // namespace documents
