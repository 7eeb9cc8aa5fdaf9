/*
 * Carries the J_ variables between a session and its MEM files. A full save gathers and encodes
 * the values first and takes the lock only to write; a partial save takes the lock before it
 * reads, since it merges into what is stored. Both write a temporary file and rename it over the
 * target. A restore loads the whole file before it assigns anything, so a file that cannot be read
 * changes no variable. The upper-case functions add the message window to these steps.
 */
#include "shell/base/params.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "rt/core/xtext.h"
#include "rt/table/mem.h"
#include "rt/term/color.h"
#include "rt/term/screen.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/password.h"
#include "shell/base/session.h"

namespace shell {

namespace {

constexpr std::string_view kLockFile = "parametr.lck";

// Hashes the clear passwords in the session itself, not just in the list it returns, so the next
// save finds a hash and leaves it alone. A failed hash ends the save before any file is touched.
rt::Result<rt::table::MemVars> collect(Session& s) {
  Vars& v = s.vars();
  for (const ParamInfo& p : paramTable()) {
    if (p.screen != "HASLO") continue;
    // Trailing blanks are dropped before hashing, as passwordMatches drops them from what is
    // typed. A blank password stays blank, which hasloDefault takes as no password.
    const std::string plain = rt::trimRight(v.get(p.name).text());
    if (plain.empty() || isPasswordHash(plain)) continue;
    std::string hash = hashPassword(plain);
    if (hash.empty())
      return rt::Status::Io("no password hash could be made for " + std::string(p.name));
    v.assign(p.name, rt::Value(std::move(hash)));
  }
  const std::string installed = v[LJ_DF_NAZWA];
  rt::table::MemVars out;
  for (const std::string& name : v.names("J_*")) {
    // Ten characters still pass, as J_DF_NAZWA does.
    if (name.size() > 10)
      return rt::Status::Invalid("parameter " + name + " has a name longer than 10 characters");
    rt::Value value = v.get(name);
    // With LJ_DF_NAZWA "FP-600  " and J_DF_NAZWA "ORHMET    " the file gets "FP-600  ", while the
    // session goes on with "ORHMET    ".
    if (name == "J_DF_NAZWA" && !rt::trimAll(installed).empty()) value = rt::Value(installed);
    out.emplace_back(name, std::move(value));
  }
  return out;
}

// The process id tells processes apart and the counter the saves within one, as in
// "parametr.mem.4711.0.tmp". The name extends the target's path, so the rename stays within one
// directory.
std::string tempName(const std::string& path) {
  static std::atomic<unsigned> n{0};
  return path + "." + std::to_string(getpid()) + "." + std::to_string(n++) + ".tmp";
}

}  // namespace

const std::vector<ParamInfo>& paramTable() {
  // vars.def is read with SKLAD_VAR expanding to nothing, so just the SKLAD_PARAM lines become
  // rows; the type is the first letter of its spelling. The table is built once and never changes,
  // so pointers from paramInfo stay valid.
  static const std::vector<ParamInfo> table = {
#define SKLAD_VAR(name, type, init)
#define SKLAD_PARAM(name, type, init, width, screen, prompt) \
  {#name, #type[0], width, screen, prompt},
#include "shell/base/vars.def"
#undef SKLAD_PARAM
#undef SKLAD_VAR
  };
  return table;
}

const ParamInfo* paramInfo(std::string_view name) {
  const std::string up = rt::upperAscii(rt::trimAll(name));
  for (const ParamInfo& p : paramTable())
    if (p.name == up) return &p;
  return nullptr;
}

bool passwordMatches(std::string_view typed, std::string_view stored) {
  if (isPasswordHash(stored)) return verifyPassword(rt::trimRight(typed), stored);
  // Two blank strings would match here; hasloDefault settles both blank cases without relying on
  // this.
  return equalConstantTime(rt::trimRight(typed), rt::trimRight(stored));
}

bool hasloDefault(Session& s, std::string_view stored, std::string_view title) {
  if (rt::trimAll(stored).empty()) return true;
  rt::term::Terminal& t = s.term();
  rt::term::Screen& scr = t.screen();
  const rt::term::Region saved = scr.save(kOknoTop, kOknoLeft, kOknoSaveBottom, kOknoRight);
  const rt::term::Attr frame = rt::term::attrOr("W+/R", t.colors().standard);
  scr.clear(kOknoTop, kOknoLeft, kOknoBottom, kOknoRight, frame);
  scr.box(kOknoTop, kOknoLeft, kOknoBottom, kOknoRight, rt::term::kBoxDouble, frame);
  if (!title.empty()) t.say(kOknoTop + 1, kOknoLeft + 2, title.substr(0, 38), frame);
  t.say(kOknoTextRow, kOknoLeft + 2, "Podaj haslo:", frame);
  std::string typed;
  // Declared outside the loop because the last key decides the result: Esc refuses whatever was
  // typed.
  int k = 0;
  while ((k = t.inkey(0)) != rt::term::K_ENTER && k != rt::term::K_ESC) {
    if (k == rt::term::K_BS && !typed.empty())
      typed.pop_back();
    else if (k >= 32 && k <= 255 && typed.size() < 10)
      typed += static_cast<char>(k);
    // Padding to the full ten columns wipes the star that a backspace took away.
    t.say(kOknoTextRow, kOknoLeft + 15, rt::padRight(std::string(typed.size(), '*'), 10), frame);
  }
  scr.restore(saved);
  return k == rt::term::K_ENTER && !typed.empty() && passwordMatches(typed, stored);
}

// The lock is an OFD lock on its own file: it belongs to the open file, so
// it ends with the process however that ends, and two sessions of one
// process exclude each other as two stations do. A lock on the data file
// itself would not do: the rename of a save puts a new file in its place.
rt::Result<std::unique_ptr<rt::io::File>> lockFile(Session& s, std::string_view name, double wait) {
  const std::string path = s.path(name);
  auto f =
      s.fs().open(path, s.fs().exists(path) ? rt::io::Open::kReadWrite : rt::io::Open::kCreate);
  if (!f.ok()) return f.status();
  // A steady clock keeps the wait right when the system time is changed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  for (;;) {
    rt::Status st = (*f)->lock(0, 1, true);
    if (st.ok()) return std::move(*f);
    // The deadline is looked at after a try, so a wait of 0 still tries once. Errors other than a
    // held lock are returned at once, since waiting would not cure them.
    if (st.code() != rt::Code::kLocked || std::chrono::steady_clock::now() >= until)
      return st.code() == rt::Code::kLocked
                 ? rt::Status::Locked(std::string(name) + " is held by another station")
                 : st;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

rt::Status saveParameters(Session& s, std::string_view name, double lock_wait) {
  auto vars = collect(s);
  if (!vars.ok()) return vars.status();
  auto bytes = rt::table::encodeMem(*vars);
  if (!bytes.ok()) return bytes.status();
  auto lock = lockFile(s, kLockFile, lock_wait);
  if (!lock.ok()) return lock.status();

  const std::string path = s.path(name);
  const std::string tmp = tempName(path);
  // An early return leaves just this lambda, so the clean-up and the release of the lock below run
  // after a failure too.
  rt::Status st = [&]() -> rt::Status {
    auto f = s.fs().open(tmp, rt::io::Open::kCreate);
    if (!f.ok()) return f.status();
    RT_TRY((*f)->write(0, bytes->data(), bytes->size()));
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    RT_TRY((*f)->sync());
    f->reset();
    return s.fs().rename(tmp, path);
  }();
  // After a successful rename the temporary name is gone. If a leftover cannot be removed, its
  // path is added to the error.
  if (!st.ok() && s.fs().exists(tmp))
    if (rt::Status gone = s.fs().remove(tmp); !gone.ok()) st = st.context("zostal " + tmp);
  // Closing the lock file lets go of its lock.
  (*lock).reset();
  return st.context(path);
}

rt::Status restoreParameters(Session& s, std::string_view name) {
  auto vars = rt::table::loadMem(s.fs(), s.path(name));
  if (!vars.ok()) return vars.status();
  Vars& v = s.vars();
  const bool operator_printer = !rt::trimAll(v[LJ_DF_NAZWA]).empty();
  for (auto& [n, value] : *vars) {
    // The reverse of the swap in collect: the installation's model goes to LJ_DF_NAZWA, and the
    // model in use stays.
    if (operator_printer && n == "J_DF_NAZWA")
      v.set(LJ_DF_NAZWA, std::move(value));
    else
      v.assign(n, std::move(value));
  }
  return rt::Status::Ok();
}

rt::Status saveParameterValues(Session& s, std::string_view name,
                               const std::vector<std::string_view>& params, double lock_wait) {
  // Reading before the lock would lose what another station saves between the read and the rename.
  auto lock = lockFile(s, kLockFile, lock_wait);
  if (!lock.ok()) return lock.status();
  const std::string path = s.path(name);
  rt::table::MemVars vars;
  if (s.fs().exists(path)) {
    auto stored = rt::table::loadMem(s.fs(), path);
    // A file that is there but cannot be read stops the save; starting from an empty list would
    // drop its other parameters.
    if (!stored.ok()) return stored.status().context(path);
    vars = std::move(*stored);
  }
  for (std::string_view p : params) {
    rt::Value value = s.vars().get(p);
    // With J_VAT "8 " and J_NOWY 3 stored, saving J_VAT as "23" changes that entry and keeps
    // J_NOWY at 3. Names are compared exactly, without the trimming and upper-casing of paramInfo.
    auto at = std::find_if(vars.begin(), vars.end(), [&](const auto& e) { return e.first == p; });
    if (at != vars.end())
      at->second = std::move(value);
    else
      vars.emplace_back(std::string(p), std::move(value));
  }
  auto bytes = rt::table::encodeMem(vars);
  if (!bytes.ok()) return bytes.status();
  const std::string tmp = tempName(path);
  rt::Status st = [&]() -> rt::Status {
    auto f = s.fs().open(tmp, rt::io::Open::kCreate);
    if (!f.ok()) return f.status();
    RT_TRY((*f)->write(0, bytes->data(), bytes->size()));
    RT_TRY((*f)->sync());
    f->reset();
    return s.fs().rename(tmp, path);
  }();
  if (!st.ok() && s.fs().exists(tmp))
    if (rt::Status gone = s.fs().remove(tmp); !gone.ok()) st = st.context("zostal " + tmp);
  (*lock).reset();
  return st.context(path);
}

rt::Status restoreParameterValues(Session& s, std::string_view name,
                                  const std::vector<std::string_view>& params) {
  auto vars = rt::table::loadMem(s.fs(), s.path(name));
  if (!vars.ok()) return vars.status();
  for (auto& [n, value] : *vars)
    if (std::find(params.begin(), params.end(), n) != params.end()) s.vars().assign(n, value);
  return rt::Status::Ok();
}

bool ZAPISZ_PARAMETRY(Session& s) {
  rt::Status st = saveParameters(s, kParamFile);
  if (st.ok()) return true;
  u_OKNO_(s, "Nie zapisano parametrow: " + st.message(), 3);
  return false;
}

bool ZAPISZ_PARAMETR_TXT(Session& s) {
  const std::string path = s.path(kParamText);
  rt::Status st = saveParameters(s, kParamText);
  if (st.ok()) return true;
  u_OKNO_(s, "Nie zapisano parametr.txt: " + st.message(), 3);
  return false;
}

ParamsRead CZYTAJ_PARAMETRY(Session& s, bool text_when_missing) {
  const bool present = s.paths().exists(kParamFile);
  if (present) {
    // Whatever the reason for a failure, the text copy is tried next, even without
    // text_when_missing; that flag matters just for a missing file.
    rt::Status st = restoreParameters(s, kParamFile);
    if (st.ok()) return ParamsRead::kRead;
    u_OKNO_(s, "Uszkodzony plik parametr.mem - czytam parametr.txt", 3);
  } else if (!text_when_missing) {
    return ParamsRead::kMissing;
  }
  if (!s.paths().exists(kParamText)) return ParamsRead::kMissing;
  rt::Status st = restoreParameters(s, kParamText);
  if (st.ok()) return ParamsRead::kFromText;
  u_OKNO_(s, "Uszkodzony plik parametr.txt - parametry domyslne", 3);
  return ParamsRead::kMissing;
}

}  // namespace shell
