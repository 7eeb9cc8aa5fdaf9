/*
 * Turns the embedded table and index descriptions into field lists, file paths and index keys that
 * suit the current station, period and set markers. The texts are parsed once, on first use, and
 * the lookups read that result. Conditions and switched widths are settled per call by a Context,
 * which may look at the existing table, so old fields and widths influence the new layout.
 * rebuildWanted tells whether an open table is out of date, and upgradeTable rebuilds it through a
 * copy and a rename. Index handling works on the current work area, so the caller selects and
 * opens the table first.
 */
#include "store/catalogue.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "shell/base/markers.h"
#include "shell/base/textutil.h"
#include "shell/base/vars.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/tworz.h"
#include "store/views.h"

namespace store {

namespace {

// The included file stands as the initializer, so it has to be a string literal itself; the text
// becomes part of the program and is not read at run time.
constexpr std::string_view kTablesText =
#include "store/tables.def"
    ;

constexpr std::string_view kIndexesText =
#include "store/indexes.def"
    ;

// Every marker a condition of the catalogues names ("M:FILE") is one of
// markers.def, so that a misspelt one does not build instead of reading as
// absent.
constexpr bool conditionMarkersKnown(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    i = end + 1;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // A marker name runs up to the next "|" or "&" or the end of the line, so a closing " raw"
    // would otherwise be taken as part of the last name.
    if (line.ends_with(" raw")) line.remove_suffix(4);
    // Starts at 1 because the character before the "M" is inspected: only a blank, "!", "|" or "&"
    // there makes "M:" the start of a term and not the tail of a longer word.
    for (size_t at = 1; at + 2 < line.size(); ++at) {
      if (line[at] != 'M' || line[at + 1] != ':') continue;
      const char before = line[at - 1];
      if (before != ' ' && before != '!' && before != '|' && before != '&') continue;
      size_t e = at + 2;
      while (e < line.size() && line[e] != '|' && line[e] != '&') ++e;
      if (!shell::findMarker(line.substr(at + 2, e - at - 2))) return false;
    }
  }
  return true;
}
static_assert(conditionMarkersKnown(kTablesText), "tables.def names a marker not in markers.def");
static_assert(conditionMarkersKnown(kIndexesText), "indexes.def names a marker not in markers.def");

using rt::table::FieldDef;

// Widths that are not written as numbers but decided at run time by markers; Context::width gives
// the value for each.
enum class Switch { kNone, kKod, kPartia, kVat, kSt };

// While sw is not kNone, len and dec stay 0 here and the length is worked out in fieldsFor. An
// empty cond means the field is always present.
struct Field {
  std::string name;
  char type = 'C';
  int len = 0, dec = 0;
  Switch sw = Switch::kNone;
  std::string cond;
};

struct Table {
  std::string name, alias, file;
  int area = 0;
  Home home = Home::kWorking;
  std::vector<Field> fields;
};

// Lines of one table with the same slot are alternatives: catalogueIndexes takes the first whose
// cond holds. raw marks the order reported back as the raw-material one.
struct Index {
  std::string table;
  int slot = 0;
  std::string file, key, cond;
  bool raw = false;
};

struct Data {
  std::deque<Table> tables;  // stable addresses for the entries' views
  std::vector<TableEntry> entries;
  std::vector<Index> indexes;
  std::vector<std::string> errors;
};

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    size_t e = p;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    if (e > p) out.emplace_back(line.substr(p, e - p));
    p = e;
  }
  return out;
}

// The "<=" yields a last, empty line when the text ends in a newline, and one empty line for an
// empty text. The parsers skip empty lines but still count them, so reported line numbers match
// the text.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t p = 0;
  while (p <= text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return out;
}

// The rest of a line after its first n words, trimmed.
std::string restAfter(std::string_view line, int n) {
  // With n = 3, "NAME C 5 E:OTHER" gives "E:OTHER"; a line of just three words gives an empty
  // string, which reads as no condition.
  size_t p = 0;
  for (int i = 0; i < n; ++i) {
    while (p < line.size() && line[p] == ' ') ++p;
    while (p < line.size() && line[p] != ' ') ++p;
  }
  return rt::trimAll(line.substr(p));
}

// Finds by name only, not by alias, without regard to case. During parsing it sees just the tables
// read so far.
Table* tableNamed(std::deque<Table>& tables, std::string_view name) {
  for (auto& t : tables)
    if (rt::upperAscii(t.name) == rt::upperAscii(name)) return &t;
  return nullptr;
}

// A switch word sets sw and leaves the numbers at 0. Otherwise "12.3" gives length 12 and 3
// decimals, and "8" gives length 8 and none. Text that stoi rejects, or a length not above 0,
// makes the field line an error.
bool parseWidth(const std::string& w, Field* f) {
  if (w == "KOD") f->sw = Switch::kKod;
  if (w == "PARTIA") f->sw = Switch::kPartia;
  if (w == "VAT") f->sw = Switch::kVat;
  if (w == "ST") f->sw = Switch::kSt;
  if (f->sw != Switch::kNone) return true;
  size_t dot = w.find('.');
  try {
    f->len = std::stoi(w.substr(0, dot));
    f->dec = dot == std::string::npos ? 0 : std::stoi(w.substr(dot + 1));
  } catch (...) {
    return false;
  }
  return f->len > 0;
}

// Reads the text line by line, with cur as the table that field lines are added to. A faulty line
// is recorded with its number and skipped, so one run collects the faults of the whole text.
void parseTables(Data& d) {
  Table* cur = nullptr;
  int no = 0;
  for (std::string_view line : lines(kTablesText)) {
    ++no;
    const auto w = words(line);
    auto fail = [&](const std::string& why) {
      d.errors.push_back("tables line " + std::to_string(no) + ": " + why);
    };
    if (w.empty()) continue;
    if (w[0] == "table") {
      if (w.size() != 10 || w[2] != "alias" || w[4] != "area" || w[6] != "home" || w[8] != "file") {
        fail("table NAME alias A area N home H file F");
        continue;
      }
      Table t;
      t.name = w[1];
      t.alias = w[3];
      t.area = std::atoi(w[5].c_str());
      t.file = w[9];
      if (w[7] == "working")
        t.home = Home::kWorking;
      else if (w[7] == "period")
        t.home = Home::kPeriod;
      else if (w[7] == "rob")
        t.home = Home::kRob;
      else if (w[7] == "other")
        t.home = Home::kOther;
      else
        fail("home " + w[7]);
      d.tables.push_back(std::move(t));
      // The pointer stays good while more tables are added, because push_back on a deque does not
      // move its elements; a vector would break it.
      cur = &d.tables.back();
    } else if (!cur) {
      fail("a field before any table");
    } else if (w[0] == "like") {
      const Table* from = tableNamed(d.tables, w.size() > 1 ? w[1] : "");
      // Copying from cur itself is refused, since the loop below would append to the very list it
      // walks. The source has to stand earlier in the text.
      if (!from || from == cur || (w.size() != 2 && (w.size() != 5 || w[2] != "up"))) {
        fail("like NAME [up to FIELD]");
        continue;
      }
      for (const Field& f : from->fields) {
        // The field named after "up to" is copied too: from A, B, C, "up to B" takes A and B. A
        // name that does not occur copies the whole list.
        cur->fields.push_back(f);
        if (w.size() == 5 && f.name == w[4]) break;
      }
    } else {
      Field f;
      f.name = w[0];
      if (w.size() < 3 || w[1].size() != 1 || !parseWidth(w[2], &f)) {
        fail("FIELD TYPE WIDTH[.DECIMALS] [CONDITION]");
        continue;
      }
      f.type = w[1][0];
      f.cond = restAfter(line, 3);
      cur->fields.push_back(std::move(f));
    }
  }
}

// Must run after parseTables, because a line is accepted only when its table is already known.
void parseIndexes(Data& d) {
  int no = 0;
  for (std::string_view line : lines(kIndexesText)) {
    ++no;
    const auto w = words(line);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      d.errors.push_back("indexes line " + std::to_string(no) + ": " + why);
    };
    Index x;
    size_t q = line.find('"');
    if (w.size() < 4 || q == std::string_view::npos || !tableNamed(d.tables, w[0])) {
      fail("TABLE SLOT FILE \"KEY\" [CONDITION] [raw]");
      continue;
    }
    x.table = w[0];
    x.slot = std::atoi(w[1].c_str());
    x.file = w[2];
    size_t p = q + 1;
    for (; p < line.size() && line[p] != '"'; ++p) {
      // Inside the key \" stands for a plain quote and does not end it; a backslash before another
      // character is kept as it is.
      if (line[p] == '\\' && p + 1 < line.size() && line[p + 1] == '"') ++p;
      x.key += line[p];
    }
    if (p >= line.size()) {
      fail("unterminated key");
      continue;
    }
    std::string rest = rt::trimAll(line.substr(p + 1));
    // The flag may stand alone or after a condition: "E:FIELD raw" gives the condition "E:FIELD"
    // with raw set. The three letters are cut and the blank left before them is trimmed.
    if (rest == "raw" || rest.ends_with(" raw")) {
      x.raw = true;
      rest = rt::trimAll(rest.substr(0, rest.size() - 3));
    }
    x.cond = rest;
    d.indexes.push_back(std::move(x));
  }
}

// Parsed once, on the first call, and constant afterwards, so pointers to its tables and entries
// stay valid until the program ends. The entries are made last, when the tables they refer to are
// complete.
const Data& data() {
  static const Data d = [] {
    Data d;
    parseTables(d);
    parseIndexes(d);
    for (const Table& t : d.tables) d.entries.push_back({t.name, t.alias, t.area, t.home});
    return d;
  }();
  return d;
}

// Tries the names of all tables before the aliases, so an alias equal to another table's name does
// not hide that table. Case and surrounding blanks do not matter; an unknown name gives null.
const Table* table(std::string_view name) {
  const std::string up = rt::upperAscii(rt::trimAll(name));
  for (const Table& t : data().tables)
    if (rt::upperAscii(t.name) == up) return &t;
  for (const Table& t : data().tables)
    if (rt::upperAscii(t.alias) == up) return &t;
  return nullptr;
}

// A null list means that no table exists yet, so nothing is found in it. Unlike table names, field
// names are compared exactly, including case.
const FieldDef* fieldIn(const std::vector<FieldDef>* fields, std::string_view name) {
  if (!fields) return nullptr;
  for (const FieldDef& f : *fields)
    if (f.name == name) return &f;
  return nullptr;
}

// Opens shared and read-only so that a table in use elsewhere can still be inspected. An
// unopenable file gives an empty list, the same as a table without fields; the list is copied
// before the close.
std::vector<FieldDef> fieldsOnDisk(shell::Session& s, const std::string& path) {
  auto t = rt::table::DbfFile::open(s.fs(), path,
                                    {.share = rt::table::Share::kShared, .read_only = true});
  if (!t.ok()) return {};
  std::vector<FieldDef> f = (*t)->fields();
  logFailure(s, (*t)->close(), path);
  return f;
}

// What the conditions of the catalogue ask about.
struct Context {
  Context(shell::Session& session, const std::vector<FieldDef>* table_fields)
      : s(session), fields(table_fields) {}
  shell::Session& s;
  const std::vector<FieldDef>* fields;         // the existing or indexed table
  std::optional<std::vector<FieldDef>> stock;  // read when first asked

  bool marker(shell::Marker m) { return shell::marker(s, m); }
  // Takes the fields from the open stock table when there is one, else from its file. The answer
  // is kept for the life of this Context, so the file is opened at most once; a failed read is
  // kept too, as an empty list.
  bool stockHas(std::string_view field) {
    if (!stock) {
      if (auto* a = s.areas().byAlias("as"); a && a->used())
        stock = a->table()->fields();
      else
        stock = fieldsOnDisk(s, s.path(tablePath(s, "as") + ".dbf"));
    }
    return fieldIn(&*stock, field) != nullptr;
  }

  // One term of a condition: M asks for a marker, E for a field of the table at hand, S for a
  // field of the stock table, P for the value of a variable. A malformed or unknown term is false,
  // so with "!" in front it becomes true.
  bool term(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty() && t.front() == '!') return !term(t.substr(1));
    if (t.size() < 3 || t[1] != ':') return false;
    const std::string_view arg = t.substr(2);
    switch (t[0]) {
      case 'M': {
        const std::optional<shell::Marker> m = shell::findMarker(arg);
        return m && marker(*m);
      }
      case 'E':
        return fieldIn(fields, arg) != nullptr;
      case 'S':
        return stockHas(arg);
      case 'P': {
        const size_t op = arg.find_first_of("~=");
        if (op == std::string_view::npos) return false;
        const std::string var(arg.substr(0, op));
        // The variable is trimmed and upper-cased but the wanted text is not, so the catalogue has
        // to write it in capitals. "P:V=ABC" holds for a V of " abc ", and "P:V~B" holds as well
        // because "~" looks for a part. A missing variable counts as empty.
        const std::string value =
            s.vars().has(var) ? rt::upperAscii(rt::trimAll(s.vars().get(var).text())) : "";
        const std::string_view want = arg.substr(op + 1);
        return arg[op] == '~' ? value.find(want) != std::string::npos : value == want;
      }
      default:
        return false;
    }
  }

  // "|" separates alternatives and "&" binds tighter: "E:A&!E:B|S:C" holds when A is there without
  // B, or when the stock table has C. A blank condition holds, while a blank alternative beside a
  // "|" does not.
  bool holds(std::string_view cond) {
    if (rt::trimAll(cond).empty()) return true;
    size_t p = 0;
    while (p <= cond.size()) {
      size_t e = cond.find('|', p);
      if (e == std::string_view::npos) e = cond.size();
      const std::string_view alt = cond.substr(p, e - p);
      bool all = true;
      size_t q = 0;
      while (all && q <= alt.size()) {
        size_t f = alt.find('&', q);
        if (f == std::string_view::npos) f = alt.size();
        all = term(alt.substr(q, f - q));
        q = f + 1;
      }
      if (all) return true;
      p = e + 1;
    }
    return false;
  }

  int width(Switch sw) {
    switch (sw) {
      case Switch::kKod:
        // The widest comes first, so when several of these markers are set the largest width wins;
        // with none of them it is 13.
        for (auto [w, m] : {std::pair{20, shell::Marker::kKod20},
                            {18, shell::Marker::kKod18},
                            {16, shell::Marker::kKod16},
                            {14, shell::Marker::kKod14}})
          if (marker(m)) return w;
        return 13;
      case Switch::kPartia:
        return marker(shell::Marker::kPartia10) ? 10 : 5;
      case Switch::kVat:
        return marker(shell::Marker::kVat13_5) ? 4 : 2;
      case Switch::kSt:
        return stationWidth(s);
      case Switch::kNone:
        break;
    }
    return 0;
  }
};

// Builds the layout in catalogue order, leaving out fields whose condition fails. c.fields is the
// table as it is now, or null for none.
std::vector<FieldDef> fieldsFor(Context& c, const Table& t) {
  std::vector<FieldDef> out;
  for (const Field& f : t.fields) {
    if (!c.holds(f.cond)) continue;
    FieldDef d{f.name, rt::table::typeFromLetter(f.type), f.len, f.dec};
    if (f.sw != Switch::kNone) {
      // Example: with no code marker set the width is 13, but an existing field of the same type
      // that is 20 long keeps 20.
      d.len = c.width(f.sw);
      // A switch removed since the table was made must not cut its values.
      if (const FieldDef* old = fieldIn(c.fields, f.name); old && old->type == d.type)
        d.len = std::max(d.len, old->len);
    }
    out.push_back(std::move(d));
  }
  return out;
}

// With an empty name the structure text starts with its comma, which is cut here; callers put the
// path and a comma in front. An empty list is handled apart, as there would be no field text to
// cut from.
std::string joinFields(const std::vector<FieldDef>& fields) {
  return fields.empty() ? "" : rt::table::structureText("", fields).substr(1);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern cannot
  // loop. The pattern must not be empty.
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

// "##" the station, "{rr}" and "{mm}" the period's year and month.
std::string expand(shell::Session& s, std::string file) {
  const std::string& hh = s.vars()[shell::HH];
  file = replaceAll(std::move(file), "##", shell::STR2(s.vars()[shell::STACJA]));
  file = replaceAll(std::move(file), "{rr}", hh.substr(0, 2));
  // HH has the form "24\03", so the month starts at position 3; "{rr}{mm}" then becomes "2403".
  // The length check matters because substr throws when the start lies beyond the end, as with an
  // empty period.
  return replaceAll(std::move(file), "{mm}", hh.size() >= 5 ? hh.substr(3, 2) : "");
}

// "rob\d01" gives "rob"; a path without a backslash gives an empty string, meaning no directory
// has to be made.
std::string directoryOf(const std::string& path) {
  const size_t p = path.find_last_of('\\');
  return p == std::string::npos ? "" : path.substr(0, p);
}

// The name passed in has to be in capitals, since only the table's own name is converted.
bool isTable(const Table& t, std::string_view name) { return rt::upperAscii(t.name) == name; }

}  // namespace

// Empty when both texts parsed without fault. Faulty lines are left out of the catalogue and do
// not stop the program, so this list has to be looked at to notice them.
const std::vector<std::string>& catalogueErrors() { return data().errors; }

// Accepts an alias as well as a name, since the search goes through table(). The pointer stays
// valid for the life of the program.
const TableEntry* findTable(std::string_view name) {
  const Table* t = table(name);
  if (!t) return nullptr;
  for (const TableEntry& e : data().entries)
    if (e.name == t->name) return &e;
  return nullptr;
}

const std::vector<TableEntry>& catalogueTables() { return data().entries; }

std::string tableFile(shell::Session& s, std::string_view name) {
  if (const TableEntry* e = findTable(name); e && e->area > 0) {
    // An open area answers with the path it was really opened from, which may differ from the one
    // worked out from the current period or markers.
    const rt::table::WorkArea& open = s.areas().area(e->area);
    if (open.used()) return open.path();
  }
  return s.path(tablePath(s, name) + ".dbf");
}

// The result has no extension; callers add ".dbf". It depends on the period, the station and the
// markers at the time of the call, so it should not be kept across a change of these.
std::string tablePath(shell::Session& s, std::string_view name) {
  const Table* t = table(name);
  if (!t) return "";
  const std::string file = expand(s, t->file);
  switch (t->home) {
    case Home::kPeriod: {
      const std::string& hh = s.vars()[shell::HH];
      // With HH "24\03" a file F becomes "24\03\F"; without a period it is just F.
      return hh.empty() ? file : hh + "\\" + file;
    }
    case Home::kRob:
      // Only the working table moves to the station's own disk.
      if (isTable(*t, "DD") && shell::marker(s, shell::Marker::kCRob)) return "C:\\ROB\\" + file;
      return "rob\\" + file;
    case Home::kWorking:
    case Home::kOther:
      break;
  }
  return file;
}

// Passing the existing structure lets "E:" conditions see its fields and keeps its wider switched
// fields; null treats the table as new. An unknown name gives an empty string.
std::string catalogueFields(shell::Session& s, std::string_view name,
                            const rt::table::Structure* existing) {
  const Table* t = table(name);
  if (!t) return "";
  Context c{s, existing ? &existing->fields : nullptr};
  return joinFields(fieldsFor(c, *t));
}

int stationWidth(shell::Session& s) { return shell::marker(s, shell::Marker::kSt99) ? 99 : 30; }

// Works without a session, so field conditions are not asked and all fields are taken. Only the
// station width is filled in; a field with another width switch would come out with length 0. The
// catalogue must contain firma, as the pointer is used unchecked.
std::string firmaStructure(int st_width) {
  const Table* t = table("firma");
  std::vector<FieldDef> fields;
  for (const Field& f : t->fields)
    fields.push_back(
        {f.name, rt::table::typeFromLetter(f.type), f.sw == Switch::kSt ? st_width : f.len, f.dec});
  return rt::table::structureText("firma", fields);
}

bool createTable(shell::Session& s, std::string_view name, std::source_location where) {
  const Table* t = table(name);
  if (!t || t->fields.empty()) return false;
  const std::string path = tablePath(s, name);
  // A failure to make the directory is only logged here; the result of TWORZ decides what the
  // caller gets.
  if (const std::string dir = directoryOf(path); !dir.empty())
    logFailure(s, s.fs().makeDirs(s.paths().lower(dir)), dir);
  rt::table::Structure existing;
  const std::string dbf = s.path(path + ".dbf");
  // The old fields are read before TWORZ runs, so conditions and widths are settled from the table
  // as it was. Without a file the list stays empty and each "E:" term is false.
  if (s.fs().exists(dbf)) existing.fields = fieldsOnDisk(s, dbf);
  Context c{s, &existing.fields};
  return TWORZ(s, path + "," + joinFields(fieldsFor(c, *t)), true,
               static_cast<int>(s.vars()[shell::STACJA]), where);
}

namespace {

// Questions the rebuild triggers ask of the table as it is.
using M = shell::Marker;

// Joins the open area, which answers for fields as they are, with the Context, which answers for
// markers.
struct Probe {
  const rt::table::WorkArea& a;
  Context& c;
  // A missing field has width -1. Tests of the form "< n" therefore also catch a missing field,
  // while "== 2" does not; the triggers below rely on this difference, and dec works the same way.
  int width(std::string_view f) const {
    const int i = a.fieldIndex(f);
    return i < 0 ? -1 : a.field(i).len;
  }
  int dec(std::string_view f) const {
    const int i = a.fieldIndex(f);
    return i < 0 ? -1 : a.field(i).dec;
  }
  bool missing(std::string_view f) const { return a.fieldIndex(f) < 0; }
  bool marker(shell::Marker m) const { return c.marker(m); }
  // A field missing while a marker that switches it on exists.
  bool wanted(std::string_view f, shell::Marker m) const { return missing(f) && marker(m); }
  // One missing field whose marker is set is enough; a field missing without its marker is no
  // reason to rebuild.
  bool anyWanted(std::initializer_list<std::pair<std::string_view, shell::Marker>> fields) const {
    for (const auto& [f, m] : fields)
      if (wanted(f, m)) return true;
    return false;
  }
  bool empty() const {
    auto* t = a.table();
    return t && t->recCount() == 0;
  }
};

bool firmaTriggers(const Probe& p) {
  for (std::string_view f :
       std::initializer_list<std::string_view>{firma::ST, firma::KP_KW, firma::NODB4, firma::BODB4,
                                               firma::NIP_KRAJ, firma::KRS_NR, firma::SMTP})
    if (p.missing(f)) return true;
  // These limits also fire when the field is missing, because its width is then -1.
  if (p.width(firma::NRBO) < 40 || p.width(firma::KRS_SAD) < 80 || p.width(firma::BODB) <= 50)
    return true;
  if (p.marker(M::kSt99) && p.width(firma::ST) < 99) return true;
  return p.wanted(firma::KP_, M::kKp);
}

bool zoTriggers(const Probe& p) {
  if (p.width(zo::NRBO) < 40 || p.missing(zo::KOMU) || p.missing(zo::STOPA) ||
      p.missing(zo::NIP_KRAJ))
    return true;
  // Here the marker works the other way round: while it is set, the missing field is accepted.
  if (p.missing(zo::MIEJSCE2) && !p.marker(M::kMiejsceDashes)) return true;
  if (p.width(zo::MIEJSCE) < 60 || p.width(zo::RABAT) <= 5) return true;
  // Either of the two markers asks for this field, so it is tested apart from the list below.
  if (p.missing(zo::KOPIE) && (p.marker(M::kKopie) || p.marker(M::kFapi))) return true;
  if (p.marker(M::kEMail40) && p.width(zo::E_MAIL) < 40) return true;
  if (p.marker(M::kKoncesja) && (p.missing(zo::DATA_KON) || p.missing(zo::DATA_KO2))) return true;
  return p.anyWanted({{zo::ILOSC, M::kMod11},
                      {zo::RD, M::kFaktury},
                      {zo::PLATNIK, M::kPlatnik},
                      {zo::REGION, M::kRegion},
                      {zo::TRASA, M::kTrasa},
                      {zo::TARGET, M::kTarget},
                      {zo::NIP1, M::kNip1},
                      {zo::RABAT2, M::kRabat2zo},
                      {zo::NODB2, M::kNodb2}});
}

bool asTriggers(const Probe& p) {
  // A table without records is due whatever its fields are. The tests for exactly 2 decimals find
  // the old layout of fields that exist; a missing one gives -1 and passes.
  if (p.empty() || p.dec(as::CENA_PZ) == 2 || p.dec(as::HEKTO) == 2 || p.width(as::T_W_O_K) < 8)
    return true;
  if (p.marker(M::kOp7) && p.width(as::OP) < 7) return true;
  if (p.missing(as::DATA_BO) || p.missing(as::CENA_ZB)) return true;
  if (p.anyWanted(
          {{as::DATA_INI, M::kDataIni},   {as::NAZWA1, M::kNazwa1As}, {as::TOW_JM, M::kGramJm},
           {as::TOW_TARA, M::kTaraJm},    {as::KOD13, M::kKod13},     {as::KIER, M::kKierAs},
           {as::KOD13DISP, M::kKod13dis}, {as::WAGA_OPA, M::kWaga},   {as::NR_SERII, M::kLeki},
           {as::NRPARTII, M::kNrpartii},  {as::CENA3, M::kCena3},     {as::PROWIZJA, M::kProwizja},
           {as::CENA_UZ, M::kCenaUz},     {as::HEKTO, M::kHekto},     {as::REFUN, M::kRefun},
           {as::PODGRUPA, M::kPodgrupa},  {as::SUR, M::kSur},         {as::PARTIA_XL, M::kPartia},
           {as::UBYTEK, M::kUbytekAs},    {as::KOD_CN, M::kAkcyza},   {as::KOD_CN, M::kKodCn},
           {as::MAG1, M::kIndeks1},       {as::INDEKS1, M::kIndeks1}, {as::RABAT_SD, M::kRabatSd}}))
    return true;
  return p.marker(M::kKod20) && p.width(as::KOD13) < 20;
}

bool dowTriggers(shell::Session& s, const Probe& p) {
  if (p.empty() || p.missing(dow::CENA_N)) return true;
  // In the period "99\06" a missing PKWIU is accepted; in other periods it calls for a rebuild.
  if (p.missing(dow::PKWIU) && s.vars()[shell::HH] != "99\\06") return true;
  return p.anyWanted({{dow::NR_SERII, M::kNrSerii},
                      {dow::NRPARTII, M::kNrpartii},
                      {dow::PROWIZJA, M::kProwizja},
                      {dow::UWAGI, M::kUwagiDow},
                      {dow::PARTIA, M::kPartia},
                      {dow::WYDANO2, M::kPartia20}});
}

bool dowodTriggers(const Probe& p) {
  if (p.empty() || p.dec(dowod::NETTO) == 2 || p.missing(dowod::NIP_KRAJ)) return true;
  // The second field is demanded only where the first one exists.
  if (!p.missing(dowod::X_BM) && p.missing(dowod::Y_BM)) return true;
  // Having one of these two fields is enough; only the lack of both counts.
  if (p.missing(dowod::R_DATA) && p.missing(dowod::KOMU)) return true;
  // ADRES is listed twice because either of two markers can ask for it.
  return p.anyWanted({{dowod::N22, M::kFvZal},
                      {dowod::ODBIO___, M::kWzLong},
                      {dowod::NR_BANKU, M::kNrBanku},
                      {dowod::NODB2, M::kNodb2},
                      {dowod::DATA_WYD, M::kDataWyd},
                      {dowod::B100, M::kBony},
                      {dowod::ADRES, M::kAdres},
                      {dowod::ADRES, M::kAdrespla},
                      {dowod::JEZYK, M::kAsEx}});
}

bool prawaTriggers(const Probe& p) {
  if (p.width(field("prawa", "DRUKARKA")) < 25 || p.width(field("prawa", "PRAWA2")) < 43 ||
      p.width(field("prawa", "NR_MAG")) < 20)
    return true;
  for (std::string_view f :
       {field("prawa", "MAGAZYN"), field("prawa", "KOMU"), field("prawa", "PRAWA1"),
        field("prawa", "SMTP"), field("prawa", "NR_KASY")})
    if (p.missing(f)) return true;
  return p.wanted(field("prawa", "RD"), M::kRdZam);
}

}  // namespace

// Only asks and changes nothing; upgradeTable does the work. The area must be open, and a closed
// one or an unknown table gives false.
bool rebuildWanted(shell::Session& s, std::string_view name, const rt::table::WorkArea& area) {
  const Table* t = table(name);
  if (!t || !area.used()) return false;
  Context c{s, &area.table()->fields()};
  const Probe p{area, c};
  const bool wal = p.marker(M::kWalDbf);
  const std::string n = rt::upperAscii(t->name);
  if (n == "FIRMA") return firmaTriggers(p);
  if (n == "ZO") return zoTriggers(p);
  if (n == "AS") return asTriggers(p);
  if (n == "DOW") return dowTriggers(s, p);
  if (n == "DOWOD") return dowodTriggers(p);
  if (n == "PRAWA") return prawaTriggers(p);
  if (n == "SLOW")
    return p.missing(slow::GRUPA) || p.missing(slow::BANK) || p.width(slow::OPIS) < 63 ||
           p.missing(slow::N_RR_WN);
  // Only a width of exactly 2 or 3 marks the old layout; a missing TEZ gives -1 and is no reason
  // by itself.
  if (n == "FA_N")
    return p.width(fa_n::TEZ) == 2 || p.width(fa_n::TEZ) == 3 || (wal && p.missing(fa_n::WALUTA));
  if (n == "FA_NX") return wal && p.missing(field("fa_nx", "WALUTA"));
  if (n == "PK") return wal && p.missing(field("pk", "SK_WN"));
  if (n == "OPAK")
    return p.missing(field("opak", "X")) || p.wanted(field("opak", "MAG_OPA"), M::kOpakFo);
  if (n == "DOSTAWCY") return p.width(field("dostawcy", "WIEPRZOWE")) < 100;
  // Without records the missing field does not count here, unlike the stock table, where being
  // empty is itself a reason.
  if (n == "AS_EX") return p.missing(field("as_ex", "JEZYK")) && !p.empty();
  if (n == "AS_ZB") {
    // Only a start with "3" looks at the bar-code widths of the sets.
    if (!s.vars()[shell::WWW].starts_with("3")) return false;
    const int w = c.width(Switch::kKod);
    return p.width(field("as_zb", "KOD13")) != w || p.width(field("as_zb", "KOD13DISP")) != w;
  }
  // The other party registers follow the customers' upgrade (INIT_DBF).
  return false;
}

namespace {

// Cuts the last four characters unchecked, so the path has to end in an extension of that length,
// such as ".dbf".
std::string stem(const std::string& dbf) { return dbf.substr(0, dbf.size() - 4); }

// Fills the fields a rebuild has just added where an empty value would be
// wrong: the stock table's introduction date, the packaging mark, the
// language of the foreign names.
rt::Status fillAdded(shell::Session& s, const Table& t, const std::vector<FieldDef>& before,
                     rt::table::WorkArea& w) {
  std::vector<std::pair<std::string, rt::Value>> values;
  const auto added = [&](std::string_view f) {
    // Added means absent from the old structure and present in the rebuilt one; a field that was
    // there before keeps its values.
    return !fieldIn(&before, f) && w.fieldIndex(f) >= 0;
  };
  if (isTable(t, "AS") && added(as::DATA_INI))
    values.emplace_back(as::DATA_INI, rt::Value(s.today()));
  // Set on each rebuild of this table and for all its records, whether or not the field is new.
  if (isTable(t, "OPAK")) values.emplace_back(field("opak", "X"), rt::Value(std::string("X")));
  if (isTable(t, "AS_EX") && added(field("as_ex", "JEZYK"))) {
    values.emplace_back(field("as_ex", "JEZYK"), rt::Value(std::string("A")));
    values.emplace_back(field("as_ex", "MAG"), rt::Value(std::string("1")));
  }
  if (values.empty()) return rt::Status::Ok();
  const uint32_t last = w.lastRec();
  // Goes by record number from 1, so merged records are filled along with the copied ones. The
  // first failure returns at once, and the caller then discards the new file.
  for (uint32_t r = 1; r <= last; ++r) {
    RT_TRY(w.goTo(r));
    for (const auto& [f, v] : values) RT_TRY(w.put(f, v));
  }
  return w.commit();
}

// Writes the rebuilt table beside the old one as `fresh` and fills it from
// the copy `keep` (and a "_2" table to merge). The old table is not touched.
rt::Status writeRebuilt(shell::Session& s, const Table& t, const std::vector<FieldDef>& before,
                        const std::vector<FieldDef>& fields, const std::string& fresh,
                        const std::string& keep, const std::string& merge, bool keep_deleted) {
  RT_TRY(rt::table::DbfFile::create(s.fs(), fresh, fields));
  // A work area of its own, outside the session's set, so the old table stays open and selected
  // while the new one is filled.
  rt::table::WorkArea w(s.fs());
  w.setVariables(s.areas().variables());
  RT_TRY(w.open(fresh, "REBUILT", rt::table::Share::kExclusive));
  // The marks travel with the records only while deleted ones are shown.
  w.setShowDeleted(keep_deleted);
  rt::Status st = w.appendFrom(keep);
  w.setShowDeleted(false);
  // The merge comes after the marks are switched off, so deleted records of the "_2" table are not
  // carried over as marked ones.
  if (st.ok() && !merge.empty()) st = w.appendFrom(merge);
  if (st.ok()) st = fillAdded(s, t, before, w);
  // Closed after a failure too, since the caller will remove or rename the file. The earlier error
  // is returned in preference to the one from closing.
  rt::Status c = w.close();
  return st.ok() ? c : st;
}

}  // namespace

// Works in this order: copy the old table to `keep`, build `fresh` from that copy, close the old
// table, rename `fresh` over it, open it again. Up to the rename a failure leaves the old file in
// place. The current area must hold the named table, opened exclusively. Most tables lose their
// deleted records here, which shifts record numbers, so earlier index files no longer fit and
// buildIndexes has to follow.
rt::Status upgradeTable(shell::Session& s, std::string_view name, std::source_location where) {
  const Table* t = table(name);
  rt::table::WorkArea& area = s.areas().current();
  if (!t || t->fields.empty())
    return rt::Status::Invalid(std::string(name) + ": not a table the catalogue creates");
  if (!area.used() || !area.exclusive())
    return rt::Status::Invalid(std::string(name) + ": must be open exclusively to rebuild it");
  auto& fs = s.fs();
  const std::string system = tablePath(s, name);
  const std::string alias = area.alias();
  const std::string old = area.path();
  // "zo.dbf" is built as "zo$.dbf" in the same directory, so the later rename stays within one
  // directory.
  const std::string fresh = stem(old) + "$.dbf";
  const std::string keep = s.paths().lower("xxx.dbf");
  // A copy and not a reference, because the area is closed before the function ends and `before`
  // is needed while the new table is filled.
  const std::vector<FieldDef> before = area.table()->fields();
  // The headers keep their deleted records, still marked: a deleted
  // document stays viewable.
  const bool keep_deleted = isTable(*t, "DOWOD");

  Context c{s, &before};
  const std::vector<FieldDef> fields = fieldsFor(c, *t);
  std::string merge;
  static constexpr std::string_view kMerged[] = {"ZO", "ZD", "ZP", "AS", "FA_N"};
  // The second table is looked for only after a start with "3", for the tables listed above, and
  // only if its file exists; otherwise merge stays empty.
  if (s.vars()[shell::WWW].starts_with("3") &&
      std::find(std::begin(kMerged), std::end(kMerged), rt::upperAscii(t->name)) !=
          std::end(kMerged)) {
    const std::string two = s.path(system + "_2.dbf");
    if (fs.exists(two)) merge = two;
  }

  // The common way out before the swap: drops the half-made file and its memo, opens the old table
  // again if it was already closed, and tells the user. The copy in `keep` is left on disk.
  auto failed = [&](const rt::Status& why) {
    for (const std::string& f : {fresh, stem(fresh) + ".dbt"})
      if (fs.exists(f)) logFailure(s, fs.remove(f), f);
    if (!area.used()) (void)area.open(old, alias, rt::table::Share::kExclusive);
    showMessage(s, "Nie przebudowano " + system + " - zostaje jak byl: " + why.message(), 3);
    return why.context(system + ": rebuild");
  };

  // A table still without BANK is first saved whole as "slow_.dbf", before a new layout replaces
  // it.
  if (isTable(*t, "SLOW") && area.fieldIndex(slow::BANK) < 0) {
    if (rt::Status st = area.copyTo(s.paths().lower("slow_.dbf")); !st.ok()) return failed(st);
  }
  rt::table::CopyOptions copy;
  if (keep_deleted)
    copy.with_deleted = true;
  else
    copy.for_cond = "!DELETED()";
  if (rt::Status st = area.copyTo(keep, copy); !st.ok()) return failed(st);
  if (rt::Status st = writeRebuilt(s, *t, before, fields, fresh, keep, merge, keep_deleted);
      !st.ok())
    return failed(st);

  // Only now does the new table take the old one's place; a rename
  // replaces the file in one step, so there is always a whole table.
  if (rt::Status st = area.close(); !st.ok()) return failed(st);
  // From here on the new table is in place, so later failures are logged or reported and no longer
  // go through failed().
  if (rt::Status st = fs.rename(fresh, old); !st.ok()) return failed(st);
  const std::string old_memo = stem(old) + ".dbt", fresh_memo = stem(fresh) + ".dbt";
  // The memo file has to belong to the table just put in place: a new one replaces the old, and
  // without a new one the old is removed, since its texts no longer have a table pointing to them.
  if (fs.exists(fresh_memo))
    logFailure(s, fs.rename(fresh_memo, old_memo), old_memo);
  else if (fs.exists(old_memo))
    logFailure(s, fs.remove(old_memo), old_memo);
  logFailure(s, fs.remove(keep), keep);
  noteCreated(s, system, where);
  // Left under its name, the merged table would be merged again next time.
  if (!merge.empty()) logFailure(s, fs.rename(merge, stem(merge) + ".db_"), merge);
  rt::Status st = area.open(old, alias, rt::table::Share::kExclusive);
  if (!st.ok()) showMessage(s, "Plik " + system + " niedostepny", 3);
  return st;
}

// Returns the indexes in order of use; the position in the list plus one is the order number. The
// area supplies the fields for "E:" conditions, and a closed one counts as having none.
// raw_material_order may be null and receives 0 when no chosen index is marked raw.
std::vector<IndexEntry> catalogueIndexes(shell::Session& s, std::string_view name,
                                         const rt::table::WorkArea& area, int* raw_material_order) {
  if (raw_material_order) *raw_material_order = 0;
  std::vector<IndexEntry> out;
  const Table* t = table(name);
  if (!t) return out;
  const std::string dir = directoryOf(tablePath(s, name));
  Context c{s, area.used() ? &area.table()->fields() : nullptr};
  int slot = 0;
  bool chosen = false;
  for (const Index& x : data().indexes) {
    if (x.table != t->name) continue;
    // A new slot number opens a new choice, so the lines of one slot have to stand together. A
    // slot in which no condition holds gives no index, and the orders after it move up by one.
    if (x.slot != slot) {
      slot = x.slot;
      chosen = false;
    }
    if (chosen || !c.holds(x.cond)) continue;
    chosen = true;
    const int order = static_cast<int>(out.size()) + 1;
    // The first order gets no number and later ones do: "x*" gives "x", then "x2", "x3". The
    // number follows the order and not the slot, so it changes when an earlier slot gives no
    // index.
    std::string file = replaceAll(x.file, "*", order == 1 ? "" : std::to_string(order));
    file = expand(s, std::move(file));
    out.push_back({dir.empty() ? file : dir + "\\" + file, x.key});
    if (x.raw && raw_material_order) *raw_material_order = order;
  }
  return out;
}

// Works on the current area and stops at the first index that cannot be made. The old list is
// cleared first, so order numbers start again from 1 and match catalogueIndexes.
rt::Status buildIndexes(shell::Session& s, std::string_view name) {
  rt::table::WorkArea& area = s.areas().current();
  if (!area.used()) return rt::Status::Invalid(std::string(name) + ": no table open to index");
  RT_TRY(area.orderListClear());
  for (const IndexEntry& e : catalogueIndexes(s, name, area))
    RT_TRY(area.orderCreate(s.paths().lower(e.file + ".ntx"), e.key));
  // The working table is read in the order its lines were entered.
  if (area.orderCount() > 0)
    RT_TRY(area.setOrder(findTable(name) && findTable(name)->name == "dd" ? 0 : 1));
  return area.goTop();
}

// Opens existing index files without building them. NotFound means that one is missing, yet the
// table stays usable with the orders attached before it; the caller can then run buildIndexes.
rt::Status attachIndexes(shell::Session& s, std::string_view name) {
  rt::table::WorkArea& area = s.areas().current();
  if (!area.used()) return rt::Status::Invalid(std::string(name) + ": no table open");
  RT_TRY(area.orderListClear());
  rt::Status missing;
  for (const IndexEntry& e : catalogueIndexes(s, name, area)) {
    const std::string path = s.path(e.file + ".ntx");
    if (!s.fs().exists(path)) {
      missing = rt::Status::NotFound(e.file + ".ntx");
      // Stops at the first gap, because attaching the later files would give them lower order
      // numbers than the catalogue says.
      break;
    }
    RT_TRY(area.orderAdd(path));
  }
  const bool natural = findTable(name) && findTable(name)->name == "dd";
  if (area.orderCount() > 0) RT_TRY(area.setOrder(natural ? 0 : 1));
  RT_TRY(area.goTop());
  return missing;
}

// Takes the name without its extension and adds the records to the current area. False means that
// the file is missing, no table is open or the append failed, each told to the user.
bool APPEND_FROM(shell::Session& s, std::string_view file) {
  const std::string name = rt::trimAll(file);
  const std::string path = s.path(name + ".dbf");
  if (!s.fs().exists(path)) {
    for (int i = 0; i < 2; ++i) showMessage(s, "! Brak pliku " + name + ".dbf", 1);
    return false;
  }
  rt::table::WorkArea& area = s.areas().current();
  rt::Status st =
      area.used() ? area.appendFrom(path) : rt::Status::Invalid("no table open to append to");
  if (!st.ok()) showMessage(s, "Nie dopisano z " + name + ".dbf: " + st.message(), 2);
  return st.ok();
}

}  // namespace store
