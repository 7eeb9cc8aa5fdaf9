/*
 * Keeps the queue of sale invoices on their way to KSeF: one table record and one XML file for
 * each queued invoice. enqueue builds the file and then the record, sendQueue moves waiting
 * records to accepted or refused, and resend puts a refused one back. Where KSeF cannot be
 * reached, records stay queued and are flagged as offline. The invoice header in dowod.dbf is kept
 * in step, with "OFF" first and the KSeF number later. codes and qrPage work from the same stored
 * file that was sent, so the printed hash matches it.
 */
#include "ksef/queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ksef/client.h"
#include "ksef/config.h"
#include "ksef/fa3.h"
#include "ksef/qr.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/kind_keywords.h"
#include "store/names.h"
#include "store/station.h"
#include "store/views.h"
#include "tax/raw_rows.h"

namespace ksef {

namespace {

using rt::Status;
using rt::table::WorkArea;

// OFFLINE holds "T" or "N", STAN one state character, TERMIN the deadline worked out from the
// issue date, PLIK and UPO file names to be resolved by s.path, and BLAD the reason of a refusal.
constexpr auto kHH = store::field("ksef", "HH");
constexpr auto kRD = store::field("ksef", "RD");
constexpr auto kNRD = store::field("ksef", "NRD");
constexpr auto kDATA = store::field("ksef", "DATA");
constexpr auto kSTAN = store::field("ksef", "STAN");
constexpr auto kOFFLINE = store::field("ksef", "OFFLINE");
constexpr auto kTERMIN = store::field("ksef", "TERMIN");
constexpr auto kNR_KSEF = store::field("ksef", "NR_KSEF");
constexpr auto kREF = store::field("ksef", "REF");
constexpr auto kUPO = store::field("ksef", "UPO");
constexpr auto kPLIK = store::field("ksef", "PLIK");
constexpr auto kBLAD = store::field("ksef", "BLAD");

std::string trim(std::string_view s) { return rt::trimAll(s); }

// Creates the table on first use. After a success the caller has to close the area with
// store::closeLogged.
Status openQueue(shell::Session& s, WorkArea& a) {
  const std::string path = s.path(store::tablePath(s, "ksef") + ".dbf");
  if (!s.fs().exists(path) && !store::createTable(s, "ksef"))
    return Status::Io("Nie moge utworzyc kolejki KSeF");
  return a.open(path, "ksef");
}

// Values come back trimmed, so keys compare without their padding. A field that cannot be read
// gives "", the same as a blank one.
std::string field(const WorkArea& a, std::string_view f) {
  auto v = a.get(f);
  return v.ok() ? trim(v->text()) : std::string();
}
// A field that cannot be read or is not a date gives an empty date.
rt::Date dateOf(const WorkArea& a, std::string_view f) {
  auto v = a.get(f);
  return v.ok() && v->type() == rt::Type::kDate ? v->date() : rt::Date();
}

// "ksef\faktury\27_01_FV_12.xml"
std::string fileName(const std::string& hh, const std::string& rd, const std::string& nrd) {
  // hh names the period directory with a separator in its third place: characters 0-1 and 3-4 are
  // taken, so "27\01" with "FV" and "12" gives "27_01_FV_12". An hh shorter than three characters
  // makes substr throw.
  std::string n = hh.substr(0, 2) + "_" + hh.substr(3, 2) + "_" + trim(rd) + "_" + trim(nrd);
  // Slashes and other signs in a document number would change the path, so "FV/1" becomes "FV_1".
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return "ksef\\faktury\\" + n + ".xml";
}

// Writes to a temporary name and renames it over the target, so a reader finds the old file or the
// complete new one.
Status writeFile(shell::Session& s, const std::string& name, const std::string& bytes) {
  const std::filesystem::path p = s.path(name);
  std::error_code ec;
  // The error is not looked at here: without the directory the stream below fails to open and
  // reports it.
  std::filesystem::create_directories(p.parent_path(), ec);
  const std::string tmp = p.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing brings out write errors before the check, and the end of the block closes the
    // stream before the rename.
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return Status::Io("Nie moge zapisac " + name);
    }
  }
  std::filesystem::rename(tmp, p, ec);
  if (ec) return Status::Io("Nie moge zapisac " + name);
  return Status::Ok();
}

rt::Result<std::string> readFile(shell::Session& s, const std::string& name) {
  std::ifstream in(s.path(name), std::ios::binary);
  if (!in) return Status::NotFound("Brak pliku " + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// NR_KSEF of the document's header, where the tables have the field.
Status markHeader(shell::Session& s, const QueueEntry& q, const std::string& value) {
  WorkArea a(s.fs());
  const std::string path = s.path(q.hh + "\\dowod.dbf");
  // A period without a header table has nothing to mark, which counts as success. The same holds
  // for a table without the NR_KSEF field and for a document that is not found.
  if (!s.fs().exists(path)) return Status::Ok();
  if (Status st = a.open(path, "dowod"); !st.ok()) return st;
  Status out = Status::Ok();
  if (rt::table::has(a, store::dowod::NR_KSEF)) {
    for (uint32_t n = 1; n <= a.lastRec(); ++n) {
      // Errors break out of the loop instead of returning, so that the table is closed below on
      // this path as well.
      if (Status st = a.goTo(n); !st.ok()) {
        out = st;
        break;
      }
      if (a.deleted() || field(a, store::dowod::RD) != trim(q.rd) ||
          field(a, store::dowod::NRD) != trim(q.nrd))
        continue;
      // A header that already holds the value is not written again, so repeating the "OFF" mark
      // costs no edit.
      if (field(a, store::dowod::NR_KSEF) == value) break;
      store::Edit e(s);
      e.record(a, n).set(store::dowod::NR_KSEF, rt::Value(value));
      out = e.write();
      break;
    }
  }
  store::closeLogged(s, a);
  return out;
}

// Sets the given fields of one queue record in a single edit. recno is the physical record number
// that readQueue put in the entry.
Status update(shell::Session& s, uint32_t recno,
              const std::vector<std::pair<std::string_view, rt::Value>>& fields) {
  WorkArea a(s.fs());
  if (Status st = openQueue(s, a); !st.ok()) return st;
  store::Edit e(s);
  auto& part = e.record(a, recno);
  for (const auto& [f, v] : fields) part.set(f, v);
  Status st = e.write();
  store::closeLogged(s, a);
  return st;
}

std::string sellerNip(shell::Session& s, const Config& c) {
  // The configured NIP comes before the firm's own record. When neither can be read the result is
  // "", with no error.
  if (!c.nip.empty()) return nipDigits(c.nip, "");
  WorkArea a(s.fs());
  if (!a.open(s.path("firma.dbf"), "firma", rt::table::Share::kShared).ok()) return "";
  std::string nip;
  if (a.goTo(1).ok())
    nip = nipDigits(field(a, store::firma::REGON), field(a, store::firma::NIP_KRAJ));
  store::closeLogged(s, a);
  return nip;
}

}  // namespace

// Answers for Polish public holidays: the fixed dates, then the days counted from Easter. An empty
// date is no holiday.
bool publicHoliday(rt::Date d) {
  if (d.empty()) return false;
  const int y = d.year(), m = d.month(), day = d.day();
  struct Fixed {
    int m, d;
  };
  static constexpr Fixed kFixed[] = {{1, 1},  {1, 6},   {5, 1},   {5, 3},  {8, 15},
                                     {11, 1}, {11, 11}, {12, 25}, {12, 26}};
  for (const Fixed& f : kFixed)
    if (f.m == m && f.d == day) return true;
  // Christmas Eve is a public holiday from 2025 on, so earlier years must not count it.
  if (m == 12 && day == 24 && y >= 2025) return true;
  // Easter Sunday by the Gregorian computus (Meeus/Jones/Butcher).
  const int a = y % 19, b = y / 100, c = y % 100, dd = b / 4, e = b % 4, f = (b + 8) / 25,
            g = (b - f + 1) / 3, h = (19 * a + b - dd - g + 15) % 30, i = c / 4, k = c % 4,
            l = (32 + 2 * e + 2 * i - h - k) % 7, mm = (a + 11 * h + 22 * l) / 451,
            month = (h + l - 7 * mm + 114) / 31, first = (h + l - 7 * mm + 114) % 31 + 1;
  // For 2026 the terms are a = 12, h = 12, l = 2 and mm = 0. Then 12 + 2 + 114 = 128 gives month
  // 128 / 31 = 4 and day 128 % 31 + 1 = 5, so Easter is 5 April.
  const rt::Date easter = rt::Date::fromYmd(y, month, first);
  const int after = d - easter;
  // The offsets are Easter Sunday and Monday, Pentecost (49) and Corpus Christi (60). In 2026 the
  // last two fall on 24 May and 4 June.
  return after == 0 || after == 1 || after == 49 || after == 60;
}

// Gives the first working day after the issue date, where dow() 1 is Sunday and 7 Saturday. An
// invoice of Friday 3 April 2026 passes Saturday, Easter Sunday and Easter Monday and is due on
// Tuesday 7 April.
rt::Date offlineDeadline(rt::Date issued) {
  rt::Date d = issued + 1;
  while (d.dow() == 1 || d.dow() == 7 || publicHoliday(d)) d = d + 1;
  return d;
}

rt::Result<std::vector<QueueEntry>> readQueue(shell::Session& s) {
  std::vector<QueueEntry> out;
  WorkArea a(s.fs());
  // A missing table reads as an empty queue. openQueue would create it, which a mere look at the
  // queue should not do.
  if (!s.fs().exists(s.path(store::tablePath(s, "ksef") + ".dbf"))) return out;
  if (Status st = openQueue(s, a); !st.ok()) return st;
  for (uint32_t n = 1; n <= a.lastRec(); ++n) {
    if (Status st = a.goTo(n); !st.ok()) {
      store::closeLogged(s, a);
      return st;
    }
    if (a.deleted()) continue;
    QueueEntry q;
    // Deleted records are skipped but still counted in n, so recno stays the number that update
    // needs.
    q.recno = n;
    q.hh = field(a, kHH);
    q.rd = field(a, kRD);
    q.nrd = field(a, kNRD);
    q.date = dateOf(a, kDATA);
    q.deadline = dateOf(a, kTERMIN);
    const std::string st = field(a, kSTAN);
    // A blank state counts as queued, so such a record is picked up by the next sending.
    q.state = st.empty() ? kQueued : st[0];
    q.offline = field(a, kOFFLINE) == "T";
    q.ksef = field(a, kNR_KSEF);
    q.upo = field(a, kUPO);
    q.file = field(a, kPLIK);
    q.error = field(a, kBLAD);
    out.push_back(std::move(q));
  }
  store::closeLogged(s, a);
  return out;
}

// Can be repeated for the same document: a live entry ends it with success and no change.
// Otherwise it makes the XML, stores the file and appends the record, in that order, so a record
// points to a file already written.
rt::Status enqueue(shell::Session& s, const std::string& hh, const std::string& rd,
                   const std::string& nrd) {
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  auto queue = readQueue(s);
  if (!queue.ok()) return queue.status();
  // A refused entry does not block a new one. The document then gets another record, and its file
  // is written again under the same name.
  for (const QueueEntry& q : *queue)
    if (q.hh == trim(hh) && q.rd == trim(rd) && q.nrd == trim(nrd) && q.state != kRefused)
      return Status::Ok();
  auto xml = makeFa3(s, hh, rd, nrd, cfg->exempt_basis);
  if (!xml.ok()) return xml.status();
  auto inv = readInvoice(s, hh, rd, nrd);
  if (!inv.ok()) return inv.status();
  const std::string name = fileName(hh, rd, nrd);
  if (Status st = writeFile(s, name, *xml); !st.ok()) return st;
  WorkArea a(s.fs());
  if (Status st = openQueue(s, a); !st.ok()) return st;
  store::Edit e(s);
  // The flag is taken from the configuration at this moment; sendQueue may turn it to "T" later if
  // KSeF cannot be reached.
  e.append(a)
      .set(kHH, rt::Value(hh))
      .set(kRD, rt::Value(rd))
      .set(kNRD, rt::Value(nrd))
      .set(kDATA, rt::Value(inv->issued))
      .set(kSTAN, rt::Value(std::string(1, kQueued)))
      .set(kOFFLINE, rt::Value(cfg->offline ? "T" : "N"))
      .set(kTERMIN, rt::Value(offlineDeadline(inv->issued)))
      .set(kPLIK, rt::Value(name));
  Status st = e.write();
  store::closeLogged(s, a);
  // Issued offline by the firm's choice: OFF in the header until its
  // number comes, as JPK_V7M(3) must show it meanwhile.
  if (st.ok() && cfg->offline) {
    // markHeader looks at the three key fields alone, so the rest of this entry can stay at its
    // defaults.
    QueueEntry q;
    q.hh = hh;
    q.rd = rd;
    q.nrd = nrd;
    st = markHeader(s, q, "OFF");
  }
  return st;
}

namespace {

// The sale invoices of the period (R_P "R" or "K", S_Z "S", kinds that are
// not receipts, pro formas or internal), or only the one given.
rt::Result<std::vector<std::pair<std::string, std::string>>> saleInvoices(
    shell::Session& s, const std::string& hh, const std::string& only_rd = "",
    const std::string& only_nrd = "") {
  // The kind texts are read first, because the exclusions below depend on keywords in the text of
  // each document's kind.
  std::map<std::string, std::string> kinds;
  {
    tax::Rows k;
    if (Status st = k.open(s, hh + "\\slow"); !st.ok()) return st;
    const int rd = k.index(store::slow::RD), opis = k.index(store::slow::OPIS);
    for (uint32_t n = 1; n <= k.count(); ++n) {
      if (Status st = k.read(n); !st.ok()) return st;
      if (!k.deleted()) kinds[trim(k.text(rd))] = k.text(opis);
    }
  }
  std::vector<std::pair<std::string, std::string>> docs;
  tax::Rows h;
  if (Status st = h.open(s, hh + "\\dowod"); !st.ok()) return st;
  namespace d = store::dowod;
  const int rp = h.index(d::R_P), sz = h.index(d::S_Z), rd = h.index(d::RD), nrd = h.index(d::NRD);
  for (uint32_t n = 1; n <= h.count(); ++n) {
    if (Status st = h.read(n); !st.ok()) return st;
    if (h.deleted() || h.text(sz) != "S" || (h.text(rp) != "R" && h.text(rp) != "K")) continue;
    // An empty only_rd switches this filter off and the whole period is taken.
    if (!only_rd.empty() &&
        (trim(h.text(rd)) != trim(only_rd) || trim(h.text(nrd)) != trim(only_nrd)))
      continue;
    // A kind that slow does not list gives an empty text here, since operator[] adds the missing
    // entry.
    const store::KindKeywords kw(kinds[trim(h.text(rd))]);
    using K = store::Keyword;
    if (kw.has(K::kParagon) || kw.has(K::kProforma) || kw.has(K::kWewn)) continue;
    docs.emplace_back(h.text(rd), h.text(nrd));
  }
  return docs;
}

}  // namespace

// Queues the period's sale invoices one by one. A document that enqueue finds invalid is noted by
// its message and the rest go on; another error ends the run. Entries made until then stay, and a
// second run passes over them through the duplicate check in enqueue.
rt::Result<PeriodResult> enqueuePeriod(shell::Session& s, const std::string& hh) {
  PeriodResult out;
  auto found = saleInvoices(s, hh);
  if (!found.ok()) return found.status();
  const auto& docs = *found;
  for (const auto& [rd, nrd] : docs) {
    Status st = enqueue(s, hh, rd, nrd);
    // enqueue also returns Ok for a document already waiting or accepted, so this number includes
    // those.
    if (st.ok())
      ++out.queued;
    else if (st.code() == rt::Code::kInvalid)
      out.refused.push_back(st.message());
    else
      return st;
  }
  return out;
}

rt::Status issue(shell::Session& s, const std::string& hh, const std::string& rd,
                 const std::string& nrd) {
  // Posting names every document it stores: a firm outside KSeF, and a
  // document that is no sale invoice, are no business of the queue.
  if (!s.fs().exists(s.path(kConfigFile))) return Status::Ok();
  auto mine = saleInvoices(s, rt::trimAll(hh), rd, nrd);
  if (!mine.ok()) return mine.status();
  // The filter found no sale invoice under this number, so posting goes on without the queue.
  if (mine->empty()) return Status::Ok();
  if (Status st = enqueue(s, hh, rd, nrd); !st.ok()) return st;
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  // A firm that issues offline by choice leaves the invoice queued; it goes out when sendQueue is
  // called separately.
  if (cfg->offline) return Status::Ok();
  // This sends the whole waiting queue and not just the new invoice. KSeF being out of reach comes
  // back as a report and not as an error, so it does not make the posting fail.
  auto r = sendQueue(s);
  if (!r.ok()) return r.status();
  return Status::Ok();
}

// Puts a refused entry back in the queue with XML made anew from the document as it is now. An
// entry in another state is left alone and gives Ok.
rt::Status resend(shell::Session& s, uint32_t recno) {
  auto queue = readQueue(s);
  if (!queue.ok()) return queue.status();
  for (const QueueEntry& q : *queue) {
    if (q.recno != recno) continue;
    if (q.state != kRefused) return Status::Ok();
    auto cfg = loadConfig(s);
    if (!cfg.ok()) return cfg.status();
    auto xml = makeFa3(s, q.hh, q.rd, q.nrd, cfg->exempt_basis);
    if (!xml.ok()) return xml.status();
    // The file is replaced before the state changes: a sender that already saw the entry as queued
    // could otherwise send the refused text again.
    if (Status st = writeFile(s, q.file, *xml); !st.ok()) return st;
    return update(s, recno, {{kSTAN, rt::Value(std::string(1, kQueued))}, {kBLAD, rt::Value("")}});
  }
  return Status::NotFound("Brak pozycji kolejki KSeF");
}

namespace {

// One sender at a time across the stations: two would send the same
// invoice twice and the second would read as a refused duplicate.
class SendLock {
 public:
  // Takes an flock without waiting, so a second station gets its answer at once. A lock file that
  // cannot be opened also counts as not held.
  explicit SendLock(shell::Session& s) {
    const std::string path = s.path("ksef\\wysylka.lck");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~SendLock() {
    // Closing the descriptor drops the lock, and the system does the same when the process dies.
    // The file itself stays: if it were deleted, two stations could hold locks on different files
    // of the same name.
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

rt::Result<SendReport> sendQueue(shell::Session& s, Transport& http,
                                 std::function<void(int)> sleep) {
  // Taken before the queue is read, so that the list cannot still show an invoice another station
  // has just sent.
  SendLock lock(s);
  if (!lock.held()) return Status::Locked("Wysylka do KSeF trwa na innej stacji");
  SendReport rep;
  auto queue = readQueue(s);
  if (!queue.ok()) return queue.status();
  std::vector<QueueEntry> todo;
  for (const QueueEntry& q : *queue)
    if (q.state == kQueued) todo.push_back(q);
  // With nothing to send the run ends before the configuration and the token are needed.
  if (todo.empty()) return rep;
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  auto token = readToken(s);
  if (!token.ok()) return token.status();

  // KSeF out of reach: what waits is issued offline, "OFF" in the header.
  auto offline = [&](const std::string& why) -> rt::Result<SendReport> {
    rep.unreachable = true;
    rep.message = why;
    // Entries keep their queued state, so the next run tries them again. What changes is the
    // offline flag and the header mark, both of which may already be set.
    for (const QueueEntry& q : todo) {
      ++rep.left;
      if (!q.offline)
        if (Status st = update(s, q.recno, {{kOFFLINE, rt::Value("T")}}); !st.ok()) return st;
      if (q.ksef.empty())
        if (Status st = markHeader(s, q, "OFF"); !st.ok()) return st;
    }
    return rep;
  };

  Client c(*cfg, http, std::move(sleep));
  Status st = c.authenticate(sellerNip(s, *cfg), *token);
  // kIo is taken as KSeF being out of reach and switches to offline issue. Other failures, here
  // and in openSession, go back to the caller with the queue unchanged.
  if (st.code() == rt::Code::kIo) return offline(st.message());
  if (!st.ok()) return st;
  st = c.openSession();
  if (st.code() == rt::Code::kIo) return offline(st.message());
  if (!st.ok()) return st;
  for (size_t i = 0; i < todo.size(); ++i) {
    const QueueEntry& q = todo[i];
    auto xml = readFile(s, q.file);
    if (!xml.ok()) {
      // An unreadable file holds back its own invoice: the entry stays queued and the loop goes
      // on.
      ++rep.left;
      rep.message = xml.status().message();
      continue;
    }
    auto ref = c.send(*xml, q.offline);
    // A failed send is carried over as the result of the wait, so the checks below handle both
    // calls.
    rt::Result<SentInvoice> r = ref.ok() ? c.wait(*ref) : rt::Result<SentInvoice>(ref.status());
    if (!r.ok() && r.status().code() == rt::Code::kIo) {
      todo.erase(todo.begin(), todo.begin() + static_cast<long>(i));
      return offline(r.status().message());
    }
    // A result that is not accepted is final from code 300 up: 150 leaves the invoice queued, 450
    // refuses it. An error other than kIo counts as a refusal too.
    if (!r.ok() || (!r->accepted() && r->code >= 300)) {
      const std::string why = r.ok() ? std::to_string(r->code) + ": " + r->description +
                                           (r->details.empty() ? "" : " (" + r->details + ")")
                                     : r.status().message();
      ++rep.refused;
      // The reference is kept if the send got that far, and the reason is cut to 254 characters
      // for the field.
      if (Status w = update(s, q.recno,
                            {{kSTAN, rt::Value(std::string(1, kRefused))},
                             {kREF, rt::Value(ref.ok() ? *ref : std::string())},
                             {kBLAD, rt::Value(why.substr(0, 254))}});
          !w.ok())
        return w;
      continue;
    }
    if (!r->accepted()) {  // still processing after every poll: asked again next time
      ++rep.left;
      continue;
    }
    std::string upo_name;
    // A UPO that cannot be fetched leaves its name empty; the invoice is recorded as accepted all
    // the same.
    if (auto upo = c.upo(r->ksef_number); upo.ok()) {
      upo_name = "ksef\\upo\\" + r->ksef_number + ".xml";
      if (Status w = writeFile(s, upo_name, *upo); !w.ok()) return w;
    }
    // The queue record comes before the header, so a failed header write cannot leave the accepted
    // invoice waiting to be sent again.
    if (Status w = update(s, q.recno,
                          {{kSTAN, rt::Value(std::string(1, kAccepted))},
                           {kNR_KSEF, rt::Value(r->ksef_number)},
                           {kREF, rt::Value(*ref)},
                           {kUPO, rt::Value(upo_name)},
                           {kBLAD, rt::Value("")}});
        !w.ok())
      return w;
    // This replaces an "OFF" set while the invoice was waiting.
    if (Status w = markHeader(s, q, r->ksef_number); !w.ok()) return w;
    ++rep.sent;
  }
  // The results are already stored by now, so a failed close is just a message, and it does not
  // push out an earlier one.
  if (Status cl = c.close(); !cl.ok() && rep.message.empty()) rep.message = cl.message();
  return rep;
}

rt::Result<std::string> kod1(shell::Session& s, const QueueEntry& e) {
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  // The hash is taken from the stored file that sendQueue reads, not from newly made XML, which
  // might differ in some byte.
  auto file = readFile(s, e.file);
  if (!file.ok()) return file.status();
  return kod1Link(cfg->qr, sellerNip(s, *cfg), e.date, *file);
}

rt::Result<Codes> codes(shell::Session& s, const QueueEntry& e) {
  auto link = kod1(s, e);
  if (!link.ok()) return link.status();
  // The KSeF number is shown once the entry is accepted and holds a real number; until then the
  // label reads "OFFLINE".
  Codes out{*link, e.state == kAccepted && !e.ksef.empty() && e.ksef != "OFF" ? e.ksef : "OFFLINE",
            "", ""};
  // An invoice issued offline also proves its issuer, when the firm has
  // an offline certificate.
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  // Without both conditions kod2 stays empty, and qrPdf then draws a single symbol.
  if (e.offline && !cfg->offline_serial.empty()) {
    auto key = readOfflineKey(s);
    if (!key.ok()) return key.status();
    auto file = readFile(s, e.file);
    if (!file.ok()) return file.status();
    const std::string nip = sellerNip(s, *cfg);
    // The firm stands both as the login context, of type "Nip", and as the seller, so its number
    // goes in twice.
    auto l2 = kod2Link(cfg->qr, "Nip", nip, nip, cfg->offline_serial, *file, *key);
    if (!l2.ok()) return l2.status();
    out.kod2 = *l2;
    out.label2 = "CERTYFIKAT";
  }
  return out;
}

rt::Result<std::string> qrPage(shell::Session& s, const QueueEntry& e) {
  auto c = codes(s, e);
  if (!c.ok()) return c.status();
  std::string name = e.file;
  // The PDF takes the invoice file's base name: "ksef\faktury\27_01_FV_12.xml" leads to
  // "ksef\qr\27_01_FV_12.pdf". Calling it again replaces that file.
  if (const size_t slash = name.rfind('\\'); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.ends_with(".xml")) name.resize(name.size() - 4);
  const std::string out = s.path("ksef\\qr\\" + name + ".pdf");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
  if (Status st = qrPdf(out, c->kod1, c->label1, c->kod2, c->label2); !st.ok()) return st;
  return out;
}

rt::Result<SendReport> sendQueue(shell::Session& s) {
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  // The transport is handed on by reference, so it has to live here until the sending is over.
  auto http = curlTransport(cfg->ca_file);
  return sendQueue(s, *http);
}

}  // namespace ksef
