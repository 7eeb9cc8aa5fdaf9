// The e-invoice codes on a printed invoice: KOD I as a QR picture with the
// KSeF number, or OFFLINE, under it, and KOD II ("CERTYFIKAT") beside it
// for an invoice issued offline with the firm's offline certificate; the
// links follow in words for printers that draw no pictures. Which codes a
// document has is the KSeF part's to say, through the service below; a
// document it names none for (outside KSeF, not yet sent) prints none.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "documents/invoice_print.h"
#include "shell/base/session.h"

namespace documents {

struct KsefCodes {
  std::string kod1, label1;  // the link and the KSeF number or "OFFLINE"
  std::string kod2, label2;  // KOD II and "CERTYFIKAT", or empty
};

struct InvoiceKsefHooks {
  // The codes of document rd + nrd of period hh ("rr\mm"); empty (no
  // KSeF part) or nothing: the invoice prints without codes.
  std::function<std::optional<KsefCodes>(Session&, const std::string& hh, const std::string& rd,
                                         const std::string& nrd)>
      codes;
};
inline InvoiceKsefHooks& invoiceKsefHooks(Session& s) { return s.services<InvoiceKsefHooks>(); }

// The codes of the document in the context, at the end of its print.
void printKsefCodes(PrintContext& c);
// The lines of the codes given, into the current print output.
void printCodes(PrintContext& c, const KsefCodes& codes);

}  // namespace documents
