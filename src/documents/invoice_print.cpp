/*
 * Gathers everything a document print needs into one PrintContext. loadStored takes header and
 * lines from dowod and dow; loadWorking takes the lines from dd and, if no header can be read, the
 * header from the session variables; cancelledNumber makes a context without lines. All three then
 * go through readRest, which adds kind, company, party, item data, foreign names and settings.
 * Tables are read through opens of their own or, where a shared area is used, its position is left
 * or put back as it was.
 */
#include "documents/invoice_print.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "documents/invoice_names.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/station.h"
#include "store/views.h"

namespace documents {
namespace {

using rt::trimAll;
using rt::trimRight;
using rt::table::WorkArea;

// A table read with an open of its own, so the areas' records and orders
// stay as the screens left them.
rt::Status openOwn(Session& s, std::string_view table, WorkArea& a) {
  const std::string file = store::tableFile(s, table);
  // A missing table is an ordinary status: readRest passes over it, while loadStored gives up
  // without dowod or dow.
  if (!s.fs().exists(file)) return rt::Status::NotFound("Brak pliku " + file);
  return a.open(file);
}

std::string t(const WorkArea& a, std::string_view f) { return rt::table::text(a, f); }
double n(const WorkArea& a, std::string_view f) { return rt::table::number(a, f); }

// Serves both dow and dd, so posted and working lines reach the print in the same form. The values
// from the stock register are added later by readRest.
InvoiceLine readLine(const WorkArea& a) {
  InvoiceLine l;
  l.mag = t(a, "MAG");
  l.indeks = t(a, "INDEKS");
  l.nazwa = t(a, "NAZWA");
  l.nazwa_ex = t(a, "NAZWA_EX");
  l.jm = t(a, "JM");
  l.podatek0 = t(a, "PODATEK0");
  l.pkwiu = t(a, "PKWIU");
  l.sww = t(a, "SWW");
  l.nrpartii = t(a, "NRPARTII");
  l.nb = t(a, "NB");
  l.ilosc = n(a, "ILOSC");
  l.cena = n(a, "CENA");
  l.cena_n = n(a, "CENA_N");
  l.podatek = n(a, "PODATEK");
  l.waga = n(a, "WAGA");
  l.kod_cn = t(a, "KOD_CN");
  l.prowizja = n(a, "PROWIZJA");
  return l;
}

// Numbers are stored padded to the left, so "       1" has to match a plain "1".
bool sameNumber(std::string_view stored, std::string_view wanted) {
  return trimAll(stored) == trimAll(wanted);
}

// Scans the whole table without stopping at a match, so if several records fit, the last one fills
// the header. If none fits, h stays untouched, which lets loadWorking fill it from the variables.
rt::Status readHeader(Session& s, std::string_view rd, std::string_view nrd, rt::Date data,
                      InvoiceHeader* h) {
  WorkArea a;
  if (auto st = openOwn(s, "dowod", a); !st.ok()) return st;
  bool found = false;
  for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
    using namespace store::dowod;
    if (trimRight(store::get(a, RD)) != trimRight(rd) || !sameNumber(store::get(a, NRD), nrd))
      continue;
    // An empty date accepts a document of any date.
    if (!data.empty() && store::get(a, DATA) != data) continue;
    found = true;
    h->r_p = store::get(a, R_P);
    h->s_z = store::get(a, S_Z);
    h->rd = store::get(a, RD);
    h->nrd = store::get(a, NRD);
    h->kto = store::get(a, KTO);
    h->odb = store::get(a, ODB);
    h->spz = store::get(a, SPZ);
    h->mag = store::get(a, MAG);
    h->waluta = store::get(a, WALUTA);
    h->nip_kraj = store::get(a, NIP_KRAJ);
    h->regon = store::get(a, REGON);
    h->nodb = store::get(a, NODB);
    h->nodb1 = store::get(a, NODB1);
    h->nodb2 = t(a, "NODB2");
    h->uodb = store::get(a, UODB);
    h->kodb = store::get(a, KODB);
    h->modb = store::get(a, MODB);
    // Remarks too long for their field continue in the continuation fields.
    h->odbiorca = store::get(a, ODBIORCA);
    // Each part is padded back to its field width before joining; otherwise a blank that falls at
    // the end of one field would be lost and two words would run together.
    if (rt::table::has(a, "ODBIORC_"))
      h->odbiorca = trimRight(rt::padRight(h->odbiorca, rt::table::width(a, "ODBIORCA")) +
                              rt::padRight(t(a, "ODBIORC_"), rt::table::width(a, "ODBIORC_")) +
                              rt::padRight(t(a, "ODBIOR__"), rt::table::width(a, "ODBIOR__")) +
                              t(a, "ODBIO___"));
    h->odbiorc1 = store::get(a, ODBIORC1);
    h->data = store::get(a, DATA);
    h->data_wyd = store::get(a, DATA_WYD);
    h->tez = static_cast<int>(store::get(a, TEZ));
    h->kurs = store::get(a, KURS);
    h->adres = t(a, "ADRES");
    h->jezyk = t(a, "JEZYK");
    // The fields hold counts, turned into one amount here: one B100, two B20 and one B05 make 145.
    h->bony = 100 * n(a, "B100") + 50 * n(a, "B50") + 20 * n(a, "B20") + 10 * n(a, "B10") +
              5 * n(a, "B05");
    h->nr_zam = t(a, "NR_ZAM");
    h->reszta = n(a, "RESZTA");
    h->zam_rd = t(a, "ZAM_RD");
    h->zam_nrd = t(a, "ZAM_NRD");
    h->zam_data = rt::table::date(a, "ZAM_DATA");
  }
  store::closeLogged(s, a);
  if (!found) return rt::Status::NotFound("Brak dokumentu " + trimRight(rd) + "-" + trimAll(nrd));
  return rt::Status::Ok();
}

// A variable that holds something other than text gives an empty string, so the header field is
// blank instead of failing on the type.
std::string varText(Session& s, std::string_view name) {
  const rt::Value v = s.vars().get(name);
  return v.isText() ? v.text() : "";
}

// Sets no r_p or s_z; readRest fills those two from the kind when they are empty.
void headerFromVars(Session& s, std::string_view rd, std::string_view nrd, rt::Date data,
                    InvoiceHeader* h) {
  auto& v = s.vars();
  h->rd = rt::padRight(rd, 3);
  // Trimmed first, then padded to the stored form, so "1" and "   1" both become "       1".
  h->nrd = rt::padLeft(trimAll(nrd), 8);
  h->data = data;
  h->data_wyd = v[shell::M_DATA_WYD];
  h->kto = v[shell::M_KTO];
  h->odb = v[shell::M_ODB];
  h->spz = v[shell::M_SPZ];
  h->mag = v[shell::M_MAG];
  h->tez = static_cast<int>(v[shell::M_TEZ]);
  h->waluta = v[shell::M_WALUTA];
  h->kurs = v[shell::M_KURS];
  h->adres = v[shell::E_ADRES];
  h->jezyk = v[shell::M_JEZYK];
  h->nr_zam = v[shell::E_NR_ZAM];
  h->reszta = v[shell::M_RESZTA];
  for (auto [field, name] : {std::pair{&h->nodb, "M_NODB"},
                             {&h->nodb1, "M_NODB1"},
                             {&h->nodb2, "M_NODB2"},
                             {&h->uodb, "M_UODB"},
                             {&h->kodb, "M_KODB"},
                             {&h->modb, "M_MODB"},
                             {&h->regon, "M_REGON"},
                             {&h->nip_kraj, "M_NIP_KRAJ"},
                             {&h->odbiorca, "M_ODBIORCA"},
                             {&h->odbiorc1, "M_ODBIORC1"}})
    *field = varText(s, name);
}

void readRest(Session& s, PrintContext* c) {
  {
    WorkArea a;
    if (openOwn(s, "slow", a).ok()) {
      for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
        using namespace store::slow;
        if (trimRight(store::get(a, RD)) != trimRight(c->doc.rd)) continue;
        c->kind.rd = store::get(a, RD);
        c->kind.opis = store::get(a, OPIS);
        c->kind.r_p = store::get(a, R_P);
        c->kind.s_z = store::get(a, S_Z);
        c->kind.cuv = store::get(a, CUV);
        c->kind.kto = store::get(a, KTO);
        c->kind.nb = store::get(a, NB);
        c->kind.bank = store::get(a, BANK);
        c->kind.kw = store::KindKeywords(c->kind.opis);
        break;
      }
      store::closeLogged(s, a);
    }
  }
  {
    WorkArea own;
    WorkArea& area1 = s.areas().area(store::kFirmaArea);
    WorkArea* a = &area1;
    // The shared company area serves only when it is open and stands on a record. Otherwise firma
    // is opened separately, and a null pointer means there is no company record to read.
    if (!area1.used() || area1.eof()) {
      a = openOwn(s, "firma", own).ok() && own.goTop().ok() ? &own : nullptr;
    }
    if (a) {
      using namespace store::firma;
      InvoiceCompany& f = c->firma;
      f.nodb = store::get(*a, NODB);
      f.nodb1 = store::get(*a, NODB1);
      f.nodb2 = store::get(*a, NODB2);
      f.nodb3 = store::get(*a, NODB3);
      f.nodb4 = store::get(*a, NODB4);
      f.uodb = store::get(*a, UODB);
      f.kodb = store::get(*a, KODB);
      f.modb = store::get(*a, MODB);
      f.tel = store::get(*a, TEL);
      f.regon = store::get(*a, REGON);
      f.nip_kraj = store::get(*a, NIP_KRAJ);
      f.krs_nr = store::get(*a, KRS_NR);
      f.krs_sad = store::get(*a, KRS_SAD);
      f.regon0 = store::get(*a, REGON0);
      f.kapital = store::get(*a, KAPITAL);
      f.oddzial = store::get(*a, ODDZIAL);
      f.bodb[0] = store::get(*a, BODB);
      f.nrbo[0] = store::get(*a, NRBO);
      f.bodb[1] = store::get(*a, BODB1);
      f.nrbo[1] = store::get(*a, NRBO1);
      f.bodb[2] = store::get(*a, BODB2);
      f.nrbo[2] = store::get(*a, NRBO2);
      f.bodb[3] = store::get(*a, BODB3);
      f.nrbo[3] = store::get(*a, NRBO3);
      f.bodb[4] = store::get(*a, BODB4);
      f.nrbo[4] = store::get(*a, NRBO4);
    }
    // Also closes the separate open when it succeeded but goTop failed, a case where a is null.
    if (own.used()) store::closeLogged(s, own);
  }
  {
    // The document's own party type goes before that of its kind. D, P and F choose zd, zp and zf;
    // anything else, blank included, means zo.
    const std::string kto = trimAll(c->doc.kto.empty() ? c->kind.kto : c->doc.kto);
    const char* reg = kto == "D" ? "zd" : kto == "P" ? "zp" : kto == "F" ? "zf" : "zo";
    WorkArea a;
    if (!trimAll(c->doc.odb).empty() && openOwn(s, reg, a).ok()) {
      for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
        // The field definition of zo is used for all four registers, so each must have ODB in the
        // same form.
        if (trimRight(store::get(a, store::zo::ODB)) != trimRight(c->doc.odb)) continue;
        InvoiceParty& p = c->party;
        p.found = true;
        p.nodb = t(a, "NODB");
        p.nodb1 = t(a, "NODB1");
        p.uodb = t(a, "UODB");
        p.kodb = t(a, "KODB");
        p.modb = t(a, "MODB");
        p.regon = t(a, "REGON");
        p.nip_kraj = t(a, "NIP_KRAJ");
        p.nrbo = t(a, "NRBO");
        p.bodb = t(a, "BODB");
        p.miejsce = t(a, "MIEJSCE");
        p.miejsce2 = t(a, "MIEJSCE2");
        p.notes = t(a, "NOTES");
        p.stopa = t(a, "STOPA");
        // What the party owes less what it is owed, opening balance and turnover together: 100 +
        // 50 - 30 - 20 leaves 100. A negative result is in the party's favour.
        p.debt = n(a, "BOWN") + n(a, "OBWN") - n(a, "BOMA") - n(a, "OBMA");
        p.k_e = t(a, "K_E");
        break;
      }
      store::closeLogged(s, a);
    }
  }
  {
    // The items of the lines, read in one pass.
    std::set<std::string> wanted;
    // A set, so an item that stands on several lines is looked up once.
    for (const InvoiceLine& l : c->lines) wanted.insert(l.mag + l.indeks);
    WorkArea a;
    WorkArea& shared = s.areas().area(store::kAsArea);
    // The program's own stock area is sought by its key (warehouse + code)
    // and put back; a scan of the whole register is for a print without it.
    const bool seek = !wanted.empty() && shared.used() && shared.orderCount() > 0;
    if (seek || (!wanted.empty() && openOwn(s, "as", a).ok())) {
      WorkArea& from = seek ? shared : a;
      const bool has_pkwiu = rt::table::has(from, "PKWIU");
      c->items_cena3 = rt::table::has(from, "CENA3");
      std::map<std::string, InvoiceLine> items;
      auto take = [&](const std::string& key) {
        InvoiceLine& i = items[key];
        i.as_pkwiu = t(from, "PKWIU");
        i.as_sww = t(from, "SWW");
        i.kod13 = t(from, "KOD13");
        i.as_podatek0 = t(from, "PODATEK0");
        i.t_w_o_k = t(from, "T_W_O_K");
        i.sta_akcy = n(from, "STA_AKCY");
        i.op = n(from, "OP");
        i.atest = t(from, "ATEST");
        i.kod_cn = t(from, "KOD_CN");
      };
      if (seek) {
        // Order and record are noted before the first seek, because the rest of the program works
        // on this same area.
        const int order = shared.order();
        const uint32_t here = shared.recno();
        if (shared.setOrder(1).ok())
          for (const std::string& key : wanted) {
            // The record's own warehouse and code are compared again, as a seek can stop on a
            // longer key that merely begins with the one sought.
            if (shared.seek(rt::Value(key)).ok() && shared.found() &&
                t(shared, "MAG") + t(shared, "INDEKS") == key)
              take(key);
          }
        // The order goes back first and the record second, so the area ends on the noted record
        // under its old order. Failures are logged and do not stop the print.
        store::logFailure(s, shared.setOrder(order), "as");
        if (here) store::logFailure(s, shared.goTo(here), "as");
      } else {
        for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
          std::string key = t(a, "MAG") + t(a, "INDEKS");
          // The first record of an item counts; later ones with the same key are passed over, and
          // so are items that no line asks for.
          if (!wanted.count(key) || items.count(key)) continue;
          take(key);
        }
        store::closeLogged(s, a);
      }
      for (InvoiceLine& l : c->lines) {
        l.as_has_pkwiu = has_pkwiu;
        // A line whose item is not in the register keeps the values it came with.
        if (auto it = items.find(l.mag + l.indeks); it != items.end()) {
          l.as_pkwiu = it->second.as_pkwiu;
          l.as_sww = it->second.as_sww;
          l.kod13 = it->second.kod13;
          l.as_podatek0 = it->second.as_podatek0;
          l.t_w_o_k = it->second.t_w_o_k;
          l.sta_akcy = it->second.sta_akcy;
          l.op = it->second.op;
          l.atest = it->second.atest;
          // The line's own code wins; the register only fills a blank one.
          if (trimAll(l.kod_cn).empty()) l.kod_cn = it->second.kod_cn;
        }
      }
    }
  }
  {
    WorkArea a;
    if (openOwn(s, "dowod", a).ok()) {
      // Takes the latest date among all stored documents of this kind, whatever their order in the
      // table.
      for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip())
        if (trimRight(store::get(a, store::dowod::RD)) == trimRight(c->doc.rd))
          c->last_of_kind = std::max(c->last_of_kind, store::get(a, store::dowod::DATA));
      store::closeLogged(s, a);
    }
  }
  // Has to follow the kind and party blocks, since printLanguage looks at both. Any names the
  // lines brought along are replaced when as_ex can be opened.
  readForeignNames(s, c);
  // Sorting is stable, so lines of the same item keep the order in which they were entered.
  if (c->kind.has("SORTUJ"))
    std::stable_sort(c->lines.begin(), c->lines.end(),
                     [](const InvoiceLine& a, const InvoiceLine& b) {
                       return a.mag + a.indeks < b.mag + b.indeks;
                     });
  // The context only borrows the session, which must outlive it; orderAdvance, paramText and
  // paramNum reach through this pointer.
  c->s = &s;
  c->markers.alfabet = shell::marker(s, shell::Marker::kAlfabet);
  c->markers.ilosc_big = shell::marker(s, shell::Marker::kIloscBig);
  c->markers.cena_big = shell::marker(s, shell::Marker::kCenaBig);
  c->markers.rabat_gr = shell::marker(s, shell::Marker::kRabatGr);
  c->markers.rabat_pp = shell::marker(s, shell::Marker::kRabatPp);
  c->printer = print::printerKind(s);
  c->copy_param = s.vars()[shell::J_ORYGINAL];
  c->gross = rt::beginsEq(c->kind.nb, "B");
  // Values stored with the document stay; the kind only fills blanks, as for a header taken from
  // the variables.
  if (c->doc.r_p.empty()) c->doc.r_p = c->kind.r_p;
  if (c->doc.s_z.empty()) c->doc.s_z = c->kind.s_z;
}

}  // namespace

// Finds the word anywhere in the description, even inside a longer word.
bool InvoiceKind::has(std::string_view word) const { return opis.find(word) != std::string::npos; }

// Works on a local context and moves it out at the end, so on an error the caller's ctx is
// unchanged.
rt::Status loadStored(Session& s, std::string_view rd, std::string_view nrd, rt::Date data,
                      PrintContext* ctx) {
  PrintContext c;
  if (auto st = readHeader(s, rd, nrd, data, &c.doc); !st.ok()) return st;
  WorkArea a;
  if (auto st = openOwn(s, "dow", a); !st.ok()) return st;
  for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
    using namespace store::dow;
    // Compares with the header that was found, not with the arguments: when the caller gave no
    // date, lines of another document with the same number but a different date stay out.
    if (trimRight(store::get(a, RD)) != trimRight(c.doc.rd) ||
        !sameNumber(store::get(a, NRD), c.doc.nrd) || store::get(a, DATA) != c.doc.data)
      continue;
    c.lines.push_back(readLine(a));
  }
  // Asked before the close, while the table's structure can still be read.
  c.commission_lines = rt::table::has(a, "PROWIZJA");
  store::closeLogged(s, a);
  readRest(s, &c);
  *ctx = std::move(c);
  return rt::Status::Ok();
}

// Takes every record of dd as a line without checking the number, so dd must hold just this
// document.
rt::Status loadWorking(Session& s, std::string_view rd, std::string_view nrd, rt::Date data,
                       PrintContext* ctx) {
  PrintContext c;
  // A document not posted yet has its header in the header variables.
  if (!readHeader(s, rd, nrd, data, &c.doc).ok()) headerFromVars(s, rd, nrd, data, &c.doc);
  WorkArea own;
  WorkArea& dd = s.areas().area(store::kDdArea);
  WorkArea* a = &dd;
  // Remembers where the screen stood in dd, because the loop below runs to the end of the table.
  // Zero means there is nothing to go back to.
  uint32_t keep = dd.used() ? dd.recno() : 0;
  if (!dd.used()) {
    if (auto st = openOwn(s, "dd", own); !st.ok()) return st;
    a = &own;
  }
  c.batch_numbers = rt::table::has(*a, "NRPARTII");
  c.commission_lines = rt::table::has(*a, "PROWIZJA");
  for (rt::Status st = a->goTop(); st.ok() && !a->eof(); st = a->skip())
    c.lines.push_back(readLine(*a));
  if (a == &dd && keep > 0) (void)dd.goTo(keep);
  if (own.used()) store::closeLogged(s, own);
  readRest(s, &c);
  *ctx = std::move(c);
  return rt::Status::Ok();
}

// With no lines and no party code, readRest skips the item and party searches and brings in the
// kind, the company and the settings.
PrintContext cancelledNumber(Session& s, std::string_view rd, std::string_view nrd, rt::Date data) {
  PrintContext c;
  c.doc.rd = rt::padRight(rd, 3);
  c.doc.nrd = rt::padLeft(trimAll(nrd), 8);
  c.doc.data = data;
  readRest(s, &c);
  c.doc.r_p = c.kind.r_p;
  c.doc.s_z = c.kind.s_z;
  c.request.cancelled = true;
  return c;
}

bool PrintContext::sale() const { return rt::beginsEq(kind.s_z, "S"); }
// The kind's keyword is tested first, so the marker and the file are looked at only for such
// kinds. The session pointer must be set by then.
bool PrintContext::orderAdvance() const {
  return kind.kw.has(store::Keyword::kFakturaZaliczkowa) &&
         shell::marker(*s, shell::Marker::kFvZal) && s->paths().exists("FV_ZAL\\DOWOD.DBF");
}
bool PrintContext::exportKind() const { return kind.kw.has(store::Keyword::kExport); }
bool PrintContext::invoiceKind() const {
  return rt::beginsEq(doc.rd, "F") || rt::beginsEq(doc.rd, "G");
}
std::string PrintContext::paramText(std::string_view name) const {
  return s->vars().get(name).text();
}
double PrintContext::paramNum(std::string_view name) const { return s->vars().get(name).num(); }

}  // namespace documents
