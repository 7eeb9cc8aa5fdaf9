#include "rt/table/workarea.h"

#include "rt/core/xtext.h"

namespace rt::table {

WorkArea::WorkArea(io::Fs& fs) : fs_(&fs) {}

WorkArea::~WorkArea() { (void)close(); }

Status WorkArea::requireOpen() const {
  if (!table_) return Status::Invalid("no table open in this work area");
  return Status::Ok();
}

const std::string& WorkArea::path() const {
  static const std::string kNone;
  return table_ ? table_->path() : kNone;
}

Status WorkArea::open(const std::string& path, std::string_view alias, Share share) {
  RT_TRY(close());
  std::string p = withExtension(path, ".dbf");
  if (p.size() == path.size() + 4 && !fs_->exists(p) && fs_->exists(path + ".DBF"))
    p = path + ".DBF";
  std::string a = upperAscii(trimAll(alias));
  if (a.empty()) {
    size_t slash = p.find_last_of('/');
    std::string base = p.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.find_last_of('.');
    a = upperAscii(base.substr(0, dot));
  }
  if (owner_) {
    WorkArea* other = owner_->byAlias(a);
    if (other && other != this) return Status::Invalid("alias " + a + " is already in use");
  }
  auto t = DbfFile::open(*fs_, p, {share});
  if (!t.ok()) return t.status();
  table_ = std::move(t.value());
  table_->setBudget(budget_);
  alias_ = a;
  ++generation_;
  controlling_ = 0;
  return goTop();
}

Status WorkArea::close() {
  if (!table_) return Status::Ok();
  Status s = flushRecord();
  Status o = closeOrders();
  if (s.ok()) s = o;
  relations_.clear();
  filter_.reset();
  Status c = table_->close();
  if (s.ok()) s = c;
  table_.reset();
  alias_.clear();
  ++generation_;
  eof_ = bof_ = true;
  found_ = appended_ = keys_captured_ = false;
  return s;
}

int WorkArea::fieldCount() const { return table_ ? table_->fieldCount() : 0; }

int WorkArea::fieldIndex(std::string_view name) const {
  return table_ ? table_->fieldIndex(name) : -1;
}

int WorkArea::recordLen() const { return table_ ? table_->recordLen() : 0; }
int WorkArea::headerLen() const { return table_ ? table_->headerLen() : 0; }

uint32_t WorkArea::lastRec() {
  if (!table_) return 0;
  if (!table_->refreshCount().ok()) return table_->recCount();
  return table_->recCount();
}

std::string WorkArea::structureText(std::string_view name) const {
  return table_ ? table::structureText(name, table_->fields()) : std::string(name);
}

Result<Value> WorkArea::get(int i) const {
  RT_TRY(requireOpen());
  if (i < 0 || i >= table_->fieldCount())
    return Status::Invalid(alias_ + ": no field number " + std::to_string(i + 1));
  return table_->get(i);
}

Result<Value> WorkArea::get(std::string_view name) const {
  RT_TRY(requireOpen());
  int i = table_->fieldIndex(name);
  if (i < 0) return Status::NotFound(alias_ + ": no field " + upperAscii(name));
  return table_->get(i);
}

Status WorkArea::put(int i, const Value& v) {
  RT_TRY(requireOpen());
  if (i < 0 || i >= table_->fieldCount())
    return Status::Invalid(alias_ + ": no field number " + std::to_string(i + 1));
  RT_TRY(prepareChange());
  return table_->put(i, v).context(alias_);
}

Status WorkArea::put(std::string_view name, const Value& v) {
  RT_TRY(requireOpen());
  int i = table_->fieldIndex(name);
  if (i < 0) return Status::NotFound(alias_ + ": no field " + upperAscii(name));
  return put(i, v);
}

// Before the first change of a record its keys are taken, so that leaving it
// touches only the orders whose key really changed.
Status WorkArea::prepareChange() {
  if (table_->phantom()) return Status::Invalid(alias_ + ": no current record (end of table)");
  RT_TRY(table_->ready().context(alias_));
  if (!table_->canWrite(table_->recno()))
    return Status::Invalid(alias_ + ": record " + std::to_string(table_->recno()) + " not locked");
  if (!appended_ && !keys_captured_ && !orders_.empty()) {
    for (auto& o : orders_) RT_TRY(keyOf(*o, &o->old_key, &o->old_in));
    keys_captured_ = true;
  }
  return Status::Ok();
}

Status WorkArea::flushRecord(bool keep_batch) {
  if (!table_) return Status::Ok();
  Status s = writeRecord();
  if (s.ok() && (!keep_batch || batched_ >= kMaxBatch)) s = endUpdates();
  return s;
}

// An exclusive area, or one holding its table's lock, keeps its orders'
// updates open across records, so index pages are written once for many
// changes: when the area moves, unlocks, closes, or after kMaxBatch records.
// Nobody else writes the files meanwhile (a writer needs a record lock,
// which the table lock covers); readers elsewhere see the batch at its end.
Status WorkArea::endUpdates() {
  Status s;
  for (auto& o : orders_) {
    if (!o->ntx || !o->ntx->updating()) continue;
    Status e = o->ntx->endUpdate();
    if (s.ok()) s = e;
  }
  batched_ = 0;
  // A failed end leaves the entry: the orders may be half written.
  if (s.ok() && batch_intent_) closeIntent();
  return s.context(alias_);
}

// Names the record (0: the batch) and the orders about to be written.
Status WorkArea::announce(uint32_t recno, bool append, bool all_orders) {
  if (!journal_) return Status::Ok();
  WriteIntent w;
  w.table = table_->path();
  w.recno = recno;
  w.append = append;
  if (all_orders) {
    for (auto& o : orders_) w.orders.push_back(o->path);
  } else {
    for (Order* o : touched_) w.orders.push_back(o->path);
  }
  RT_TRY(journal_->begin(this, w).context(alias_));
  intent_open_ = true;
  batch_intent_ = recno == 0;
  return Status::Ok();
}

void WorkArea::closeIntent() {
  if (intent_open_ && journal_) journal_->end(this);
  intent_open_ = batch_intent_ = false;
}

// Damage met while reading an order is told to the journal's owner, so it
// is logged and the order marked for rebuilding, not merely walked past.
Status WorkArea::noted(Status s) {
  if (s.code() == Code::kCorrupt && journal_ && table_) {
    for (auto& o : orders_)
      if (s.message().find(o->path) != std::string::npos) {
        journal_->report(o->path, s);
        break;
      }
  }
  return s;
}

Status WorkArea::writeRecord() {
  if (!table_->dirty() && !appended_) {
    keys_captured_ = false;
    return Status::Ok();
  }
  std::vector<Order*>& touched = touched_;
  touched.clear();
  for (auto& o : orders_) {
    RT_TRY(keyOf(*o, &o->new_key, &o->new_in));
    if (appended_)
      o->changed = o->new_in;
    else if (keys_captured_)
      o->changed = o->old_in != o->new_in || (o->old_in && o->old_key != o->new_key);
    else
      o->changed = false;
    if (o->changed) touched.push_back(o.get());
  }
  // Every index lock first: when one cannot be had nothing is written.
  std::vector<Order*>& begun = begun_;
  begun.clear();
  Status s;
  for (Order* o : touched) {
    if (o->ntx->updating()) continue;
    s = o->ntx->beginUpdate();
    if (!s.ok()) break;
    begun.push_back(o);
  }
  uint32_t r = table_->recno();
  // More than one write follows: the journal hears of them first. An
  // exclusive batch names no record, its orders are written at its end.
  if (s.ok() && !touched.empty()) {
    if (!batching())
      s = announce(r, appended_, appended_);
    else if (!batch_intent_)
      s = announce(0, false, true);
  }
  if (s.ok()) s = table_->flush();
  if (s.ok()) {
    for (Order* o : touched) {
      if (!appended_ && o->old_in) {
        Status rm = o->ntx->remove(o->old_key, r);
        // A key missing from a stale index is no reason to lose the new one,
        // but the damage is told.
        if (rm.code() == Code::kNotFound && journal_) journal_->report(o->path, rm);
        if (!rm.ok() && rm.code() != Code::kNotFound) s = rm;
      }
      if (s.ok() && o->new_in) s = o->ntx->insert(o->new_key, r);
      o->synced = false;
      if (!s.ok()) break;
    }
  }
  if (!s.ok() || !batching()) {
    for (Order* o : begun) {
      Status e = o->ntx->endUpdate();
      if (s.ok()) s = e;
    }
    if (!s.ok()) (void)endUpdates();
  } else if (!touched.empty()) {
    ++batched_;
  }
  if (!s.ok()) return noted(s).context(alias_ + ": record " + std::to_string(r));
  if (intent_open_ && !batch_intent_) closeIntent();
  appended_ = false;
  keys_captured_ = false;
  return Status::Ok();
}

Status WorkArea::commit() {
  RT_TRY(requireOpen());
  return flushRecord(true);
}

Status WorkArea::discardChanges(std::string_view image) {
  RT_TRY(requireOpen());
  const uint32_t r = table_->recno();
  table_->discard();
  if (intent_open_ && !batch_intent_) closeIntent();
  appended_ = false;
  keys_captured_ = false;
  RT_TRY(load(r));
  if (!image.empty() && table_->buffer() != image) {
    // Only the record goes back here; keys written in part are the
    // caller's to mend (repairKeys).
    table_->setBuffer(image);
    Status s = table_->flush();
    if (!s.ok()) {
      table_->discard();
      return s.context(alias_);
    }
  }
  return Status::Ok();
}

Status WorkArea::deleteRecord() {
  RT_TRY(requireOpen());
  RT_TRY(prepareChange());
  table_->setDeleted(true);
  return Status::Ok();
}

Status WorkArea::recall() {
  RT_TRY(requireOpen());
  RT_TRY(prepareChange());
  table_->setDeleted(false);
  return Status::Ok();
}

Status WorkArea::appendBlank(bool add) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord(true));
  // The blank record is written now and its keys only when it is left: the
  // entry stands from before the first write to after the last.
  if (journal_ && !orders_.empty() && !batching()) {
    Status st = table_->appendBlank([&](uint32_t n) { return announce(n, true, true); }, add);
    if (!st.ok()) {
      closeIntent();
      return st.context(alias_);
    }
  } else {
    RT_TRY(table_->appendBlank({}, add).context(alias_));
  }
  appended_ = true;
  keys_captured_ = false;
  eof_ = bof_ = found_ = false;
  for (auto& o : orders_) o->synced = false;
  return afterMove();
}

Status WorkArea::lockRecord() {
  RT_TRY(requireOpen());
  if (table_->phantom()) return Status::Invalid(alias_ + ": no current record to lock");
  return lockRecord(table_->recno());
}

Status WorkArea::lockRecord(uint32_t recno, bool add) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord(true));
  RT_TRY(table_->lockRecord(recno, add).context(alias_));
  if (!table_->phantom() && recno == table_->recno()) RT_TRY(load(recno));
  return Status::Ok();
}

Status WorkArea::lockFile() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord(true));
  RT_TRY(table_->lockFile().context(alias_));
  if (!table_->phantom()) RT_TRY(load(table_->recno()));
  return Status::Ok();
}

Status WorkArea::unlock() {
  RT_TRY(requireOpen());
  // A shared area's batch ends before the table lock goes.
  Status s = flushRecord(table_->exclusive());
  Status u = table_->unlockAll();
  return s.ok() ? u : s;
}

Status WorkArea::unlockRecord(uint32_t recno) {
  RT_TRY(requireOpen());
  Status s = recno == table_->recno() ? flushRecord(table_->exclusive()) : Status::Ok();
  Status u = table_->unlockRecord(recno);
  return s.ok() ? u : s;
}

Status WorkArea::load(uint32_t recno) {
  Status s = table_->read(recno);
  eof_ = table_->phantom();
  keys_captured_ = false;
  return s.context(alias_);
}

// Moving over records: read now only when their visibility depends on what
// they hold (the deletion flag when deleted records are hidden, a filter);
// otherwise when a field, a key or a relation first looks at the record.
Status WorkArea::place(uint32_t recno) {
  if (filter_ || (!include_deleted_ && !settings_->show_deleted)) return load(recno);
  Status s = table_->point(recno);
  eof_ = table_->phantom();
  keys_captured_ = false;
  return s.context(alias_);
}

void WorkArea::toPhantom() {
  table_->loadPhantom();
  eof_ = true;
  for (auto& o : orders_) o->synced = false;
}

Result<bool> WorkArea::visible() {
  if (table_->phantom()) return false;
  if (!include_deleted_ && !settings_->show_deleted && table_->deleted()) return false;
  if (filter_) {
    auto v = filter_->eval();
    if (!v.ok()) return v.status().context(alias_ + ": filter");
    if (!v->isLogic()) return Status::Invalid(alias_ + ": the filter is not a logical condition");
    return v->logic();
  }
  return true;
}

Status WorkArea::goTop() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  found_ = false;
  RT_TRY(noted(topInternal()));
  return afterMove();
}

Status WorkArea::goBottom() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  found_ = false;
  RT_TRY(noted(bottomInternal()));
  return afterMove();
}

// First visible record; none (empty table, all hidden) leaves both ends set.
Status WorkArea::topInternal() {
  bool end = true;
  if (controlling_ == 0) {
    RT_TRY(table_->refreshCount());
    uint32_t n = table_->recCount();
    for (uint32_t r = 1; r <= n; ++r) {
      RT_TRY(place(r));
      auto v = visible();
      if (!v.ok()) return v.status();
      if (*v) {
        end = false;
        break;
      }
    }
  } else {
    Order& o = *orders_[controlling_ - 1];
    RT_TRY(refreshOrders());
    RT_TRY(o.ntx->goFirst());
    RT_TRY(firstVisibleForward(o, &end));
  }
  if (end) {
    toPhantom();
    bof_ = true;
  } else {
    eof_ = bof_ = false;
  }
  return Status::Ok();
}

Status WorkArea::bottomInternal() {
  bool none = true;
  if (controlling_ == 0) {
    RT_TRY(table_->refreshCount());
    for (uint32_t r = table_->recCount(); r >= 1; --r) {
      RT_TRY(place(r));
      auto v = visible();
      if (!v.ok()) return v.status();
      if (*v) {
        none = false;
        break;
      }
    }
  } else {
    Order& o = *orders_[controlling_ - 1];
    RT_TRY(refreshOrders());
    RT_TRY(o.ntx->goLast());
    RT_TRY(lastVisibleBackward(o, &none));
  }
  if (none) {
    toPhantom();
    bof_ = true;
  } else {
    eof_ = bof_ = false;
  }
  return Status::Ok();
}

// From the cursor's entry forwards to the first visible record.
Status WorkArea::firstVisibleForward(Order& o, bool* at_end) {
  for (;;) {
    if (o.ntx->eof()) {
      o.synced = false;
      *at_end = true;
      return Status::Ok();
    }
    RT_TRY(place(o.ntx->recno()));
    auto v = visible();
    if (!v.ok()) return v.status();
    if (*v) {
      o.synced = true;
      *at_end = false;
      return Status::Ok();
    }
    RT_TRY(o.ntx->next());
  }
}

// From the cursor's entry backwards to the first visible record.
Status WorkArea::lastVisibleBackward(Order& o, bool* at_start) {
  if (o.ntx->eof()) {  // an empty order
    *at_start = true;
    return Status::Ok();
  }
  for (;;) {
    RT_TRY(place(o.ntx->recno()));
    auto v = visible();
    if (!v.ok()) return v.status();
    if (*v) {
      o.synced = true;
      *at_start = false;
      return Status::Ok();
    }
    RT_TRY(o.ntx->prev());
    if (o.ntx->bof()) {
      o.synced = false;
      *at_start = true;
      return Status::Ok();
    }
  }
}

Status WorkArea::goTo(uint32_t recno) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  found_ = false;
  for (auto& o : orders_) o->synced = false;
  RT_TRY(load(recno));
  bof_ = eof_ && table_->recCount() == 0;
  return afterMove();
}

Status WorkArea::skip(long n) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  found_ = false;
  if (n == 0) {
    // Re-reads the record: what another station wrote becomes visible.
    if (!table_->phantom()) RT_TRY(load(table_->recno()));
  } else if (controlling_ == 0) {
    RT_TRY(skipNatural(n));
  } else {
    RT_TRY(noted(skipOrder(n)));
  }
  return afterMove();
}

Status WorkArea::skipNatural(long n) {
  if (n > 0) {
    if (eof_) return Status::Ok();  // the end of the table stays the end
    bof_ = false;
    uint32_t r = table_->recno();
    for (long k = 0; k < n; ++k) {
      for (;;) {
        ++r;
        if (r > table_->recCount()) RT_TRY(table_->refreshCount());
        if (r > table_->recCount()) {
          toPhantom();
          return Status::Ok();
        }
        RT_TRY(place(r));
        auto v = visible();
        if (!v.ok()) return v.status();
        if (*v) break;
      }
    }
    return Status::Ok();
  }
  uint32_t r = table_->recno();
  if (table_->phantom()) {
    RT_TRY(table_->refreshCount());
    r = table_->recCount() + 1;
  }
  for (long k = 0; k < -n; ++k) {
    for (;;) {
      if (r <= 1) {
        // Before the first record: back on the top one, at the beginning.
        RT_TRY(topInternal());
        bof_ = true;
        return Status::Ok();
      }
      --r;
      RT_TRY(place(r));
      auto v = visible();
      if (!v.ok()) return v.status();
      if (*v) break;
    }
  }
  eof_ = bof_ = false;
  return Status::Ok();
}

Status WorkArea::skipOrder(long n) {
  Order& o = *orders_[controlling_ - 1];
  if (n > 0 && eof_) return Status::Ok();
  RT_TRY(refreshOrders());
  if (n > 0) {
    bof_ = false;
    bool exact = false;
    RT_TRY(syncCursor(o, &exact));
    for (long k = 0; k < n; ++k) {
      // A record missing from the order leaves the cursor on the next entry.
      if (exact || k > 0) RT_TRY(o.ntx->next());
      bool end = false;
      RT_TRY(firstVisibleForward(o, &end));
      if (end) {
        toPhantom();
        return Status::Ok();
      }
    }
    return Status::Ok();
  }
  long steps = -n;
  if (table_->phantom()) {
    RT_TRY(o.ntx->goLast());
    bool none = false;
    RT_TRY(lastVisibleBackward(o, &none));
    if (none) {
      RT_TRY(topInternal());
      bof_ = true;
      return Status::Ok();
    }
    --steps;
  } else {
    bool exact = false;
    RT_TRY(syncCursor(o, &exact));
  }
  for (long k = 0; k < steps; ++k) {
    RT_TRY(o.ntx->prev());
    bool none = o.ntx->bof();
    if (!none) RT_TRY(lastVisibleBackward(o, &none));
    if (none) {
      RT_TRY(topInternal());
      bof_ = true;
      return Status::Ok();
    }
  }
  eof_ = bof_ = false;
  return Status::Ok();
}

Status WorkArea::setFilter(std::string_view text) {
  RT_TRY(requireOpen());
  auto e = expr::Expr::compile(text, binder());
  if (!e.ok()) return e.status().context(alias_ + ": filter");
  if (e->type() != Type::kNil && e->type() != Type::kLogic)
    return Status::Invalid(alias_ + ": the filter is not a logical condition");
  filter_ = std::move(e.value());
  return Status::Ok();
}

void WorkArea::setFilter(expr::Expr cond) { filter_ = std::move(cond); }

void WorkArea::clearFilter() { filter_.reset(); }

Status WorkArea::setRelation(WorkArea& child, std::string_view key_text) {
  RT_TRY(requireOpen());
  if (&child == this) return Status::Invalid(alias_ + ": a relation to itself");
  auto e = expr::Expr::compile(key_text, binder());
  if (!e.ok()) return e.status().context(alias_ + ": relation");
  relations_.push_back({&child, std::move(e.value())});
  return afterMove();
}

void WorkArea::clearRelations() { relations_.clear(); }

Status WorkArea::afterMove() {
  // Relations may form a ring; a child is moved at most a few levels deep.
  if (relations_.empty() || relation_depth_ > 8) return Status::Ok();
  // Their keys read fields, whose getters cannot tell a failed read.
  RT_TRY(table_->ready().context(alias_));
  ++relation_depth_;
  Status s;
  for (Relation& r : relations_) {
    WorkArea& c = *r.child;
    if (!c.used()) continue;
    if (eof_) {
      s = c.goTo(0);
    } else {
      auto v = r.key.eval();
      if (!v.ok()) {
        s = v.status();
      } else if (c.controlling_ != 0) {
        s = c.seek(*v, false);
      } else if (v->isNum()) {
        double d = v->num();
        s = c.goTo(d >= 1 && d <= 4294967295.0 ? static_cast<uint32_t>(d) : 0);
      } else {
        s = Status::Invalid(c.alias_ + ": a relation needs an order or a record number");
      }
    }
    if (!s.ok()) break;
  }
  --relation_depth_;
  return s.context(alias_ + ": relation");
}

}  // namespace rt::table
