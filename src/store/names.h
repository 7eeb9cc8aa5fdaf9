// Work-area numbers and field names checked against the table catalogue
// when the program is compiled: a misspelt table, alias or field is a
// compile error, never a field that silently reads as empty. Fields that
// exist only under a marker file or a parameter are still names of the
// catalogue; whether a given table has one is asked at run time.
//
//   a.get(store::field("as", "CENA_ZB"))
//   s.areas().area(store::kAsArea)
#pragma once

#include <string_view>

namespace store {

namespace names_detail {

inline constexpr std::string_view kCatalogue =
#include "store/tables.def"
    ;

constexpr bool blank(char c) { return c == ' ' || c == '\t'; }

// The words of one line, from position `at`; `n` words at most.
struct Words {
  std::string_view w[8];
  int count = 0;
};

constexpr Words words(std::string_view line) {
  Words out;
  size_t i = 0;
  while (i < line.size() && out.count < 8) {
    while (i < line.size() && blank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !blank(line[j])) ++j;
    if (j > i) out.w[out.count++] = line.substr(i, j - i);
    i = j;
  }
  return out;
}

// Calls fn(line) for every line; stops when fn returns true.
template <class Fn>
constexpr bool eachLine(Fn fn) {
  size_t i = 0;
  while (i < kCatalogue.size()) {
    size_t j = kCatalogue.find('\n', i);
    if (j == std::string_view::npos) j = kCatalogue.size();
    if (fn(kCatalogue.substr(i, j - i))) return true;
    i = j + 1;
  }
  return false;
}

constexpr int toInt(std::string_view t) {
  int n = 0;
  for (char c : t) n = n * 10 + (c - '0');
  return n;
}

// The table line of `name` (its catalogue name or its alias).
constexpr Words tableLine(std::string_view name) {
  Words found;
  eachLine([&](std::string_view line) {
    const Words w = words(line);
    if (w.count >= 6 && w.w[0] == "table" && (w.w[1] == name || w.w[3] == name)) {
      found = w;
      return true;
    }
    return false;
  });
  return found;
}

constexpr bool hasField(std::string_view table, std::string_view field, int depth = 0) {
  if (depth > 4) return false;
  bool inside = false, found = false;
  eachLine([&](std::string_view line) {
    const Words w = words(line);
    if (w.count == 0) return false;
    if (w.w[0] == "table") {
      if (inside) return true;
      inside = w.w[1] == table;
      return false;
    }
    if (!inside || blank(line[0]) == false) return false;
    if (w.w[0] == "like") {
      found = hasField(w.w[1], field, depth + 1);
      return found;
    }
    found = w.w[0] == field;
    return found;
  });
  return found;
}

}  // namespace names_detail

// The work area the catalogue gives a table (by name or alias).
consteval int areaOf(std::string_view table) {
  const names_detail::Words w = names_detail::tableLine(table);
  if (w.count < 6) throw "no such table in tables.def";
  return names_detail::toInt(w.w[5]);
}

// A field name of a catalogue table, checked.
consteval std::string_view field(std::string_view table, std::string_view name) {
  const names_detail::Words w = names_detail::tableLine(table);
  if (w.count < 6) throw "no such table in tables.def";
  if (!names_detail::hasField(w.w[1], name)) throw "no such field in this table of tables.def";
  return name;
}

// The areas the program keeps its main tables in.
inline constexpr int kFirmaArea = areaOf("firma");
inline constexpr int kAsArea = areaOf("as");
inline constexpr int kZoArea = areaOf("zo");
inline constexpr int kDdArea = areaOf("dd");
inline constexpr int kDowArea = areaOf("dow");
inline constexpr int kDowodArea = areaOf("dowod");
inline constexpr int kFaNArea = areaOf("fa_n");
inline constexpr int kSlowArea = areaOf("slow");
inline constexpr int kPrawaArea = areaOf("prawa");
inline constexpr int kProgramArea = areaOf("program");
inline constexpr int kStronyArea = areaOf("strony");
inline constexpr int kSlowOldArea = areaOf("slow_old");
inline constexpr int kSyriuszArea = areaOf("syriusz");

}  // namespace store
