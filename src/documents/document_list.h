// The document list "Zestawienie dowodow": the stored headers of one day
// or of the whole period that pass a filter form (kind, party, operator,
// salesperson, vehicle, payment form, route), in a browse from which a
// document is opened for viewing (F3), reprinted (Enter) and marked for
// the list's collective functions.
#pragma once

#include <string>
#include <vector>

#include "rt/core/date.h"
#include "shell/base/session.h"

namespace documents {

// What the filter form asks; a blank field lets every document through.
struct ListFilter {
  rt::Date day;  // empty: the whole period
  std::string rd, odb, op, komu, auto_, spz, kier;
};

// A stored header that passes, as the list shows it.
struct ListedDocument {
  uint32_t recno = 0;
  std::string rd, nrd, odb, name, spz, op;
  double netto = 0;
  bool marked = false;
};

// The headers of dowod that pass the filter, in kind and number order.
std::vector<ListedDocument> listDocuments(shell::Session& s, const ListFilter& f);

// "dd.mm.yyyy poniedzialek  ": a day of the date pick list.
std::string dayPrompt(rt::Date d);

bool OTB_DOWODY(shell::Session& s);

}  // namespace documents
