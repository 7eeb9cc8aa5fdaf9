/*
 * Stores, corrects and removes cash documents and notes, keeping three records in step: the header
 * in dowod, the item in fa_n and the party's turnover. putCash adds these to an edit the caller
 * owns and writes nothing itself; storeCash settles the number first, then fills the edit, marks
 * the paid item and writes everything at once. Numbers come from counters outside that edit, so a
 * failed write has to hand them back. correctCash works from the stored header, finds its item and
 * applies the difference to the turnover.
 */
#include "settlements/cash.h"

#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/station.h"
#include "store/views.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;
namespace fa = store::fa_n;
namespace dw = store::dowod;

// Kinds go by prefix, so "KP ", "KP_", "KPE" and "KP1" are all receipts here. The full three
// characters still matter for the counter and the number book.
std::optional<CashKind> cashKind(std::string_view rd) {
  if (rd.starts_with("KP")) return CashKind::kKP;
  if (rd.starts_with("KW")) return CashKind::kKW;
  if (rd.starts_with("PP")) return CashKind::kPP;
  if (rd.starts_with("BDW")) return CashKind::kBDW;
  if (rd.starts_with("NOU")) return CashKind::kNOU;
  if (rd.starts_with("NOO")) return CashKind::kNOO;
  return std::nullopt;
}

// The station's setting can replace the typed kind: with J_XKP set to "KP2", "KP" becomes "KP2".
// "KP_", "KPE" and "KW_" stay as typed, and so does everything else when the setting has a blank
// in its three places, as an empty one does after padding.
std::string storedKind(Session& s, std::string_view typed) {
  const std::string rd = rt::padRight(typed, 3).substr(0, 3);
  auto replace = [&](shell::Var<'C'> v, std::string_view keep1, std::string_view keep2) {
    const std::string x = rt::padRight(s.vars()[v], 3).substr(0, 3);
    if (rd == keep1 || rd == keep2 || x.find(' ') != std::string::npos) return rd;
    return x;
  };
  if (rd.starts_with("KP")) return replace(shell::J_XKP, "KP_", "KPE");
  if (rd.starts_with("KW")) return replace(shell::J_XKW, "KW_", "KW_");
  return rd;
}

// Decides the side of the item: receipts and NOU go to ma, the other kinds to wn. The item, the
// search for what was paid and corrections all rely on this one answer.
bool creditSide(CashKind k) { return k == CashKind::kKP || k == CashKind::kNOU; }

std::string R_P(CashKind k) { return creditSide(k) ? "R" : "P"; }

std::string SPZ(CashKind k) {
  switch (k) {
    case CashKind::kKP:
    case CashKind::kKW:
    case CashKind::kBDW:
      return "G";
    case CashKind::kPP:
      return "P";
    default:
      return " ";
  }
}

// PP and BDW keep the number as typed: no counter is advanced, no check for a duplicate is made
// and none is given back on removal.
bool numbered(CashKind k) { return k != CashKind::kPP && k != CashKind::kBDW; }

// Chooses the field in record 1 of firma that numbers this kind. NOU and NOO share one counter.
// KP_ and KPE use the field KP_ only if the marker is on and the table has that field; otherwise
// they fall through to KP_KW, as KP1 and KW1 do.
documents::Counter cashCounter(Session& s, std::string_view rd) {
  WorkArea& firma = s.areas().area(store::kFirmaArea);
  auto counter = [&](std::string_view field) {
    return documents::Counter{&firma, 1, std::string(field)};
  };
  const std::string k = rt::padRight(rd, 3).substr(0, 3);
  if (k.starts_with("NO")) return counter(store::firma::NO);
  // A KPE paying an invoice counts on with the KP_ receipts there.
  const bool kp_ = (k == "KP_" && shell::marker(s, shell::Marker::kKp)) ||
                   (k == "KPE" && (shell::marker(s, shell::Marker::kKp) ||
                                   shell::marker(s, shell::Marker::kKpDoFv)));
  if (kp_ && rt::table::has(firma, "KP_")) return counter("KP_");
  if (k == "KP ") return counter(store::firma::KP);
  if (k == "KW ") return counter(store::firma::KW);
  return counter(store::firma::KP_KW);
}

namespace {

documents::NumberBook book(Session& s, std::string_view rd) {
  documents::Kind k;
  k.RD = rt::padRight(rd, 3).substr(0, 3);
  return documents::storedDocuments(s, k);
}

// The highest number of kind `rd` stored below `nrd`, 0 when none: the
// stored numbers, right-aligned, run in order on dowod's kind + number.
rt::Result<double> highestBelow(Session& s, const std::string& rd, const std::string& nrd) {
  WorkArea& a = s.areas().area(store::kDowodArea);
  if (!a.used()) return Status::NotFound("dowod nie otwarty");
  const double n = documents::numberValue(nrd);
  const int order = a.order();
  // The search is a lambda so that an early return on an error still reaches the line that
  // restores the order. The record position is not restored.
  auto search = [&]() -> rt::Result<double> {
    RT_TRY(a.setOrder(1));
    RT_TRY(a.seek(Value(rd + rt::padLeft(nrd, 8)), true));
    // The seek stops at the place of nrd or after it, so the candidate is one step back, or the
    // last record when the seek ran off the end. With 5, 6 and 9 stored, 8 lands on 9 and steps
    // back to 6.
    RT_TRY(a.eof() ? a.goBottom() : a.skip(-1));
    while (!a.bof() && !a.eof() && store::get(a, store::dowod::RD) == rd) {
      const double v = documents::numberValue(store::get(a, store::dowod::NRD));
      if (v > 0 && v < n) return v;
      RT_TRY(a.skip(-1));
    }
    return 0.0;
  };
  auto r = search();
  store::logFailure(s, a.setOrder(order), "dowod");
  return r;
}

// The open item of the party paid by the document: of that kind and
// number (and month), with goods, not yet marked, open for exactly the
// amount paid on the side opposite the payment.
std::optional<Item> paidItem(Session& s, const CashDocument& d, bool credit) {
  // Without both a kind and a number there is nothing to mark. A failed read of the open items
  // also gives no item, so the payment is stored without a mark.
  if (rt::trimAll(d.za_rd).empty() || rt::trimAll(d.za_nrd).empty()) return std::nullopt;
  auto items = openItems(s, d.kto, d.odb);
  if (!items.ok()) return std::nullopt;
  const std::string rd = rt::padRight(d.za_rd, 3).substr(0, 3);
  const std::string nrd = documents::typedNumber(d.za_nrd);
  for (const Item& i : *items) {
    if (i.rd != rd || i.nrd != nrd || i.mag == "0" || rt::trimAll(i.zap) == "R") continue;
    if (!d.za_month.empty() && i.data.dtos().substr(0, 6) != d.za_month.dtos().substr(0, 6))
      continue;
    // A receipt on the credit side settles a debit, so wn is compared, and the other way round. A
    // part payment does not match: 80.00 against an item of 100.00 leaves it unmarked.
    if ((credit ? i.wn : i.ma) == d.amount) return i;
  }
  return std::nullopt;
}

}  // namespace

// Splits "number/month". Typed as "123/04" on a document of 10.02.2014 it gives number 123 and
// April 2013, because April 2014 would lie after the document. A missing or impossible month
// leaves the month empty, which the searches take as any month.
ZaCo parseZaCo(Session& s, std::string_view typed, rt::Date document_date) {
  ZaCo z;
  const std::string t = rt::trimAll(typed);
  const size_t slash = t.find('/');
  if (slash == std::string::npos) {
    z.nrd = t.empty() ? std::string(8, ' ') : documents::typedNumber(t);
    return z;
  }
  std::string digits;
  // Before a slash just the digits count, right-aligned in eight places to compare with stored
  // numbers.
  for (char c : t.substr(0, slash))
    if (c >= '0' && c <= '9') digits += c;
  z.nrd = rt::padLeft(digits, 8);
  const std::string after = t.substr(slash + 1);
  if (after.size() < 2 || !isdigit(static_cast<unsigned char>(after[0])) ||
      !isdigit(static_cast<unsigned char>(after[1])))
    return z;
  const int month = std::stoi(after.substr(0, 2));
  if (month < 1 || month > 12) return z;
  const std::string hh = s.vars()[shell::HH];
  int year = document_date.empty() ? 2000 : std::stoi(document_date.dtos().substr(0, 4));
  // Two leading digits in HH override the document's year: "97" gives 1997 and "14" gives 2014.
  if (hh.size() >= 2 && isdigit(static_cast<unsigned char>(hh[0])) &&
      isdigit(static_cast<unsigned char>(hh[1])))
    year = (hh[0] == '9' ? 1900 : 2000) + std::stoi(hh.substr(0, 2));
  rt::Date first = rt::Date::fromYmd(year, month, 1);
  if (!document_date.empty() && first > document_date)
    first = rt::Date::fromYmd(year - 1, month, 1);
  z.month = first;
  return z;
}

// Looser than paidItem: neither the amount nor the R mark is compared, and the first open item
// with goods that fits is returned. z.nrd must be padded as parseZaCo leaves it, since the
// comparison is exact.
std::optional<Item> zaCoItem(Session& s, char kto, std::string_view odb, std::string_view rd,
                             const ZaCo& z) {
  if (rt::trimAll(rd).empty() || rt::trimAll(z.nrd).empty()) return std::nullopt;
  auto items = openItems(s, kto, odb);
  if (!items.ok()) return std::nullopt;
  const std::string k = rt::padRight(rd, 3).substr(0, 3);
  for (const Item& i : *items) {
    if (i.rd != k || i.nrd != z.nrd || i.mag == "0") continue;
    if (!z.month.empty() && i.data.dtos().substr(0, 6) != z.month.dtos().substr(0, 6)) continue;
    return i;
  }
  return std::nullopt;
}

// A proposal for the form: the counter's value plus one, not compared with the stored documents.
// storeCash settles the number when the document is saved.
rt::Result<std::string> proposeCashNumber(Session& s, std::string_view rd) {
  auto n = documents::counterValue(s, cashCounter(s, rd));
  if (!n.ok()) return n.status();
  return documents::formatNumber(*n + 1);
}

// Refuses an unknown kind, a zero amount, or a party that is missing or has no name before it adds
// a part to the edit. The returned pointers refer to parts of e, so they are of use while e lives,
// and the record numbers are to be read after the write.
rt::Result<CashParts> putCash(Session& s, store::Edit& e, const CashDocument& d,
                              const std::string& nrd) {
  const auto kind = cashKind(d.rd);
  if (!kind) return Status::Invalid("Nieznany rodzaj dowodu " + d.rd);
  if (d.amount == 0) return Status::Invalid("Kwota zerowa - dowod nie zapisany");
  auto acc = findAccount(s, d.kto, d.odb);
  if (!acc.ok()) return acc.status();
  WorkArea& party = *acc->area;
  // The area must stand on the party here, because the header below copies the name and address
  // fields from the current record.
  RT_TRY(party.goTo(acc->rec));
  if (rt::trimAll(store::get(party, store::zo::NODB)).empty())
    return Status::Invalid("Brak nazwy kontrahenta - dowod nie zapisany");
  const bool credit = creditSide(*kind);
  const std::string rd = rt::padRight(d.rd, 3).substr(0, 3);

  Item item;
  item.r_p = R_P(*kind);
  item.rd = rd;
  item.nrd = nrd;
  item.data = d.data;
  // "0" marks a document without goods; storedHeader and correctCash recognise cash documents by
  // it.
  item.mag = "0";
  item.tresc = rt::padRight(d.text, 12).substr(0, 12);
  item.kto = std::string(1, d.kto);
  item.odb = d.odb;
  item.spz = SPZ(*kind);
  item.zap = " ";
  const std::string cur = rt::trimAll(d.waluta);
  // An item counts as foreign only with a currency other than PLN and a positive rate; otherwise
  // the currency fields stay as the item began.
  if (!cur.empty() && cur != "PLN" && d.kurs > 0) {
    item.waluta = cur;
    item.waluta_x = "X";
    item.kurs = d.kurs;
  }
  (credit ? item.ma : item.wn) = d.amount;
  if (*kind == CashKind::kNOO) {
    item.termin = d.termin;
    const int days = d.termin.empty() ? 0 : d.termin - d.data;
    // TEZ is the number of days from the document to its due date, so 05.03 to 19.03 gives 14. An
    // empty due date or one more than 999 days back gives 0.
    item.tez = days < -999 ? 0 : days;
  }

  store::Edit::Part& h = e.append(s.areas().area(store::kDowodArea));
  const bool operator_known = s.vars()[shell::JEST_OPERATOR] == "T";
  h.set(dw::R_P, Value(item.r_p))
      .set(dw::RD, Value(rd))
      .set(dw::NRD, Value(nrd))
      .set(dw::DATA, Value(d.data))
      .set(dw::MAG, Value("0"))
      .set(dw::KTO, Value(item.kto))
      .set(dw::ODB, Value(d.odb))
      .set(dw::NODB, Value(store::get(party, store::zo::NODB)))
      .set(dw::NODB1, Value(store::get(party, store::zo::NODB1)))
      .set(dw::KODB, Value(store::get(party, store::zo::KODB)))
      .set(dw::MODB, Value(store::get(party, store::zo::MODB)))
      .set(dw::UODB, Value(store::get(party, store::zo::UODB)))
      .set(dw::REGON, Value(store::get(party, store::zo::REGON)))
      .set(dw::ODBIORCA, Value(d.text + d.header_tail))
      .set(dw::SPZ, Value(item.spz))
      .set(dw::TEZ, Value(item.tez))
      .set(dw::KWOTA, Value(zl(d.amount)))
      .set(dw::WALUTA, Value(item.waluta))
      .set(dw::WALUTA_X, Value(item.waluta_x))
      .set(dw::KURS, Value(item.kurs))
      .set(dw::R_DATA, Value(s.today()))
      .set(dw::R_CZAS, Value(s.clock().time()));
  // An operator given with the document wins over the signed-in one; with neither known the field
  // is left unset.
  if (operator_known || !d.operator_nr.empty())
    h.set(dw::OPERATOR,
          Value(d.operator_nr.empty() ? std::string(s.vars()[shell::M_NR]) : d.operator_nr));
  if (numbered(*kind)) {
    // Under the append lock: no other station stored the number meanwhile.
    h.check([stored = book(s, rd), nrd, rd](store::EditFields&) -> Status {
      auto t = stored.taken(nrd);
      if (!t.ok()) return t.status();
      if (*t)
        return Status::Changed("ZMIEN NUMER DOWODU " + rt::trimAll(rd) + "-" + rt::trimAll(nrd));
      return Status::Ok();
    });
  }
  store::Edit::Part& f = e.append(s.areas().area(store::kFaNArea));
  putItem(f, item);
  store::Edit::Part& a = e.record(party, acc->rec);
  // The turnover moves by the item's PLN values, the same ones correctCash later subtracts.
  addTurnover(a, {item.plnWn(), item.plnMa()});
  return CashParts{&h, &f, &a, item};
}

rt::Result<StoredCash> storeCash(Session& s, const CashDocument& d) {
  const auto kind = cashKind(d.rd);
  if (!kind) return Status::Invalid("Nieznany rodzaj dowodu " + d.rd);
  // putCash makes these checks too, but they have to come before the number is taken, so that a
  // refused document does not use one up.
  if (d.amount == 0) return Status::Invalid("Kwota zerowa - dowod nie zapisany");
  {
    auto acc = findAccount(s, d.kto, d.odb);
    if (!acc.ok()) return acc.status();
    RT_TRY(acc->area->goTo(acc->rec));
    if (rt::trimAll(store::get(*acc->area, store::zo::NODB)).empty())
      return Status::Invalid("Brak nazwy kontrahenta - dowod nie zapisany");
  }
  const bool credit = creditSide(*kind);
  const std::string rd = rt::padRight(d.rd, 3).substr(0, 3);
  bool second_desk = false;
  // A KW1 paid to a party in P whose NOTES contain "KW1" is a transfer to the second desk, and a
  // matching KP1 is made for it.
  if (rd == "KW1" && d.kto == 'P') {
    auto acc = findAccount(s, d.kto, d.odb);
    second_desk = acc.ok() && acc->area->goTo(acc->rec).ok() &&
                  store::get(*acc->area, store::zo::NOTES).find("KW1") != std::string::npos;
  }

  // The number is taken now, under the counter's lock, and checked free.
  std::string nrd =
      rt::trimAll(d.nrd).empty() ? std::string(8, ' ') : documents::typedNumber(d.nrd);
  bool taken_here = false;
  const documents::Counter counter = cashCounter(s, rd);
  if (numbered(*kind)) {
    if (rt::trimAll(nrd).empty()) {
      auto t = documents::take(s, counter);
      if (!t.ok()) return t.status();
      nrd = *t;
      taken_here = true;
    }
    auto taken = book(s, rd).taken(nrd);
    if (!taken.ok()) return taken.status();
    // With 12 the highest stored below a typed 20, the document becomes 13. The marker kKpNrd
    // turns this off, and a typed number already in use goes straight to firstFree.
    if (!taken_here && !*taken && (rd == "KP " || rd == "KPE") &&
        !shell::marker(s, shell::Marker::kKpNrd) && documents::numberValue(nrd) > 1) {
      // A free receipt number typed past a gap comes down to just after
      // the highest one stored (the append checks it free once more); a
      // number just taken from the counter stays the station's own.
      auto below = highestBelow(s, rd, nrd);
      if (!below.ok()) return below.status();
      if (*below > 0) nrd = documents::formatNumber(*below + 1);
    }
    auto free = documents::firstFree(s, counter, book(s, rd), nrd);
    if (!free.ok()) return free.status();
    nrd = *free;
  }
  // Looked up before the edit is built; the item is compared again inside the edit, in case
  // another station changed it meanwhile.
  const std::optional<Item> paid = paidItem(s, d, credit);

  // The second desk's receipt goes with the payment in the same edit, so
  // that cash never leaves one desk without reaching the other.
  std::optional<CashDocument> kp1;
  std::string kp1_nrd;
  const documents::Counter kp1_counter = cashCounter(s, "KP1");
  if (second_desk) {
    Status st = ensureParty(s, 'P', "KASJERB", "KASJERB");
    rt::Result<std::string> t = st;
    if (st.ok()) t = documents::take(s, kp1_counter);
    // The number taken is kept apart because t is overwritten by firstFree, and on failure this is
    // the one to return.
    std::string taken = t.ok() ? *t : "";
    if (t.ok()) t = documents::firstFree(s, kp1_counter, book(s, "KP1"), *t);
    if (!t.ok()) {
      // Given back the last first.
      if (!taken.empty())
        store::logFailure(s, documents::giveBack(s, kp1_counter, taken).status(), "firma");
      if (taken_here) store::logFailure(s, documents::giveBack(s, counter, nrd).status(), "firma");
      return t.status();
    }
    kp1_nrd = *t;
    kp1 = CashDocument{};
    kp1->rd = "KP1";
    kp1->data = d.data;
    kp1->kto = 'P';
    kp1->odb = "KASJERB";
    kp1->amount = d.amount;
    // The receipt is booked under operator "B", not the signed-in one, and its text names the KW1
    // it came from.
    kp1->operator_nr = "B";
    kp1->text = "KW1-" + rt::trimLeft(nrd) + ",B," + rt::trimAll(d.odb) + "," + d.text;
  }
  StoredCash out;

  store::Edit e(s, 20);
  auto parts = putCash(s, e, d, nrd);
  if (!parts.ok()) return parts.status();
  Item item = parts->image;
  // Both sides get the mark R in one write: the new payment and the item it settles. If that item
  // no longer matches what was read, its check fails the edit.
  if (paid) {
    item.zap = "R";
    parts->item->set(fa::ZAP, Value("R"));
    e.record(s.areas().area(store::kFaNArea), paid->rec)
        .check([p = *paid](store::EditFields& x) { return sameItem(x, p); })
        .set(fa::ZAP, Value("R"));
  }
  // Bank details change on the party only when given, so a blank entry does not wipe the stored
  // ones.
  if (!rt::trimAll(d.bodb).empty()) parts->account->set(store::zo::BODB, Value(d.bodb));
  if (!rt::trimAll(d.nrbo).empty()) parts->account->set(store::zo::NRBO, Value(d.nrbo));
  Status st = Status::Ok();
  if (kp1) {
    auto second = putCash(s, e, *kp1, kp1_nrd);
    // A receipt that cannot be built skips the write, so the payment is not stored without it.
    if (!second.ok()) st = second.status();
  }
  if (st.ok()) st = e.write();
  if (!st.ok()) {
    // Given back in the order taken, the last first.
    if (kp1) {
      auto back = documents::giveBack(s, kp1_counter, kp1_nrd);
      if (!back.ok()) store::logFailure(s, back.status(), "firma KP_KW");
    }
    if (taken_here) {
      auto back = documents::giveBack(s, counter, nrd);
      // A failure to return the main number replaces the original error, while one for the KP1
      // number is just logged.
      if (!back.ok()) return back.status();
    }
    return st;
  }
  out.nrd = nrd;
  out.header = parts->header->recno();
  item.rec = parts->item->recno();
  out.item = item;
  out.paid_marked = paid.has_value();
  out.kp1_nrd = kp1_nrd;
  return out;
}

rt::Status ensureParty(Session& s, char kto, std::string_view odb, std::string_view name) {
  auto acc = findAccount(s, kto, odb);
  if (acc.ok()) return Status::Ok();
  // Only a clear "not found" leads to a new record; after another error the party might exist, and
  // appending could double it.
  if (acc.status().code() != rt::Code::kNotFound) return acc.status();
  const master::PartyRegister* r = master::partyRegisterOf(kto);
  if (!r) return Status::NotFound(std::string("Brak kartoteki ") + kto);
  store::Edit e(s, 15);
  e.append(s.areas().area(r->area))
      .set(store::zo::ODB, Value(std::string(odb)))
      .set(store::zo::NODB, Value(std::string(name)))
      .set(store::zo::OBWN, Value(0.0))
      .set(store::zo::OBMA, Value(0.0));
  return e.write();
}

// A document that is not there is no error: rec stays 0 and the caller tests it. The order and
// record of the area are put back, so a form standing on a header can call this.
rt::Result<StoredHeader> storedHeader(Session& s, std::string_view rd, std::string_view nrd) {
  WorkArea& h = s.areas().area(store::kDowodArea);
  if (!h.used()) return Status::NotFound("Plik dowod niedostepny");
  const int order = h.order();
  const uint32_t at = h.recno();
  RT_TRY(h.setOrder(1));
  RT_TRY(h.seek(Value(rt::padRight(rd, 3).substr(0, 3) + documents::typedNumber(nrd))));
  StoredHeader out;
  if (h.found()) {
    out.rec = h.recno();
    const std::string mag = store::get(h, dw::MAG);
    out.goods = mag != "0";
    out.amount = grosze(store::get(h, dw::KWOTA));
    out.text = rt::trimRight(store::get(h, dw::ODBIORCA));
  }
  RT_TRY(h.setOrder(order));
  if (at > 0) RT_TRY(h.goTo(at));
  return out;
}

// An amount of 0 removes the document, another amount corrects it. Documents with goods are
// refused, and the kind and number themselves cannot be changed here.
rt::Result<std::string> correctCash(Session& s, const CashDocument& d) {
  const auto kind = cashKind(d.rd);
  if (!kind) return Status::Invalid("Nieznany rodzaj dowodu " + d.rd);
  const std::string rd = rt::padRight(d.rd, 3).substr(0, 3);
  const std::string nrd = documents::typedNumber(d.nrd);
  auto hdr = storedHeader(s, rd, nrd);
  if (!hdr.ok()) return hdr.status();
  if (hdr->rec == 0) return Status::NotFound("Brak dowodu " + rd + rt::trimAll(nrd));
  if (hdr->goods) return Status::Invalid("Poprawa niemozliwa !");
  WorkArea& h = s.areas().area(store::kDowodArea);
  RT_TRY(h.goTo(hdr->rec));
  // Date and amount are read now: the month picks the right item and the amount is compared inside
  // the edit.
  const rt::Date was = store::get(h, dw::DATA);
  const Grosze was_amount = hdr->amount;
  // The item of the document: same kind and number, without goods, dated
  // in the header's month.
  WorkArea& f = s.areas().area(store::kFaNArea);
  std::optional<Item> item;
  {
    const int order = f.order();
    const uint32_t at = f.recno();
    RT_TRY(f.setOrder(1));
    RT_TRY(f.seek(Value(rd + nrd)));
    // Numbers can repeat under one kind, so the scan goes through the equal keys until an
    // undeleted item from the header's month turns up.
    while (!f.eof() && store::get(f, fa::RD) == rd && store::get(f, fa::NRD) == nrd) {
      const Item i = readItem(f);
      if (!f.deleted() && i.mag == "0" && i.data.dtos().substr(0, 6) == was.dtos().substr(0, 6)) {
        item = i;
        break;
      }
      RT_TRY(f.skip(1));
    }
    RT_TRY(f.setOrder(order));
    if (at > 0) RT_TRY(f.goTo(at));
  }
  const bool remove = d.amount == 0;
  store::Edit e(s, 20);
  store::Edit::Part& hp = e.record(h, hdr->rec);
  hp.check([was_amount](store::EditFields& x) -> Status {
    if (grosze(x.stored(dw::KWOTA).num()) != was_amount)
      return Status::Changed("dowod zmieniony na innym stanowisku");
    return Status::Ok();
  });
  if (remove)
    hp.remove();
  else
    hp.set(dw::KWOTA, Value(zl(d.amount)))
        .set(dw::ODBIORCA, Value(d.text))
        .set(dw::R_DATA, Value(s.today()))
        .set(dw::R_CZAS, Value(s.clock().time()));
  // With no item found just the header is changed, and the turnover is left alone.
  if (item) {
    // Starting from a copy keeps the item's own currency and rate, so old and new amounts convert
    // alike.
    Item after = *item;
    after.wn = creditSide(*kind) ? 0 : d.amount;
    after.ma = creditSide(*kind) ? d.amount : 0;
    store::Edit::Part& ip = e.record(f, item->rec);
    ip.check([i = *item](store::EditFields& x) { return sameItem(x, i); });
    if (remove)
      ip.remove();
    else
      ip.set(fa::OBWN, Value(zl(after.wn)))
          .set(fa::OBMA, Value(zl(after.ma)))
          .set(fa::TRESC, Value(rt::padRight(d.text, 12).substr(0, 12)));
    // The account comes from the stored item and not from d, so the party that was booked is the
    // one adjusted.
    auto acc = findAccount(s, item->kto.empty() ? ' ' : item->kto[0], item->odb);
    if (!acc.ok()) return acc.status();
    // The turnover gets the difference: a receipt corrected from 100.00 to 80.00 adds -20.00 to
    // ma, and removing it adds -100.00.
    const Turnover delta{(remove ? 0 : after.plnWn()) - item->plnWn(),
                         (remove ? 0 : after.plnMa()) - item->plnMa()};
    addTurnover(e.record(*acc->area, acc->rec), delta);
  }
  RT_TRY(e.write());
  if (!remove) return std::string("POPRAWIONO DOWOD");
  // The number goes back only after the removal is written, so it is not free while the document
  // still stands. If this fails, the error is returned although the document is gone.
  if (numbered(*kind)) {
    auto back = documents::giveBack(s, cashCounter(s, rd), nrd);
    if (!back.ok()) return back.status();
  }
  return "SKASOWANO DOWOD " + rt::trimAll(rd);
}

}  // namespace settlements
