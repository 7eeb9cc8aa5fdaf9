/*
 * Turns the table in vars.def into stored values and answers for them by position, by name and
 * inside expressions. The table, VarId and values_ keep one order, so a position in one serves for
 * the others. A name is trimmed and upper-cased, then looked for among the declared variables and
 * after that in created_. The constructor already lends itself as the binder while it fills
 * values_, so variables and DATE() have to work before it has finished.
 */
#include "shell/base/vars.h"

#include <cstdio>
#include <cstdlib>

#include "rt/core/xtext.h"
#include "rt/table/mem.h"

namespace shell {

namespace {

struct Decl {
  const char* name;
  char type;
  const char* init;
};

const Decl kDecls[] = {
#define SKLAD_VAR(name, type, init) {#name, #type[0], init},
#include "shell/base/vars.def"
#undef SKLAD_VAR
};

// The xBase name of a declaration: the u prefix stands for a leading "_".
std::string xbaseName(const char* cpp) {
  std::string n = cpp;
  // "u_END" becomes "_END": only the u goes, the underscore stays.
  if (n.size() > 2 && n[0] == 'u' && n[1] == '_') n.erase(0, 1);
  return n;
}

// Built on first use and not freed, so a lookup during program exit still finds it. find()
// upper-cases its argument but the keys stay as declared, so names in vars.def must be in upper
// case.
const std::map<std::string, VarId, std::less<>>& index() {
  static const auto* m = [] {
    auto* r = new std::map<std::string, VarId, std::less<>>;
    for (size_t i = 0; i < std::size(kDecls); ++i)
      r->emplace(xbaseName(kDecls[i].name), static_cast<VarId>(i));
    return r;
  }();
  return *m;
}

}  // namespace

Vars::Vars(const rt::io::Clock& clock) : clock_(&clock), values_(std::size(kDecls)) {
  for (size_t i = 0; i < std::size(kDecls); ++i) {
    // The table is ours: an initial value that does not compile is a fault
    // of the program, found by the first test that declares the variables.
    auto e = rt::expr::Expr::compile(kDecls[i].init, *this);
    auto v = e.ok() ? e->eval() : rt::Result<rt::Value>(e.status());
    if (!v.ok()) {
      std::fprintf(stderr, "variable %s: %s\n", kDecls[i].name, v.status().message().c_str());
      std::abort();
    }
    values_[i] = std::move(*v);
  }
}

std::string_view Vars::nameOf(VarId id) {
  static const auto* names = [] {
    auto* r = new std::vector<std::string>;
    for (const auto& d : kDecls) r->push_back(xbaseName(d.name));
    return r;
  }();
  return (*names)[static_cast<size_t>(id)];
}

const rt::Value* Vars::find(std::string_view name) const {
  // The non-const find() changes no variable, so the cast only shares its lookup.
  return const_cast<Vars*>(this)->find(name);
}

rt::Value* Vars::find(std::string_view name) {
  std::string up = rt::upperAscii(rt::trimAll(name));
  auto it = index().find(up);
  if (it != index().end()) return &values_[static_cast<size_t>(it->second)];
  auto c = created_.find(up);
  return c != created_.end() ? &c->second : nullptr;
}

bool Vars::has(std::string_view name) const { return find(name) != nullptr; }

rt::Value Vars::get(std::string_view name) const {
  const rt::Value* v = find(name);
  return v ? *v : rt::Value();
}

void Vars::assign(std::string_view name, rt::Value v) {
  if (rt::Value* p = find(name)) {
    *p = std::move(v);
    return;
  }
  // Reached only when find() failed, so a declared name does not get a second value here.
  created_[rt::upperAscii(rt::trimAll(name))] = std::move(v);
}

std::vector<std::string> Vars::names(std::string_view pattern) const {
  std::vector<std::string> out;
  for (const auto& d : kDecls) {
    std::string n = xbaseName(d.name);
    if (rt::wildcardMatch(pattern, n, rt::LetterCase::kIgnoreAscii)) out.push_back(n);
  }
  // Created names follow the declared ones, in the map's alphabetical order.
  for (const auto& [n, v] : created_)
    if (rt::wildcardMatch(pattern, n, rt::LetterCase::kIgnoreAscii)) out.push_back(n);
  return out;
}

std::optional<rt::expr::Getter> Vars::variable(std::string_view name) {
  const rt::Value* p = find(name);
  if (!p) return std::nullopt;
  // The getter reads through the pointer at each call and so sees later assignments. That needs
  // values_ to keep its size after construction, and this Vars to outlive the getter.
  return rt::expr::Getter([p] { return *p; });
}

std::optional<rt::expr::Function> Vars::function(std::string_view name) {
  if (name != "DATE") return std::nullopt;
  // The clock is captured rather than this, so the function depends on the clock's lifetime only.
  const rt::io::Clock* clock = clock_;
  return rt::expr::Function([clock](std::span<const rt::Value>) -> rt::Result<rt::Value> {
    return rt::Value(clock->today());
  });
}

}  // namespace shell
