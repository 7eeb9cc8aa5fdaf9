// Key plans: the key expressions indexes use (field concatenations, UPPER,
// DTOS, STR of a number or of RECNO(), SUBSTR, DESCEND, IIF on a text
// against a literal) compiled against a table's structure into steps that
// copy and transform bytes straight from a record image. A plan gives the
// same bytes as the general evaluator; a text it does not know compiles to
// no plan and stays with the evaluator. Builds, key upkeep on write and the
// order check take their keys from here.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "rt/table/dbf.h"

namespace rt::table {

class KeyPlan {
 public:
  struct Node;

  // Null when the text uses anything but the forms above, names other than
  // fields of `table` (alone or behind `alias`->), or has no fixed length.
  static std::unique_ptr<KeyPlan> compile(std::string_view text, const DbfFile& table,
                                          std::string_view alias);
  ~KeyPlan();
  KeyPlan(const KeyPlan&) = delete;
  KeyPlan& operator=(const KeyPlan&) = delete;

  // Bytes of the expression's value, fixed for every record.
  int length() const { return len_; }
  // The value of record `recno` whose image (deletion flag first) is
  // `record`, into out[0..length()). Not for two threads at once.
  void eval(const char* record, uint32_t recno, char* out) const;
  // The key as an order stores it: the value cut or blank-padded to `size`.
  void key(const char* record, uint32_t recno, int size, char* out) const;

 private:
  KeyPlan() = default;
  std::unique_ptr<Node> root_;
  int len_ = 0;
  mutable std::vector<char> scratch_;
};

}  // namespace rt::table
