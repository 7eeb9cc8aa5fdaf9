/*
 * Keeps the process-wide function table and answers for compiled expressions: the value comes from
 * walking the tree, the static shape from facts stored beside it. Compiling without a binder goes
 * through a shared one that resolves no names.
 */
#include "rt/expr/expr.h"

#include <ctime>

#include "rt/core/xtext.h"
#include "rt/expr/node.h"

namespace rt::expr {

namespace {

Binder& noBinder() {
  static Binder none;
  return none;
}

}  // namespace

Registry& Registry::builtins() {
  // Built on first use and never deleted, so destructors of other statics can still reach it.
  static Registry* reg = [] {
    auto* r = new Registry;
    addBuiltins(*r);
    return r;
  }();
  return *reg;
}

void Registry::registerFunction(std::string_view name, FunctionDef def) {
  fns_[upperAscii(name)] = std::move(def);
}

void Registry::registerFunction(std::string_view name, Function fn) {
  FunctionDef d;
  d.fn = std::move(fn);
  registerFunction(name, std::move(d));
}

const FunctionDef* Registry::find(std::string_view name) const {
  auto it = fns_.find(upperAscii(name));
  return it == fns_.end() ? nullptr : &it->second;
}

Date today() { return localDate(std::time(nullptr)); }

Result<Expr> Expr::compile(std::string_view text) { return compile(text, noBinder()); }

Result<Value> Expr::eval() const {
  Value v;
  if (!root_) return v;
  RT_TRY(root_->eval(v));
  return v;
}

std::optional<Shape> Expr::shape() const {
  switch (info_.type) {
    case Type::kChar:
      // Zero is a valid text length, so only a negative (unknown) one is refused; a number needs a
      // width of at least 1.
      if (info_.len < 0) return std::nullopt;
      return Shape{Type::kChar, info_.len, 0};
    case Type::kNum:
      if (info_.len <= 0) return std::nullopt;
      return Shape{Type::kNum, info_.len, std::max(0, info_.dec)};
    case Type::kDate:
      return Shape{Type::kDate, 8, 0};
    case Type::kLogic:
      return Shape{Type::kLogic, 1, 0};
    default:
      return std::nullopt;
  }
}

}  // namespace rt::expr
