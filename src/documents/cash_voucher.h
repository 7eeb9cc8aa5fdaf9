// The cash voucher a document paid in cash prints from the line screen:
// the cash-out voucher KW of a purchase paid "G" (F3). The voucher's
// number comes from the cash documents' counter of the company record,
// which takes it once the voucher was printed; the document's remarks
// record the voucher ("faktura" + "KW-" + number).
#pragma once

#include <string>
#include <vector>

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

struct Voucher {
  double number = 0;  // the voucher's number
  std::string text;   // what was paid: the supplier's invoice or note
  double amount = 0;  // the document's total
};

// The voucher's print lines (fonts included) for the document's party.
std::vector<std::string> cashOutLines(shell::Session& s, const Document& d, const Voucher& v);

// The remarks after voucher `number` for `text`: empty remarks (or ones
// beginning "KW-") take the text; remarks without "KW-" then get the
// voucher's number after the text, padded to 50.
std::string voucherRemarks(const std::string& remarks, const std::string& text, double number);

// F3 on a purchase paid in cash: the voucher's number (the KW counter plus
// one) and, when the remarks name no invoice yet, the invoice's number;
// the voucher printed directly; the counter takes the number when higher.
// False when left with Esc or not printed.
bool cashOutVoucher(shell::Session& s, Document& d);

}  // namespace documents
