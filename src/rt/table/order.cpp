// The orders of a work area: attaching NTX files, building them from key
// expressions, the key bytes, SEEK, rebuilding after PACK and ZAP, and the
// check that an order holds exactly the keys of the table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"

namespace rt::table {

namespace {

// NTX pages hold at least a few keys of this size.
constexpr int kMaxKeySize = 250;

Status keyMismatch(Type key, const Value& v) {
  return Status::Invalid(std::string("type mismatch: the key is ") + typeName(key) +
                         ", the value is " + typeName(v.type()));
}

}  // namespace

// Gives the fixed-width bytes an order compares. Text is cut or padded with blanks, so "AB" at
// size 4 becomes "AB  ". Dates and logicals ignore size, which is why attach insists on 8 and 1
// for them. On a type mismatch *out is left untouched.
Status encodeKey(const Value& v, Type key_type, int size, int dec, std::string* out) {
  switch (key_type) {
    case Type::kChar:
    case Type::kMemo: {
      if (!v.isText()) return keyMismatch(key_type, v);
      const std::string& t = v.text();
      out->assign(t, 0, std::min(t.size(), static_cast<size_t>(size)));
      out->resize(static_cast<size_t>(size), ' ');
      return Status::Ok();
    }
    case Type::kNum: {
      if (!v.isNum()) return keyMismatch(key_type, v);
      *out = strNum(v.num(), size, dec);
      // Leading blanks and the sign become '0'; a negative number's digits
      // are mirrored below '0' so that plain byte order is numeric order.
      bool neg = out->find('-') != std::string::npos;
      // Digit 0 maps to ',' and 9 to '#', all below '0', so negatives sort before positives.
      // Written in three columns, " -5" becomes ",,'" and "-12" becomes ",+*"; ',' is greater than
      // '+', so -12 comes before -5.
      for (char& c : *out) {
        // This has to precede the mirroring: in a negative number the padding and the sign are
        // then mirrored like any other zero, which keeps numbers of different lengths comparable
        // column by column.
        if (c == ' ' || c == '-') c = '0';
        if (neg && c >= '0' && c <= '9') c = static_cast<char>(0x2C - (c - '0'));
      }
      return Status::Ok();
    }
    case Type::kDate:
      if (!v.isDate()) return keyMismatch(key_type, v);
      *out = v.date().dtos();
      return Status::Ok();
    case Type::kLogic:
      if (!v.isLogic()) return keyMismatch(key_type, v);
      *out = v.logic() ? "T" : "F";
      return Status::Ok();
    default:
      return keyMismatch(key_type, v);
  }
}

// Works on the table's current record. The key is computed even when the FOR condition turns the
// record down, so a caller must look at *in before using it, and an error in the key expression is
// reported for excluded records too.
Status WorkArea::keyOf(Order& o, std::string* key, bool* in) {
  RT_TRY(table_->ready().context(alias_));
  *in = true;
  if (o.cond) {
    auto c = o.cond->eval();
    if (!c.ok()) return c.status().context(o.path + ": FOR condition");
    *in = c->logic();
  }
  if (o.plan) {
    // The plan writes straight into the string's storage, so the string must have its full width
    // first.
    key->resize(static_cast<size_t>(o.size));
    o.plan->key(table_->buffer().data(), table_->recno(), o.size, key->data());
    return Status::Ok();
  }
  auto v = o.key.eval();
  if (!v.ok()) return v.status().context(o.path + ": key");
  Status s = encodeKey(*v, o.type, o.size, o.dec, key);
  return s.ok() ? s : s.context(o.path);
}

// With a plan and no condition the key comes from the image alone and the current record is not
// touched. Otherwise the image becomes the current record so that the expressions can evaluate on
// it; callers therefore have to position the table again when they are done.
Status WorkArea::keyOfImage(Order& o, uint32_t recno, const char* image, std::string* key,
                            bool* in) {
  if (o.plan && !o.cond) {
    *in = true;
    key->resize(static_cast<size_t>(o.size));
    o.plan->key(image, recno, o.size, key->data());
    return Status::Ok();
  }
  table_->setImage(recno, std::string_view(image, static_cast<size_t>(table_->recordLen())));
  // Both flags described the record that setImage has just replaced.
  eof_ = false;
  keys_captured_ = false;
  return keyOf(o, key, in);
}

// Text keys the plans know are taken from the record's bytes; the plan
// gives what the evaluator would.
void WorkArea::planKey(Order& o, std::string_view text) {
  // The old plan goes first, so an order whose key is not text is left without one and keyOf
  // evaluates its expression instead.
  o.plan.reset();
  if (o.type == Type::kChar) o.plan = KeyPlan::compile(text, *table_, alias_);
}

// A search value as bytes: a text as given (a shorter one matches the
// beginning of keys), other types in their full key form.
Status WorkArea::encodeSeek(const Order& o, const Value& v, std::string* out) const {
  // Padding the text here would turn a search for "AB" into one for "AB  " and miss "ABCD".
  if ((o.type == Type::kChar || o.type == Type::kMemo) && v.isText()) {
    const std::string& t = v.text();
    out->assign(t, 0, std::min(t.size(), static_cast<size_t>(o.size)));
    return Status::Ok();
  }
  return encodeKey(v, o.type, o.size, o.dec, out).context(alias_ + ": seek");
}

// Brings the order's cursor to the entry of the table's current record. When there is no such
// entry, for instance because the FOR condition excludes the record, *exact is false and the order
// stays unsynced, so the next call looks again.
Status WorkArea::syncCursor(Order& o, bool* exact) {
  if (o.synced && !o.ntx->eof() && o.ntx->recno() == table_->recno()) {
    *exact = true;
    return Status::Ok();
  }
  std::string& key = scratch_key_;
  bool in = false;
  RT_TRY(keyOf(o, &key, &in));
  bool found = false;
  // The in flag is not consulted: an excluded record still has a key to position by, and found
  // tells whether the entry exists.
  RT_TRY(o.ntx->goTo(key, table_->recno(), &found));
  *exact = found;
  o.synced = found;
  return Status::Ok();
}

// Only the controlling order is refreshed, and only in shared use, where other stations may have
// changed the file. controlling_ counts from 1; 0 means that no order controls.
Status WorkArea::refreshOrders() {
  if (table_->exclusive() || controlling_ == 0) return Status::Ok();
  return orders_[controlling_ - 1]->ntx->refresh();
}

// Makes an Order from an open file by compiling the expressions its header holds. *out is set only
// after every check has passed; on failure the file is closed along with the ntx argument.
Status WorkArea::attach(std::unique_ptr<NtxFile> ntx, std::unique_ptr<Order>* out) {
  auto o = std::make_unique<Order>();
  const NtxSpec& def = ntx->def();
  std::string where = ntx->path();
  o->path = where;
  auto key = expr::Expr::compile(def.key_expr, binder());
  if (!key.ok()) return key.status().context(where + ": key");
  o->key = std::move(key.value());
  if (!trimAll(def.for_expr).empty()) {
    auto c = expr::Expr::compile(def.for_expr, binder());
    if (!c.ok()) return c.status().context(where + ": FOR condition");
    o->cond = std::move(c.value());
  }
  o->type = o->key.type();
  // The expression's type is not known statically here, so its value on the current record
  // decides. If that has no type either, the order is refused below.
  if (o->type == Type::kNil) {
    auto v = o->key.eval();
    if (!v.ok()) return v.status().context(where + ": key");
    o->type = v->type();
  }
  o->size = def.key_size;
  o->dec = def.key_dec;
  // encodeKey writes 8 bytes for a date and 1 for a logical whatever the size says, so a header
  // with another size would disagree with the keys computed for it.
  bool size_ok = o->size >= 1 && o->size <= kMaxKeySize;
  if (o->type == Type::kDate) size_ok = o->size == 8;
  if (o->type == Type::kLogic) size_ok = o->size == 1;
  if (o->type == Type::kNil) return Status::Invalid(where + ": the key has no value");
  if (!size_ok)
    return Status::Corrupt(where + ": key size " + std::to_string(o->size) + " does not suit a " +
                           typeName(o->type) + " key");
  planKey(*o, def.key_expr);
  o->ntx = std::move(ntx);
  o->ntx->setBudget(budget_);
  *out = std::move(o);
  return Status::Ok();
}

Status WorkArea::orderAdd(const std::string& path) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  std::string p = withExtension(path, ".ntx");
  // The length test is true when ".ntx" was appended, so an extension given by the caller is not
  // replaced. For "klient" this tries "klient.ntx" and then "klient.NTX".
  if (p.size() == path.size() + 4 && !fs_->exists(p) && fs_->exists(path + ".NTX"))
    p = path + ".NTX";
  auto ntx = NtxFile::open(*fs_, p, table_->exclusive());
  if (!ntx.ok()) return ntx.status();
  std::unique_ptr<Order> o;
  RT_TRY(attach(std::move(ntx.value()), &o));
  orders_.push_back(std::move(o));
  // The first order attached to an empty list takes control; later ones leave the controlling
  // order as it is.
  if (controlling_ == 0 && orders_.size() == 1) controlling_ = 1;
  return Status::Ok();
}

// Writes a new file from the table's records and opens it into o, whose expressions, type, size
// and plan must already be set. Callers release an attached file of the same path beforehand. The
// scan can leave any record current, so they also reposition afterwards.
Status WorkArea::buildOrder(const std::string& path, const NtxSpec& def, Order& o) {
  RT_TRY(table_->refreshCount());
  uint32_t count = table_->recCount();
  std::string key;
  RecordScan scan(*table_, count);
  // The view returned points into the shared key string and holds only until the next call. An
  // empty optional leaves the record out of the order.
  NtxFile::KeySource keys = [&](uint32_t r) -> Result<std::optional<std::string_view>> {
    auto rec = scan.at(r);
    if (!rec.ok()) return rec.status();
    bool in = false;
    RT_TRY(keyOfImage(o, r, *rec, &key, &in));
    if (!in) return std::optional<std::string_view>();
    return std::optional<std::string_view>(key);
  };
  NtxFile::BuildOptions opt;
  opt.memory = settings_->sort_memory;
  RT_TRY(NtxFile::build(*fs_, path, def, count, keys, opt));
  auto ntx = NtxFile::open(*fs_, path, table_->exclusive());
  if (!ntx.ok()) return ntx.status();
  o.ntx = std::move(ntx.value());
  o.ntx->setBudget(budget_);
  o.synced = false;
  return Status::Ok();
}

// The order joins the list only once its file has been built, then takes control, and the table
// goes to its top. A failure before the build leaves the attached orders as they were.
Status WorkArea::orderCreate(const std::string& path, std::string_view key_text,
                             const OrderOptions& opt) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  std::string p = withExtension(path, ".ntx");
  auto o = std::make_unique<Order>();
  o->path = p;
  auto key = expr::Expr::compile(key_text, binder());
  if (!key.ok()) return key.status().context(p + ": key");
  o->key = std::move(key.value());
  if (!trimAll(opt.for_cond).empty()) {
    auto c = expr::Expr::compile(opt.for_cond, binder());
    if (!c.ok()) return c.status().context(p + ": FOR condition");
    o->cond = std::move(c.value());
  }
  // The key's width comes from the expression when it is known statically,
  // else from its value on the first record (or the blank one).
  if (auto shape = o->key.shape()) {
    o->type = shape->type;
    o->size = shape->len;
    o->dec = shape->dec;
  } else {
    RT_TRY(load(1));
    auto v = o->key.eval();
    if (!v.ok()) return v.status().context(p + ": key");
    o->type = v->type();
    switch (o->type) {
      case Type::kChar:
      case Type::kMemo:
        o->size = static_cast<int>(v->text().size());
        break;
      case Type::kNum: {
        double ip;
        // Only this one value is looked at: 12 gives 10 columns without decimals, 12.5 gives 2
        // decimals and 10 + 3 = 13 columns.
        o->dec = std::modf(v->num(), &ip) == 0 ? 0 : 2;
        o->size = 10 + (o->dec ? o->dec + 1 : 0);
        break;
      }
      case Type::kDate:
        o->size = 8;
        break;
      case Type::kLogic:
        o->size = 1;
        break;
      default:
        return Status::Invalid(p + ": the key has no value");
    }
  }
  // Memo text is encoded just like character text, and planKey considers only kChar.
  if (o->type == Type::kMemo) o->type = Type::kChar;
  // This check also guards the narrowing of the size to 16 bits in the header below.
  if (o->size < 1 || o->size > kMaxKeySize)
    return Status::Invalid(p + ": key length " + std::to_string(o->size) + " out of range");
  planKey(*o, key_text);
  NtxSpec def;
  def.key_expr = std::string(key_text);
  def.for_expr = opt.for_cond;
  def.key_size = static_cast<uint16_t>(o->size);
  def.key_dec = static_cast<uint16_t>(o->type == Type::kNum ? o->dec : 0);
  def.unique = opt.unique;
  def.tag = opt.tag;
  // An attached order of the same file is closed before the new file
  // replaces it.
  int same = -1;
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i]->path == p) same = static_cast<int>(i);
  if (same >= 0) orders_[same]->ntx.reset();
  Status s = buildOrder(p, def, *o);
  if (!s.ok()) {
    // The order that was replaced has already lost its file, so it cannot stay in the list. When
    // the path was new, the other orders and the controlling one are kept.
    if (same >= 0) {
      orders_.erase(orders_.begin() + same);
      controlling_ = 0;
    }
    (void)topInternal();
    return s;
  }
  if (same >= 0) {
    orders_[same] = std::move(o);
    controlling_ = same + 1;
  } else {
    orders_.push_back(std::move(o));
    controlling_ = static_cast<int>(orders_.size());
  }
  return goTop();
}

// The orders are dropped even when ending the updates fails; that failure is still returned.
Status WorkArea::closeOrders() {
  Status s = endUpdates();
  orders_.clear();
  controlling_ = 0;
  return s;
}

Status WorkArea::orderListClear() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  return closeOrders();
}

// 0 selects no controlling order. The current record does not move; clearing synced makes
// syncCursor look up the record's entry again instead of trusting an old cursor.
Status WorkArea::setOrder(int n) {
  RT_TRY(requireOpen());
  if (n < 0 || n > orderCount()) return Status::Invalid(alias_ + ": no order " + std::to_string(n));
  RT_TRY(flushRecord());
  controlling_ = n;
  for (auto& o : orders_) o->synced = false;
  return Status::Ok();
}

// The pending record is flushed first so that its key changes are in the file the caller sees; a
// flush error is ignored here. The pointer belongs to the order and dies when the order is closed
// or rebuilt.
NtxFile* WorkArea::orderFile(int n) {
  if (table_) (void)flushRecord();
  return n >= 1 && n <= orderCount() ? orders_[n - 1]->ntx.get() : nullptr;
}

// An n out of range gets a static empty expression, so the returned reference is valid in that
// case too.
const expr::Expr& WorkArea::orderKey(int n) const {
  static const expr::Expr kNone;
  return n >= 1 && n <= orderCount() ? orders_[n - 1]->key : kNone;
}

Status WorkArea::rebuildOrders() {
  for (auto& o : orders_) {
    // Copied, because the file object that holds the definition is destroyed on the next line.
    NtxSpec def = o->ntx->def();
    o->ntx.reset();
    Status s = buildOrder(o->path, def, *o);
    if (!s.ok()) {
      // An order without its file cannot stay attached.
      orders_.erase(std::find(orders_.begin(), orders_.end(), o));
      // The erase has invalidated both o and the loop's iterators, so the function must leave from
      // here. Positions in the list have shifted as well, which is why no order is kept in
      // control.
      controlling_ = 0;
      (void)topInternal();
      return s;
    }
  }
  return Status::Ok();
}

Status WorkArea::reindex() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  RT_TRY(rebuildOrders());
  return goTop();
}

// Builds the list of entries each order should have from the records, reads the list it does have
// from the file, and compares the two sorted. The first order that differs ends the comparison.
Status WorkArea::checkOrders() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  uint32_t here = table_->recno();
  RT_TRY(table_->refreshCount());
  uint32_t count = table_->recCount();
  using Entry = std::pair<std::string, uint32_t>;
  for (auto& o : orders_) {
    // In shared use the file is brought up to date first, so that the check does not judge pages
    // another station has since changed.
    if (!table_->exclusive()) RT_TRY(o->ntx->refresh());
    RT_TRY(o->ntx->check());
  }
  // Every record is read once for all orders.
  std::vector<std::vector<Entry>> want(orders_.size());
  RecordScan scan(*table_, count);
  for (uint32_t r = 1; r <= count; ++r) {
    auto rec = scan.at(r);
    if (!rec.ok()) return rec.status();
    for (size_t i = 0; i < orders_.size(); ++i) {
      std::string key;
      bool in = false;
      RT_TRY(keyOfImage(*orders_[i], r, *rec, &key, &in));
      if (in) want[i].emplace_back(std::move(key), r);
    }
  }
  Status result;
  for (size_t i = 0; i < orders_.size() && result.ok(); ++i) {
    Order& o = *orders_[i];
    const std::string& where = o.path;
    std::vector<Entry> have;
    RT_TRY(o.ntx->walk([&](std::string_view k, uint32_t r) {
      have.emplace_back(std::string(k), r);
      return true;
    }));
    std::vector<Entry>& w = want[i];
    std::sort(w.begin(), w.end());
    std::sort(have.begin(), have.end());
    // The walk may have left the file's cursor away from the current record's entry.
    o.synced = false;
    if (o.ntx->def().unique) {
      // Only the first record of each key is kept; which one is first
      // depends on history, so each entry must be some record's key and
      // every key must be there once.
      std::vector<std::string> keys, got;
      for (auto& e : w) keys.push_back(e.first);
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      for (auto& e : have) got.push_back(e.first);
      // With wanted entries (A,1), (A,3), (B,2), the file may hold (A,3), (B,2): its keys are A, B
      // and both pairs exist in the table. Holding A twice fails this comparison, and (A,2) fails
      // the search below.
      bool ok = got == keys;
      for (auto& e : have) ok = ok && std::binary_search(w.begin(), w.end(), e);
      if (!ok) result = Status::Corrupt(where + ": keys differ from the table");
    } else if (w != have) {
      auto [a, b] = std::mismatch(w.begin(), w.end(), have.begin(), have.end());
      // Both lists are sorted, so at the first difference the smaller entry is absent from the
      // other list. Wanted (A,1), (B,2) against (A,1), (C,2) stops at B < C: the key of record 2
      // is missing. In the opposite case the file has a surplus entry.
      if (a != w.end() && (b == have.end() || *a < *b))
        result = Status::Corrupt(where + ": the key of record " + std::to_string(a->second) +
                                 " is missing");
      else
        result = Status::Corrupt(where + ": an entry for record " + std::to_string(b->second) +
                                 " matches no record's key");
    }
  }
  // Computing the keys may have replaced the current record.
  RT_TRY(load(here));
  return result;
}

// Moves to the first visible record whose key begins with the search bytes. Without a match, soft
// leaves the table on the next visible entry with found_ false; otherwise, or past the last entry,
// it goes to the phantom record.
Status WorkArea::seek(const Value& key, bool soft) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  if (controlling_ == 0) return Status::Invalid(alias_ + ": SEEK without a controlling order");
  Order& o = *orders_[controlling_ - 1];
  std::string& k = scratch_key_;
  RT_TRY(encodeSeek(o, key, &k));
  RT_TRY(refreshOrders());
  bool f = false;
  RT_TRY(noted(o.ntx->seek(k, &f)));
  bool end = false;
  RT_TRY(noted(firstVisibleForward(o, &end)));
  bof_ = false;
  found_ = false;
  if (end) {
    toPhantom();
  } else {
    std::string_view at = o.ntx->key();
    // Tested after hidden records have been skipped, so a match whose records are all hidden
    // counts as not found. Only the length of k is compared: "KO" matches "KOWAL", and an empty
    // text matches whatever entry is reached.
    found_ = at.size() >= k.size() && std::memcmp(at.data(), k.data(), k.size()) == 0;
    if (found_ || soft)
      eof_ = false;
    else
      toPhantom();
  }
  return afterMove();
}

// Like seek, but for the last matching entry and with no soft variant: a miss goes to the phantom
// record.
Status WorkArea::seekLast(const Value& key) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  if (controlling_ == 0) return Status::Invalid(alias_ + ": SEEK without a controlling order");
  Order& o = *orders_[controlling_ - 1];
  std::string& k = scratch_key_;
  RT_TRY(encodeSeek(o, key, &k));
  RT_TRY(refreshOrders());
  bool f = false;
  RT_TRY(noted(o.ntx->seekLast(k, &f)));
  bof_ = false;
  found_ = false;
  // Steps back from the last match over records that are not visible, until one is visible, the
  // key no longer matches or the file begins. When the search finds nothing the loop is not
  // entered.
  while (f) {
    std::string_view at = o.ntx->key();
    if (o.ntx->eof() || at.size() < k.size() || std::memcmp(at.data(), k.data(), k.size()) != 0)
      break;
    RT_TRY(load(o.ntx->recno()));
    auto v = visible();
    if (!v.ok()) return v.status();
    if (*v) {
      found_ = true;
      // The record was loaded from this very entry, so cursor and table agree.
      o.synced = true;
      break;
    }
    RT_TRY(o.ntx->prev());
    if (o.ntx->bof()) break;
  }
  if (!found_) toPhantom();
  return afterMove();
}

// The table is packed before the orders are rebuilt, since packing renumbers records and the old
// entries would point at the wrong ones.
Status WorkArea::pack() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  RT_TRY(table_->pack().context(alias_));
  RT_TRY(rebuildOrders());
  return goTop();
}

Status WorkArea::zap() {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  RT_TRY(table_->zap().context(alias_));
  RT_TRY(rebuildOrders());
  return goTop();
}

namespace {

// Orders are matched by the last part of the path without regard to case, so "/dane/KLI.NTX" and
// "kli.ntx" are the same. The extension counts.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return lowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// The order is locked while its entries of the record are sought, removed
// and put back, so no other station's change of it interleaves. A record
// is never moved between orders by anyone else meanwhile: the caller holds
// its lock.
Status WorkArea::repairKeys(uint32_t recno, const std::vector<std::string>& names,
                            std::vector<uint32_t>* others) {
  std::vector<uint32_t> none;
  std::vector<uint32_t>* mended = others ? others : &none;
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  RT_TRY(table_->refreshCount());
  // For a record outside the table, its entries are only removed and none is put back.
  const bool exists = recno >= 1 && recno <= table_->recCount();
  std::vector<std::string> wanted;
  for (const std::string& n : names) wanted.push_back(baseName(n));
  std::vector<std::string> keys;
  std::string key;
  for (auto& o : orders_) {
    // An empty list of names means every attached order.
    if (!wanted.empty() &&
        std::find(wanted.begin(), wanted.end(), baseName(o->path)) == wanted.end())
      continue;
    NtxFile& n = *o->ntx;
    o->synced = false;
    RT_TRY(n.beginUpdate().context(alias_));
    // From here to endUpdate errors are gathered in s instead of returned, so that the update is
    // ended on every path.
    Status s = n.check();
    // Every entry by record: a split cut short can also lose or double the
    // key of a record nobody was changing.
    std::vector<std::vector<std::string>> by_rec(table_->recCount() + 1);
    keys.clear();
    if (s.ok())
      s = n.walk([&](std::string_view k, uint32_t r) {
        // Each string is the key followed by the 4 raw bytes of its record number. Entries
        // pointing past the end of the table are collected for removal too. Removal waits until
        // the walk is over, as it would change the pages being walked.
        if (r == recno || r >= by_rec.size())
          keys.emplace_back(std::string(k) + std::string(reinterpret_cast<const char*>(&r), 4));
        else
          by_rec[r].emplace_back(k);
        return true;
      });
    for (const std::string& k : keys) {
      uint32_t r;
      std::memcpy(&r, k.data() + k.size() - 4, 4);
      if (s.ok()) s = n.remove(std::string_view(k).substr(0, k.size() - 4), r);
    }
    bool in = false;
    if (s.ok() && exists) s = load(recno);
    if (s.ok() && exists) s = keyOf(*o, &key, &in);
    if (s.ok() && exists && in) s = n.insert(key, recno);
    // Others' records are mended only under their lock: one locked
    // elsewhere is being changed, and its owner's write puts its keys right.
    for (uint32_t r = 1; s.ok() && r < by_rec.size(); ++r) {
      if (r == recno) continue;
      s = load(r);
      if (s.ok()) s = keyOf(*o, &key, &in);
      if (!s.ok()) break;
      std::vector<std::string>& have = by_rec[r];
      // Nothing to mend: a record in the order has exactly one entry, equal to its key, and an
      // excluded one has none. Two entries, or one with an old key, go on to be replaced.
      if (have.size() == (in ? 1u : 0u) && (!in || have[0] == key)) continue;
      if (!table_->exclusive() && !table_->fileLocked() && !table_->recordLocked(r)) {
        Status l = table_->lockRecord(r);
        if (l.code() == Code::kLocked) continue;
        s = l;
        // The record may have changed between the first read and the lock, so its key is computed
        // again.
        if (s.ok()) s = load(r);
        if (s.ok()) s = keyOf(*o, &key, &in);
      }
      for (const std::string& k : have)
        if (s.ok()) s = n.remove(k, r);
      if (s.ok() && in) s = n.insert(key, r);
      // A record mended in several orders is listed once for each of them.
      mended->push_back(r);
    }
    Status e = n.endUpdate();
    // An earlier error takes precedence over one from ending the update.
    if (s.ok()) s = e;
    if (!s.ok()) return s.context(alias_ + ": record " + std::to_string(recno));
  }
  // The caller's record stays current and locked.
  if (exists && !table_->exclusive() && !table_->fileLocked()) RT_TRY(table_->lockRecord(recno));
  if (exists) RT_TRY(load(recno));
  return Status::Ok();
}

}  // namespace rt::table
