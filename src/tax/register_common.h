// What the register prints share besides their layout: the period of the
// session, the style the parameters choose, the receipts kinds, the
// selection of the dialogues turned into reading options, the titles and
// the closing line.
#pragma once

#include <string>

#include "shell/base/session.h"
#include "tax/print_lines.h"
#include "tax/register_print.h"
#include "tax/registers.h"
#include "tax/vat_docs.h"

namespace tax::reg {

// The first day of the period HH (empty without one).
rt::Date periodOf(shell::Session& s);
rt::Date lastDay(rt::Date first);
RegisterStyle styleOf(shell::Session& s, Side side);
// J_SD, three characters.
std::string jSd(shell::Session& s);
// The kind of the receipts without invoice (J_SD or "SD"): no rows of its
// own, its day's VAT recomputed from gross.
bool receiptsKind(shell::Session& s, const std::string& rd);
std::string chosenWarehouses(const std::string& w);
// "RE+Varireri   » VAT.BAT «" and the form feed.
void ending(PrintLines& out);
ReadOptions readOptions(shell::Session& s, const RegisterChoice& c, const std::string& sides);
// The period register's title by the kind of its first document, with
// "W DNIU" or "W OKRESIE".
std::string periodTitle(const VatDocument& first, const RegisterChoice& c);

// The summary by kind of the period registers ("ZESTAWIENIE ZBIORCZE"),
// for invoice and purchase kinds when the range holds more than one kind.
void kindSummary(shell::Session& s, PrintLines& out, const RegisterChoice& c,
                 const VatDocument& first);
long numberOf(const std::string& nrd);
// Whether a document lets its kind show in a summary by kind: an export
// kind ("EXPORT", F and S kinds) is summed in zloty only where its
// documents were converted from their currency, so it shows only with
// such a document, unless the kind is kept in zloty ("[PLN]").
bool showsInSummary(const VatDocument& d);
// Whether a document passes the dialogue's basis, delivery date and
// currency choices.
bool chosen(const VatDocument& d, const RegisterChoice& c, rt::Date period);
// The documents of the period register: the kind chosen, read with the
// dialogue's filters, and only those the choices keep.
rt::Result<std::vector<VatDocument>> periodDocuments(shell::Session& s, const RegisterChoice& c);
// The documents whose stored lines the old registers rewrote (a blank NB,
// a bill of a seller outside VAT): listed for the operator, the tables
// left as they are. `nb` lists the blank NB too (the registers that
// corrected it).
void unmended(PrintLines& out, const std::vector<VatDocument>& docs, bool nb);
// The notes under the title for those choices.
void choiceNotes(PrintLines& out, const RegisterChoice& c);

}  // namespace tax::reg
