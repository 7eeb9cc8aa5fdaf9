#include "store/firma.h"

#include <vector>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/structure.h"

namespace store {

namespace {

// "bool shell::INIT_DBF(shell::Session&, …)" -> "INIT_DBF".
std::string routineName(const char* signature) {
  std::string_view sig = signature;
  sig = sig.substr(0, sig.find('('));
  if (size_t p = sig.find_last_of(": "); p != std::string_view::npos) sig = sig.substr(p + 1);
  return std::string(sig);
}

// The newest line first, then at most ten lines of the log before it, so
// the log stays small however often the table is recreated.
void logDowod(shell::Session& s, const std::string& name, const std::source_location& where) {
  auto& fs = s.fs();
  const std::string log = s.path("DOWOD.LOG");
  const std::string old = s.path("dowod_.txt");
  std::string previous;
  if (fs.exists(log)) {
    if (auto r = rt::io::readWholeFile(fs, log); r.ok()) previous = *r;
    (void)fs.remove(old);
    (void)fs.rename(log, old);
  }
  std::string text = s.today().dtoc() + "," + s.clock().time() + ", plik: " + name + ", " +
                     routineName(where.function_name()) + "(" + std::to_string(where.line()) +
                     ")\r\n\r\n";
  int kept = 0;
  size_t pos = 0;
  while (pos < previous.size() && kept < 10) {
    size_t end = previous.find('\n', pos);
    if (end == std::string::npos) end = previous.size();
    std::string line = previous.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!rt::trimAll(line).empty()) {
      text += line + "\r\n";
      ++kept;
    }
    pos = end + 1;
  }
  (void)rt::io::writeFileAtomic(fs, s.path("DOWOD.LOG"), text);
}

struct FieldSpec {
  const char* name;
  char type;
  int len;
  int dec;
};

}  // namespace

bool TWORZ(shell::Session& s, std::string_view layout, bool replace, int /*n*/,
           std::source_location where) {
  auto parsed = rt::table::parseStructure(layout);
  if (!parsed.ok()) return false;
  const std::string& name = parsed->name;
  const std::string existing = s.path(name + ".dbf");
  auto& fs = s.fs();
  if (fs.exists(existing)) {
    if (!replace) return true;
    // This copy's own areas on the table are closed; another station's open
    // makes the exclusive test below fail, and the table is kept.
    for (int n = 1; n <= rt::table::WorkAreas::kCount; ++n) {
      auto& a = s.areas().area(n);
      if (a.used() && a.path() == existing) (void)a.close();
    }
    auto probe = rt::table::DbfFile::open(fs, existing, {rt::table::Share::kExclusive});
    if (!probe.ok() && probe.status().code() == rt::Code::kLocked) return false;
    if (probe.ok()) (void)(*probe)->close();
    if (!fs.remove(existing).ok()) return false;
    const std::string memo = existing.substr(0, existing.size() - 4) + ".dbt";
    if (fs.exists(memo)) (void)fs.remove(memo);
  }
  const std::string path = s.paths().lower(name + ".dbf");
  if (!rt::table::DbfFile::create(fs, path, parsed->fields).ok()) return false;
  const std::string up = rt::upperAscii(name);
  if (up.find("\\DOWOD") != std::string::npos && up.find("ROB\\DOWOD") == std::string::npos)
    logDowod(s, name, where);
  return true;
}

int stationWidth(shell::Session& s) { return s.paths().exists("ST99.TXT") ? 99 : 30; }

std::string firmaStructure(int st_width) {
  static const std::vector<FieldSpec> kHead = {
      {"ODB", 'C', 8, 0},      {"NODB", 'C', 30, 0},     {"NODB1", 'C', 30, 0},
      {"NODB2", 'C', 30, 0},   {"NODB3", 'C', 30, 0},    {"NODB4", 'C', 30, 0},
      {"UODB", 'C', 25, 0},    {"KODB", 'C', 6, 0},      {"MODB", 'C', 18, 0},
      {"BODB", 'C', 54, 0},    {"NRBO", 'C', 40, 0},     {"BODB1", 'C', 54, 0},
      {"NRBO1", 'C', 40, 0},   {"BODB2", 'C', 54, 0},    {"NRBO2", 'C', 40, 0},
      {"BODB3", 'C', 54, 0},   {"NRBO3", 'C', 40, 0},    {"BODB4", 'C', 54, 0},
      {"NRBO4", 'C', 40, 0},   {"NIP_KRAJ", 'C', 2, 0},  {"REGON", 'C', 13, 0},
      {"TEL", 'C', 25, 0},     {"E_MAIL", 'C', 40, 0},   {"E_UWAGI", 'C', 50, 0},
      {"SMTP", 'C', 30, 0},    {"REGON0", 'C', 13, 0},   {"KRS_NR", 'C', 13, 0},
      {"KRS_SAD", 'C', 80, 0}, {"KAPITAL", 'N', 12, 0},  {"OD_GODZ", 'N', 5, 2},
      {"DO_GODZ", 'N', 5, 2},  {"SOBOTA_OD", 'N', 5, 2}, {"SOBOTA_DO", 'N', 5, 2},
      {"HASLO", 'C', 10, 0},   {"AB", 'C', 1, 0},        {"NR_RK", 'C', 6, 0},
      {"BMR", 'C', 5, 0},      {"FK", 'C', 16, 0},       {"KP", 'N', 8, 0},
      {"KW", 'N', 8, 0},       {"NO", 'N', 8, 0},        {"KP_KW", 'N', 8, 0},
      {"KP_", 'N', 8, 0},      {"WE", 'N', 8, 0},
  };
  std::vector<rt::table::FieldDef> fields;
  for (const auto& f : kHead)
    fields.push_back({f.name, rt::table::typeFromLetter(f.type), f.len, f.dec});
  fields.push_back({"ST", rt::Type::kChar, st_width, 0});
  fields.push_back({"ODDZIAL", rt::Type::kChar, 18, 0});
  fields.push_back({"DEKRET", rt::Type::kNum, 8, 0});
  return rt::table::structureText("firma", fields);
}

bool TWORZ_FIRMA(shell::Session& s, int width) {
  if (s.paths().exists("ST99.TXT")) width = 99;
  if (width <= 0) width = 30;
  return TWORZ(s, firmaStructure(width));
}

bool firmaOutdated(shell::Session& s, const rt::table::WorkArea& area) {
  auto width = [&](std::string_view name) {
    int i = area.fieldIndex(name);
    return i < 0 ? -1 : area.field(i).len;
  };
  for (const char* name : {"ST", "KP_KW", "NODB4", "BODB4", "NIP_KRAJ", "KRS_NR", "SMTP", "KP_"})
    if (width(name) < 0) return true;
  if (width("NRBO") < 40 || width("KRS_SAD") < 80 || width("BODB") <= 50) return true;
  return width("ST") < stationWidth(s);
}

rt::Status rebuildFirma(shell::Session& s) {
  auto& area = s.areas().current();
  if (!area.used() || !area.exclusive())
    return rt::Status::Invalid("the company table must be open exclusively to rebuild it");
  const std::string alias = area.alias();
  const std::string keep = s.paths().lower("xxx.dbf");
  int st_width = 30;
  if (int i = area.fieldIndex("ST"); i >= 0) st_width = area.field(i).len;
  RT_TRY(area.copyTo(keep));
  RT_TRY(area.close());
  if (!TWORZ_FIRMA(s, st_width))
    return rt::Status::Io("cannot create the company table anew; its records are in xxx.dbf");
  RT_TRY(area.open(s.path("firma.dbf"), alias, rt::table::Share::kExclusive));
  RT_TRY(area.appendFrom(keep));
  RT_TRY(area.goTop());
  (void)s.fs().remove(keep);
  return rt::Status::Ok();
}

}  // namespace store
