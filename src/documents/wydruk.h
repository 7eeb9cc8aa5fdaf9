// WYDRUK: the print of a document in the layout its kind asks for. The
// layout table reads the kind's attributes and keywords, the markers, the
// key that asked, the viewing mode and the printer; this module owns that
// choice, where the print goes (viewer or printer), the PDF of the
// document, and the registration of the print-out routines by name.
// Layouts other parts build (bills, receipts, warehouse notes) are called
// by their registered names; until they exist the nearest invoice layout
// prints instead, and the operator is told which.
#pragma once

#include <string>
#include <string_view>

#include "documents/invoice_print.h"

namespace documents {

struct WydrukArgs {
  int mode = 1;            // 1 print, 111 into the viewer, 999 the warehouse document
  bool viewing = false;    // a reprint from the document list
  bool cancelled = false;  // the cancellation page (Alt-F9 of the document list)
  int last_key = 0;        // the key that asked (F5, F6, F7, Ctrl-F5, Shift-F5)
};

// The layout chosen: a routine and, for the invoice engine, its layout
// code and pricing. `refused` for kinds that print on the fiscal printer.
struct LayoutChoice {
  std::string routine;  // "FV_Faktura", "RU_Rachunek", "Dowod_Wz", "Dowod_MM", ...
  std::string layout;   // FV FK PZ MM DU XX YY, or the other routine's argument
  std::string nb;       // "N" / "B" for the invoice engine
  bool refused = false;
  bool pdf_copy = false;  // offers: a PDF copy follows
};
LayoutChoice chooseLayout(const PrintContext& c, const WydrukArgs& a);

// The invoice layout a routine not built yet falls back to; its message.
LayoutChoice fallbackFor(const LayoutChoice& wanted, std::string* told);

// The document's own name: kind, number and period ("FV_17_03_14"), so a
// PDF made of one document is never overwritten by the next.
std::string documentName(const PrintContext& c);
// The print file a document is viewed in: the document's name in the
// station's folder of rob, so the viewer's PDF (Alt-P) is named after it.
std::string documentPrintFile(Session& s, const PrintContext& c);

// WYDRUK([mode]) for the document in `ctx`: chooses the layout and prints
// it; false when refused or when nothing was printed.
bool WYDRUK(Session& s, PrintContext& ctx, const WydrukArgs& a);
// The document named by M_RD, M_NRD and M_DATA: its lines from the
// working table when it holds any and this is not a reprint, else the
// stored ones.
bool WYDRUK(Session& s, const WydrukArgs& a);

// The document printed into its print file and rendered as
// "PDF\" + documentName + ".pdf"; the PDF's system name.
rt::Result<std::string> documentPdf(Session& s, PrintContext& ctx, const WydrukArgs& a);

// WYDRUK, FV_FAKTURA, SLOWNIE, _SLOWNIE, ORYGINAL_KOPIA, WIERSZ,
// REP_NAZWA_EX and FAKTURA_ANULOWANA by their names; SLOWNIE and _SLOWNIE also for templates.
void registerInvoicePrint(Session& s);

}  // namespace documents
