// The xBase expression compiler and evaluator: index keys, FOR conditions,
// filters and calls by name are texts such as "DTOS(data)+nrd+lp". A text is
// compiled once into a tree whose names are already resolved to getters
// (fields of a work area, program variables) and functions; evaluating it
// per record only walks the tree. The module owns the language (literals,
// operators with exact comparison off, the built-in functions) and the
// registry of functions; work areas and variables come in through a Binder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rt/core/date.h"
#include "rt/core/status.h"
#include "rt/core/value.h"

namespace rt::expr {

using Getter = std::function<Value()>;
// A field's reader and its declared type, width and decimals.
struct FieldBinding {
  Getter get;
  Shape shape;
};
using Function = std::function<Result<Value>(std::span<const Value> args)>;

// What whoever compiles supplies: work areas (fields, RECNO, DELETED) and the
// program (variables). Every name arrives upper-cased; an alias is empty for
// the current work area. Lookups happen once, at compile time.
class Binder {
 public:
  virtual ~Binder() = default;
  // nullopt: the area has no such field (or there is no such alias).
  virtual std::optional<FieldBinding> field(std::string_view /*alias*/, std::string_view /*name*/) {
    return std::nullopt;
  }
  virtual std::optional<Getter> variable(std::string_view /*name*/) { return std::nullopt; }
  // Context functions (RECNO, DELETED, …), tried before the registry. One
  // that shares a registry function's name (DATE for the caller's clock)
  // keeps that function's argument count and result shape.
  virtual std::optional<Function> function(std::string_view /*name*/) { return std::nullopt; }
};

// What the compiler knows about a value before evaluating it: the type
// (kNil when unknown), the length (-1 when unknown), the decimals (-1 when
// unknown) and, for a constant, the value itself.
struct StaticInfo {
  Type type = Type::kNil;
  int len = -1;
  int dec = -1;
  std::optional<Value> constant;
};
// Static result of a call from the static facts of its arguments.
using ShapeRule = std::function<StaticInfo(std::span<const StaticInfo> args)>;

struct FunctionDef {
  Function fn;
  ShapeRule shape;  // empty: nothing known about the result
  int min_args = 0;
  int max_args = 255;
  // A pure function of constant arguments is folded at compile time.
  bool pure = false;
};

// Name -> function. builtins() is the process-wide default with the
// built-in functions; register the system's own functions there, or copy it
// into a Registry of its own for a narrower context.
class Registry {
 public:
  static Registry& builtins();

  // Replaces a function of the same name. Names are case-insensitive.
  void registerFunction(std::string_view name, FunctionDef def);
  void registerFunction(std::string_view name, Function fn);
  const FunctionDef* find(std::string_view name) const;

 private:
  std::map<std::string, FunctionDef, std::less<>> fns_;
};

// DATE() of the registry is the system's date; whoever evaluates for a
// clock of its own (a session, a test) gives DATE through its Binder.
Date today();

struct Node;

class Expr {
 public:
  Expr() = default;  // evaluates to NIL
  // Errors: kNotFound "unknown name X" / "unknown function F"; kInvalid for
  // syntax ("… at column n") and wrong argument counts.
  static Result<Expr> compile(std::string_view text, Binder& binder,
                              const Registry& reg = Registry::builtins());
  // A text with neither fields nor variables (constants, DATE(), registry).
  static Result<Expr> compile(std::string_view text);

  // Reads fields through the getters, i.e. the current record. Errors are
  // kInvalid ("type mismatch: C + N", "division by zero") or what a
  // function reported.
  Result<Value> eval() const;
  // Static type and fixed length, when both can be known: field widths,
  // STR(x,n,d), DTOS, SUBSTR/LEFT/RIGHT/PADx with constant lengths, + of
  // texts, UPPER/DESCEND keep the length, IIF with equal-length branches.
  std::optional<Shape> shape() const;
  // Static type alone (kNil when unknown), e.g. to check that a FOR
  // condition is logical before a long scan.
  Type type() const { return info_.type; }
  bool isConstant() const { return info_.constant.has_value(); }
  const std::string& text() const { return text_; }

 private:
  std::shared_ptr<const Node> root_;
  StaticInfo info_;
  std::string text_;
};

// A key text as the catalogue quotes it ("IIF(r_p=\"P\",\"A\",r_p)+nrd",
// with the outer quotes) to the expression itself; a text without outer
// quotes is returned unchanged.
std::string unquoteKey(std::string_view quoted);

}  // namespace rt::expr
