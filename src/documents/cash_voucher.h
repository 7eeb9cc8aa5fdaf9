// The cash vouchers a document paid in cash prints from the line screen:
// the cash-out voucher KW of a purchase paid "G" (F3), the cash-in voucher
// KP of a cash sale (Alt-F6). The voucher's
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
// The same for the cash-in voucher KP (`text`: the document's kind-number).
std::vector<std::string> cashInLines(shell::Session& s, const Document& d, const Voucher& v);
std::vector<std::string> voucherLines(shell::Session& s, const Document& d, const Voucher& v,
                                      bool cash_in);

// The remarks after voucher `number` for `text`: empty remarks (or ones
// beginning "KW-") take the text; remarks without "KW-" then get the
// voucher's number after the text, padded to 50.
std::string voucherRemarks(const std::string& remarks, const std::string& text, double number);

// F3 on a purchase paid in cash: the voucher's number (the KW counter plus
// one) and, when the remarks name no invoice yet, the invoice's number;
// the voucher printed directly; the counter takes the number when higher.
// False when left with Esc or not printed.
bool cashOutVoucher(shell::Session& s, Document& d);

// Alt-F6 on a cash sale: the KP voucher for the document's total, its
// number proposed from the KP counter, which takes it when higher once it
// was printed. False when left or not printed.
bool cashInVoucher(shell::Session& s, Document& d);

}  // namespace documents
