#include "store/edit.h"

#include <algorithm>
#include <cmath>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace store {

namespace {

rt::Value storedValue(const rt::table::WorkArea& a, std::string_view field) {
  auto v = a.get(field);
  return v.ok() ? *v : rt::Value();
}

// Puts a record back as it was before a refused write (which may have
// reached the file in part), with its keys.
rt::Status putBack(rt::table::WorkArea& a, const std::string& before, bool keys) {
  rt::Status st = a.discardChanges(before);
  // Keys are repaired only once the old image is back, since they must match the restored fields.
  if (st.ok() && keys) st = a.repairKeys(a.recno());
  return st;
}

std::string names(const std::vector<std::string>& fields) {
  std::string out;
  for (const std::string& f : fields) out += (out.empty() ? "" : ", ") + f;
  return out;
}

}  // namespace

bool sameStored(const rt::Value& a, const rt::Value& b) {
  // Text fields come back padded to their width, so "A" and "A     " count as equal.
  if (a.isText() && b.isText()) return rt::trimRight(a.text()) == rt::trimRight(b.text());
  // Numbers as a field keeps them: a screen's 12.3 is the stored 12.30.
  if (a.isNum() && b.isNum()) return std::fabs(a.num() - b.num()) < 5e-9;
  return rt::identical(a, b);
}

// Pending changes win over the file, so a derivation sees values set by the changes and by earlier
// derivations.
rt::Value EditFields::get(std::string_view field) const {
  auto it = out_.find(field);
  return it != out_.end() ? it->second : storedValue(a_, field);
}

rt::Value EditFields::stored(std::string_view field) const { return storedValue(a_, field); }

// A missing or non-numeric field counts as 0, so a calculation needs no test of its own but cannot
// tell the two apart.
double EditFields::num(std::string_view field) const {
  const rt::Value v = get(field);
  return v.isNum() ? v.num() : 0;
}

std::string EditFields::text(std::string_view field) const {
  const rt::Value v = get(field);
  return v.isText() ? v.text() : std::string();
}

bool EditFields::has(std::string_view field) const { return a_.fieldIndex(field) >= 0; }

void EditFields::set(std::string_view field, const rt::Value& v) {
  if (has(field)) out_[std::string(field)] = v;
}

// On an append there is no earlier value to compare with, so the change becomes an unconditional
// set and can never clash.
Edit::Part& Edit::Part::change(std::string_view field, const rt::Value& from, const rt::Value& to) {
  changes_.push_back({std::string(field), from, to, append_ ? Kind::kSet : Kind::kField});
  return *this;
}

Edit::Part& Edit::Part::derived(std::string_view field, const rt::Value& from,
                                const rt::Value& to) {
  if (append_ || !sameStored(from, to))
    changes_.push_back({std::string(field), from, to, Kind::kDerived});
  return *this;
}

Edit::Part& Edit::Part::set(std::string_view field, const rt::Value& to) {
  changes_.push_back({std::string(field), rt::Value(), to, Kind::kSet});
  return *this;
}

Edit::Part& Edit::Part::derive(std::function<void(EditFields&)> fn) {
  derive_.push_back(std::move(fn));
  return *this;
}

Edit::Part& Edit::Part::check(std::function<rt::Status(EditFields&)> fn) {
  check_.push_back(std::move(fn));
  return *this;
}

Edit::Part& Edit::Part::remove() {
  remove_ = true;
  return *this;
}

// Parts are held by pointer so that the returned reference stays valid when later parts make the
// vector grow.
Edit::Part& Edit::record(rt::table::WorkArea& a, uint32_t recno) {
  parts_.push_back(std::unique_ptr<Part>(new Part(a, recno, false)));
  return *parts_.back();
}

Edit::Part& Edit::append(rt::table::WorkArea& a) {
  parts_.push_back(std::unique_ptr<Part>(new Part(a, 0, true)));
  return *parts_.back();
}

rt::Status Edit::lockPart(Part& p) {
  rt::Status st =
      p.append_ ? appendIn(s_, p.a_, wait_, true) : lockRecordIn(s_, p.a_, p.recno_, wait_, true);
  if (!st.ok()) return st;
  // Marked before the deleted test below, so that release() also frees a record that turns out to
  // be deleted.
  p.locked_ = true;
  if (p.append_) {
    p.recno_ = p.a_.recno();
    return st;
  }
  if (p.a_.deleted())
    return rt::Status::NotFound(rt::lowerAscii(p.a_.alias()) + ": rekord " +
                                std::to_string(p.recno_) + " skasowany");
  // Copied while the lock is held and before any put, because this image is what a failed write
  // restores.
  p.before_ = std::string(p.a_.table()->buffer());
  return st;
}

// Under the lock: the operator's fields against what is stored now, then
// the derivations and checks over the stored record with the changes.
rt::Status Edit::prepare(Part& p) {
  p.out_.clear();
  // Several parts may share one area: each reads its own record.
  if (!p.append_ && p.a_.recno() != p.recno_) RT_TRY(p.a_.goTo(p.recno_));
  for (const Part::Change& c : p.changes_) {
    if (p.a_.fieldIndex(c.field) < 0) continue;
    const bool mine = c.kind != Part::Kind::kField || !sameStored(c.from, c.to);
    if (c.kind == Part::Kind::kField) {
      const rt::Value now = storedValue(p.a_, c.field);
      if (!mine) {
        // Shown and left alone: the stored value stays, whoever wrote it.
        if (!sameStored(now, c.from)) {
          elsewhere_.push_back(c.field);
          offered_[c.field] = now;
        }
        continue;
      }
      if (!sameStored(now, c.from) && !sameStored(now, c.to)) {
        clashes_.push_back({c.field, now, c.to});
        offered_[c.field] = now;
        continue;
      }
    }
    p.out_[c.field] = c.to;
  }
  EditFields fields(p.a_, p.out_);
  for (auto& fn : p.derive_) fn(fields);
  for (auto& fn : p.check_) RT_TRY(fn(fields));
  return rt::Status::Ok();
}

// An append cannot be taken back from a shared table: the blank record is
// marked deleted, so nothing half-made shows.
void Edit::withdraw(Part& p) {
  // An append whose lock was never obtained has no record to take back, and existing records are
  // left alone.
  if (!p.append_ || !p.locked_) return;
  rt::Status st = p.a_.goTo(p.recno_);
  if (st.ok()) st = p.a_.deleteRecord();
  if (st.ok()) st = p.a_.commit();
  // Left blank and undeleted, the record is dropped at re-indexing.
  if (!st.ok()) logError(s_, "Nie wycofano dopisanego rekordu: " + st.message());
}

rt::Status Edit::lock() {
  clashes_.clear();
  elsewhere_.clear();
  offered_.clear();
  // Appends go last, so a busy existing record stops the edit before a blank record is added to
  // the table.
  std::vector<Part*> order;
  for (auto& p : parts_)
    if (!p->append_) order.push_back(p.get());
  for (auto& p : parts_)
    if (p->append_) order.push_back(p.get());
  rt::Status st;
  for (Part* p : order) {
    st = lockPart(*p);
    if (!st.ok()) break;
  }
  if (st.ok()) {
    for (Part* p : order) {
      st = prepare(*p);
      if (!st.ok()) break;
    }
    // Clashes are judged only after every part is prepared, so the message can name fields from
    // several records. A failed check ends the preparation earlier and takes precedence over them.
    if (st.ok() && !clashes_.empty()) {
      std::vector<std::string> f;
      for (const Clash& c : clashes_) f.push_back(c.field);
      st = rt::Status::Changed(names(f));
    }
  }
  if (!st.ok()) {
    // Withdrawal must come before release(), which clears the locked marks it depends on and gives
    // up the record locks.
    for (Part* p : order) withdraw(*p);
    release();
  }
  return st;
}

rt::Status Edit::write() {
  RT_TRY(lock());
  rt::Status st;
  if (before_write_) {
    st = before_write_();
    if (!st.ok()) {
      for (auto& p : parts_) withdraw(*p);
      release();
      return st;
    }
  }
  size_t written = 0;
  for (; written < parts_.size(); ++written) {
    Part& p = *parts_[written];
    rt::table::WorkArea& a = p.a_;
    // An append still current is filled in place: moving would write it
    // blank first, and a crash between the two would leave it so.
    if (a.recno() != p.recno_) st = a.goTo(p.recno_);
    for (const auto& [f, v] : p.out_) {
      if (!st.ok()) break;
      st = a.put(f, v);
    }
    if (st.ok() && p.remove_) st = a.deleteRecord();
    if (st.ok()) st = a.commit();
    if (!st.ok()) break;
    if (after_part_) after_part_(written);
  }
  if (!st.ok()) {
    // Every lock is still held: the failing record and those written
    // before it go back as they were, so the step is all or none. The
    // failure named is the first one; a put-back's goes to the log.
    for (size_t i = std::min(written + 1, parts_.size()); i-- > 0;) {
      Part& p = *parts_[i];
      // The failing record is still current, its changes unwritten.
      rt::Status back = i == written ? rt::Status::Ok() : p.a_.goTo(p.recno_);
      if (back.ok()) back = putBack(p.a_, p.before_, !p.append_);
      if (!back.ok()) logError(s_, "Nie przywrocono rekordu: " + back.message());
      withdraw(p);
    }
  }
  release();
  return st;
}

void Edit::release() {
  for (auto& p : parts_) {
    if (!p->locked_) continue;
    p->locked_ = false;
    if (p->a_.used()) logFailure(s_, p->a_.unlockRecord(p->recno_), p->a_.alias());
  }
}

rt::Status putFields(rt::table::WorkArea& a,
                     std::initializer_list<std::pair<std::string_view, rt::Value>> fields) {
  // The image is taken before the first put, which would already alter the buffer. It covers the
  // current record only, so the caller must have positioned the area.
  const std::string before = a.table() ? std::string(a.table()->buffer()) : std::string();
  rt::Status st;
  for (const auto& [f, v] : fields) {
    st = a.put(f, v);
    if (!st.ok()) break;
  }
  if (st.ok()) st = a.commit();
  // The first failure is the one told.
  if (!st.ok()) (void)putBack(a, before, true);
  return st;
}

// Success gives an empty text. For a clash the status message is the list of field names built in
// lock(), and in the default case the reason is shown without `not_done`.
std::string editMessage(const rt::Status& st, std::string_view not_done) {
  const std::string tail = " - " + std::string(not_done);
  switch (st.code()) {
    case rt::Code::kOk:
      return {};
    case rt::Code::kLocked:
      return rt::fromUtf8("Kartoteka zajęta na innym stanowisku") + tail;
    case rt::Code::kChanged:
      return "Zmienione na innym stanowisku: " + st.message() + tail;
    case rt::Code::kNotFound:
      return "Kartoteka skasowana na innym stanowisku" + tail;
    default:
      return "Zapis nie wykonany: " + st.message();
  }
}

void showEditFailure(shell::Session& s, const rt::Status& st, std::string_view not_done) {
  showMessage(s, editMessage(st, not_done), 3);
}

std::string keptMessage(const std::vector<std::string>& fields) {
  return "Zapisane - inne stanowisko zmienilo w miedzyczasie: " + names(fields);
}

}  // namespace store
