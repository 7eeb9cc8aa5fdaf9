/*
 * Builds a session from its options, filling in the real file system and clock where none is
 * given, and looks up and calls routines by name. Two environment variables may set the sort
 * memory and the cache limit of the work areas.
 */
#include "shell/base/session.h"

#include <cstdlib>

#include "rt/core/xtext.h"

namespace shell {

namespace {

// Megabytes from the environment; 0 when unset or not a sound number.
size_t megabytes(const char* var) {
  const char* v = std::getenv(var);
  if (!v || !*v) return 0;
  char* end = nullptr;
  unsigned long mb = std::strtoul(v, &end, 10);
  // Trailing text such as "64MB" is refused whole, while "64" gives 64 << 20 = 67108864 bytes. The
  // upper bound also turns away "-1", which strtoul wraps to a huge number.
  if (*end != '\0' || mb == 0 || mb > (1ul << 20)) return 0;
  return size_t(mb) << 20;
}

}  // namespace

void Routines::add(std::string_view name, Routine fn) {
  // add(), has() and call() build the key in the same way, so " druk " finds "DRUK"; adding a name
  // again replaces its routine.
  fns_[rt::upperAscii(rt::trimAll(name))] = std::move(fn);
}

bool Routines::has(std::string_view name) const {
  return fns_.count(rt::upperAscii(rt::trimAll(name))) != 0;
}

rt::Result<rt::Value> Routines::call(Session& s, std::string_view name,
                                     std::span<const rt::Value> args) const {
  auto it = fns_.find(rt::upperAscii(rt::trimAll(name)));
  if (it == fns_.end())
    return rt::Status::NotFound("no routine named " + rt::trimAll(name) +
                                " in this program (configuration error)");
  return it->second(s, args);
}

// Members are built in the order the class declares them, so fs_ and clock_ must stay declared
// ahead of paths_, vars_ and areas_, which are made from them.
Session::Session(SessionOptions opt)
    : fs_(opt.fs ? opt.fs : &rt::io::Fs::real()),
      clock_(opt.clock ? opt.clock : &rt::io::Clock::real()),
      term_(opt.term),
      paths_(opt.root, *fs_),
      vars_(*clock_),
      areas_(*fs_) {
  areas_.setVariables(&vars_);
  if (size_t b = megabytes("SKLAD_SORT_MB")) areas_.setSortMemory(b);
  if (size_t b = megabytes("SKLAD_CACHE_MB")) areas_.cacheBudget().setLimit(b);
}

// The areas are closed while the variables and the other members still exist.
Session::~Session() { areas_.closeAll(); }

const rt::Value& arg(Args a, size_t i) {
  // Static, so the reference handed back for a missing argument stays valid after the return.
  static const rt::Value nil;
  return i < a.size() ? a[i] : nil;
}

}  // namespace shell
