/*
 * Fetches the purchase invoices received in KSeF and links them to purchase documents in the
 * period tables. fetchPurchases signs in, lists a date range and stores each invoice's XML under
 * its KSeF number. PurchaseBook keeps an in-memory index of the headers of each month it was asked
 * about, and find looks an invoice up there. takeInto writes the number into the header on disk,
 * which the index does not notice, so took must follow each successful takeInto if the same book
 * is used again.
 */
#include "ksef/purchases.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ksef/config.h"
#include "ksef/invoice.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "store/edit.h"
#include "store/station.h"
#include "store/views.h"
#include "tax/raw_rows.h"
#include "tax/vat_docs.h"

namespace ksef {

namespace {

std::string iso(rt::Date d) {
  int y, m, dd;
  d.ymd(y, m, dd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
  return buf;
}

// KSeF numbers are digits, capitals and dashes; anything else never
// becomes part of a file name.
bool plainNumber(const std::string& n) {
  if (n.empty() || n.size() > 40) return false;
  // isdigit is undefined for negative char values, hence the cast. Lower-case letters, dots and
  // path separators all fail the test.
  for (char c : n)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}

// The configured number wins; without one it comes from the first record of firma. An unreadable
// table or record gives an empty string, not an error, and that goes on to authenticate unchanged.
std::string firmNip(shell::Session& s, const Config& c) {
  if (!c.nip.empty()) return nipDigits(c.nip, "");
  rt::table::WorkArea a(s.fs());
  if (!a.open(s.path("firma.dbf"), "firma", rt::table::Share::kShared).ok()) return "";
  std::string nip;
  if (a.goTo(1).ok())
    nip = nipDigits(rt::table::text(a, store::firma::REGON),
                    rt::table::text(a, store::firma::NIP_KRAJ));
  store::closeLogged(s, a);
  return nip;
}

std::string upperTrim(std::string_view t) { return rt::upperAscii(rt::trimAll(t)); }

// The supplier's invoice number as a purchase header keeps it.
std::string bookedNumber(std::string_view odbiorca) {
  // The cut comes before the trim, and both the stored header and the received invoice pass
  // through here, so long numbers still meet: "FV/2027/01/000123" becomes "FV/2027/01/0" on either
  // side.
  return upperTrim(odbiorca.substr(0, std::min<size_t>(12, odbiorca.size())));
}

}  // namespace

// Loads a month at its first use and answers from memory afterwards. The pointer stays valid while
// other months are added, because map nodes do not move; find relies on this when it holds two. A
// month without a dowod file is kept as an empty one, whereas a read error is returned and not
// kept, so the next call tries again.
rt::Result<PurchaseBook::Period*> PurchaseBook::period(const std::string& hh) {
  if (auto it = periods_.find(hh); it != periods_.end()) return &it->second;
  Period p;
  if (s_.fs().exists(s_.path(hh + "\\dowod.dbf"))) {
    tax::Rows h;
    if (rt::Status st = h.open(s_, hh + "\\dowod"); !st.ok()) return st;
    namespace d = store::dowod;
    const int rp = h.index(d::R_P), sz = h.index(d::S_Z), rd = h.index(d::RD),
              nrd = h.index(d::NRD), regon = h.index(d::REGON), kraj = h.index(d::NIP_KRAJ),
              odb = h.index(d::ODBIORCA), ksef = h.index(d::NR_KSEF);
    for (uint32_t n = 1; n <= h.count(); ++n) {
      if (rt::Status st = h.read(n); !st.ok()) return st;
      if (h.deleted() || h.text(sz) != "Z" || (h.text(rp) != "P" && h.text(rp) != "K")) continue;
      p.docs.push_back({hh, h.text(rd), h.text(nrd), rt::trimAll(h.text(ksef))});
      // The indexes hold positions in docs, not pointers, since the vector reallocates as it
      // grows. emplace leaves an existing key alone, so among duplicates the earliest record wins.
      if (!p.docs.back().ksef.empty()) p.by_ksef.emplace(p.docs.back().ksef, p.docs.size() - 1);
      const std::string number = bookedNumber(h.text(odb));
      if (!number.empty())
        p.by_invoice.emplace(nipDigits(h.text(regon), h.text(kraj)) + "|" + number,
                             p.docs.size() - 1);
    }
  }
  return &periods_.emplace(hh, std::move(p)).first->second;
}

rt::Result<std::optional<Booked>> PurchaseBook::find(const ReceivedInvoice& i) {
  // "2027-01-04" is turned into "20270104", the form fromDtos reads.
  const rt::Date issued = rt::Date::fromDtos(i.issue_date.substr(0, 4) + i.issue_date.substr(5, 2) +
                                             i.issue_date.substr(8, 2));
  if (issued.empty()) return rt::Status::Invalid("Zla data faktury " + i.issue_date);
  // First day of the following month: for December 12 % 12 + 1 gives 1 and the year goes up by
  // one, for January 1 % 12 + 1 gives 2 in the same year.
  const rt::Date next =
      rt::Date::fromYmd(issued.year() + (issued.month() == 12), issued.month() % 12 + 1, 1);
  std::vector<Period*> months;
  for (const rt::Date month : {issued, next}) {
    auto p = period(tax::periodDir(month));
    if (!p.ok()) return p.status();
    months.push_back(*p);
  }
  // The document holding the number first, in either month.
  for (Period* p : months)
    if (auto it = p->by_ksef.find(i.ksef_number); it != p->by_ksef.end())
      return std::optional<Booked>(p->docs[it->second]);
  // Second try, by a key such as "5250000007|FZ/1". The document found may already hold a
  // different KSeF number and is returned all the same, so callers must look at its ksef before
  // treating it as free. An invoice with a blank number matches nothing here.
  const std::string number = bookedNumber(i.number);
  if (number.empty()) return std::optional<Booked>();
  const std::string key = nipDigits(i.seller_nip, "") + "|" + number;
  for (Period* p : months)
    if (auto it = p->by_invoice.find(key); it != p->by_invoice.end())
      return std::optional<Booked>(p->docs[it->second]);
  return std::optional<Booked>();
}

// Brings the index in line with the disk. A month not loaded yet needs nothing, as it will be read
// with the number in place. rd and nrd are compared exactly as period read them, padding included,
// although takeInto trims both; the ksef inside b is ignored.
void PurchaseBook::took(const Booked& b, const std::string& ksef) {
  auto it = periods_.find(b.hh);
  if (it == periods_.end()) return;
  for (size_t n = 0; n < it->second.docs.size(); ++n) {
    Booked& d = it->second.docs[n];
    if (d.rd != b.rd || d.nrd != b.nrd) continue;
    d.ksef = ksef;
    it->second.by_ksef[ksef] = n;
  }
}

rt::Result<std::optional<Booked>> findPurchase(shell::Session& s, const ReceivedInvoice& i) {
  return PurchaseBook(s).find(i);
}

rt::Status takeInto(shell::Session& s, const ReceivedInvoice& i, const std::string& hh,
                    const std::string& rd, const std::string& nrd) {
  rt::table::WorkArea a(s.fs());
  const std::string path = s.path(hh + "\\dowod.dbf");
  if (!s.fs().exists(path)) return rt::Status::NotFound("Brak pliku " + hh + "\\dowod");
  if (rt::Status st = a.open(path, "dowod"); !st.ok()) return st;
  namespace d = store::dowod;
  // Stays the answer if the loop ends without a match.
  rt::Status out = rt::Status::NotFound("Brak dowodu " + rt::trimAll(rd) + " " + rt::trimAll(nrd));
  if (!rt::table::has(a, d::NR_KSEF)) {
    out = rt::Status::Invalid("Dowody bez pola NR_KSEF (brak KSEF.TXT)");
  } else {
    // From here on failures set out and break instead of returning, so that the table is closed at
    // the end on each path. The first undeleted record with this rd and nrd decides.
    for (uint32_t n = 1; n <= a.lastRec(); ++n) {
      if (rt::Status st = a.goTo(n); !st.ok()) {
        out = st;
        break;
      }
      if (a.deleted() || rt::trimAll(rt::table::text(a, d::RD)) != rt::trimAll(rd) ||
          rt::trimAll(rt::table::text(a, d::NRD)) != rt::trimAll(nrd))
        continue;
      const std::string held = rt::trimAll(rt::table::text(a, d::NR_KSEF));
      if (rt::table::text(a, d::S_Z) != "Z") {
        out = rt::Status::Invalid(rt::trimAll(rd) + " " + rt::trimAll(nrd) + " nie jest zakupem");
      } else if (held == i.ksef_number) {
        // Taking the same invoice twice succeeds without a second write.
        out = rt::Status::Ok();
      } else if (!held.empty()) {
        out = rt::Status::Invalid(rt::trimAll(rd) + " " + rt::trimAll(nrd) + " ma juz numer KSeF " +
                                  held);
      } else {
        // Another station linking the same document meanwhile is a clash.
        auto shown = a.get(d::NR_KSEF);
        store::Edit e(s);
        e.record(a, n).change(d::NR_KSEF, shown.ok() ? *shown : rt::Value(std::string()),
                              rt::Value(i.ksef_number));
        out = e.write();
        // Only the text is replaced by one for the operator; the code stays for callers that test
        // it.
        if (!out.ok()) out = rt::Status(out.code(), store::editMessage(out));
      }
      break;
    }
  }
  store::closeLogged(s, a);
  return out;
}

// Stops at the first error. Documents linked before it keep their numbers, but the count is then
// not returned. A proposal that already holds any KSeF number is passed over.
rt::Result<int> assignPurchases(shell::Session& s, const std::vector<ReceivedInvoice>& list) {
  int taken = 0;
  PurchaseBook book(s);
  for (const ReceivedInvoice& i : list) {
    auto b = book.find(i);
    if (!b.ok()) return b.status();
    if (!*b || !(*b)->ksef.empty()) continue;
    if (rt::Status st = takeInto(s, i, (*b)->hh, (*b)->rd, (*b)->nrd); !st.ok()) return st;
    book.took(**b, i.ksef_number);
    ++taken;
  }
  return taken;
}

rt::Result<std::vector<ReceivedInvoice>> fetchPurchases(shell::Session& s, Transport& http,
                                                        rt::Date from, rt::Date to,
                                                        std::function<void(int)> sleep) {
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  auto token = readToken(s);
  if (!token.ok()) return token.status();
  Client c(*cfg, http, std::move(sleep));
  if (rt::Status st = c.authenticate(firmNip(s, *cfg), *token); !st.ok()) return st;
  auto list = c.received(iso(from), iso(to));
  if (!list.ok()) return list.status();
  std::error_code ec;
  // The "x" is only a last component for parent_path to drop, leaving the zakupy folder. ec is not
  // looked at here: if the folder is missing, opening the file below fails and reports it.
  std::filesystem::create_directories(
      std::filesystem::path(s.path("ksef\\zakupy\\x")).parent_path(), ec);
  for (const ReceivedInvoice& i : *list) {
    // Checked before the number is used in a request or a path. One bad number ends the whole
    // fetch, while files already stored remain.
    if (!plainNumber(i.ksef_number))
      return rt::Status::Corrupt("KSeF podal zly numer faktury: " + i.ksef_number.substr(0, 40));
    auto file = c.invoiceFile(i.ksef_number);
    if (!file.ok()) return file.status();
    const std::string path = s.path("ksef\\zakupy\\" + i.ksef_number + ".xml");
    // Written under a temporary name and renamed once complete, so a failed write does not leave a
    // partial file under the .xml name. The inner block closes the stream before the rename.
    const std::string tmp = path + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << *file;
      out.flush();
      if (!out) return rt::Status::Io("Nie moge zapisac " + path);
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) return rt::Status::Io("Nie moge zapisac " + path);
  }
  return list;
}

rt::Result<std::vector<ReceivedInvoice>> fetchPurchases(shell::Session& s, rt::Date from,
                                                        rt::Date to) {
  // The settings are read here just for the CA file the transport needs; the other overload loads
  // them again for the client.
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  auto http = curlTransport(cfg->ca_file);
  return fetchPurchases(s, *http, from, to);
}

}  // namespace ksef
