#include "store/catalogue.h"

namespace store {

const TableEntry* findTable(std::string_view) { return nullptr; }
const std::vector<TableEntry>& catalogueTables() {
  static const std::vector<TableEntry> none;
  return none;
}
std::string tablePath(shell::Session&, std::string_view) { return ""; }
std::string catalogueFields(shell::Session&, std::string_view, const rt::table::Structure*) {
  return "";
}
bool createTable(shell::Session&, std::string_view) { return false; }
bool rebuildWanted(shell::Session&, std::string_view, const rt::table::WorkArea&) { return false; }
rt::Status upgradeTable(shell::Session&, std::string_view) {
  return rt::Status::Invalid("not yet");
}
std::vector<IndexEntry> catalogueIndexes(shell::Session&, std::string_view,
                                         const rt::table::WorkArea&, int* raw_material_order) {
  if (raw_material_order) *raw_material_order = 0;
  return {};
}
rt::Status buildIndexes(shell::Session&, std::string_view) {
  return rt::Status::Invalid("not yet");
}
rt::Status attachIndexes(shell::Session&, std::string_view) {
  return rt::Status::Invalid("not yet");
}
bool APPEND_FROM(shell::Session&, std::string_view) { return false; }

}  // namespace store
