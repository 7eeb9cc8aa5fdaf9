// The item names of a document's print in its language: the language a
// print takes (the document's, or the customer's for a new one), the
// foreign names read from as_ex through its index, and REP_NAZWA_EX,
// which also adds an empty entry for every item the language lacks, so
// that it can be translated later.
#pragma once

#include <string>

#include "documents/invoice_print.h"

namespace documents {

// The print language of the document in the context: its own, else the
// customer's K_E; a digit or a blank is none, except "S" for a customer
// with the prefix "SK" and no "-" in the tax number. "" for none.
std::string printLanguage(const PrintContext& c);

// The lines' NAZWA_EX in the print language; every line's is cleared
// first when the table and its index exist. Writes nothing. The number
// of lines with a quantity that found no foreign name.
int readForeignNames(Session& s, PrintContext* c);

// REP_NAZWA_EX: the names as readForeignNames gives them; then, when the
// language has any entry, an entry (JEZYK, MAG, INDEKS, the Polish NAZWA,
// no foreign name) for each item without one. With `messages` the first
// two untranslated items are named ("Brak def.ex. dla " + code) and a
// count follows when there were more. The number of untranslated lines.
int REP_NAZWA_EX(Session& s, PrintContext* c, bool messages);

}  // namespace documents
