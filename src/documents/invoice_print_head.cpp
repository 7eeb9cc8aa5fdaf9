// The head and the blocks of a document's print-out: page head, title and
// number, copy marks, seller, bank, payment, buyer and remarks, the
// sale-date line and the cancellation page.
#include <algorithm>
#include <cctype>

#include "documents/invoice_print.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/views.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using rt::trimRight;

namespace {

// Puts n blanks before the text, so col(40, x) starts x in the 41st print column.
std::string col(int n, std::string_view text) { return std::string(n, ' ') + std::string(text); }

// Post code and town, either of which may be missing.
std::string town(std::string_view kod, std::string_view miasto) {
  // Both parts are trimmed first, so a field holding nothing but blanks counts as missing and
  // leaves no stray blank. Two missing parts give "".
  const std::string a = trimAll(kod), b = trimAll(miasto);
  return a.empty() ? b : b.empty() ? a : a + " " + b;
}

// A plain, case-sensitive search. An empty word is found in every text, so callers that cut the
// word out of a variable must rule out an empty one first.
bool has(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Comparisons are made with "<" or ">=", so a document dated 1 January 2013 itself already follows
// the newer wording and rules.
const rt::Date k2013 = rt::Date::fromYmd(2013, 1, 1);

// The title between "%" signs of the description, "" when none.
std::string percentTitle(const InvoiceKind& k) {
  // A description holding "abc %PROTOKOL% xyz" gives "PROTOKOL". A single "%" has no closing
  // partner and gives "", as does "%%", so callers treat both like a kind without a title.
  const size_t a = k.opis.find('%');
  if (a == std::string::npos) return "";
  const size_t b = k.opis.find('%', a + 1);
  if (b == std::string::npos) return "";
  return k.opis.substr(a + 1, b - a - 1);
}

// A system file name read from the data tree; "" when it is not a plain
// relative name or cannot be read.
std::string readDataFile(Session& s, std::string_view name) {
  // The name check comes before the name is mapped to a real path, as names can come from
  // settings. A refused name, an absent file and a failed read all give "", so callers need just
  // one test for a fallback.
  if (name.empty() || !print::checkPrintName(name).ok() || !s.paths().exists(name)) return "";
  auto r = rt::io::readWholeFile(s.fs(), s.paths().map(name));
  return r.ok() ? *r : "";
}

std::string placeAndDate(const PrintContext& c) {
  // The branch name from the variables wins over the firm's own town. The comma and blanks follow
  // the place even when "BEZ DATY" drops the date.
  const std::string oddzial = trimAll(c.s->vars()[shell::M_ODDZIAL]);
  std::string t = (oddzial.empty() ? trimAll(c.firma.modb) : oddzial) + ",  ";
  if (!c.kind.has("BEZ DATY")) t += "Data wystawienia: " + c.doc.data.dtoc() + "r";
  return t;
}

// The page head file as it stands; its lines count towards the page.
void printHeadFile(PrintContext& c) {
  // The text goes out by write, not by emit, so the counter has to be advanced by hand or the page
  // would overrun. Newlines are counted, which means that a last line without one is not. An
  // unreadable file prints nothing and adds nothing.
  const std::string text = readDataFile(*c.s, c.head_file);
  print::out(*c.s).write(text);
  c.counter += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool serviceMainWarehouse(const PrintContext& c) {
  // The empty test is needed: the first character of an empty string is "", which has() would find
  // in whatever J_MAG_U holds.
  const std::string& glow = c.s->vars()[shell::J_MAG_GLOW];
  return !glow.empty() && has(c.s->vars()[shell::J_MAG_U], glow.substr(0, 1));
}

}  // namespace

// Gives the number of lines the current page may hold, where 0 means no limit and bodyLine then
// breaks no page.
int pageLimit(const PrintContext& c) {
  // Goods received, transfers and other documents run on without pages.
  if (c.layout != "FV" && c.layout != "FK" && c.layout != "DU") return 0;
  const int w1 = static_cast<int>(c.s->vars()[shell::J_WW1]);
  const int w2 = static_cast<int>(c.s->vars()[shell::J_WW2]);
  // Both settings must be positive. One missing value turns paging off for the whole document, not
  // just for the pages it governs.
  if (w1 <= 0 || w2 <= 0) return 0;
  return c.page == 1 ? w1 : w2;
}

// The basic way to print one line and keep the page counter in step. It does not check the limit
// itself; printer sequences bypass it through write because they take up no line.
void emit(PrintContext& c, std::string_view text) {
  print::out(*c.s).line(text);
  ++c.counter;
}

void bodyLine(PrintContext& c, std::string_view text) {
  const int limit = pageLimit(c);
  if (limit > 0 && c.counter + 1 > limit) pageBreak(c, c.rule);
  emit(c, text);
}

// Closes the page with a rule, ejects it and builds the head of the next one. It repeats the
// choice printHead left in head_blank and head_file, so printHead has to run before the first
// break. The lines go through emit, not bodyLine, so a break cannot trigger another one.
void pageBreak(PrintContext& c, std::string_view rule) {
  emit(c, rule);
  print::out(*c.s).write(print::kPageEject);
  // The page number must rise before the title line below prints it, and the counter is cleared
  // before the new head so that the head's own lines count towards the new page.
  ++c.page;
  c.counter = 0;
  if (c.head_blank) {
    for (int i = 0; i < 7; ++i) emit(c, "");
    emit(c, col(114, placeAndDate(c)));
  } else if (!c.head_file.empty()) {
    printHeadFile(c);
    emit(c, col(114, placeAndDate(c)));
  }
  emit(c, rule);
  // The copy mark is repeated behind the page number, so that a later page can be matched with its
  // first page.
  emit(c, c.title() + c.number() + std::string(21, ' ') + "Strona " + std::to_string(c.page) +
              ORYGINAL_KOPIA(c));
  emit(c, rule);
}

void printHead(PrintContext& c) {
  Session& s = *c.s;
  const bool invoice_like = c.layout == "FV" || c.layout == "FK";
  // Built from the first two characters of the document code: "FV " gives "FV_NAG.TXT".
  const std::string kind_head = trimRight(c.doc.rd).substr(0, 2) + "_NAG.TXT";
  const std::string folder = trimAll(s.vars()[shell::J_FOLDER]);
  // Both fields are cleared first because pageBreak reads them later. At most one of them is set
  // below; when neither is, later pages get no head, just the title between rules.
  c.head_file.clear();
  c.head_blank = false;
  // The kind's own head file comes first, but the kind must name it and the file must exist. Next
  // comes the "BAAD" setting, which leaves blank lines, and last a setting that is itself the name
  // of an existing file.
  if (c.kind.has(kind_head) && s.paths().exists(kind_head))
    c.head_file = kind_head;
  else if (folder == "BAAD")
    c.head_blank = true;
  else if (!folder.empty() && s.paths().exists(folder))
    c.head_file = folder;
  if (c.head_blank) {
    for (int i = 0; i < 7; ++i) emit(c, "");
    emit(c, col(96, placeAndDate(c)));
    return;
  }
  if (!c.head_file.empty()) {
    printHeadFile(c);
    emit(c, col(96, placeAndDate(c)));
    return;
  }
  // Both codes are trimmed on the right, since one may be padded to its field width and the other
  // not.
  const bool retail = trimRight(c.doc.rd) == trimRight(s.vars()[shell::J_SD]);
  // Without a head file or blank head, non-invoice layouts and retail documents get just the place
  // and date. The firm's name and address lines below are for the FV and FK layouts.
  if (!invoice_like || retail) {
    emit(c, col(82, placeAndDate(c)));
    return;
  }
  // The firm's name is left out here, yet the padding to 96 still puts the place and date in their
  // usual column.
  const std::string name = serviceMainWarehouse(c) ? "" : trimRight(c.firma.nodb);
  emit(c, rt::padRight(name, 96) + placeAndDate(c));
  for (const std::string* l : {&c.firma.nodb1, &c.firma.nodb2, &c.firma.nodb3, &c.firma.nodb4})
    if (!trimAll(*l).empty()) emit(c, trimRight(*l));
  if (!trimAll(c.firma.uodb).empty()) emit(c, "ul. " + trimRight(c.firma.uodb));
  std::string place = town(c.firma.kodb, c.firma.modb);
  if (!trimAll(c.firma.tel).empty()) place += ",  tel. " + trimAll(c.firma.tel);
  emit(c, place);
}

// Chooses the title by the first test that matches, so the order of the tests is part of the
// result and moving one can rename documents. The titles end in a blank because number() is
// appended directly.
std::string PrintContext::title() const {
  const InvoiceKind& k = kind;
  const std::string pct = percentTitle(k);
  const bool pre2013 = doc.data < k2013;
  const std::string& symbo = s->vars()[shell::J_FV_SYMBO];
  const bool wsd = beginsEq(symbo, "WSD");
  // Apart from the kind, the first remarks field can also turn an FV document into an offer by
  // containing "OFERTA".
  const bool offer = k.has("OFERTA") || has(doc.odbiorca, "OFERTA");
  const bool sheltered = beginsEq(s->vars()[shell::J_ZPCHR], "T") || has(firma.nodb, "CHRONIONEJ");
  const std::string faktura = pre2013 ? "FAKTURA VAT NR " : "FAKTURA NR ";
  // Corrections are settled completely inside this block and never reach the tests for ordinary
  // sales.
  if (layout == "FK") {
    if (k.has("ZAMOWIEN") && k.has("OPAK")) return "SPECYFIKACJA KORYGUJACA NR ";
    if (beginsEq(doc.rd, "F") || beginsEq(doc.rd, "K") || beginsEq(doc.rd, "G") ||
        k.has("FAKTURA")) {
      if (sheltered) return "FAKTURA VAT KORYGUJACA ZPChr NR ";
      return pre2013 ? "FAKTURA VAT KORYGUJACA NR " : "FAKTURA KORYGUJACA NR ";
    }
    if (trimRight(doc.rd) == trimRight(s->vars()[shell::J_SD])) return "ZWROT SD NR ";
    return sheltered ? "RACHUNEK KORYGUJACY ZPChr NR " : "RACHUNEK KORYGUJACY NR ";
  }
  if (layout != "FV") {
    // For the other layouts the title between "%" signs comes before the built-in ones. Without it
    // a code "PZ" gives "DOWOD PZ NR ".
    if (!pct.empty()) return pct + " NR ";
    if (layout == "XX" && k.kw.has(store::Keyword::kKomis)) return "KWIT DEPOZYTOWO - AGENCYJNY ";
    return "DOWOD " + trimRight(doc.rd) + " NR ";
  }
  // Kinds with both "ZAMOWIEN" and "OPAK" are left out here because they are specifications, which
  // the invoice block below names.
  if (k.has("ZAMOWIEN") && !k.has("OPAK") && !k.has("OFERTA")) return "ZAMOWIENIE NR ";
  if (offer) return "OFERTA HANDLOWA NR ";
  const std::string spz = trimAll(doc.spz);
  // The advance title needs one of these four payment codes as well as the wording in the kind or
  // the remarks.
  if ((spz == "G" || spz == "P" || spz == "T" || spz == "N") &&
      (k.has("%FAKTURA ZALICZKOWA%") || beginsEq(doc.odbiorca, "-FAKTURA ZALICZKOWA")))
    return "FAKTURA ZALICZKOWA NR ";
  if (invoiceKind()) {
    if (wsd) return "FAKTURA VAT WSD NR ";
    if (sheltered) return "FAKTURA ZPChr NR ";
    if (k.has("ZAMOWIEN") && k.has("OPAK")) return "SPECYFIKACJA NR ";
    if (k.kw.has(store::Keyword::kProforma)) return "FAKTURA PROFORMA NR ";
    // From 2013 a second remarks field starting with "FZ " can mark a partial or a final invoice
    // by "[CZ]" or "[K]". With neither tag the choice falls through to the tests below.
    if (!pre2013 && beginsEq(doc.odbiorc1, "FZ ")) {
      if (has(doc.odbiorc1, "[CZ]")) return "FAKTURA VAT czesciowa NR ";
      if (has(doc.odbiorc1, "[K]")) return "FAKTURA VAT koncowa NR ";
    }
    if (k.has("%FAKTURA VAT MARZA%")) return "FAKTURA VAT MARZA NR ";
    if (!pct.empty()) return pct + " NR ";
    return faktura;
  }
  const bool retail =
      trimRight(doc.rd) == trimRight(s->vars()[shell::J_SD]) || beginsEq(doc.rd, "SD");
  // A "%" in the kind stops the receipt title here and in the later keyword test, so that a title
  // of its own such as "%PARAGON FISKALNY%" can still be reached.
  if (retail && !k.has("%")) return "PARAGON NR ";
  // The trailing blanks belong to the search text: they keep a longer wording such as "RACHUNEK
  // UPROSZCZONY" from matching.
  if (k.has("RACHUNEK          ")) return "RACHUNEK NR ";
  if (sheltered) return "RACHUNEK UPROSZCZONY ZPChr NR ";
  if (wsd) return "RACHUNEK UPROSZCZONY WSD NR ";
  if (k.kw.has(store::Keyword::kParagon) && !k.has("%")) return "PARAGON NR ";
  if (!pct.empty()) return pct + " NR ";
  // Must be tested before plain "FAKTURA", which this wording contains and which would otherwise
  // take it.
  if (k.has("FAKTURA VAT MARZA")) return "RACHUNEK SPRZEDAZY KOMISOWEJ NR ";
  if (k.has("FAKTURA")) return faktura;
  return "DOWOD NR ";
}

std::string PrintContext::number() const {
  if (kind.has("BEZ NR") || kind.has("BEZ DATY")) return "";
  std::string n = trimAll(doc.nrd);
  if (!kind.has("NUMER")) n = trimRight(doc.rd) + "-" + n;
  char mm[8];
  std::snprintf(mm, sizeof mm, "%02d", doc.data.month());
  if (beginsEq(s->vars()[shell::J_ZER_NRD], "T")) n += std::string("/") + mm;
  const std::string symbo = trimAll(s->vars()[shell::J_FV_SYMBO]);
  if (symbo == "??") {
    std::snprintf(mm, sizeof mm, "%02d", doc.data.year() % 100);
    n += std::string("/") + mm;
  } else if (!symbo.empty() && symbo != "WSD") {
    n += "/" + symbo;
  }
  return n;
}

void printTitle(PrintContext& c) {
  // The title sequence must be undone by the body sequence right after the line, or the rest of
  // the document would print in the title style. Both go out by write and so leave the line
  // counter alone.
  print::out(*c.s).write(print::sequence(*c.s, print::Role::kTitle));
  emit(c, c.title() + c.number());
  print::out(*c.s).write(print::sequence(*c.s, print::Role::kBody));
  // The notes of margin and cash-method invoices under the title.
  const std::string box(40, '*');
  if (c.gross && c.kind.has("FAKTURA VAT MARZA") && c.items_cena3) {
    if (c.doc.data < k2013) {
      emit(c, std::string(12, ' ') + "    VAT marz\x08.a");
    } else {
      emit(c, col(41, box));
      // "\x08" is a backspace: the next character is struck over the letter before it to form a
      // Polish letter. This string is 44 characters long but prints 40 columns wide, the same as
      // the box. Measure such texts by their printed width, not by their size.
      emit(c, col(41, "*** procedura marz\x08.y - towary uz\x08.ywane ***"));
      emit(c, col(41, box));
    }
  } else if (c.sale() && c.kind.has("METODA KASOWA")) {
    emit(c, col(41, box));
    emit(c, col(41, "***            metoda kasowa         ***"));
    emit(c, col(41, box));
  }
}

namespace {

// Whether this print is a duplicate: a reprint of a document dated before
// today or older than the last one of its kind.
bool duplicate(const PrintContext& c) {
  // Either date test is enough. A document dated today is a duplicate only when a later one of its
  // kind exists.
  return c.request.viewing && beginsEq(c.s->vars()[shell::J_DUPLIKAT], "T") &&
         (c.doc.data < c.s->today() || c.doc.data < c.last_of_kind);
}

// Before 2013 the marks need no setting; from then on the marker must ask for them. In both cases
// the parameter has to start with T, X, O or K. A true result also guarantees a non-empty
// parameter, which lets the callers read its first character.
bool marksCopies(const PrintContext& c) {
  return (c.doc.data < k2013 || shell::marker(*c.s, shell::Marker::kOryginal)) &&
         !c.copy_param.empty() && has("TXOK", c.copy_param.substr(0, 1));
}

}  // namespace

void printCopyMark(PrintContext& c) {
  // The duplicate mark takes precedence over the original and copy marks.
  if (duplicate(c)) {
    emit(c, col(50, "        D U P L I K A T   Z   DNIA " + c.s->today().dtoc()));
    return;
  }
  if (!marksCopies(c)) return;
  const char p = c.copy_param[0];
  if (p == 'O')
    emit(c, col(50, "           ORYGINAL\x08/"));
  else if (p == 'K')
    emit(c, col(50, "             KOPIA"));
  else
    emit(c, col(50, "      ORYGINAL\x08/ - KOPIA"));
}

// The short mark for the title line of later pages. It differs from printCopyMark for T and X,
// which there give both words and here just the original. Duplicates and unmarked prints get ten
// blanks.
std::string ORYGINAL_KOPIA(const PrintContext& c) {
  if (duplicate(c) || !marksCopies(c)) return std::string(10, ' ');
  return std::string(10, ' ') + (c.copy_param[0] == 'K' ? "KOPIA" : "ORYGINAL\x08/");
}

void printSeller(PrintContext& c) {
  const InvoiceCompany& f = c.firma;
  emit(c, "Sprzedawca: " + trimRight(f.nodb));
  for (const std::string* l : {&f.nodb1, &f.nodb2, &f.nodb3, &f.nodb4})
    if (!trimAll(*l).empty()) emit(c, col(12, trimRight(*l)));
  std::string addr = town(f.kodb, f.modb);
  if (!trimAll(f.uodb).empty()) addr += ",  ul. " + trimAll(f.uodb);
  if (!trimAll(f.tel).empty()) addr += ",  tel. " + trimAll(f.tel);
  const bool prefix = c.exportKind() || c.kind.has("[PL]");
  // The field regon holds the number printed after "NIP", while the one printed as "REGON" below
  // comes from regon0. The country prefix is added for export kinds or "[PL]", provided one is
  // stored.
  addr += "             NIP  : " +
          (prefix && !trimAll(f.nip_kraj).empty() ? trimAll(f.nip_kraj) + " " : std::string()) +
          trimAll(f.regon);
  emit(c, col(40, addr));
  if (shell::marker(*c.s, shell::Marker::kKrs)) {
    std::string krs = "KRS nr: " + trimAll(f.krs_nr);
    if (!trimAll(f.regon0).empty()) krs += "             REGON: " + trimAll(f.regon0);
    emit(c, col(40, krs));
    if (!trimAll(f.krs_sad).empty()) emit(c, col(40, trimAll(f.krs_sad)));
    emit(c,
         col(40, "Kapital zakladowy: " + rt::transform(rt::Value(f.kapital), "@Z 999 999 999 999") +
                     " opl\x08/acony w cal\x08/osci"));
  }
  const bool retail = trimRight(c.doc.rd) == trimRight(c.s->vars()[shell::J_SD]);
  // Payment code P brings the bank lines even on retail or non-sale documents. Other codes need a
  // sale that is not retail, and BANK_12345 itself prints nothing for code F.
  if ((c.sale() && !retail) || trimAll(c.doc.spz) == "P") BANK_12345(c);
}

namespace {

// Gives zero-based indexes of the firm's accounts from the first source that yields one: the
// customer, then the kind, then a default choice. Chosen accounts may still be empty, so the
// callers skip those.
std::vector<int> banksToPrint(const PrintContext& c) {
  std::vector<int> out;
  // Turns digits 1 to 5 into indexes and ignores other characters: "25" gives 1 and 4. Order and
  // repetitions are kept.
  auto digits = [&](std::string_view t) {
    for (char ch : t)
      if (ch >= '1' && ch <= '5') out.push_back(ch - '1');
  };
  const std::string nrbo = trimAll(c.party.nrbo);
  // The customer's field counts as a list of digits only up to five characters. A longer value is
  // not searched for digits, and the choice passes to the kind.
  if (!nrbo.empty() && nrbo.size() <= 5) digits(nrbo);
  if (out.empty()) digits(c.kind.bank);
  if (out.empty()) {
    const InvoiceCompany& f = c.firma;
    // The default takes the first three accounts but drops one whose first seven characters equal
    // those of an earlier one, so accounts with the same beginning appear once.
    auto code = [&](int i) { return f.nrbo[i].substr(0, std::min<size_t>(7, f.nrbo[i].size())); };
    out.push_back(0);
    if (code(1) != code(0)) out.push_back(1);
    if (code(2) != code(0) && code(2) != code(1)) out.push_back(2);
  }
  return out;
}

}  // namespace

void BANK_12345(PrintContext& c) {
  if (trimAll(c.doc.spz) == "F") return;
  bool first = true;
  for (int i : banksToPrint(c)) {
    if (trimAll(c.firma.nrbo[i]).empty()) continue;
    emit(c, col(40, std::string(first ? "Bank: " : "      ") + trimAll(c.firma.bodb[i]) +
                        ",  Nr r-ku: " + trimAll(c.firma.nrbo[i])));
    // Cleared only after a line has been printed, so the "Bank: " label lands on the first account
    // that is not empty, even when earlier ones were skipped.
    first = false;
  }
}

// Returns a value instead of printing: the bank's name when what is 1, otherwise the account
// number, from the first chosen account that is filled. Unlike the printing form it does not look
// at the payment code.
std::string BANK_12345(const PrintContext& c, int what) {
  for (int i : banksToPrint(c))
    if (!trimAll(c.firma.nrbo[i]).empty())
      return trimAll(what == 1 ? c.firma.bodb[i] : c.firma.nrbo[i]);
  return "";
}

void PLATNOSC_NA_FV(PrintContext& c) {
  if (c.kind.has("ZAMOWIENIE")) return;
  // A correction of the buyer's tax number or of the text pays nothing.
  if (beginsEq(c.kind.r_p, "K") && c.sale() && !c.lines.empty() &&
      (beginsEq(trimAll(c.lines.front().nazwa), "KOREKTA NIP") ||
       has(c.lines.front().nazwa, ".TXT")))
    return;
  Session& s = *c.s;
  std::string spz = trimAll(c.doc.spz);
  int term = c.doc.tez;
  // A missing payment code is treated as cash with no term. The change is made to local copies,
  // and the document keeps its own values.
  if (spz.empty()) {
    spz = "G";
    term = 0;
  }
  // The term is counted from the document date: 10 March with 14 days gives 24 March.
  const std::string date_term = "Termin zapl\x08/aty:  " + (c.doc.data + term).dtoc() + "r" + " (" +
                                rt::transform(rt::Value(term), "999") + " dni )";
  const std::string head = "Sposo\x08'b zapl\x08/aty:  ";
  // Reads a payment wording from a text file. Trailing line ends and the DOS end-of-file character
  // are stripped because emit adds its own line end. A result of "" makes the callers use the
  // built-in wording.
  auto fileText = [&](std::string_view name) {
    std::string t = readDataFile(s, name);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '\x1a')) t.pop_back();
    return t;
  };
  const char f = spz[0];
  if (f == 'G' || f == 'C') {
    emit(c, head + "goto\x08'wka" + (f == 'C' ? " (KK)" : "") + (c.doc.bony > 0 ? " + bony" : ""));
    // Cash is due on the document date itself, so a stored term is not added here.
    if (!c.kind.has("BEZ DATY") && !c.kind.kw.has(store::Keyword::kFakturaDoParagonu))
      emit(c, "Termin zapl\x08/aty:  " + c.doc.data.dtoc() + "r");
  } else if (f == 'T' || (f == 'H' && !s.paths().exists("SPZ_H.TXT"))) {
    emit(c, head + "goto\x08'wka z przesunie\x08,tym terminem pl\x08/atnos\x08'ci do " +
                rt::transform(rt::Value(term), "999") + " dni");
    emit(c, date_term);
  } else if (f == 'H') {
    const std::string t = fileText("SPZ_H.TXT");
    emit(c, head + (t.empty() ? "POBRANIE" : t));
  } else if (f == 'P') {
    // The file may replace the word "przelew" only when the term is zero. The line with the due
    // date follows either way.
    const std::string t = term == 0 ? fileText("SPZ_P.TXT") : "";
    emit(c, head + (t.empty() ? "przelew" : t));
    emit(c, date_term);
  } else if (f == 'N') {
    const std::string t = term == 0 ? fileText("SPZ_N.TXT") : "";
    emit(c, head + (t.empty() ? rt::pl("przedpłata") : t));
  } else if (f == 'F') {
    emit(c, head + "przelew  ( FAKTORING )");
    emit(c, date_term);
  } else if (f == 'K') {
    emit(c, head + "kompensata");
  } else if (f == 'B') {
    emit(c, head + "bezgoto\x08'wkowo");
  } else {
    // A code without a branch of its own is printed as it stands, so it remains visible on the
    // document.
    emit(c, head + spz);
  }
  const std::string transport = trimAll(s.vars()[shell::M_TRANSPORT]);
  // A transport code outside these four leaves a null pointer, and the line is then left out.
  const char* how = transport == "W" || transport == "N" ? "TRANSPORT NABYWCY"
                    : transport == "S"                   ? "TRANSPORT SPRZEDAWCY"
                    : transport == "M" ? "TRANSPORT MIESZANY (SPRZEDAWCY i NABYWCY)"
                                       : nullptr;
  if (how) emit(c, std::string("Odbior        :  ") + how);
}

void printBuyer(PrintContext& c) {
  const InvoiceHeader& h = c.doc;
  const InvoiceParty& p = c.party;
  // Takes what the document stores and falls back on the party's record. This is decided field by
  // field, so one address can mix both sources.
  auto pick = [](const std::string& a, const std::string& b) {
    return trimAll(a).empty() ? trimAll(b) : trimAll(a);
  };
  const bool warehouse = c.layout != "FV" && c.layout != "FK";
  const std::string label = c.layout == "PZ" ? "Dostawca  : "
                            : warehouse      ? "Strona    : "
                                             : "Nabywca   : ";
  emit(c, label + pick(h.nodb, p.nodb));
  // The third name line has no fallback: it comes from the document alone.
  for (const std::string& l : {pick(h.nodb1, p.nodb1), trimAll(h.nodb2)})
    if (!l.empty()) emit(c, col(12, l));
  std::string addr = town(pick(h.kodb, p.kodb), pick(h.modb, p.modb));
  const std::string street = pick(h.uodb, p.uodb);
  if (!street.empty()) addr += ",  ul. " + street;
  const std::string kraj = pick(h.nip_kraj, p.nip_kraj);
  const std::string nip = pick(h.regon, p.regon);
  if (!nip.empty()) addr += "             NIP  : " + (kraj.empty() ? "" : kraj + " ") + nip;
  emit(c, col(40, addr));
  if (c.sale() && !trimAll(p.miejsce).empty()) {
    emit(c, "Odbiorca  : " + trimAll(p.miejsce));
    if (!trimAll(p.miejsce2).empty()) emit(c, col(12, trimAll(p.miejsce2)));
  }
  if (!trimAll(h.adres).empty()) emit(c, col(40, "Adres dostawy   : " + trimAll(h.adres)));
  if (!trimAll(h.nr_zam).empty()) emit(c, col(40, "Nr zamowienia   : " + trimAll(h.nr_zam)));
  // Besides printing the remarks this call may set c.recipient, so code that needs the recipient
  // must run after it.
  FUN_UWAGI(c);
  // A transfer's party code names the warehouse it goes to.
  if (beginsEq(c.kind.r_p, "M") && !c.kind.has("%"))
    emit(c, "Przesuniecie z magazynu " + trimAll(h.mag) + " na magazyn " +
                trimAll(h.odb).substr(0, 1));
}

namespace {

// The fragments leave out neighbouring letters that are accented in Polish, so the words are found
// with or without accents.
bool mentionsStatement(std::string_view t) { return has(t, "WIADCZENIE") || has(t, "UPOWA"); }

// Whether a remarks text names the person authorised to receive the
// invoice; `after_hash` for the part before a "#", which the operator
// marked as such.
bool qualifiesAsRecipient(const PrintContext& c, std::string_view text, bool after_hash) {
  // Only documents whose code begins with F can take a recipient from their remarks.
  if (!beginsEq(c.doc.rd, "F")) return false;
  const std::string t = trimAll(text);
  if (t.empty()) return false;
  // With a "#" the operator has already decided, so it is enough that the first 30 characters hold
  // no digit, "!" or "%". Without one the stricter tests below have to guess.
  if (after_hash) return t.substr(0, 30).find_first_of("0123456789!%") == std::string::npos;
  // These fragments are matched anywhere in the text, not just as whole words.
  for (const char* w : {"ROLNI", "BAR", "DOST", "SKL", "DOW", "NR"})
    if (has(t, w)) return false;
  if (t.size() < 7 || t.size() > 30) return false;
  int seps = 0;
  for (unsigned char ch : t) {
    if (ch == ' ' || ch == '.') {
      ++seps;
      continue;
    }
    if (ch == ',' || ch == '-') continue;
    if (!rt::isLetterCp852(ch)) return false;
  }
  // Exactly one blank or dot is wanted, as between two names. A dot followed by a blank counts as
  // two and fails, while commas and hyphens are allowed but not counted.
  return seps == 1 && !beginsEq(t, "SPRZEDA") && !beginsEq(t, "DATA") && !beginsEq(t, "ZAPL");
}

// The recipient a qualifying text gives: the customer's notes may say it
// signs a statement or an authorisation the text itself does not name.
std::string recipientOf(const PrintContext& c, std::string_view text, bool after_hash) {
  std::string t = trimAll(text);
  if (after_hash) t = trimAll(t.substr(0, 30));
  if (mentionsStatement(c.party.notes) && !mentionsStatement(t)) return "OSWIADCZENIE " + t;
  return t;
}

// A remarks line wrapped at 115 characters at the last blank or comma.
void printWrapped(PrintContext& c, std::string_view text, int at) {
  std::string t = trimRight(text);
  // At most ten lines are printed and what is left after them is dropped. A blank text prints
  // nothing.
  for (int n = 0; !t.empty() && n < 10; ++n) {
    size_t cut = t.size();
    if (cut > 115) {
      // The search includes position 115. A blank there leaves 115 characters before the cut; a
      // comma there is kept by the cut and then removed from the line end. With no usable break
      // the text is cut hard at 115, so the loop moves on in every round.
      const size_t b = t.find_last_of(" ,", 115);
      cut = b == std::string::npos || b == 0 ? 115 : b + (t[b] == ',' ? 1 : 0);
    }
    std::string part = trimRight(t.substr(0, cut));
    if (!part.empty() && part.back() == ',') part.pop_back();
    emit(c, col(at, part));
    t = rt::trimLeft(t.substr(cut));
  }
}

// "WZ" and the numbers of the goods issue notes an invoice replaced: the
// stored notes the posting marked with it (and deleted), in record order.
std::string replacedNotes(Session& s, const std::string& rd, const std::string& nrd) {
  std::string out = "WZ";
  rt::table::WorkArea dowod(s.fs());
  if (!dowod.open(store::tableFile(s, "dowod")).ok()) return out;
  for (uint32_t r = 1; r <= dowod.lastRec(); ++r) {
    if (!dowod.goTo(r).ok()) break;
    // The stored code is compared exactly, so the code is padded to three characters first: "FV"
    // has to become "FV ".
    if (rt::exactEq(store::get(dowod, store::dowod::R_RD), rt::padRight(rd, 3)) &&
        rt::exactEq(store::get(dowod, store::dowod::R_NRD), nrd))
      out += " " + trimAll(store::get(dowod, store::dowod::NRD));
  }
  (void)dowod.close();
  return out;
}

}  // namespace

// Prints the two remarks fields and, for sales, may take the recipient out of them into
// c.recipient. The remarks also carry control words that steer other parts of the print-out, and
// lines starting with or holding these are suppressed.
void FUN_UWAGI(PrintContext& c) {
  Session& s = *c.s;
  const std::string l1 = trimAll(c.doc.odbiorca), l2 = trimAll(c.doc.odbiorc1);
  if (!c.sale()) {
    // For such corrections the remarks hold two numbers: "15/K//98/A" prints 15/K as the
    // correcting and 98/A as the corrected invoice. The second line is left out when nothing
    // follows the slashes.
    const size_t slashes = l1.find("//");
    if (beginsEq(c.kind.r_p, "K") && beginsEq(c.kind.s_z, "Z") && slashes != std::string::npos) {
      emit(c, col(40, "Nr faktury korygujacej: " + trimAll(l1.substr(0, slashes))));
      if (const std::string after = trimAll(l1.substr(slashes + 2)); !after.empty())
        emit(c, col(40, "Nr faktury korygowanej: " + after));
    } else if (!(beginsEq(c.doc.rd, "WZ ") && (has(l1, "EXPORT") || has(l2, "EXPORT")))) {
      for (const std::string& l : {l1, l2})
        if (!l.empty() && !has(l, "!!!")) printWrapped(c, l, 40);
    }
    if (shell::marker(s, shell::Marker::kNotes) && !trimAll(c.party.notes).empty())
      printWrapped(c, c.party.notes, 40);
    return;
  }
  // The customer's notes may name the recipient themselves.
  const std::string notes = trimAll(c.party.notes);
  // This runs before the remarks, so a recipient found here keeps them from supplying another.
  // Notes equal to a remarks line are passed over, as that line is handled below.
  if (mentionsStatement(notes) && notes != l1 && notes != l2)
    c.recipient = trimAll(notes.substr(0, 30));
  const bool correction = beginsEq(c.kind.r_p, "K");
  // "#" parts the operator meant as the recipient: the part before the
  // "#"; printed only when no recipient results.
  auto before_hash = [&](const std::string& before, int at) {
    if (c.recipient.empty() && qualifiesAsRecipient(c, before, true))
      c.recipient = recipientOf(c, before, true);
    else
      printWrapped(c, before, at);
  };
  // Handles an ordinary remarks line. With "DATA" in front the part after "#" may be the
  // recipient; otherwise it is the part before it. A line without "#" that qualifies becomes the
  // recipient and is not printed. The first recipient found wins, and later candidates are printed
  // as text.
  auto rest = [&](const std::string& l) {
    const size_t h = l.find('#');
    if (beginsEq(l, "DATA")) {
      if (h == std::string::npos) {
        printWrapped(c, l, 0);
        return;
      }
      printWrapped(c, l.substr(0, h), 0);
      const std::string after = l.substr(h + 1);
      if (c.recipient.empty() && qualifiesAsRecipient(c, after, true))
        c.recipient = recipientOf(c, after, true);
      else
        printWrapped(c, after, 40);
      return;
    }
    if (h != std::string::npos) {
      before_hash(l.substr(0, h), 40);
      printWrapped(c, l.substr(h + 1), 40);
      return;
    }
    if (c.recipient.empty() && qualifiesAsRecipient(c, l, false)) {
      c.recipient = recipientOf(c, l, false);
      return;
    }
    printWrapped(c, l, 40);
  };
  // The first line.
  if (has(l1, "PROFORMA") || l1 == "SALDO" || beginsEq(c.doc.odbiorca, "A      ")) {
  } else if (beginsEq(l1, "SD ")) {
    if (!c.kind.has("SD-") && !shell::marker(s, shell::Marker::kSdMinus)) printWrapped(c, l1, 40);
  } else if (beginsEq(l1, "WZ ") || beginsEq(l1, "WZU ") || has(l1, " SD ")) {
    // Remarks grown past their field name the notes again from what was
    // stored (when the notes are found).
    std::string line = l1;
    // The list read back replaces the line only when it holds more than the bare "WZ", which is
    // what replacedNotes returns when it finds nothing. The notes variable here hides the
    // customer's notes of the same name.
    if (l1.size() > 250) {
      const std::string notes = replacedNotes(s, c.doc.rd, c.doc.nrd);
      if (notes.size() > 2) line = notes;
    }
    if (!c.kind.has("WZ-") && !shell::marker(s, shell::Marker::kWzMinus)) printWrapped(c, line, 40);
  } else if (l1.empty() || beginsEq(l1, "PL/") || beginsEq(l1, "-") || beginsEq(l1, "AUTO") ||
             has(l1, "!!!") || has(l1, "R.SYM") || has(l1, "OFERTA") || correction) {
  } else {
    rest(l1);
  }
  // The second line.
  if (l2 == "SALDO" || beginsEq(l2, "-GROSZ") || beginsEq(l2, "FZ ")) {
  } else if (correction) {
    if (!beginsEq(l1, "WZ") && !l2.empty() && !has(l2, "!!!") && !beginsEq(l2, "-"))
      printWrapped(c, l2, 40);
  } else if (l2.empty() || has(l2, "!!!") || has(l2, "R.SYM") || beginsEq(l2, "-") ||
             shell::marker(s, shell::Marker::kWzMinusMinus) || c.kind.has("WZ=")) {
  } else {
    rest(l2);
  }
  // The notes are printed in full here even if the recipient was taken from them above.
  if (shell::marker(s, shell::Marker::kNotes) && !notes.empty()) printWrapped(c, c.party.notes, 40);
}

void printSaleDate(PrintContext& c) {
  if (c.orderAdvance() && (c.layout == "FV" || c.layout == "FK")) {
    emit(c, "");
    emit(c, "Tresc zamowienia " + trimRight(c.doc.zam_rd) + "-" + trimAll(c.doc.zam_nrd) + " z " +
                c.doc.zam_data.dtoc() + ":");
    return;
  }
  if (c.layout == "FK") {
    // A correction shows the text after "#" in the kind's description in place of a sale date, and
    // nothing when there is no "#".
    if (const size_t h = c.kind.opis.find('#'); h != std::string::npos)
      emit(c, trimRight(c.kind.opis.substr(h + 1)));
    return;
  }
  if (c.layout != "FV") return;
  Session& s = *c.s;
  // An empty code becomes a blank, which fails the test below, so the first character is not read
  // from an empty string.
  const char k = c.doc.rd.empty() ? ' ' : c.doc.rd[0];
  if (k != 'F' && k != 'G' && k != 'R' && k != 'P') return;
  if (c.kind.has("ZAMOWIEN") || c.kind.has("OFERTA")) return;
  // Remarks that mention "DATA" already carry a date of the operator's own, so a second one is not
  // printed.
  if (has(c.doc.odbiorca, "DATA") || has(c.doc.odbiorc1, "DATA") ||
      c.kind.has("FAKTURA ZALICZKOWA") || shell::marker(s, shell::Marker::kHandel))
    return;
  if (beginsEq(c.party.notes, "DATA")) {
    emit(c, trimRight(c.party.notes));
    return;
  }
  const bool issue = !c.doc.data_wyd.empty();
  std::string label;
  if (c.doc.data >= k2013) {
    // From 2013 a document without an issue date gets no line at all, unless this marker asks for
    // one. The document date is then printed instead.
    if (!issue && !shell::marker(s, shell::Marker::kDataSpDashes)) return;
    // An issue date after the document date means the delivery is still to come. This is tested
    // first, so the marker below cannot change that wording.
    if (issue && c.doc.data_wyd > c.doc.data)
      label = rt::pl("Planowana data dostawy towarów / wykonania usługi: ");
    else if (shell::marker(s, shell::Marker::kDataSp_Dashes))
      label = rt::pl("Data dostawy towarów/wykonania usługi: ");
    else
      label = rt::pl("Data zakończenia dostawy towarów/wykonania usługi: ");
  } else {
    label = "Data sprzedaz\x08.y:  ";
  }
  if (c.kind.has("BEZ DATY")) {
    emit(c, label);
    return;
  }
  // An invoice of goods issue notes is dated by the document unless the
  // firm dates the delivery itself.
  const bool by_notes = beginsEq(c.doc.odbiorca, "WZ ") &&
                        !shell::marker(s, shell::Marker::kDataWz) &&
                        !shell::marker(s, shell::Marker::kDataWyd);
  // Issued on 5 March and invoiced on 8 March, the line shows 5 March; if the remarks start with
  // "WZ " and neither marker is set, it shows 8 March.
  emit(c, label + (issue && !by_notes ? c.doc.data_wyd : c.doc.data).dtoc() + "r");
}

// Prints a whole page in place of the usual content and finishes it through printEnd, so the
// caller has no document end of its own to add.
void printCancelled(PrintContext& c) {
  for (int i = 0; i < 10; ++i) emit(c, "");
  print::out(*c.s).write(print::sequence(*c.s, print::Role::kTitle));
  emit(c, std::string(8, ' ') +
              (c.layout == "FV" ? "--- FAKTURA ANULOWANA ---" : "--- DOWOD ANULOWANY ---"));
  print::out(*c.s).write(print::sequence(*c.s, print::Role::kBody));
  for (int i = 0; i < 10; ++i) emit(c, "");
  emit(c, col(98, trimRight(c.s->vars()[shell::M_NAZWISKO])));
  emit(c, col(87, std::string(53, '.')));
  emit(c, col(85, "Podpis osoby uprawnionej do wystawienia faktury VAT "));
  emit(c, "");
  printEnd(c);
}

std::string AS_PKWIU(const PrintContext& c, const InvoiceLine& l) {
  const std::string& mode = c.s->vars()[shell::J_PKWIU];
  // The line's as_pkwiu takes the place of pkwiu when it is filled.
  std::string code = trimAll(l.as_pkwiu.empty() ? l.pkwiu : l.as_pkwiu);
  std::string out;
  if (c.kind.has("KOD_CN")) {
    const std::string cn = trimAll(l.kod_cn);
    // "KOD CN: " and six characters make exactly the 14 columns the result is padded to. This
    // branch comes first, so it applies even when the mode "-" switches the other codes off.
    out = cn.empty() ? "" : "KOD CN: " + cn.substr(0, std::min<size_t>(6, cn.size()));
  } else if (beginsEq(mode, "-")) {
    out = "";
  } else if (code.empty()) {
    out = "";
  } else if (std::isdigit(static_cast<unsigned char>(code[0]))) {
    std::string d;
    for (unsigned char ch : code)
      if (std::isalnum(ch)) d += static_cast<char>(ch);
    d = rt::padRight(d, 10);
    for (int i = 0; i < 5; ++i) out += (i ? "." : "") + d.substr(i * 2, 2);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.' || out.back() == '-'))
      out.pop_back();
  } else {
    out = code;
  }
  // Empty results are padded as well, so the columns printed after this one stay in line.
  return rt::padRight(out, 14);
}

}  // namespace documents
