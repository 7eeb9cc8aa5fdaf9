// The numbered work areas of one running copy and the names expressions
// find in them.
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"

namespace rt::table {

// Names of one area for the expression compiler. Getters hold the area and
// re-find a field by name when the area has since opened another table.
class AreaBinder : public expr::Binder {
 public:
  explicit AreaBinder(WorkArea* area) : area_(area) {}

  std::optional<expr::FieldBinding> field(std::string_view alias, std::string_view name) override {
    WorkArea* a = area_;
    // An empty alias or the area's own stays here. Any other goes through the owner, which ignores
    // case, so an area without an owner knows only itself.
    if (!alias.empty() && alias != a->alias_) {
      a = a->owner_ ? a->owner_->byAlias(alias) : nullptr;
      if (!a) return std::nullopt;
    }
    int idx = a->fieldIndex(name);
    if (idx < 0) return std::nullopt;
    expr::FieldBinding b;
    b.shape = a->field(idx).shape();
    uint64_t gen = a->generation();
    std::string n(name);
    // The lambda is mutable so that, after a reopen, the new index and generation are kept and the
    // search by name happens once per opened table, not on every read. A missing field, a closed
    // table and a failed read all give a default Value.
    b.get = [a, idx, gen, n]() mutable -> Value {
      if (a->generation() != gen) {
        idx = a->fieldIndex(n);
        gen = a->generation();
      }
      if (idx < 0 || !a->table_) return Value();
      auto v = a->table_->get(idx);
      return v.ok() ? std::move(v.value()) : Value();
    };
    return b;
  }

  std::optional<expr::Getter> variable(std::string_view name) override {
    // Variables set on the area itself win over those of the owner.
    expr::Binder* vars = area_->vars_;
    if (!vars && area_->owner_) vars = area_->owner_->variables();
    if (!vars) return std::nullopt;
    return vars->variable(name);
  }

  std::optional<expr::Function> function(std::string_view name) override {
    WorkArea* a = area_;
    auto num = [](double d) { return Result<Value>(Value(d)); };
    // Names must arrive in upper case. The area is fixed here, but its state is read at each call,
    // so a compiled expression follows the record pointer.
    if (name == "RECNO") return [a, num](std::span<const Value>) { return num(a->recno()); };
    if (name == "DELETED")
      return [a](std::span<const Value>) { return Result<Value>(Value(a->deleted())); };
    if (name == "EOF")
      return [a](std::span<const Value>) { return Result<Value>(Value(a->eof())); };
    if (name == "BOF")
      return [a](std::span<const Value>) { return Result<Value>(Value(a->bof())); };
    if (name == "FOUND")
      return [a](std::span<const Value>) { return Result<Value>(Value(a->found())); };
    if (name == "LASTREC" || name == "RECCOUNT")
      return [a, num](std::span<const Value>) { return num(a->lastRec()); };
    // Names that are no function of the area itself are passed on to the binder for variables.
    expr::Binder* vars = area_->vars_;
    if (!vars && area_->owner_) vars = area_->owner_->variables();
    return vars ? vars->function(name) : std::nullopt;
  }

 private:
  WorkArea* area_;
};

expr::Binder& WorkArea::binder() {
  if (!binder_) binder_ = std::make_unique<AreaBinder>(this);
  return *binder_;
}

WorkAreas::WorkAreas(io::Fs& fs) : fs_(&fs) {}

WorkAreas::~WorkAreas() { closeAll(); }

WorkArea& WorkAreas::area(int n) {
  // A number out of range, 0 included, means the selected area. Areas are created on first use and
  // share the settings, cache budget and journal of this object.
  if (n < 1 || n > kCount) n = selected_;
  auto& a = areas_[n];
  if (!a) {
    a = std::make_unique<WorkArea>(*fs_);
    a->owner_ = this;
    a->settings_ = &settings_;
    a->budget_ = &budget_;
    a->journal_ = journal_.get();
  }
  return *a;
}

Status WorkAreas::select(int n) {
  if (n == 0) {
    // An area never touched counts as free too. If all are taken, the selection stays as it was.
    for (int i = 1; i <= kCount; ++i) {
      if (!areas_[i] || !areas_[i]->used()) {
        selected_ = i;
        return Status::Ok();
      }
    }
    return Status::Invalid("no free work area");
  }
  if (n < 1 || n > kCount) return Status::Invalid("no work area " + std::to_string(n));
  selected_ = n;
  return Status::Ok();
}

Status WorkAreas::select(std::string_view alias) {
  int n = find(alias);
  if (n == 0) return Status::NotFound("no work area with alias " + upperAscii(alias));
  selected_ = n;
  return Status::Ok();
}

int WorkAreas::find(std::string_view alias) const {
  std::string a = upperAscii(trimAll(alias));
  // Returns 0 for no match, which cannot be mistaken for an area because numbering starts at 1.
  if (a.empty()) return 0;
  for (int i = 1; i <= kCount; ++i)
    if (areas_[i] && areas_[i]->used() && areas_[i]->alias() == a) return i;
  return 0;
}

WorkArea* WorkAreas::byAlias(std::string_view alias) const {
  int n = find(alias);
  return n ? areas_[n].get() : nullptr;
}

Status WorkAreas::use(const std::string& path, std::string_view alias, Share share) {
  return current().open(path, alias, share);
}

void WorkAreas::closeAll() {
  for (auto& a : areas_)
    if (a) (void)a->close();
}

void WorkAreas::setVariables(expr::Binder* vars) { vars_ = vars; }

std::optional<expr::FieldBinding> WorkAreas::field(std::string_view alias, std::string_view name) {
  // The name is resolved in the area selected now; the binding stays with that area when another
  // is selected later.
  return current().binder().field(alias, name);
}

std::optional<expr::Getter> WorkAreas::variable(std::string_view name) {
  return vars_ ? vars_->variable(name) : std::nullopt;
}

std::optional<expr::Function> WorkAreas::function(std::string_view name) {
  return current().binder().function(name);
}

void WorkAreas::setJournal(std::unique_ptr<WriteJournal> j) {
  // The areas hold plain pointers, so they are switched before the assignment below destroys the
  // old journal. A null journal detaches them all.
  for (auto& a : areas_)
    if (a) a->journal_ = j.get();
  journal_ = std::move(j);
}

}  // namespace rt::table
