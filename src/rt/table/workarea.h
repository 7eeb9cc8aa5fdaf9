// Work areas: a table open under an alias with its record pointer, the
// orders (NTX files) attached to it and kept in step with every change, the
// controlling order that navigation and SEEK follow, a filter, the
// visibility of deleted records, and relations to child areas. WorkAreas
// holds the numbered areas 1..250 of one running copy, the current
// selection, and resolves names in expressions (fields of the current area,
// alias->field of any open one, RECNO(), DELETED()).
//
// Changes go to the record buffer and reach the files when the record is
// left (any movement, commit, unlock, close): the record first, then the
// keys of every order whose key changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/expr/expr.h"
#include "rt/io/file.h"
#include "rt/table/dbf.h"
#include "rt/table/journal.h"
#include "rt/table/key_plan.h"
#include "rt/table/ntx.h"
#include "rt/table/structure.h"

namespace rt::table {

class WorkAreas;

// Settings shared by all areas of one copy.
struct AreaSettings {
  bool show_deleted = false;  // SET DELETED OFF
  // What one index build may hold in memory; beyond it the keys are sorted
  // in runs on disk.
  size_t sort_memory = size_t(64) << 20;
};

struct OrderOptions {
  std::string for_cond;  // empty: every record
  bool unique = false;
  std::string tag;
};

struct CopyOptions {
  std::string for_cond;             // empty: every visible record
  std::vector<std::string> fields;  // empty: all fields
  // Deleted records are copied too, with their marks, whatever the
  // visibility setting says.
  bool with_deleted = false;
};

class WorkArea {
 public:
  explicit WorkArea(io::Fs& fs = io::Fs::real());
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // Opens a table (".dbf" is added to a name without extension), closing
  // what was open here. The alias defaults to the file's base name in upper
  // case. kLocked when the table is open exclusively elsewhere (or, for an
  // exclusive open, open anywhere); kInvalid when the alias is taken.
  Status open(const std::string& path, std::string_view alias = {}, Share share = Share::kShared);
  Status close();
  bool used() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }
  const std::string& path() const;
  bool exclusive() const { return table_ && table_->exclusive(); }
  DbfFile* table() const { return table_.get(); }
  // Raised by every open, so compiled getters notice a different table.
  uint64_t generation() const { return generation_; }

  // Structure.
  int fieldCount() const;
  int fieldIndex(std::string_view name) const;  // -1 when absent
  const FieldDef& field(int i) const { return table_->fields()[i]; }
  int recordLen() const;
  int headerLen() const;
  // The number of records, taken afresh from the file in shared mode.
  uint32_t lastRec();
  std::string structureText(std::string_view name) const;

  // Fields of the current record. At the end of the table they are blank.
  Result<Value> get(int i) const;
  Result<Value> get(std::string_view name) const;
  // A shared table is written only under this area's lock of the record or
  // of the table (an appended record is locked); otherwise kInvalid
  // "record not locked".
  Status put(int i, const Value& v);
  Status put(std::string_view name, const Value& v);

  uint32_t recno() const { return table_ ? table_->recno() : 0; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool deleted() const { return table_ && table_->deleted(); }
  Status deleteRecord();
  Status recall();
  // A blank record at the end, current and locked (other record locks of
  // this area released unless `add`). kLocked when another process holds
  // the table.
  Status appendBlank(bool add = false);
  // Writes the pending record and its keys.
  Status commit();
  // After a failed commit: drops the pending change and reads the record
  // as the file holds it. `image`, when given, is written back first (the
  // record as it was before a write that may have reached the file in part).
  Status discardChanges(std::string_view image = {});

  // Locks of this area. lockRecord() re-reads the record once locked, as
  // another station may have changed it; `add` keeps the area's other
  // record locks.
  Status lockRecord();
  Status lockRecord(uint32_t recno, bool add = false);
  Status lockFile();
  Status unlock();
  Status unlockRecord(uint32_t recno);

  // Navigation in the controlling order (record order when there is none),
  // passing over hidden records: deleted ones unless shown, and those the
  // filter refuses. The end of the table is the blank record lastrec+1.
  Status goTop();
  Status goBottom();
  Status goTo(uint32_t recno);  // any record, hidden or not
  Status skip(long n = 1);

  // SEEK on the controlling order. A text shorter than the key matches its
  // beginning. Not found: at the end, or with `soft` at the next key.
  Status seek(const Value& key, bool soft = false);
  // The last record with the key (SEEK LAST).
  Status seekLast(const Value& key);

  // Filter: a condition compiled against this area's binder.
  Status setFilter(std::string_view text);
  void setFilter(expr::Expr cond);
  void clearFilter();
  bool hasFilter() const { return filter_.has_value(); }
  void setSettings(const AreaSettings* s) { settings_ = s ? s : &own_settings_; }
  bool showDeleted() const { return settings_->show_deleted; }
  // For a standalone area; WorkAreas sets it for all of its areas.
  void setShowDeleted(bool on) { own_settings_.show_deleted = on; }
  void setSortMemory(size_t bytes) { own_settings_.sort_memory = bytes; }
  // The budget of this area's caches (its own unless a WorkAreas shares one).
  CacheBudget& cacheBudget() { return *budget_; }

  // Orders. add: an existing file with its key from its header; create:
  // built from every record (written beside and renamed over an old file)
  // and attached. Numbers run from 1 in the order of attachment.
  Status orderAdd(const std::string& path);
  Status orderCreate(const std::string& path, std::string_view key, const OrderOptions& opt = {});
  Status orderListClear();
  int orderCount() const { return static_cast<int>(orders_.size()); }
  // 0: record order.
  Status setOrder(int n);
  int order() const { return controlling_; }
  // The order's file, its pending updates written first.
  NtxFile* orderFile(int n);
  const expr::Expr& orderKey(int n) const;
  // Builds every attached order anew from the table.
  Status reindex();
  // Mends the keys of one record after a write cut short: every entry of
  // record `recno` leaves the attached orders whose files `orders` names
  // (all when empty), then the record's current key goes in. The same pass
  // mends any other record whose entries are wrong (a split cut short loses
  // or doubles a key of a record nobody was changing), except one locked
  // elsewhere; their numbers go to `others`. kCorrupt when an order fails
  // its check first (only a rebuild mends it then).
  Status repairKeys(uint32_t recno, const std::vector<std::string>& orders = {},
                    std::vector<uint32_t>* others = nullptr);

  // Where multi-write changes are announced before their first write
  // (null: nowhere). WorkAreas gives its own to each of its areas.
  void setJournal(WriteJournal* j) { journal_ = j; }
  WriteJournal* journal() const { return journal_; }
  // Whether every attached order holds exactly the key of each record
  // (deleted ones too) once and nothing else; kCorrupt naming the first
  // difference, which a reindex() mends.
  Status checkOrders();

  // Moving this area moves `child`: a seek of the key on the child's
  // controlling order, or, when the child has none, a go to the record
  // number the key gives.
  Status setRelation(WorkArea& child, std::string_view key_text);
  void clearRelations();

  // Exclusive only; the orders are rebuilt after.
  Status pack();
  Status zap();

  // COPY TO, APPEND FROM, TOTAL ON.
  Status copyTo(const std::string& path, const CopyOptions& opt = {});
  // Records of another table appended by field name; types converted where
  // it makes sense (text to number and back, date to text…), fields the
  // source lacks left empty. Deleted source records are skipped unless
  // deleted records are shown. The condition is on the source's fields.
  Status appendFrom(const std::string& path, std::string_view for_cond = {});
  // One record per run of equal keys (the table must be in key order), the
  // named numeric fields summed (all numeric fields when none are named).
  Status total(const std::string& path, std::string_view key_text,
               const std::vector<std::string>& sum_fields = {}, std::string_view for_cond = {});

  // Names for expressions compiled against this area: its fields (and
  // alias->field of the other areas of its WorkAreas), RECNO(), DELETED(),
  // EOF(), BOF(), FOUND(), LASTREC(), RECCOUNT().
  expr::Binder& binder();
  // Variables for the binders (the program's), or null.
  void setVariables(expr::Binder* vars) { vars_ = vars; }

 private:
  friend class WorkAreas;
  friend class AreaBinder;
  struct Order {
    std::string path;
    std::unique_ptr<NtxFile> ntx;
    expr::Expr key;
    std::unique_ptr<KeyPlan> plan;  // null: the key is evaluated
    std::optional<expr::Expr> cond;
    Type type = Type::kChar;
    int size = 0;
    int dec = 0;
    bool synced = false;  // the file's cursor stands on the current record
    // Keys of the buffered record before and after its change.
    std::string old_key;
    bool old_in = false;
    std::string new_key;
    bool new_in = false;
    bool changed = false;
  };
  struct Relation {
    WorkArea* child;
    expr::Expr key;
  };

  Status requireOpen() const;
  Status prepareChange();
  // Writes the pending record and its keys; keep_batch leaves an exclusive
  // area's index updates open.
  Status flushRecord(bool keep_batch = false);
  Status writeRecord();
  Status announce(uint32_t recno, bool append, bool all_orders);
  void closeIntent();
  Status noted(Status s);
  Status endUpdates();
  bool batching() const { return table_->exclusive() || table_->fileLocked(); }
  static constexpr int kMaxBatch = 4096;
  Status load(uint32_t recno);
  Status place(uint32_t recno);
  void toPhantom();
  Result<bool> visible();
  Status afterMove();
  Status refreshOrders();
  Status attach(std::unique_ptr<NtxFile> ntx, std::unique_ptr<Order>* out);
  Status keyOf(Order& o, std::string* key, bool* in);
  // keyOf for record `recno` whose image a scan holds; the record buffer
  // takes it only when the key needs the evaluator.
  Status keyOfImage(Order& o, uint32_t recno, const char* image, std::string* key, bool* in);
  void planKey(Order& o, std::string_view text);
  Status encodeSeek(const Order& o, const Value& v, std::string* out) const;
  Status syncCursor(Order& o, bool* exact);
  Status skipNatural(long n);
  Status skipOrder(long n);
  Status firstVisibleForward(Order& o, bool* at_end);
  Status lastVisibleBackward(Order& o, bool* at_start);
  Status topInternal();
  Status bottomInternal();
  Status buildOrder(const std::string& path, const NtxSpec& def, Order& o);
  Status rebuildOrders();
  Status closeOrders();
  Status scanVisible(const std::function<Status()>& fn, bool include_deleted);

  io::Fs* fs_;
  // Before the files, which give their share back as they close.
  CacheBudget own_budget_;
  CacheBudget* budget_ = &own_budget_;
  WorkAreas* owner_ = nullptr;
  expr::Binder* vars_ = nullptr;
  std::unique_ptr<DbfFile> table_;
  std::string alias_;
  uint64_t generation_ = 0;
  std::unique_ptr<expr::Binder> binder_;
  AreaSettings own_settings_;
  const AreaSettings* settings_ = &own_settings_;
  bool include_deleted_ = false;  // during COPY TO with deleted records

  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  bool appended_ = false;       // keys still to be inserted
  bool keys_captured_ = false;  // old keys of the buffered record taken

  std::vector<std::unique_ptr<Order>> orders_;
  int controlling_ = 0;
  std::optional<expr::Expr> filter_;
  std::vector<Relation> relations_;
  int relation_depth_ = 0;
  int batched_ = 0;
  WriteJournal* journal_ = nullptr;
  bool intent_open_ = false;             // an entry of this area stands in the journal
  bool batch_intent_ = false;            // ... and covers the open batch
  std::vector<Order*> touched_, begun_;  // kept between records to spare allocations
  std::string scratch_key_;              // the key of a seek or of a cursor to find again
};

class WorkAreas : public expr::Binder {
 public:
  static constexpr int kCount = 250;

  explicit WorkAreas(io::Fs& fs = io::Fs::real());
  ~WorkAreas() override;

  // Area n (1..kCount); created when first asked for.
  WorkArea& area(int n);
  WorkArea& current() { return area(selected_); }
  int selected() const { return selected_; }
  // 0 selects the lowest unused area.
  Status select(int n);
  Status select(std::string_view alias);
  // The number of the area open under the alias (case ignored), or 0.
  int find(std::string_view alias) const;
  WorkArea* byAlias(std::string_view alias) const;
  // Opens a table in the current area.
  Status use(const std::string& path, std::string_view alias = {}, Share share = Share::kShared);
  void closeAll();

  void setShowDeleted(bool on) { settings_.show_deleted = on; }
  bool showDeleted() const { return settings_.show_deleted; }
  void setSortMemory(size_t bytes) { settings_.sort_memory = bytes; }
  // What the caches of every open table and index of this copy hold together.
  CacheBudget& cacheBudget() { return budget_; }
  void setVariables(expr::Binder* vars);
  expr::Binder* variables() const { return vars_; }
  // The journal every area of this copy announces its writes to.
  void setJournal(std::unique_ptr<WriteJournal> j);
  WriteJournal* journal() const { return journal_.get(); }

  // expr::Binder for the current area at compile time.
  std::optional<expr::FieldBinding> field(std::string_view alias, std::string_view name) override;
  std::optional<expr::Getter> variable(std::string_view name) override;
  std::optional<expr::Function> function(std::string_view name) override;

 private:
  io::Fs* fs_;
  CacheBudget budget_;  // before the areas, whose files give their share back
  std::array<std::unique_ptr<WorkArea>, kCount + 1> areas_;
  int selected_ = 1;
  AreaSettings settings_;
  expr::Binder* vars_ = nullptr;
  std::unique_ptr<WriteJournal> journal_;
};

// The bytes an order stores for a key value: text padded or cut to the key
// size; numbers in the classic form that sorts by bytes (negatives first);
// dates as "yyyymmdd"; logicals as T or F.
Status encodeKey(const Value& v, Type key_type, int size, int dec, std::string* out);

}  // namespace rt::table
