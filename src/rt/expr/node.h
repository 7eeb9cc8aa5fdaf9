// The compiled tree: one node per operator, literal, name or call. Nodes are
// immutable after compilation, so one tree may be evaluated from several
// places; evaluation writes into a caller's Value to let text operators
// append in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/expr/expr.h"

namespace rt::expr {

// Bounds that keep hostile texts from exhausting the stack or memory: the
// parser recurses about ten frames per nesting level (parentheses, calls,
// unary chains), evaluation one per tree level; text operators refuse to
// build texts past the limit.
inline constexpr int kMaxNesting = 100;
inline constexpr int kMaxDepth = 1000;
inline constexpr size_t kMaxText = 1 << 20;

struct Node {
  virtual ~Node() = default;
  virtual Status eval(Value& out) const = 0;
  int depth = 1;
};
using NodePtr = std::unique_ptr<Node>;

enum class Op {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kPow,
  kEq,     // =   begins-with on texts
  kExact,  // ==
  kNe,     // <> != #
  kLt,
  kLe,
  kGt,
  kGe,
  kIn,  // $
};

const char* opName(Op op);
// The operator on two values; errors are kInvalid with the operand types.
Status applyBinary(Op op, const Value& a, const Value& b, Value& out);
// In place when the left operand is already in `out` (saves a copy of the
// running text of "a+b+c").
Status applyBinaryInPlace(Op op, Value& a_out, const Value& b);
// Static result of an operator from what is known of its operands.
StaticInfo binaryInfo(Op op, const StaticInfo& a, const StaticInfo& b);

char typeLetter(const Value& v);
char typeLetter(Type t);
// Numbers used as counts or positions: NaN and out-of-range clamp safely.
int toInt(double x);

// Built-in functions, registered into Registry::builtins().
void addBuiltins(Registry& reg);

}  // namespace rt::expr
