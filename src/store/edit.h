// Locked record edits: the one way business code changes shared records.
// An Edit names the records a step writes (existing ones and appends),
// takes every lock first, all or none, and only then writes; it unlocks on
// every path. A save writes only the fields the operator changed: under
// the lock each is compared with the value the screen started from, and a
// field another station changed meanwhile is a clash, not overwritten.
// Fields derived from others are recomputed under the lock from what is
// stored. A record deleted meanwhile is not written into.
//
// The outcome is an rt::Status the caller must look at:
//   kLocked   a record or the table is held by another station
//   kChanged  clashes (see clashes()); nothing written
//   kNotFound a record was deleted meanwhile; nothing written
//   anything else: the reason the files refused (disk, damage)
// and editMessage() words each the same way everywhere.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace store {

// Seconds a save waits for a record held elsewhere.
inline constexpr double kEditWait = 30;

// The record as it will be written: the stored values with this edit's
// changes over them. Derivations read and set through it.
class EditFields {
 public:
  rt::Value get(std::string_view field) const;
  // What the file holds now, before this edit.
  rt::Value stored(std::string_view field) const;
  double num(std::string_view field) const;
  std::string text(std::string_view field) const;
  bool has(std::string_view field) const;
  void set(std::string_view field, const rt::Value& v);

 private:
  friend class Edit;
  EditFields(rt::table::WorkArea& a, std::map<std::string, rt::Value, std::less<>>& out)
      : a_(a), out_(out) {}
  rt::table::WorkArea& a_;
  std::map<std::string, rt::Value, std::less<>>& out_;
};

// A field changed by another station while the screen was open.
struct Clash {
  std::string field;
  rt::Value stored;  // what the other station wrote
  rt::Value mine;    // what this screen wanted
};

class Edit {
 public:
  class Part {
   public:
    // A field of the screen, with the value it started from and the value
    // it ends with. Written only when they differ; under the lock the
    // stored value must still be `from` (or already `to`). A field left as
    // shown is not written, and when another station changed it meanwhile
    // it is named in changedElsewhere(). On an append every field is
    // written.
    Part& change(std::string_view field, const rt::Value& from, const rt::Value& to);
    // A field the screen computed from others (a gross price): written
    // when it differs from `from`, never a clash; a derivation recomputes
    // it when its sources were changed elsewhere.
    Part& derived(std::string_view field, const rt::Value& from, const rt::Value& to);
    // A field written whatever it holds (a stamp, a mark, a fresh record).
    Part& set(std::string_view field, const rt::Value& to);
    // Recomputes derived fields under the lock, after the changes.
    Part& derive(std::function<void(EditFields&)> fn);
    // Checks under the lock before anything is written (a key taken
    // meanwhile); a failure writes nothing and is the edit's outcome.
    Part& check(std::function<rt::Status(EditFields&)> fn);
    // Marks the record deleted (after its fields are written).
    Part& remove();
    // The record's number: for an append, known once locked.
    uint32_t recno() const { return recno_; }
    // The fields this part will write, known once prepared under the lock.
    const std::map<std::string, rt::Value, std::less<>>& pending() const { return out_; }
    rt::table::WorkArea& area() const { return a_; }

   private:
    friend class Edit;
    Part(rt::table::WorkArea& a, uint32_t recno, bool append)
        : a_(a), recno_(recno), append_(append) {}
    enum class Kind { kField, kDerived, kSet };
    struct Change {
      std::string field;
      rt::Value from, to;
      Kind kind;
    };
    rt::table::WorkArea& a_;
    uint32_t recno_;
    bool append_;
    bool remove_ = false;
    bool locked_ = false;
    std::vector<Change> changes_;
    std::vector<std::function<void(EditFields&)>> derive_;
    std::vector<std::function<rt::Status(EditFields&)>> check_;
    std::map<std::string, rt::Value, std::less<>> out_;
    std::string before_;  // the record's image under the lock
  };

  explicit Edit(shell::Session& s, double wait = kEditWait) : s_(s), wait_(wait) {}
  ~Edit() { release(); }
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  Part& record(rt::table::WorkArea& a, uint32_t recno);
  Part& append(rt::table::WorkArea& a);

  // Takes every lock (existing records first, then the appends), all or
  // none, and runs the comparisons, derivations and checks; only then
  // writes every part. Every lock is released on every path.
  rt::Status write();
  // Run once every lock is held and every part prepared, before the first
  // write (a journal of what follows); a failure writes nothing.
  void beforeWrite(std::function<rt::Status()> fn) { before_write_ = std::move(fn); }
  // Run after each part is committed, with the part's place in the edit.
  void afterPart(std::function<void(size_t)> fn) { after_part_ = std::move(fn); }
  size_t size() const { return parts_.size(); }
  Part& part(size_t i) { return *parts_[i]; }

  const std::vector<Clash>& clashes() const { return clashes_; }
  // Fields another station changed that this edit did not touch: kept as
  // stored, but the screen that showed them was stale.
  const std::vector<std::string>& changedElsewhere() const { return elsewhere_; }
  // The stored value of every field the screen showed stale (clashes and
  // fields changed elsewhere): what a form offers after a refused save.
  const std::map<std::string, rt::Value>& offered() const { return offered_; }

 private:
  rt::Status lock();
  rt::Status lockPart(Part& p);
  rt::Status prepare(Part& p);
  void withdraw(Part& p);
  void release();

  shell::Session& s_;
  double wait_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::vector<Clash> clashes_;
  std::vector<std::string> elsewhere_;
  std::map<std::string, rt::Value> offered_;
  std::function<rt::Status()> before_write_;
  std::function<void(size_t)> after_part_;
};

// Puts fields into the current record of an area this copy holds alone
// (exclusive, or its lock already taken) and commits; a refused write
// leaves the record as it was.
rt::Status putFields(rt::table::WorkArea& a,
                     std::initializer_list<std::pair<std::string_view, rt::Value>> fields);

// Whether two values are the same as stored (text blank-padded alike).
bool sameStored(const rt::Value& a, const rt::Value& b);

// The one wording of an edit that did not go through; `not_done` says what
// the operator lost ("zapis nie wykonany", "nie skasowana" …).
std::string editMessage(const rt::Status& st, std::string_view not_done = "zapis nie wykonany");
// Tells the operator: editMessage in the message window for 3 seconds.
void showEditFailure(shell::Session& s, const rt::Status& st,
                     std::string_view not_done = "zapis nie wykonany");
// After a save that kept another station's changes to other fields.
std::string keptMessage(const std::vector<std::string>& fields);

}  // namespace store
