// The register of reverse-charge goods (REJ_HURT, printed by R_FV__0 and
// NIP_HURT_DRUKUJ): the lines without VAT of stock items of the group
// "HURT", one row per document, the summary by kind and the list by the
// counterparty's tax number.
#include <algorithm>
#include <initializer_list>
#include <map>

#include "documents/print/channel.h"
#include "rt/core/value.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"
#include "store/tworz.h"
#include "tax/raw_rows.h"
#include "tax/register_common.h"
#include "tax/registers.h"

namespace tax {

namespace {

using rt::Value;
using shell::NEWROUND;
using shell::Session;
using namespace reg;
namespace k = rt::term;

// The count must not be negative: the cast would turn it into an enormous length.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Ten columns for the amount of a row; n11 is one wider for the totals, which keeps both
// right-aligned to the rules they are printed under.
std::string n10(double x) { return rt::transform(Value(x), "9999999.99"); }
std::string n11(double x) { return rt::transform(Value(x), "99999999.99"); }

// The amount used in this register's lists, sums and tax number records. The reszta is added
// except for purchases whose kind has the kWewn keyword. Rounding happens here for each document,
// so printed totals are sums of the printed amounts and not of unrounded ones.
double valueOf(const VatDocument& d) {
  double v = d.columns.netTotal() + d.columns.vatTotal();
  if (!(d.s_z == "Z" && d.kw.has(store::Keyword::kWewn))) v += d.reszta;
  return NEWROUND(v, 2);
}

// A purchase shows the supplier's own number from the header text, cut or padded to 12. A sale
// shows kind and number: "FVH-       1", or with a branch symbol A "FVH-1/A", where the leading
// blanks are dropped to make room.
std::string documentNumber(Session& s, const VatDocument& d) {
  if (d.s_z == "Z") return rt::padRight(d.odbiorca, 12).substr(0, 12);
  const std::string branch = rt::trimAll(s.vars()[shell::J_FV_SYMBO]);
  if (branch.empty()) return d.rd + "-" + d.nrd;
  return d.rd + "-" + rt::trimLeft(d.nrd).substr(0, 8) + "/" + branch;
}

// Prints one document as a main line and sometimes a second. A purchase gets the second line even
// without a further name, with its number repeated; a sale gets it only when there is a name to
// continue. The continuation starts at column 52 in both: 5 + 12 + 35 for purchases, 5 + 47 for
// sales.
void row(Session& s, PrintLines& out, int lp, const VatDocument& d) {
  const std::string nr = documentNumber(s, d);
  out.line(rt::transform(Value(lp), "9999") + " " + nr + " " + d.date.dtoc() + " " + d.odb + " " +
           rt::padRight(d.regon, 13).substr(0, 13) + " " + d.nodb + " " +
           d.modb.substr(0, std::min<size_t>(38, d.modb.size())) + " " + d.uodb + n10(valueOf(d)));
  // The name's second part comes from the document when it has one, and otherwise from the
  // counterparty's record.
  const std::string nodb1 = rt::trimAll(d.nodb1).empty() ? d.party.nodb1 : d.nodb1;
  if (d.s_z == "Z")
    out.line(blanks(5) + nr +
             (rt::trimAll(nodb1).empty() ? "" : blanks(35) + rt::trimRight(nodb1)));
  else if (!rt::trimAll(nodb1).empty())
    out.line(blanks(5 + 47) + rt::trimRight(nodb1));
}

// One day gives "W DNIU 03.03.25r", a range "W OKRESIE 01.03.25-31.03.25r"; the upper-case form
// goes into titles, the other under the summary's title.
std::string when(const RegisterChoice& c, bool upper) {
  if (c.from == c.to) return (upper ? "W DNIU " : "w dniu ") + c.from.dtoc() + "r";
  return (upper ? "W OKRESIE " : "w okresie ") + c.from.dtoc() + "-" + c.to.dtoc() + "r";
}

// Works from the caller's choice, where the index and word still sit in the skip fields, and
// labels them as chosen because this register keeps them. Blank choices print nothing.
void choices(PrintLines& out, const RegisterChoice& c) {
  if (!rt::trimAll(c.skip_index).empty())
    out.line("Wybrany indeks  : " + rt::trimAll(c.skip_index));
  if (!rt::trimAll(c.skip_word).empty())
    out.line("Wybrane slowo w nazwie: " + rt::trimAll(c.skip_word));
  if (!rt::trimAll(c.odb).empty()) out.line("Wybrany odbiorca: " + rt::trimAll(c.odb));
}

// The captions follow the column order of row(), so a change of widths there has to be carried
// over here.
const char* kHeading =
    " Lp. Nr faktury   DATA       KOD      NIP           NAZWA FIRMY                              "
    "          MIEJSCOWOSC     ULICA           WARTOSC NETTO   ";

// Begins both the list of documents and the list by tax number, so the printer is set up again for
// the second one.
void titleLines(Session& s, PrintLines& out, const RegisterChoice& c, bool zakupy) {
  if (print::isPagePrinter(print::printerKind(s))) {
    out.raw(print::landscapeReport(22));
  } else {
    // The spacing and the mode on lines of their own, as the old print has them.
    const std::string druk = print::DRUK(' ', 5);
    // The split relies on the spacing sequence being the first three bytes of what DRUK returns.
    out.line(druk.substr(0, 3));
    out.raw(druk.substr(3));
  }
  out.line();
  out.line(std::string(zakupy ? "REJESTR ZAKUPOW do ODWROTNEGO OPODATKOWANIA "
                              : "REJESTR SPRZEDAZY do ODWROTNEGO OPODATKOWANIA ") +
           when(c, true));
  choices(out, c);
}

// For the fixture's 1000 + 200 + 300 = 1500 net this prints 345.00. The caller passes the indent,
// 121, so that 121 + 19 for the caption + 11 for the amount fill the 151 columns of the rule.
void tail23(PrintLines& out, double total, int first_blanks) {
  out.line(blanks(first_blanks) + "23% WARTOSCI NETTO:" + n11(NEWROUND(total * 0.23, 2)));
}

// Groups of name, type, width and decimals, handed to TWORZ behind the table's name. documentRow()
// may use only names listed here; the fields it does not set, such as NETTO, VAT or DOLAR, stay as
// a blank record has them.
const char* kDocumentFields =
    "LP,C,4,0,RD,C,3,0,NRD,C,8,0,ODB,C,8,0,NODB,C,50,0,NODB1,C,50,0,UODB,C,25,0,MODB,C,20,0,"
    "NIP,C,13,0,BRUTTO,N,18,4,R_P,C,1,0,S_Z,C,1,0,DATA,D,8,0,WARTOSC0,N,10,2,NETTO,N,18,4,"
    "VAT,N,14,4,SPZ,C,1,0,TEZ,N,4,0,OPERATOR,C,1,0,WALUTA_X,C,1,0,WALUTA,C,3,0,KURS,N,12,6,"
    "DOLAR,N,14,2,KURS_1,N,12,6,N22,N,14,6,V22,N,14,6,N23,N,16,6,V23,N,15,6,N07,N,14,6,V07,N,14,6,"
    "N08,N,14,6,V08,N,14,6,N03,N,14,6,V03,N,14,6,N05,N,14,6,V05,N,14,6,N00,N,14,6,NZW,N,14,6,"
    "NNP,N,14,6,N99,N,14,6,V99,N,14,6,X_X,C,1,0";

using Row = std::vector<std::pair<std::string, Value>>;

// One document of the register as the scratch table holds it, its amounts
// rounded to two decimals.
Row documentRow(int lp, const VatDocument& d) {
  // The three arrays run in parallel: position i joins a rate's column to its net field and its
  // VAT field. A new rate needs an entry in each, a higher bound in the loop below and its fields
  // in kDocumentFields.
  static const int kColumn[] = {c22, c23, c07, c08, c03, c05};
  static const char* kNet[] = {"N22", "N23", "N07", "N08", "N03", "N05"};
  static const char* kVat[] = {"V22", "V23", "V07", "V08", "V03", "V05"};
  const ColumnSums& c = d.columns;
  // The order of the pairs is the same for any document, which the totals in writeCopies() depend
  // on. LP is a text field, so the running number is formatted here and is not added up there. The
  // reszta goes into N99 together with the net of the other rates.
  Row r = {{"LP", Value(rt::strNum(lp, 4, 0))},
           {"RD", Value(d.rd)},
           {"NRD", Value(d.nrd)},
           {"ODB", Value(d.odb)},
           {"NODB", Value(d.nodb)},
           {"NODB1", Value(d.nodb1)},
           {"UODB", Value(d.uodb)},
           {"MODB", Value(d.modb)},
           {"NIP", Value(d.regon)},
           {"BRUTTO", Value(NEWROUND(c.gross, 2))},
           {"R_P", Value(d.r_p)},
           {"S_Z", Value(d.s_z)},
           {"DATA", Value(d.date)},
           {"SPZ", Value(d.spz)},
           {"TEZ", Value(static_cast<double>(d.tez))},
           {"WALUTA", Value(d.waluta)},
           {"KURS", Value(d.kurs)},
           {"N00", Value(NEWROUND(c.net[c00], 2))},
           {"NZW", Value(NEWROUND(c.net[cZW], 2))},
           {"NNP", Value(NEWROUND(c.net[cNP], 2))},
           {"N99", Value(NEWROUND(c.net[cOther] + d.reszta, 2))},
           {"V99", Value(NEWROUND(c.vat[cOther], 2))}};
  for (int i = 0; i < 6; ++i) {
    r.emplace_back(kNet[i], Value(NEWROUND(c.net[kColumn[i]], 2)));
    r.emplace_back(kVat[i], Value(NEWROUND(c.vat[kColumn[i]], 2)));
  }
  return r;
}

// The table `name` made anew with `fields` and the rows in it.
rt::Status writeRows(Session& s, const std::string& name, const std::string& fields,
                     const std::vector<Row>& rows) {
  // The name and the field list go to TWORZ as one comma-separated string. The table is then
  // opened exclusively, filled and committed.
  if (!store::TWORZ(s, name + "," + fields)) return rt::Status::Io("Problem z otwarciem " + name);
  rt::table::WorkArea a(s.fs());
  rt::Status st = a.open(s.path(name + ".dbf"), {}, rt::table::Share::kExclusive);
  // The first error ends the filling and is kept in st; later steps are skipped and do not
  // overwrite it.
  for (const Row& r : rows) {
    if (!st.ok()) break;
    st = a.appendBlank();
    for (auto it = r.begin(); st.ok() && it != r.end(); ++it) st = a.put(it->first, it->second);
  }
  if (st.ok()) st = a.commit();
  // The close runs whatever happened before, but its own error is reported only when nothing
  // failed earlier.
  if (rt::Status closed = a.close(); st.ok()) st = closed;
  return st;
}

// N00 here takes the sum of the documents' values for the tax number, not the net of one rate.
constexpr const char* kNipFields =
    "NIP,C,13,0,NODB,C,50,0,NODB1,C,50,0,MODB,C,20,0,UODB,C,25,0,N00,N,14,6,X_X,C,1,0";

// The tables the register leaves: its documents in EXCEL\ for the
// spreadsheet users and in the station's copy "rob\oo" + yymm + station,
// their totals by tax number ("rob\ooo" + station + "_1"), and one record
// a tax number with the net sum ("rob\ooo" + station + "_2", copied to
// "excel\nip" + yymm).
rt::Status writeCopies(Session& s, const std::string& kind,
                       const std::vector<const VatDocument*>& own) {
  // The period is year, backslash, month, so "25\03" gives "2503": two characters from 0 and two
  // from 3, past the separator.
  const std::string hh = s.vars()[shell::HH];
  const std::string yymm = hh.substr(0, 2) + hh.substr(3, 2);
  const std::string st = print::stationDigits(s);
  // Both directories must exist before the first table is made in them.
  if (rt::Status made = s.fs().makeDirs(s.path("excel")); !made.ok()) return made;
  if (rt::Status made = s.fs().makeDirs(s.path("rob")); !made.ok()) return made;
  std::vector<Row> docs;
  // Ordered maps, so the two tables of sums come out sorted by tax number, while the documents
  // keep the register's order.
  std::map<std::string, Row> totals;
  std::map<std::string, std::pair<const VatDocument*, double>> by_nip;
  int lp = 0;
  for (const VatDocument* d : own) {
    docs.push_back(documentRow(++lp, *d));
    // The first document of a tax number supplies the whole starting row. For later ones the
    // numeric fields are added position by position, 1000 + 300 = 1300 in NNP for instance, while
    // texts and dates stay those of the first.
    auto [t, added] = totals.emplace(d->regon, docs.back());
    if (!added)
      for (size_t i = 0; i < t->second.size(); ++i)
        if (t->second[i].second.isNum())
          t->second[i].second = Value(t->second[i].second.num() + docs.back()[i].second.num());
    // A new entry starts with a null pointer and zero, so the first document seen supplies the
    // name and address. Documents with an empty tax number share one record.
    auto& entry = by_nip[d->regon];
    if (!entry.first) entry.first = d;
    entry.second += valueOf(*d);
  }
  std::vector<Row> sums, nips;
  for (auto& [nip, r] : totals) sums.push_back(std::move(r));
  for (const auto& [nip, e] : by_nip)
    nips.push_back({{"NIP", Value(nip)},
                    {"NODB", Value(e.first->nodb)},
                    {"NODB1", Value(e.first->nodb1)},
                    {"MODB", Value(e.first->modb)},
                    {"UODB", Value(e.first->uodb)},
                    {"N00", Value(NEWROUND(e.second, 2))}});
  // For kind FVH, March 2025 and station 01 the names are excel\FVHoo2503, rob\oo250301,
  // rob\ooo01_1, rob\ooo01_2 and excel\nip2503. Writing stops at the first failure, and the tables
  // already written stay.
  for (const auto& [name, fields, rows] :
       {std::tuple{"excel\\" + rt::trimAll(kind) + "oo" + yymm, kDocumentFields, &docs},
        std::tuple{"rob\\oo" + yymm + st, kDocumentFields, &docs},
        std::tuple{"rob\\ooo" + st + "_1", kDocumentFields, &sums},
        std::tuple{"rob\\ooo" + st + "_2", kNipFields, &nips},
        std::tuple{"excel\\nip" + yymm, kNipFields, &nips}})
    if (rt::Status w = writeRows(s, name, fields, *rows); !w.ok()) return w;
  return rt::Status::Ok();
}

}  // namespace

// Reads the period once and prints from that one result: the list of the chosen kind, the summary
// of the kinds on the same side, the documents to mend and the list by tax number. With
// summary_only both lists and the table copies are left out.
rt::Result<PrintLines> R_FV__0(Session& s, const RegisterChoice& c) {
  RegisterChoice all = c;
  // The kind is cleared for reading because the summary needs the other kinds as well; the chosen
  // one is picked out afterwards.
  all.kind.clear();
  ReadOptions o = readOptions(s, all, "SZ");
  o.skip_index.clear();
  o.skip_word.clear();
  o.only_index = c.skip_index;  // in this register the index and word are kept, not skipped
  o.only_word = c.skip_word;
  o.hurt_only = true;
  auto docs = readDocuments(s, s.vars()[shell::HH], o);
  if (!docs.ok()) return docs.status();
  // Pointers into the documents just read, so that vector must neither grow nor go away while they
  // are in use.
  std::vector<const VatDocument*> own;
  for (const VatDocument& d : *docs)
    if (rt::exactEq(rt::trimRight(d.rd), rt::trimAll(c.kind))) own.push_back(&d);
  // Besides telling the operator, this guards the use of the first document below, which decides
  // for the whole print whether it is sales or purchases.
  if (own.empty())
    return rt::Status::NotFound("Brak " + rt::trimAll(c.kind) + " w okresie " + c.from.dtoc() +
                                "-" + c.to.dtoc());
  const VatDocument& first = *own.front();
  const bool zakupy = first.s_z == "Z";
  PrintLines out;
  RegisterPrinter p(s, out, styleOf(s, zakupy ? Side::kPurchases : Side::kSales));
  p.setup(true);
  if (!p.style().branch.empty()) out.line("ODDz. : " + p.style().branch);
  p.company();
  const std::string rule(151, '=');
  double total = 0;
  if (!c.summary_only) {
    titleLines(s, out, c, zakupy);
    out.line(rule);
    out.line(kHeading);
    out.line(rule);
    int lp = 0;
    for (const VatDocument* d : own) {
      row(s, out, ++lp, *d);
      total += valueOf(*d);
    }
    out.line(rule);
    // With a three-letter kind the widths are 4 + 1 + 3 + 120 + 12 + 11 = 151, so the amount ends
    // flush with the rule.
    out.line(blanks(4) + " " + first.rd + blanks(120) + "RAZEM NETTO:" + n11(total));
    tail23(out, total, 8 + 113);
    out.line();
  }
  const std::string rd = rt::trimRight(first.rd);
  const bool invoice = !rd.empty() && rd[0] == 'F' && rd.find('-') == std::string::npos;
  // The summary is printed for kinds that begin with F and have no dash, and for purchase
  // receipts, unless one of the two keywords turns it off. REJ_HURT puts its summary-only question
  // by a similar test, so look at both when changing one.
  if ((invoice || (first.r_p == "P" && zakupy)) && !first.kw.has(store::Keyword::k1Rejestr) &&
      !first.kw.has(store::Keyword::kOdwrotne)) {
    struct Kind {
      std::string first, last;
      double sum = 0;
      bool shown = false;
    };
    std::map<std::string, Kind> kinds;
    // Runs over the documents read, not just the chosen kind, and keeps those on the same side as
    // the first one.
    for (const VatDocument& d : *docs) {
      if (d.s_z != first.s_z) continue;
      auto [it, added] = kinds.emplace(d.rd, Kind{});
      // One document that qualifies is enough to show its kind, and the kind's sum then takes in
      // the others too.
      it->second.shown = it->second.shown || showsInSummary(d);
      // Numbers are compared by value and not as text; the first document of a kind sets both ends
      // of the range.
      if (added || numberOf(d.nrd) < numberOf(it->second.first)) it->second.first = d.nrd;
      if (added || numberOf(d.nrd) > numberOf(it->second.last)) it->second.last = d.nrd;
      it->second.sum += valueOf(d);
    }
    out.line(zakupy ? "ZBIORCZO ZAKUPY do ODWROTNEGO OPODATKOWANIA"
                    : "ZBIORCZO SPRZEDAZ do ODWROTNEGO OPODATKOWANIA");
    out.line(when(c, false));
    choices(out, c);
    out.line(std::string(51, '='));
    out.line("                                      WARTOSC NETTO");
    out.line(std::string(51, '='));
    int n = 0;
    double sum = 0;
    for (const auto& [kind, k] : kinds) {
      // A hidden kind takes no running number and does not enter the sum, so the total agrees with
      // the rows above it.
      if (!k.shown) continue;
      if (n > 0) out.line(std::string(51, '-'));
      out.line(
          rt::transform(Value(++n), "9999") + " " + kind +
          rt::padRight("  ( " + rt::trimAll(k.first) + " - " + rt::trimAll(k.last) + " )", 32) +
          n11(k.sum));
      sum += k.sum;
    }
    out.line(std::string(51, '='));
    out.line(blanks(4) + "                RAZEM WARTOSC NETTO:" + n11(sum));
    out.line(blanks(4) + "                 23% WARTOSCI NETTO:" + n11(NEWROUND(sum * 0.23, 2)));
  }
  // Lists from the documents read, so it can name kinds other than the chosen one.
  unmended(out, *docs, true);
  ending(out);
  // A table that cannot be written gives up the whole print: the caller gets the error and not the
  // lines made so far.
  if (!c.summary_only)
    if (rt::Status st = writeCopies(s, first.rd, own); !st.ok()) return st;

  // The list by the counterparty's tax number.
  if (!c.summary_only) {
    titleLines(s, out, c, zakupy);
    out.line("ZESTAWIENIE wg pola NIP");
    out.line(rule);
    out.line(kHeading);
    out.line(rule);
    std::vector<const VatDocument*> by = own;
    // Sorts a copy by tax number and then by date; being stable, it leaves documents of one number
    // and day in the register's order.
    std::stable_sort(by.begin(), by.end(), [](const VatDocument* a, const VatDocument* b) {
      if (a->regon != b->regon) return a->regon < b->regon;
      return a->date < b->date;
    });
    int lp = 0;
    double all_sum = 0;
    // Each pass takes one run of equal tax numbers, from i up to j. The document at i matches
    // itself, so j moves on by at least one and the loop ends.
    for (size_t i = 0; i < by.size();) {
      size_t j = i;
      double run = 0;
      while (j < by.size() && by[j]->regon == by[i]->regon) {
        row(s, out, ++lp, *by[j]);
        run += valueOf(*by[j]);
        ++j;
      }
      // A subtotal is printed for runs of two or more: in the fixture 111-111-11-11 gets 1300.00,
      // while 333-333-33-33 with its single document gets none.
      if (j - i > 1) {
        out.line(std::string(151, '-'));
        out.line(blanks(38) + rt::padRight(by[i]->regon, 13) + blanks(77) + "RAZEM NETTO " +
                 n11(run));
      }
      out.line();
      all_sum += run;
      i = j;
    }
    out.line(rule);
    out.line(blanks(4) + " " + first.rd + blanks(120) + rt::pl("ŁĄCZNIE NETTO:") + n11(all_sum));
    tail23(out, all_sum, 8 + 113);
  }
  return out;
}

// Asks for the range and the filters, checks the kind against the period's parameters, then prints
// and opens the viewer. It returns false when the form is left, the input or the kind is refused,
// or the print fails.
bool REJ_HURT(Session& s) {
  k::Terminal& t = s.term();
  t.screen().clearAll(k::Attr{7, 0});
  t.say(1, 20, "Rejestr odwrotnego opodatkowania towaru z grupy HURT", k::Attr{15, 0});
  const rt::Date first = periodOf(s);
  const rt::Date today = s.today();
  // Today is proposed as the end of the range when the period is the current month, otherwise the
  // period's last day. The empty date is tested before its year and month are used.
  const bool current =
      !first.empty() && today.year() == first.year() && today.month() == first.month();
  Value from(first), to(current ? today : lastDay(first)), kind(std::string(3, ' ')),
      index(std::string(8, ' ')), word(std::string(30, ' ')), odb(std::string(8, ' '));
  rt::ui::Form f(t);
  f.say(4, 5, "Okres od - do        :");
  f.get(4, 28, from);
  f.say(4, 39, " -");
  f.get(4, 42, to);
  f.say(6, 5, "Rodzaj dowodu        :");
  f.get(6, 28, kind, "@!");
  f.say(8, 5, "Wybrac indeks        :");
  f.get(8, 28, index, "@!");
  f.say(10, 5, rt::pl("Wybrac słowo w nazwie:"));
  f.get(10, 28, word, "@!");
  f.say(12, 5, "Wybrac odbiorce      :");
  f.get(12, 28, odb, "@!");
  // Two Enters are queued ahead of the form, which accept the proposed dates and bring the
  // operator straight to the kind.
  t.keyboard({k::K_ENTER, k::K_ENTER});
  (void)f.read();
  const std::string rd = rt::trimAll(kind.text());
  // A blank kind or a range that runs backwards ends the dialogue without a message, just like
  // leaving it. Past this point rd is not empty, which the look at its first letter below needs.
  if (f.abandoned() || rd.empty() || from.date() > to.date()) return false;
  Rows r;
  std::string opis, s_z;
  bool found = false;
  if (r.open(s, std::string(s.vars()[shell::HH]) + "\\slow").ok()) {
    const int i_rd = r.index("RD"), i_opis = r.index("OPIS"), i_sz = r.index("S_Z");
    // Deleted records are passed over and the first match wins. The comparison is exact after
    // trimming, so "FV" does not find "FVK".
    for (uint32_t n = 1; n <= r.count() && r.read(n).ok(); ++n)
      if (!r.deleted() && rt::exactEq(rt::trimRight(r.text(i_rd)), rd)) {
        opis = r.text(i_opis);
        s_z = r.text(i_sz);
        found = true;
        break;
      }
  }
  // Also reached when the parameter table cannot be opened, so that case shows the same message.
  if (!found) {
    t.bell();
    store::showMessage(s, "BRAK " + rd + " W PARAMETRACH DOWODOW", 3);
    return false;
  }
  const store::KindKeywords kw(opis);
  // The word HURT in the description is demanded of sales kinds; purchase kinds go through without
  // it.
  if (s_z == "S" && !kw.has(store::Keyword::kHurt)) {
    t.bell();
    store::showMessage(s, rt::pl("brak słowa HURT w opisie dowodu"), 3);
    return false;
  }
  // The index and the word travel in the skip fields, which R_FV__0 turns round into the ones to
  // keep.
  RegisterChoice c{.from = from.date(),
                   .to = to.date(),
                   .skip_index = index.text(),
                   .skip_word = rt::trimAll(word.text()),
                   .kind = kind.text(),
                   .odb = odb.text()};
  const bool invoice = rd[0] == 'F' && rd.find('-') == std::string::npos;
  // For other kinds the question is not put and summary_only stays false, so the full lists are
  // printed.
  if ((invoice || s_z == "Z") && !kw.has(store::Keyword::k1Rejestr) &&
      !kw.has(store::Keyword::kOdwrotne))
    c.summary_only = shell::OKNO(s, "Czy drukowac tylko zestawienie zbiorcze :", "N");
  auto p = R_FV__0(s, c);
  // This is also how a period without documents of the kind reaches the operator, as the "Brak
  // ..." text of the status.
  if (!p.ok()) {
    store::showMessage(s, p.status().message(), 3);
    return false;
  }
  return viewPrint(s, *p);
}

}  // namespace tax
