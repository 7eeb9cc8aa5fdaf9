#include "shell/base/session.h"

#include "rt/core/xtext.h"

namespace shell {

void Routines::add(std::string_view name, Routine fn) {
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

namespace {
// DATE() in expressions reads the clock of the session made last; sessions
// of one process (tests with two stations) share one date.
rt::io::Clock* g_expr_clock = nullptr;

// Before the variables are declared: their initial values read DATE().
rt::io::Clock* installClock(rt::io::Clock* c) {
  g_expr_clock = c ? c : &rt::io::Clock::real();
  rt::expr::setClock([] { return g_expr_clock->today(); });
  return g_expr_clock;
}
}  // namespace

Session::Session(SessionOptions opt)
    : fs_(opt.fs ? opt.fs : &rt::io::Fs::real()),
      clock_(installClock(opt.clock)),
      term_(opt.term),
      paths_(opt.root, *fs_),
      areas_(*fs_) {
  areas_.setVariables(&vars_);
}

Session::~Session() {
  areas_.closeAll();
  if (g_expr_clock == clock_) {
    g_expr_clock = nullptr;
    rt::expr::setClock({});
  }
}

const rt::Value& arg(Args a, size_t i) {
  static const rt::Value nil;
  return i < a.size() ? a[i] : nil;
}

}  // namespace shell
