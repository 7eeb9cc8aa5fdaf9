#include "store/tworz.h"

#include <vector>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "store/station.h"

namespace store {

namespace {

// "bool shell::INIT_DBF(shell::Session&, …)" -> "INIT_DBF".
std::string routineName(const char* signature) {
  std::string_view sig = signature;
  sig = sig.substr(0, sig.find('('));
  if (size_t p = sig.find_last_of(": "); p != std::string_view::npos) sig = sig.substr(p + 1);
  return std::string(sig);
}

thread_local const RoutineFrame* innermost_frame = nullptr;

// "INIT_NTX(812), REORGANIZACJA(230)": the routine running and its caller,
// each with its line. A caller nothing names is written as the old system
// wrote one beyond the top of its stack: no name, line 0.
std::string callers(const std::source_location& where) {
  const RoutineFrame* f = RoutineFrame::innermost();
  if (!f) return routineName(where.function_name()) + "(" + std::to_string(where.line()) + "), (0)";
  const std::string caller =
      f->caller() ? std::string(f->caller()->name()) : routineName(f->from().function_name());
  return std::string(f->name()) + "(" + std::to_string(where.line()) + "), " + caller + "(" +
         std::to_string(f->from().line()) + ")";
}

// The newest line first, then at most ten lines of the log before it, so
// the log stays small however often the table is recreated.
void logDowod(shell::Session& s, std::string_view name, const std::source_location& where) {
  auto& fs = s.fs();
  const std::string log = s.path("DOWOD.LOG");
  const std::string old = s.path("dowod_.txt");
  std::string previous;
  if (fs.exists(log)) {
    if (auto r = rt::io::readWholeFile(fs, log); r.ok()) previous = *r;
    if (fs.exists(old)) logFailure(s, fs.remove(old), old);
    logFailure(s, fs.rename(log, old), log);
  }
  std::string text = s.today().dtoc() + "," + s.clock().time() + ", plik: " + std::string(name) +
                     ", " + callers(where) + "\r\n\r\n";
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
  logFailure(s, rt::io::writeFileAtomic(fs, s.path("DOWOD.LOG"), text), "DOWOD.LOG");
}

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
      if (a.used() && a.path() == existing) closeLogged(s, a);
    }
    auto probe = rt::table::DbfFile::open(fs, existing, {rt::table::Share::kExclusive});
    if (!probe.ok() && probe.status().code() == rt::Code::kLocked) return false;
    if (probe.ok()) logFailure(s, (*probe)->close(), existing);
    if (!fs.remove(existing).ok()) return false;
    const std::string memo = existing.substr(0, existing.size() - 4) + ".dbt";
    if (fs.exists(memo)) logFailure(s, fs.remove(memo), memo);
  }
  const std::string path = s.paths().lower(name + ".dbf");
  if (!rt::table::DbfFile::create(fs, path, parsed->fields).ok()) return false;
  noteCreated(s, name, where);
  return true;
}

void noteCreated(shell::Session& s, std::string_view name, std::source_location where) {
  const std::string up = rt::upperAscii(name);
  if (up.find("\\DOWOD") != std::string::npos && up.find("ROB\\DOWOD") == std::string::npos)
    logDowod(s, name, where);
}

RoutineFrame::RoutineFrame(std::string_view name, std::source_location from)
    : name_(name), from_(from), caller_(innermost_frame) {
  innermost_frame = this;
}

RoutineFrame::~RoutineFrame() { innermost_frame = caller_; }

const RoutineFrame* RoutineFrame::innermost() { return innermost_frame; }

}  // namespace store
