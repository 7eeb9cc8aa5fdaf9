/*
 * Keeps a correction recoverable across a crash by way of two files per station. keepLines gives
 * the working table's file a second name, begin stores the header and the list of writes, written
 * marks each write and undone sets the last mark, in that order. After a restart
 * readCorrectionMarker turns the stored text back into a CorrectionMarker, and
 * dropCorrectionMarker ends the matter. Writing and parsing share one table of header fields, so
 * both follow the same names.
 */
#include "documents/correction_journal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "documents/kinds.h"
#include "rt/core/xtext.h"
#include "shell/base/vars.h"
#include "store/station.h"

namespace documents {

using rt::Value;

namespace {

constexpr std::string_view kHead = "SKLAD POPRAWA 1";

// Station 7 gives rob\popr07 and station 12 gives rob\popr12: the modulo keeps the number to two
// digits, and the zero pads a short one.
std::string stem(shell::Session& s) {
  std::string n = std::to_string(static_cast<int>(s.vars()[shell::STACJA]) % 100);
  if (n.size() < 2) n = "0" + n;
  return "rob\\popr" + n;
}

// The header's fields by name, each read from and put into a Document.
struct HeaderField {
  // This name is written into the marker and looked up again on reading, so renaming it makes the
  // value in a marker already stored go unread.
  const char* name;
  std::function<Value(const Document&)> get;
  std::function<void(Document&, const Value&)> put;
};

// The lambdas capture the pointer to member by value, so one helper serves every text field. A
// value of another type is passed over and the field keeps its default; number and date do the
// same.
template <typename M>
HeaderField text(const char* name, M Header::*m) {
  return {name, [m](const Document& d) { return Value(d.h.*m); },
          [m](Document& d, const Value& v) {
            if (v.isText()) d.h.*m = v.text();
          }};
}
HeaderField number(const char* name, double Header::*m) {
  return {name, [m](const Document& d) { return Value(d.h.*m); },
          [m](Document& d, const Value& v) {
            if (v.isNum()) d.h.*m = v.num();
          }};
}
HeaderField date(const char* name, rt::Date Header::*m) {
  return {name, [m](const Document& d) { return Value(d.h.*m); },
          [m](Document& d, const Value& v) {
            if (v.isDate()) d.h.*m = v.date();
          }};
}

// Built once, on first use. A header field missing from this table is lost over a restart. The
// order only sets the order of the H lines, since reading goes by name. M2_WARTOSC lies in the
// Document itself, not in its Header, so it needs lambdas of its own.
const std::vector<HeaderField>& headerFields() {
  static const std::vector<HeaderField> f = {
      text("M_RD", &Header::M_RD),
      text("M_NRD", &Header::M_NRD),
      date("M_DATA", &Header::M_DATA),
      text("M_SPZ", &Header::M_SPZ),
      number("M_TEZ", &Header::M_TEZ),
      date("M_TERMIN", &Header::M_TERMIN),
      text("M_MAG", &Header::M_MAG),
      text("M_ODB", &Header::M_ODB),
      text("M_NODB", &Header::M_NODB),
      text("M_NODB1", &Header::M_NODB1),
      text("M_NODB2", &Header::M_NODB2),
      text("M_KODB", &Header::M_KODB),
      text("M_MODB", &Header::M_MODB),
      text("M_UODB", &Header::M_UODB),
      text("M_REGON", &Header::M_REGON),
      text("M_NIP_KRAJ", &Header::M_NIP_KRAJ),
      text("M_TEL", &Header::M_TEL),
      text("M_BODB", &Header::M_BODB),
      text("M_NRBO", &Header::M_NRBO),
      text("M_ODBIORCA", &Header::M_ODBIORCA),
      text("M_ODBIORC1", &Header::M_ODBIORC1),
      date("M_DATA_FA", &Header::M_DATA_FA),
      text("M_WALUTA", &Header::M_WALUTA),
      number("M_KURS", &Header::M_KURS),
      number("M_KURS_1", &Header::M_KURS_1),
      number("M_DOLAR", &Header::M_DOLAR),
      number("M_RABAT", &Header::M_RABAT),
      number("M_RABAT2", &Header::M_RABAT2),
      text("M_KIER", &Header::M_KIER),
      text("M_KOMU", &Header::M_KOMU),
      text("M_STOPA", &Header::M_STOPA),
      {"M2_WARTOSC", [](const Document& d) { return Value(d.M2_WARTOSC); },
       [](Document& d, const Value& v) {
         if (v.isNum()) d.M2_WARTOSC = v.num();
       }},
  };
  return f;
}

// Empty parts are kept: "H, tab, M_TEL, tab" gives three, the last one empty. There is at least
// one part even for an empty line, so w[0] in the parser exists. The parts are views into the line
// and live no longer than its text.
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

}  // namespace

std::string correctionMarkerPath(shell::Session& s) { return s.path(stem(s) + ".txt"); }
std::string correctionLinesPath(shell::Session& s) { return s.path(stem(s) + ".dbf"); }

// keepLines runs before begin, so a stop between the two leaves the .dbf alone; that counts as
// pending too.
bool correctionPending(shell::Session& s) {
  return s.fs().exists(correctionMarkerPath(s)) || s.fs().exists(correctionLinesPath(s));
}

// One P line, one H line per field, a J line, then the undo list. The list must come last, because
// the marks are written right behind the text.
std::string correctionMarkerText(const CorrectionMarker& m) {
  std::string t(kHead);
  t += "\nP\t" + journalValue(Value(m.period)) + "\n";
  for (const HeaderField& f : headerFields())
    t += std::string("H\t") + f.name + "\t" + journalValue(f.get(m.doc)) + "\n";
  t += "J\n";
  t += postingJournalText(m.undo);
  return t;
}

rt::Result<CorrectionMarker> parseCorrectionMarker(std::string_view text) {
  auto bad = [] { return rt::Status::Corrupt("znacznik poprawy dowodu uszkodzony"); };
  CorrectionMarker m;
  m.doc.mode = Mode::kCorrect;
  // j is the newline that ends the last header line, not the J itself.
  const size_t j = text.find("\nJ\n");
  // Cut short before its list (even before its first line): nothing was
  // written.
  if (j == std::string_view::npos) return m;
  // Once the J line is there, a fault above it is corruption and no longer an early end.
  if (text.substr(0, kHead.size()) != kHead) return bad();
  // Past the heading and its newline: 15 characters, so reading starts at 16.
  size_t at = kHead.size() + 1;
  // The last header line ends at j, which brings at to j + 1 and stops the loop in front of the J.
  while (at < j + 1) {
    const size_t nl = text.find('\n', at);
    const auto w = split(text.substr(at, nl - at));
    at = nl + 1;
    Value v;
    if (w[0] == "P" && w.size() == 2 && parseJournalValue(w[1], v) && v.isText()) {
      m.period = v.text();
    } else if (w[0] == "H" && w.size() == 3 && parseJournalValue(w[2], v)) {
      // A name not in the table is passed over without an error; a line of the wrong shape is
      // refused below.
      for (const HeaderField& f : headerFields())
        if (w[1] == f.name) f.put(m.doc, v);
    } else {
      return bad();
    }
  }
  const std::string_view list = text.substr(j + 3);
  auto undo = parsePostingJournal(list);
  if (!undo.ok()) return undo.status();
  m.undo = std::move(*undo);
  // The marks start right behind the E line. With 3 parts they take places 0 to 2 and the U stands
  // at place 3, so it is found by position even when a "+" is missing. The test for npos comes
  // first in the condition because mark has no meaning without an E line.
  if (m.undo.complete) {
    const size_t end = list.find("\nE\n");
    const size_t mark = end + 3 + m.undo.parts.size();
    m.undone = end != std::string_view::npos && mark < list.size() && list[mark] == 'U';
  }
  return m;
}

rt::Result<CorrectionMarker> readCorrectionMarker(shell::Session& s) {
  auto text = rt::io::readWholeFile(s.fs(), correctionMarkerPath(s));
  if (!text.ok()) return text.status();
  auto m = parseCorrectionMarker(*text);
  if (!m.ok()) return m.status();
  // The kind is not stored in the marker, only its M_RD. When the lookup finds nothing the kind
  // stays at its default and the read still succeeds.
  if (auto k = findKind(s, m->doc.h.M_RD)) m->doc.kind = *k;
  return m;
}

rt::Status CorrectionJournal::keepLines(rt::table::WorkArea& dd) {
  RT_TRY(s_.fs().makeDirs(s_.path("rob")));
  // The lines must be in the file before it gets its second name.
  RT_TRY(dd.commit());
  shell::Session& s = s_;
  const std::string dd_file = dd.path();
  const std::string copy = correctionLinesPath(s);
  const std::string fresh = copy + ".new";
  // link fails on a name that exists, so a leftover from an interrupted run goes first.
  if (s.fs().exists(fresh)) RT_TRY(s.fs().remove(fresh));
  // A hard link, not a copy: what is later written to the working table's file shows under both
  // names.
  if (::link(dd_file.c_str(), fresh.c_str()) != 0)
    return rt::Status::Io(fresh + ": " + std::strerror(errno));
  // One step from an old name left by a correction given up to the new.
  return s.fs().rename(fresh, copy);
}

rt::Status CorrectionJournal::begin(const CorrectionMarker& m) {
  const std::string text = correctionMarkerText(m);
  auto f = s_.fs().open(correctionMarkerPath(s_), rt::io::Open::kCreate);
  if (!f.ok()) return f.status();
  file_ = std::move(*f);
  RT_TRY(file_->write(0, text.data(), text.size()));
  // The list must be on disk before the first record is changed, or a crash could leave changes
  // that no list names.
  RT_TRY(file_->sync());
  // The marks are placed from the end of the text: record i at base_ + i, the final U at base_ +
  // parts_.
  base_ = text.size();
  parts_ = m.undo.parts.size();
  return rt::Status::Ok();
}

// Tries twice, then only logs: a lost mark does not stop an undoing already under way.
void CorrectionJournal::written(size_t i) {
  if (!file_) return;
  rt::Status st = file_->write(base_ + i, "+", 1);
  if (!st.ok()) st = file_->write(base_ + i, "+", 1);
  store::logFailure(s_, st, correctionMarkerPath(s_));
}

rt::Status CorrectionJournal::undone() {
  if (!file_) return rt::Status::Ok();
  RT_TRY(file_->write(base_ + parts_, "U", 1));
  RT_TRY(file_->sync());
  // With the file closed, later calls of written and undone do nothing.
  file_.reset();
  return rt::Status::Ok();
}

rt::Status dropCorrectionMarker(shell::Session& s) {
  // A failed removal returns at once, so the lines are kept as long as the marker is. Files
  // already gone are skipped, which lets the call be repeated.
  for (const std::string& f : {correctionMarkerPath(s), correctionLinesPath(s)})
    if (s.fs().exists(f)) RT_TRY(s.fs().remove(f));
  return rt::Status::Ok();
}

}  // namespace documents
