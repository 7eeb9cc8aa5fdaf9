// The program-wide variables of one running copy. Each is declared once, in
// vars.def (name, type, initial value as an xBase expression), and reached
// from C++ through a typed handle (`vars[STACJA]`), from expressions and
// macros by name, and by name pattern when the parameters are saved.
// Variables a routine creates by name at run time (the classic PUBLIC by
// assignment) live beside the declared ones.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/expr/expr.h"
#include "rt/io/clock.h"

namespace shell {

enum class VarId : uint16_t {
#define SKLAD_VAR(name, type, init) name,
#include "shell/base/vars.def"
#undef SKLAD_VAR
  kCount
};

// A handle whose type says what the variable holds: C text, N number,
// D date, L logical, U any (a variable the system fills with values of
// different types over a run).
template <char T>
struct Var {
  VarId id;
};

#define SKLAD_VAR(name, type, init) inline constexpr Var<#type[0]> name{VarId::name};
#include "shell/base/vars.def"
#undef SKLAD_VAR

class Vars : public rt::expr::Binder {
 public:
  // Declares every variable with its initial value. Initial values are
  // evaluated in table order, so one may refer to those above it. DATE()
  // in them and in every expression compiled here reads `clock`.
  explicit Vars(const rt::io::Clock& clock = rt::io::Clock::real());

  const rt::Value& operator[](VarId id) const { return values_[static_cast<size_t>(id)]; }
  const std::string& operator[](Var<'C'> v) const { return (*this)[v.id].text(); }
  double operator[](Var<'N'> v) const { return (*this)[v.id].num(); }
  rt::Date operator[](Var<'D'> v) const { return (*this)[v.id].date(); }
  bool operator[](Var<'L'> v) const { return (*this)[v.id].logic(); }
  const rt::Value& operator[](Var<'U'> v) const { return (*this)[v.id]; }

  void set(VarId id, rt::Value v) { values_[static_cast<size_t>(id)] = std::move(v); }
  template <char T>
  void set(Var<T> v, rt::Value value) {
    set(v.id, std::move(value));
  }

  // By name (either case): declared ones first, then those created at run
  // time. get() gives NIL for an unknown name; has() tells.
  bool has(std::string_view name) const;
  rt::Value get(std::string_view name) const;
  // Assigns; an unknown name creates the variable.
  void assign(std::string_view name, rt::Value v);
  // Names matching a SAVE ALL LIKE pattern ("J_*"), upper case, in order.
  std::vector<std::string> names(std::string_view pattern) const;
  static std::string_view nameOf(VarId id);

  // expr::Binder: variables by name for expressions and macros.
  std::optional<rt::expr::Getter> variable(std::string_view name) override;
  // DATE() from this copy's clock.
  std::optional<rt::expr::Function> function(std::string_view name) override;

 private:
  const rt::Value* find(std::string_view name) const;
  rt::Value* find(std::string_view name);

  const rt::io::Clock* clock_;
  std::vector<rt::Value> values_;
  // Run-time variables; a node-based map, so getters may keep pointers.
  std::map<std::string, rt::Value, std::less<>> created_;
};

}  // namespace shell
