/*
 * Writes a posting's record list and its progress marks to disk, and on a later start uses them to
 * finish the posting or put its lines back. PostJournal works while the document is posted:
 * keepLines, then begin, then written for each part in order, then finish or keep. repairJournal
 * works afterwards from the two files alone, reading the text back through parsePostingJournal and
 * handing a complete list to completeJournal. The two sides share only the file names, built from
 * the station number, and the text format, so the writer and the parser must change together.
 */
#include "documents/post_journal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "documents/post.h"
#include "documents/post_followups.h"
#include "rt/core/xtext.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

using rt::Value;

namespace {

constexpr std::string_view kHead = "SKLAD POST 1";

// Text goes into the journal as hex so that a tab or line break inside a value can't be taken for
// a separator: "A" followed by a tab becomes "4109".
std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Takes only what hex() writes: an even count of digits, with a to f in lower case. On failure out
// may hold the bytes read so far, so callers must not use it then.
bool unhex(std::string_view h, std::string& out) {
  if (h.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < h.size(); i += 2) {
    auto v = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    const int a = v(h[i]), b = v(h[i + 1]);
    if (a < 0 || b < 0) return false;
    out += static_cast<char>(a * 16 + b);
  }
  return true;
}

std::string num(double x) {
  char buf[40];
  // Seventeen significant digits bring a double back unchanged through strtod; 0.1 is written as
  // 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// The first letter names the type and decode() chooses by it, so a new letter needs a case there
// too. A value of no other type becomes a bare "U" and comes back as an empty Value.
std::string encode(const Value& v) {
  if (v.isNum()) return "N" + num(v.num());
  if (v.isDate()) return "D" + hex(v.date().dtos());
  if (v.isLogic()) return v.logic() ? "LT" : "LF";
  if (v.isText()) return "C" + hex(v.text());
  return "U";
}

bool decode(std::string_view t, Value& v) {
  if (t.empty()) return false;
  std::string s;
  switch (t[0]) {
    case 'N':
      v = Value(std::strtod(std::string(t.substr(1)).c_str(), nullptr));
      return true;
    case 'D':
      if (!unhex(t.substr(1), s)) return false;
      v = Value(rt::Date::fromDtos(s));
      return true;
    case 'L':
      v = Value(t.substr(1) == "T");
      return true;
    case 'C':
      if (!unhex(t.substr(1), s)) return false;
      v = Value(s);
      return true;
    case 'U':
      v = Value();
      return true;
  }
  return false;
}

// Empty fields are kept and the result has at least one element, so w[0] in the parser can be read
// even for an empty line. A document with three empty texts still splits into "D" and three empty
// strings, the four fields its check asks for.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (true) {
    const size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  return out;
}

std::string stationStem(shell::Session& s) {
  // Station 7 gives rob\post07. Just the last two digits count, so 112 gives rob\post12.
  std::string n = std::to_string(static_cast<int>(s.vars()[shell::STACJA]) % 100);
  if (n.size() < 2) n = "0" + n;
  return "rob\\post" + n;
}

std::string journalPath(shell::Session& s) { return s.path(stationStem(s) + ".txt"); }

}  // namespace

std::string postingJournalPath(shell::Session& s) { return journalPath(s); }
std::string journalValue(const Value& v) { return encode(v); }
bool parseJournalValue(std::string_view text, Value& v) { return decode(text, v); }
std::string postingCopyPath(shell::Session& s) { return s.path(stationStem(s) + ".dbf"); }

// One line per item: "D" the document, "P" a part, then an "O" line for each of its fields. A
// count lowered by 3 to 47 reads O, A, the field name, N47, -3, parted by tabs. "E" must come
// last, since its presence is what tells a later start that the whole list was stored.
std::string postingJournalText(const JournalDoc& doc) {
  std::string t(kHead);
  t += "\nD\t" + hex(doc.rd) + "\t" + hex(doc.nrd) + "\t" + hex(doc.dd_path) + "\n";
  for (const JournalPart& p : doc.parts) {
    t += "P\t" + std::to_string(p.area) + "\t" + std::to_string(p.recno) + "\t" +
         (p.append   ? "1"
          : p.remove ? "2"
                     : "0") +
         "\n";
    for (const JournalOp& o : p.ops)
      t += std::string("O\t") + o.kind + "\t" + o.field + "\t" + encode(o.after) + "\t" +
           num(o.delta) + "\n";
  }
  t += "E\n";
  return t;
}

// Unfinished and damaged are different results. Text that stops before "E", even empty text, gives
// a document with complete false, while a full line of unknown shape gives Corrupt.
rt::Result<JournalDoc> parsePostingJournal(std::string_view text) {
  JournalDoc doc;
  auto bad = [] { return rt::Status::Corrupt("dziennik zapisu dokumentu uszkodzony"); };
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;  // a line cut short: the list never finished
    const std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    if (first) {
      if (line != kHead) return bad();
      first = false;
      continue;
    }
    const auto w = split(line);
    if (w[0] == "D" && w.size() == 4) {
      if (!unhex(w[1], doc.rd) || !unhex(w[2], doc.nrd) || !unhex(w[3], doc.dd_path)) return bad();
    } else if (w[0] == "P" && w.size() == 4) {
      JournalPart p;
      p.area = std::atoi(std::string(w[1]).c_str());
      p.recno = static_cast<uint32_t>(std::strtoul(std::string(w[2]).c_str(), nullptr, 10));
      p.append = w[3] == "1";
      p.remove = w[3] == "2";
      doc.parts.push_back(std::move(p));
    } else if (w[0] == "O" && w.size() == 5 && !doc.parts.empty() && w[1].size() == 1) {
      // An operation belongs to the part read last, which is why an "O" line before the first "P"
      // is refused above.
      JournalOp o;
      o.kind = w[1][0];
      o.field = std::string(w[2]);
      if (!decode(w[3], o.after)) return bad();
      o.delta = std::strtod(std::string(w[4]).c_str(), nullptr);
      doc.parts.back().ops.push_back(std::move(o));
    } else if (w[0] == "E" && w.size() == 1) {
      doc.complete = true;
      // The marks that follow: one '+' per part written, in order.
      while (at < text.size() && text[at] == '+') {
        // The count is also the index of the first unmarked part: "++" after the "E" line means
        // parts 0 and 1 are done and work resumes at 2. Counting stops at the first other byte.
        ++doc.written;
        ++at;
      }
      return doc;
    } else {
      return bad();
    }
  }
  return doc;
}

PostJournal::PostJournal(shell::Session& s)
    : s_(s), path_(journalPath(s)), copy_(postingCopyPath(s)) {}

rt::Status PostJournal::keepLines(rt::table::WorkArea& dd) {
  RT_TRY(s_.fs().makeDirs(s_.path("rob")));
  // link() fails when the new name already exists, so a copy left from before has to go first.
  if (s_.fs().exists(copy_)) RT_TRY(s_.fs().remove(copy_));
  // The second name shares the file's contents rather than duplicating them, so the lines must be
  // in the file before it is made.
  RT_TRY(dd.commit());
  // A second name of the working table's file, made in one step and
  // before any write: the start that recreates the working table removes
  // only its own name, so the lines outlive it.
  if (::link(dd.path().c_str(), copy_.c_str()) != 0)
    return rt::Status::Io(copy_ + ": " + std::strerror(errno));
  // Set only once the link exists, so abandon() removes no copy that this object didn't make.
  kept_ = true;
  return rt::Status::Ok();
}

PostJournal::~PostJournal() {
  // Leaving the scope on an error path therefore clears the files as well; after keep() they stay
  // for the next start.
  if (!keep_) abandon();
}

rt::Status PostJournal::begin(const JournalDoc& doc) {
  RT_TRY(s_.fs().makeDirs(s_.path("rob")));
  const std::string text = postingJournalText(doc);
  auto f = s_.fs().open(path_, rt::io::Open::kCreate);
  if (!f.ok()) return f.status();
  // Held before the write, so that a list written only in part is still removed by abandon().
  file_ = std::move(*f);
  RT_TRY(file_->write(0, text.data(), text.size()));
  // Marks start right behind the "E" line, and part i owns the byte at base_ + i.
  base_ = text.size();
  return rt::Status::Ok();
}

// Parts must be marked in order from 0, because the parser counts an unbroken run of marks. A mark
// that fails twice is logged and the posting goes on, since the record itself is already written.
// Without an open list the call does nothing.
void PostJournal::written(size_t i) {
  if (!file_) return;
  rt::Status st = file_->write(base_ + i, "+", 1);
  if (!st.ok()) st = file_->write(base_ + i, "+", 1);
  store::logFailure(s_, st, path_);
}

void PostJournal::abandon() {
  // The list goes first: a copy without a list is only put back.
  if (file_) {
    // The file is closed before its name is removed. Resetting file_ and kept_ also makes a second
    // call, such as the destructor's after finish(), do nothing.
    file_.reset();
    store::logFailure(s_, s_.fs().remove(path_), path_);
  }
  if (kept_) {
    kept_ = false;
    store::logFailure(s_, s_.fs().remove(copy_), copy_);
  }
}

void PostJournal::finish() { abandon(); }

namespace {

// Tells whether the record already holds every `after` value of the part. Fields that can't be
// read are passed over, and a part without operations counts as the same.
bool sameAsAfter(const rt::table::WorkArea& a, const JournalPart& p) {
  for (const JournalOp& o : p.ops) {
    auto v = a.get(o.field);
    if (!v.ok()) continue;
    if (!store::sameStored(*v, o.after)) return false;
  }
  return true;
}

// Writes one part again. maybe_written is true just for the first unmarked part, whose record may
// have been stored before its mark was; the parts behind it are written without that comparison.
rt::Status applyPart(shell::Session& s, const JournalPart& p, bool maybe_written) {
  rt::table::WorkArea& a = s.areas().area(p.area);
  if (!a.used()) return rt::Status::NotFound("obszar " + std::to_string(p.area) + " nie otwarty");
  if (maybe_written || p.remove) {
    RT_TRY(a.goTo(p.recno));
    // A record this posting deletes is done once it is deleted.
    if (p.remove && a.deleted()) return rt::Status::Ok();
    if (maybe_written && !p.remove && !a.deleted() && sameAsAfter(a, p)) return rt::Status::Ok();
  }
  // An appended record gets its `after` values whole, whatever the kind of operation, so doing it
  // twice leaves the same record.
  if (p.append) {
    // A record the posting appended is nobody else's; the mending of cut
    // writes may have marked it deleted while it was still blank.
    RT_TRY(a.lockRecord(p.recno));
    rt::Status st = a.goTo(p.recno);
    if (st.ok() && a.deleted()) st = a.recall();
    for (const JournalOp& o : p.ops)
      if (st.ok()) st = a.put(o.field, o.after);
    if (st.ok()) st = a.commit();
    // The lock is released whether or not the writes succeeded. The status returned is that of the
    // writes; a failed unlock is only logged.
    store::logFailure(s, a.unlockRecord(p.recno), a.alias());
    return st;
  }
  store::Edit e(s);
  store::Edit::Part& part = e.record(a, p.recno);
  if (p.remove) part.remove();
  // Existing records are worked out from what they hold now. With a delta of -3 and 60 stored, 57
  // is written even if the list says 47; a counter at 15 with `after` 14 stays at 15.
  part.derive([&p](store::EditFields& f) {
    for (const JournalOp& o : p.ops) {
      if (o.kind == 'A')
        f.set(o.field, Value(f.num(o.field) + o.delta));
      else if (o.kind == 'M')
        f.set(o.field, Value(std::max(f.num(o.field), o.after.num())));
      else
        f.set(o.field, o.after);
    }
  });
  return e.write();
}

}  // namespace

// With five parts and two marks, part 2 is compared first and parts 3 and 4 are written outright.
// The first failure ends the loop and is returned.
rt::Status completeJournal(shell::Session& s, const JournalDoc& doc) {
  for (size_t i = doc.written; i < doc.parts.size(); ++i)
    RT_TRY(applyPart(s, doc.parts[i], i == doc.written));
  return rt::Status::Ok();
}

namespace {

// Returns true when nothing is left to repair. On false the cause has been shown to the operator,
// and files not yet removed stay on disk.
bool repairJournal(shell::Session& s) {
  const std::string path = journalPath(s);
  const std::string copy = postingCopyPath(s);
  const bool has_list = s.fs().exists(path), has_copy = s.fs().exists(copy);
  if (!has_list && !has_copy) return true;
  // Stays incomplete when there is no list, so a copy found alone takes the branch that puts the
  // lines back.
  JournalDoc doc;
  if (has_list) {
    auto text = rt::io::readWholeFile(s.fs(), path);
    if (!text.ok()) {
      store::showMessage(s, "Nie odczytano " + path + ": " + text.status().message(), 3);
      return false;
    }
    auto parsed = parsePostingJournal(*text);
    if (!parsed.ok()) {
      store::showMessage(s, parsed.status().message(), 3);
      return false;
    }
    doc = std::move(*parsed);
  }
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  if (doc.complete) {
    // Every record the posting had not marked is written now.
    if (rt::Status st = completeJournal(s, doc); !st.ok()) {
      store::logError(s,
                      "Zapis dokumentu " + doc.rd + doc.nrd + " nie dokonczony: " + st.message());
      store::showEditFailure(s, st, "zapis dokumentu nie dokonczony");
      return false;
    }
    // The posted lines are cleared from the working table only after all records are written; left
    // there, they could be posted a second time.
    rt::Status z = dd.used() ? dd.zap() : rt::Status::NotFound("tabela robocza nie otwarta");
    if (z.ok()) z = dd.commit();
    if (!z.ok()) {
      store::showEditFailure(s, z, "wiersze zostaly w tabeli roboczej");
      return false;
    }
    store::logError(s, "Dokonczono zapis dokumentu " + doc.rd + doc.nrd);
    store::showMessage(s, "Dokonczono zapis dokumentu " + doc.rd + rt::trimAll(doc.nrd), 3);
  } else if (has_copy) {
    // Nothing was written: the lines go back where the operator left them.
    rt::Status st = dd.used() ? rt::Status::Ok() : rt::Status::NotFound("tabela robocza");
    // Lines are appended only to an empty table, so a repair repeated after the append doesn't
    // double them.
    if (st.ok() && dd.lastRec() == 0) st = dd.appendFrom(copy);
    if (st.ok()) st = dd.commit();
    if (!st.ok()) {
      store::showEditFailure(s, st, "wiersze dokumentu zostaly w " + copy);
      return false;
    }
    store::showMessage(s, "Dokument nie zapisany - wiersze wrocily do tabeli roboczej", 3);
  }
  // An unfinished list without a copy needs no work and is simply removed here.
  for (const std::string& f : {path, copy}) {
    if (!s.fs().exists(f)) continue;
    rt::Status rm = s.fs().remove(f);
    if (!rm.ok()) {
      store::showEditFailure(s, rm);
      return false;
    }
  }
  return true;
}

}  // namespace

// Each step runs only if the one before it succeeded, so a false result can mean that later steps
// were not tried.
bool REPAIR_POSTING(shell::Session& s) {
  // The document's own journal first: a closing it waited for is
  // completed, then its lines come back.
  return repairJournal(s) && restoreOpeningBalance(s) && finishFollowUps(s);
}

}  // namespace documents
