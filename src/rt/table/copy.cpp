// Bulk moves between tables: COPY TO a new table, APPEND FROM another one
// by field names, TOTAL ON a key into a new table.
#include <charconv>
#include <cstring>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"

namespace rt::table {

namespace {

// VAL(): the leading number of a text, 0 when there is none.
double leadingNumber(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  // Counts the digits and at most one point, so "12.5.3" gives 12.5 and "12 szt" gives 12.
  size_t n = 0;
  bool point = false;
  while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || (s[n] == '.' && !point))) {
    point = point || s[n] == '.';
    ++n;
  }
  double v = 0;
  if (n == 0) return 0;
  // from_chars takes no plus sign, which is why the sign was removed by hand. A lone "." has n = 1
  // but no digits, fails here and gives 0.
  auto r = std::from_chars(s.data(), s.data() + n, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return 0;
  return neg ? -v : v;
}

// A source value for a target field of another type; nullopt where no
// conversion makes sense (a number into a date), which leaves the field
// empty.
std::optional<Value> convert(const Value& v, const FieldDef& from, const FieldDef& to) {
  // Width is not looked at here: put() cuts a text that is too long, and check() refuses a number
  // that does not fit.
  if (from.type == to.type) return v;
  auto asText = [&]() -> std::optional<std::string> {
    switch (from.type) {
      case Type::kChar:
      case Type::kMemo:
        return v.text();
      case Type::kNum:
        // The number is written with the source field's width and decimals, then loses its leading
        // blanks so that the text starts at the left edge of the target.
        return trimLeft(strNum(v.num(), from.len, from.dec));
      case Type::kDate:
        return v.date().dtos();
      case Type::kLogic:
        return std::string(v.logic() ? "T" : "F");
      default:
        return std::nullopt;
    }
  };
  switch (to.type) {
    case Type::kChar:
      if (auto t = asText()) return Value(*t);
      return std::nullopt;
    case Type::kMemo:
      // Character fields are padded with blanks to their full width; the padding is not carried
      // into the memo.
      if (auto t = asText()) return Value::memo(trimRight(*t));
      return std::nullopt;
    case Type::kNum:
      if (v.isText()) return Value(leadingNumber(v.text()));
      return std::nullopt;
    case Type::kDate:
      if (v.isText()) {
        std::string t = trimAll(v.text());
        // A point in the text selects the form "16.12.2026"; without one the text is read in the
        // form that date fields store.
        Date d = t.find('.') != std::string::npos ? Date::fromDtoc(t) : Date::fromDtos(t);
        return Value(d);
      }
      return std::nullopt;
    case Type::kLogic:
      if (v.isText()) {
        std::string t = trimLeft(v.text());
        // Takes the same letters for true as DbfFile::get(). Blank text becomes false, not an
        // empty result.
        return Value(!t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y'));
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}


// No condition selects the record. An evaluation error is passed on, so it is not mistaken for a
// record that fails the condition.
Result<bool> holds(const std::optional<expr::Expr>& cond) {
  if (!cond) return true;
  auto v = cond->eval();
  if (!v.ok()) return v.status();
  return v->logic();
}

Result<std::optional<expr::Expr>> compileCond(std::string_view text, expr::Binder& b) {
  // Blank text is a valid way to say "no condition" and gives an empty optional, which holds()
  // takes as true.
  if (trimAll(text).empty()) return std::optional<expr::Expr>();
  auto e = expr::Expr::compile(text, b);
  if (!e.ok()) return e.status().context("condition");
  return std::optional<expr::Expr>(std::move(e.value()));
}

}  // namespace

// Visits the visible records from the top in the controlling order and
// puts the record pointer back where it was.
Status WorkArea::scanVisible(const std::function<Status()>& fn, bool include_deleted) {
  RT_TRY(flushRecord());
  uint32_t here = table_->recno();
  bool saved = include_deleted_;
  // From here to the restoring line nothing returns early: errors travel in s, so the caller's
  // setting comes back on failure too.
  include_deleted_ = include_deleted;
  Status s = topInternal();
  if (s.ok()) s = afterMove();
  while (s.ok() && !eof_) {
    s = fn();
    if (!s.ok()) break;
    s = controlling_ == 0 ? skipNatural(1) : skipOrder(1);
    if (s.ok()) s = afterMove();
  }
  include_deleted_ = saved;
  Status back = goTo(here);
  // An error from the scan outranks one from going back to the old record.
  return s.ok() ? back : s;
}

Status WorkArea::copyTo(const std::string& path, const CopyOptions& opt) {
  RT_TRY(requireOpen());
  std::string p = withExtension(path, ".dbf");
  if (p == table_->path()) return Status::Invalid(alias_ + ": COPY TO onto itself");
  std::vector<int> src;
  if (opt.fields.empty()) {
    for (int i = 0; i < table_->fieldCount(); ++i) src.push_back(i);
  } else {
    for (const std::string& n : opt.fields) {
      int i = table_->fieldIndex(n);
      if (i < 0) return Status::NotFound(alias_ + ": no field " + upperAscii(n));
      src.push_back(i);
    }
  }
  std::vector<FieldDef> defs;
  for (int i : src) defs.push_back(table_->fields()[i]);
  // Field names and the condition are settled before create(), which replaces an existing file, so
  // a misspelt name or a bad expression leaves the old target as it was.
  auto cond = compileCond(opt.for_cond, binder());
  if (!cond.ok()) return cond.status().context(alias_ + ": COPY TO");
  RT_TRY(DbfFile::create(*fs_, p, defs));
  // In an exclusive open appendBlank() only prepares the buffer, so a copied record reaches the
  // file in one write, at flush().
  auto dst = DbfFile::open(*fs_, p, {Share::kExclusive});
  if (!dst.ok()) return dst.status();
  DbfFile& out = **dst;
  std::string image;
  Status s = scanVisible(
      [&]() -> Status {
        auto ok = holds(*cond);
        if (!ok.ok()) return ok.status();
        if (!*ok) return Status::Ok();
        // Must come before setBuffer() and put(): without a current record the first does nothing
        // and the second fails.
        RT_TRY(out.appendBlank());
        // Field bytes travel as they are; only memo texts move to the new
        // memo file.
        image.assign(1, table_->buffer()[0]);
        for (int i : src) {
          if (table_->fields()[i].type == Type::kMemo)
            image.append(10, ' ');  // a block number of the old memo file means nothing here
          else
            image.append(table_->raw(i));
        }
        // setBuffer() ignores an image of the wrong length. This one has the flag byte plus the
        // widths of the chosen fields, which is the record length create() computed from defs.
        out.setBuffer(image);
        for (size_t k = 0; k < src.size(); ++k) {
          if (defs[k].type != Type::kMemo) continue;
          // Memo text is read through the old table's memo file, and put() stores it in the new
          // one and fills in the new block number.
          auto v = table_->get(src[k]);
          if (!v.ok()) return v.status();
          RT_TRY(out.put(static_cast<int>(k), *v));
        }
        return out.flush();
      },
      opt.with_deleted);
  // The target is closed after a failed scan too; the result of close() counts only when the scan
  // went well.
  Status c = out.close();
  return (s.ok() ? c : s).context(alias_ + ": COPY TO " + p);
}

Status WorkArea::appendFrom(const std::string& path, std::string_view for_cond) {
  RT_TRY(requireOpen());
  RT_TRY(flushRecord());
  WorkArea src(*fs_);
  src.setShowDeleted(settings_->show_deleted);
  // The condition is evaluated in the source's work area, so that area is given this one's
  // variables, or the owner's when it has none of its own.
  src.setVariables(vars_ ? vars_ : (owner_ ? owner_->variables() : nullptr));
  RT_TRY(src.open(path, "APPEND_FROM", Share::kShared));
  if (src.path() == table_->path()) return Status::Invalid(alias_ + ": APPEND FROM itself");
  auto cond = compileCond(for_cond, src.binder());
  if (!cond.ok()) return cond.status().context(alias_ + ": APPEND FROM");
  struct Pair {
    int to, from;
  };
  // Fields pair up by name, whatever their position. Target fields without a partner stay blank in
  // the new records, and source fields without one are not copied.
  std::vector<Pair> pairs;
  for (int i = 0; i < table_->fieldCount(); ++i) {
    int j = src.fieldIndex(table_->fields()[i].name);
    if (j >= 0) pairs.push_back({i, j});
  }
  // Reused for all records; an empty entry means that no conversion applies and the field keeps
  // its blanks.
  std::vector<std::optional<Value>> vals(pairs.size());
  uint32_t last = 0;
  Status s;
  // The skip sits in the loop header so that a record refused by the condition still moves the
  // source on, and its status ends the loop on failure.
  for (; s.ok() && !src.eof(); s = src.skip(1)) {
    auto ok = holds(*cond);
    if (!ok.ok()) {
      s = ok.status();
      break;
    }
    if (!*ok) continue;
    // Every value is converted and checked before the record is added, so
    // a value that does not fit leaves no half-filled record behind.
    for (size_t k = 0; k < pairs.size() && s.ok(); ++k) {
      auto v = src.get(pairs[k].from);
      if (!v.ok()) {
        s = v.status();
        break;
      }
      vals[k] = convert(*v, src.field(pairs[k].from), table_->fields()[pairs[k].to]);
      // For a number this also tests the width, so a value too wide for the target stops the run
      // with the source record named.
      if (vals[k]) s = table_->check(pairs[k].to, *vals[k]);
    }
    if (!s.ok()) {
      s = s.context("record " + std::to_string(src.recno()) + " of " + src.path());
      break;
    }
    s = appendBlank();
    for (size_t k = 0; k < pairs.size() && s.ok(); ++k)
      if (vals[k]) s = put(pairs[k].to, *vals[k]);
    if (s.ok() && src.deleted()) s = deleteRecord();
    if (s.ok()) s = flushRecord(true);
    last = table_->recno();
    if (!s.ok()) break;
  }
  // A shared append keeps its new record locked, so the last one is released here. last is 0 when
  // nothing was added, and under a table lock there is no record lock to drop.
  if (last != 0 && !table_->exclusive()) (void)table_->unlockRecord(last);
  Status c = src.close();
  return (s.ok() ? c : s).context(alias_ + ": APPEND FROM " + path);
}

// Adds up runs of neighbouring records with an identical key and writes one row for a run. The
// controlling order has to bring equal keys together: keys A, A, B, A give three rows, not two.
Status WorkArea::total(const std::string& path, std::string_view key_text,
                       const std::vector<std::string>& sum_fields, std::string_view for_cond) {
  RT_TRY(requireOpen());
  std::string p = withExtension(path, ".dbf");
  if (p == table_->path()) return Status::Invalid(alias_ + ": TOTAL onto itself");
  auto key = expr::Expr::compile(key_text, binder());
  if (!key.ok()) return key.status().context(alias_ + ": TOTAL key");
  auto cond = compileCond(for_cond, binder());
  if (!cond.ok()) return cond.status().context(alias_ + ": TOTAL");
  // The new table has the fields of this one except memos.
  std::vector<int> src;
  std::vector<FieldDef> defs;
  for (int i = 0; i < table_->fieldCount(); ++i) {
    if (table_->fields()[i].type == Type::kMemo) continue;
    src.push_back(i);
    defs.push_back(table_->fields()[i]);
  }
  // Runs parallel to src and defs: summed[k] belongs to column k of the new table, not to the
  // field number in this one.
  std::vector<bool> summed(src.size(), false);
  if (sum_fields.empty()) {
    for (size_t k = 0; k < src.size(); ++k) summed[k] = defs[k].type == Type::kNum;
  } else {
    for (const std::string& n : sum_fields) {
      int i = table_->fieldIndex(n);
      if (i < 0) return Status::NotFound(alias_ + ": no field " + upperAscii(n));
      if (table_->fields()[i].type != Type::kNum)
        return Status::Invalid(alias_ + ": TOTAL of field " + upperAscii(n) + ", not a number");
      for (size_t k = 0; k < src.size(); ++k)
        if (src[k] == i) summed[k] = true;
    }
  }
  RT_TRY(DbfFile::create(*fs_, p, defs));
  auto dst = DbfFile::open(*fs_, p, {Share::kExclusive});
  if (!dst.ok()) return dst.status();
  DbfFile& out = **dst;
  bool have = false;
  Value group;
  std::vector<Value> row(src.size());
  // All values of the row are checked before the record is added, since a sum can outgrow its
  // field: in N 5,2 the sum of 60.00 and 50.00 needs six characters and fails.
  auto write = [&]() -> Status {
    for (size_t k = 0; k < src.size(); ++k)
      RT_TRY(out.check(static_cast<int>(k), row[k]).context("TOTAL for key group"));
    RT_TRY(out.appendBlank());
    for (size_t k = 0; k < src.size(); ++k) RT_TRY(out.put(static_cast<int>(k), row[k]));
    return out.flush();
  };
  Status s = scanVisible(
      [&]() -> Status {
        auto ok = holds(*cond);
        if (!ok.ok()) return ok.status();
        if (!*ok) return Status::Ok();
        auto k = key->eval();
        if (!k.ok()) return k.status();
        bool same = have && identical(*k, group);
        // A changed key closes the previous group, so its row is written before the new group's
        // values replace it.
        if (have && !same) RT_TRY(write());
        for (size_t f = 0; f < src.size(); ++f) {
          // Fields that are not summed keep the value from the first record of the group.
          if (same && !summed[f]) continue;
          auto v = table_->get(src[f]);
          if (!v.ok()) return v.status();
          row[f] = same ? Value(row[f].num() + v->num()) : std::move(v.value());
        }
        group = std::move(k.value());
        have = true;
        return Status::Ok();
      },
      false);
  // The last group has no following key to close it. When no record was selected, have is false
  // and the new table stays empty.
  if (s.ok() && have) s = write();
  Status c = out.close();
  return (s.ok() ? c : s).context(alias_ + ": TOTAL TO " + p);
}

}  // namespace rt::table
