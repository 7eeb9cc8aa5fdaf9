// The state of one running copy of the program: its variables, work
// areas, terminal, clock, file system and data root, and the registry of
// routines called by name. Routines take the session as their first
// argument instead of reaching for globals, so a test can run two
// stations side by side in one process and every test starts clean.
//
// The services of a session are the places where a floor of the program
// reaches a part above it or one a test replaces (rights, the print
// channel, re-indexing steps, the message window). Each floor declares its
// own struct of them; the session holds one of each, made with the
// struct's defaults when first asked for, so two sessions never share one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/io/clock.h"
#include "rt/io/file.h"
#include "rt/io/paths.h"
#include "rt/table/workarea.h"
#include "rt/term/terminal.h"
#include "shell/base/vars.h"

namespace shell {

class Session;

// A routine of the system called by its name (menus, table initialisation,
// the variable DBF holding a routine's name).
using Routine = std::function<rt::Value(Session&, std::span<const rt::Value>)>;
using Args = std::span<const rt::Value>;
// The i-th argument of a routine called by name; NIL when it was not given.
const rt::Value& arg(Args a, size_t i);

class Routines {
 public:
  void add(std::string_view name, Routine fn);
  bool has(std::string_view name) const;
  // An unknown name is a configuration error with a clear message, never a crash.
  rt::Result<rt::Value> call(Session& s, std::string_view name,
                             std::span<const rt::Value> args = {}) const;

 private:
  std::map<std::string, Routine, std::less<>> fns_;
};

struct SessionOptions {
  std::string root = ".";  // the working directory of the data tree
  rt::term::Terminal* term = nullptr;
  rt::io::Fs* fs = nullptr;        // the real file system when null
  rt::io::Clock* clock = nullptr;  // the real clock when null
};

class Session {
 public:
  explicit Session(SessionOptions opt);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Vars& vars() { return vars_; }
  rt::table::WorkAreas& areas() { return areas_; }
  rt::term::Terminal& term() { return *term_; }
  rt::io::Fs& fs() { return *fs_; }
  rt::io::Clock& clock() { return *clock_; }
  rt::io::Paths& paths() { return paths_; }
  Routines& routines() { return routines_; }

  // The session's instance of the services struct T, default-constructed
  // (its documented defaults) on first use.
  template <class T>
  T& services() {
    std::shared_ptr<void>& slot = services_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // The file for a system name ("rr\mm\as.dbf"), lower-cased, under the root.
  std::string path(std::string_view name) const { return paths_.map(name); }
  rt::Date today() const { return clock_->today(); }

 private:
  rt::io::Fs* fs_;
  rt::io::Clock* clock_;
  rt::term::Terminal* term_;
  rt::io::Paths paths_;
  Vars vars_;
  rt::table::WorkAreas areas_;
  Routines routines_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace shell
