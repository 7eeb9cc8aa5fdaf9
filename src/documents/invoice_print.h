// The invoice print-out and the parts every other print-out of a document
// is made of: one print context (the document, its kind, the company, the
// party, the lines and the print's settings, read once) handed to the
// page head, the seller, buyer and payment blocks, the line-table bodies,
// the VAT summary, the amount due and the foot. Corrections, bills and
// warehouse notes call the same parts with their own layout code.
//
// The document is read as posting stores it (dowod, dow) or, while it is
// being entered, from the station's working table; nothing here writes a
// table.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/print/channel.h"
#include "rt/core/date.h"
#include "shell/base/session.h"
#include "store/kind_keywords.h"

namespace documents {

using shell::Session;

struct InvoiceLine {
  std::string mag, indeks, nazwa, nazwa_ex, jm, podatek0, pkwiu, sww, nrpartii, nb;
  double ilosc = 0, cena = 0, cena_n = 0, podatek = 0, waga = 0;
  // The item's own record (as): its classification codes and bar code.
  std::string as_pkwiu, as_sww, kod13, as_podatek0, t_w_o_k, kod_cn;
  double sta_akcy = 0;  // the item's excise rate
  double op = 0;        // the item's package size
  std::string atest;    // the item's certificate
  double prowizja = 0;  // the commission per unit
  bool as_has_pkwiu = false;
};

// The header of the document (dowod or the header variables).
struct InvoiceHeader {
  std::string r_p, s_z, rd, nrd, kto, odb, spz, mag, waluta;
  std::string nip_kraj, regon, nodb, nodb1, nodb2, uodb, kodb, modb;
  std::string odbiorca, odbiorc1;  // the two remarks lines
  std::string adres, nr_zam;       // delivery address and order number, when entered
  std::string jezyk;               // the print language of the item names
  rt::Date data, data_wyd;
  int tez = 0;
  double kurs = 0;    // the document currency's rate
  double bony = 0;    // vouchers taken in payment (B100 … B05)
  double reszta = 0;  // the penny differences entered on a purchase (F6)
  // The customer's order an advance invoice is issued against.
  std::string zam_rd, zam_nrd;
  rt::Date zam_data;
};

struct InvoiceKind {
  std::string rd, opis, r_p, s_z, cuv, kto, nb, bank;
  store::KindKeywords kw;
  // A plain substring of the description, for the keywords only this
  // print-out reads (FORMAT, "%" titles, head and footer file names).
  bool has(std::string_view word) const;
};

struct InvoiceCompany {
  std::string nodb, nodb1, nodb2, nodb3, nodb4, uodb, kodb, modb, tel, regon, nip_kraj;
  std::string krs_nr, krs_sad, regon0, oddzial;
  double kapital = 0;
  std::string bodb[5], nrbo[5];
};

struct InvoiceParty {
  bool found = false;
  std::string nodb, nodb1, uodb, kodb, modb, regon, nip_kraj;
  std::string nrbo, bodb, miejsce, miejsce2, notes, stopa;
  double debt = 0;  // opening balance and turnover: what the party owes
  std::string k_e;  // the customer's print language
};

// How the print was asked for.
struct PrintRequest {
  bool viewing = false;    // a reprint from the document list
  bool cancelled = false;  // the cancellation page instead of the document
  bool direct = false;     // straight to the printer (the copy pass may follow)
};

// The markers the line cells test, looked up once per print rather than
// once per line.
struct LineMarkers {
  bool alfabet = false, ilosc_big = false, cena_big = false, rabat_gr = false, rabat_pp = false;
};

// Everything a body needs, read once per print.
struct PrintContext {
  Session* s = nullptr;
  InvoiceHeader doc;
  InvoiceKind kind;
  InvoiceCompany firma;
  InvoiceParty party;
  std::vector<InvoiceLine> lines;
  PrintRequest request;
  std::string layout = "FV";  // FV FK PZ MM DU XX YY
  bool gross = false;         // "B": the gross bodies
  print::PrinterKind printer = print::PrinterKind::kNeedle;
  std::string copy_param;  // J_ORYGINAL for this pass
  rt::Date last_of_kind;   // the newest document of the kind, for duplicates
  std::string recipient;   // the authorised recipient, printed at the foot
  int last_key = 0;        // the key that asked for the print
  // The totals of the body, once its VAT summary printed.
  double total_net = 0, total_vat = 0, total_gross = 0, settles = 0;
  bool reverse_lines = false, np_lines = false;  // lines at " oo" or export " NP"
  bool batch_numbers = false;                    // the working table carries NRPARTII
  bool commission_lines = false;                 // the lines' table carries PROWIZJA
  bool items_cena3 = false;                      // the item table has CENA3 (margin VAT)
  LineMarkers markers;

  // Page state of the bodies.
  int counter = 0;  // lines printed on this page
  int page = 1;
  std::string head_file;                     // the page head file in use, "" for none
  std::string rule = std::string(149, '-');  // the rule of the line table being printed
  bool head_blank = false;                   // "BAAD": seven blank lines instead

  bool sale() const;  // S_Z "S"
  // An advance invoice issued against a customer's order while the
  // order-advance register is open: its order states what it pays.
  bool orderAdvance() const;
  bool exportKind() const;     // "EXPORT"
  bool invoiceKind() const;    // kinds beginning "F" or "G"
  std::string title() const;   // the title with " NR "
  std::string number() const;  // the number printed after the title
  std::string paramText(std::string_view name) const;
  double paramNum(std::string_view name) const;
};

// The stored document of kind `rd` and number `nrd` (the last one of that
// number when `data` is empty): header, kind, company, party, lines.
// False with the reason when it is not there.
rt::Status loadStored(Session& s, std::string_view rd, std::string_view nrd, rt::Date data,
                      PrintContext* ctx);
// The document being entered: the header from the stored record of its
// kind and number when there is one (else from the header variables M_*),
// the lines from the working table.
rt::Status loadWorking(Session& s, std::string_view rd, std::string_view nrd, rt::Date data,
                       PrintContext* ctx);

// The cancellation of a number that may never have been stored: the kind,
// the company and the number alone, for the cancellation page.
PrintContext cancelledNumber(Session& s, std::string_view rd, std::string_view nrd, rt::Date data);

// One printed line; counted for the page breaks.
void emit(PrintContext& c, std::string_view text);
// A body line: breaks the page first when it would pass the page's limit.
void bodyLine(PrintContext& c, std::string_view text);
// The page break of the bodies (rule, eject, head again, title + "Strona").
void pageBreak(PrintContext& c, std::string_view rule);
// Lines per page (J_WW1 first, J_WW2 later); 0 when pages do not break.
int pageLimit(const PrintContext& c);

// The parts. Each prints into the current print output.
void printHead(PrintContext& c);      // step 3: head file or company lines
void printTitle(PrintContext& c);     // step 4 with the notes of step 5
void printCopyMark(PrintContext& c);  // step 6
std::string ORYGINAL_KOPIA(const PrintContext& c);
void printSeller(PrintContext& c);  // step 9 with the bank lines
void BANK_12345(PrintContext& c);
std::string BANK_12345(const PrintContext& c, int what);
void PLATNOSC_NA_FV(PrintContext& c);
void printBuyer(PrintContext& c);  // step 12 with the remarks block
void FUN_UWAGI(PrintContext& c);
void printSaleDate(PrintContext& c);
void printCancelled(PrintContext& c);
std::string AS_PKWIU(const PrintContext& c, const InvoiceLine& l);

// The four bodies: line table, VAT summary, amount due, foot.
void FV_NS_FAK(PrintContext& c);
void FV_N_FAK(PrintContext& c);
void FV_BS_FAK(PrintContext& c);
void FV_B_FAK(PrintContext& c);
// The bodies of their own: a gross VAT-margin invoice (gross prices, no
// VAT, as the margin procedure asks) and a commission statement (each
// line's commission and what is due to the consignor).
void FV_MARZA_FAK(PrintContext& c);
void FV_PROWIZJA_FAK(PrintContext& c);
// Whether the document is a VAT-margin invoice or a commission statement.
bool marginInvoice(const PrintContext& c);
bool commissionStatement(const PrintContext& c);

// The VAT summary: sums per rate while the lines print, then the lines
// under the table.
class VatSummary {
 public:
  // Gross bodies add gross values and take the VAT out of them.
  explicit VatSummary(bool gross = false) : gross_(gross) {}
  // A line's value (already rounded: net, or gross on a gross body), its
  // rounded VAT and its rate code as stored (" 0", "23", "ZW", "NP").
  void add(std::string_view rate, double value, double vat);
  bool singleRate() const { return rates_.size() == 1; }
  double net() const;
  double vat() const;  // the sum of the per-rate VAT, each rounded
  double gross() const;
  double lineVat() const { return line_vat_; }
  // The penny differences of a purchase: a line of their own above
  // "Razem", added to its net and gross; they stand for the "+ -" line.
  void pennies(double amount) { pennies_ = amount; }
  // The summary of a net body, and of a gross body.
  void print(PrintContext& c) const;
  void printGross(PrintContext& c) const;

 private:
  struct Rate {
    double value = 0, line_vat = 0;
  };
  double rateVat(const std::string& code, const Rate& r) const;
  double rateNet(const std::string& code, const Rate& r) const;
  bool gross_;
  std::map<std::string, Rate> rates_;
  double line_vat_ = 0;
  double pennies_ = 0;
};

// The returnable packaging left out of the line table, in a block of its
// own after the foot; nothing when the document has none.
void printPackaging(PrintContext& c);

// WAL_SEEK: the rate of the currency on the date (the newest rate of the
// rate table dated on or before it); 0 when there is none.
double WAL_SEEK(Session& s, std::string_view currency, rt::Date date);

// The amount due and its words.
void printAmountDue(PrintContext& c, double total);
// The zloty value and VAT of a document in a currency at its rate, under
// the amount due; nothing in zloty, without a rate, or when the foot
// states them in its own words.
void PRZELICZWAL(PrintContext& c, double total);
// The goods-received, transfer, warehouse and other documents end with
// the value of the goods and the receipt signatures instead of the amount
// due and the invoice's foot.
bool warehouseLayout(const PrintContext& c);
void printWarehouseEnd(PrintContext& c, double total);
// The foot items of the net invoice body, then the end of the document.
void printFoot(PrintContext& c, double list_value, double discount);
void printEnd(PrintContext& c);

// Whether a symbolic discount (M_SRAB) is set for the document.
bool symbolicDiscount(const PrintContext& c);

// The body a document takes (step 14): "FV_NS_FAK", "FV_N_FAK", …
std::string bodyFor(const PrintContext& c);

// FV_FAKTURA: the whole print of the document in the context, as many
// times as the copy marking asks (original and copy).
void FV_FAKTURA(PrintContext& c);

// FZ_STOPA: the settlement of the advance a partial ("[CZ]") or final
// ("[K]") invoice names in its second remarks line ("FZ " + number +
// " Z DNIA " + date), from the advance register "ZALICZKI\DOWOD".
void FZ_STOPA(PrintContext& c);

// The customer's late-payment footer "stopa\" + STOPA + ".txt": "" when
// STOPA is not a plain file name (letters, digits, "_", "-"), so the data
// never reaches a file outside that folder.
std::string stopaFile(std::string_view stopa);

// Whether the party's notes or the remarks mention a statement or an
// authorisation ("WIADCZENIE", "UPOWA").
bool statementNoted(const PrintContext& c);

// The print literals whose Polish letters the old texts lacked.
inline constexpr std::string_view kReverseCharge = "Odwrotne obcia\x08,z\x08.enie";
inline constexpr std::string_view kReverseChargeArt =
    "Art.17 ust.1 pkt 7 Ustawy o VAT, podatek rozlicza nabywca dla towaru ze stawka\x08, oo";
inline constexpr std::string_view kBuyersStatement =
    "OS\x08'WIADCZAM, Z\x08.E NABYWANY TOWAR SL\x08/UZ\x08.Y DZIAL\x08/ALNOS\x08'CI GOSPODARCZEJ";
inline constexpr std::string_view kLateInterest =
    "W przypadku zwl\x08/oki w pl\x08/atnos\x08'ci - naliczone zostana\x08, ustawowe odsetki.";

}  // namespace documents
