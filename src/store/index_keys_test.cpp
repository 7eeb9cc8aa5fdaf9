// Every key of the index catalogue compiles to a key plan, and the plan
// gives the general evaluator's bytes on random records of the table with
// its catalogue fields: Polish letters, lower case, negative and huge
// numbers, overflow asterisks, empty and invalid dates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/expr/expr.h"
#include "rt/table/dbf.h"
#include "rt/table/key_plan.h"
#include "rt/table/workarea.h"

namespace {

// The included file supplies the initializer, so the catalogue is compiled in as plain text and
// parsed when the test runs.
constexpr std::string_view kTables =
#include "store/tables.def"
    ;
constexpr std::string_view kIndexes =
#include "store/indexes.def"
    ;

using rt::table::FieldDef;

struct Table {
  std::string alias;
  std::vector<FieldDef> fields;
};

// Every field a table may have, whatever its condition; switched widths at
// their narrowest.
std::map<std::string, Table> catalogueTables() {
  // These words may stand where a field line has its width, for widths that depend on a setting.
  static const std::map<std::string, int> kSwitch = {
      {"KOD", 13}, {"PARTIA", 5}, {"VAT", 2}, {"ST", 30}};
  std::map<std::string, Table> out;
  std::istringstream in{std::string(kTables)};
  std::string line;
  Table* cur = nullptr;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string a, b, c;
    w >> a;
    if (a == "table") {
      std::string name, kw, alias;
      w >> name >> kw >> alias;
      // The pointer stays valid while more tables are added, because inserting into a std::map
      // does not move its elements.
      cur = &out[name];
      cur->alias = rt::upperAscii(alias);
    } else if (a == "like" && cur) {
      // Copies the fields of a table parsed earlier, up to and including the field `last`, or all
      // of them when no such name is given. The source must come first in the catalogue, or there
      // is nothing to copy yet.
      std::string from, up, to, last;
      w >> from >> up >> to >> last;
      for (const FieldDef& f : out[from].fields) {
        cur->fields.push_back(f);
        if (!last.empty() && f.name == last) break;
      }
    } else if (cur && !a.empty() && w >> b >> c && b.size() == 1 && std::isupper(a[0])) {
      FieldDef f;
      f.name = a;
      f.type = static_cast<rt::Type>(b[0]);
      auto sw = kSwitch.find(c);
      if (sw != kSwitch.end()) {
        f.len = sw->second;
      } else {
        // A width of 12.6 gives length 12 and 6 decimals; a plain 8 gives length 8 and none.
        size_t dot = c.find('.');
        f.len = std::stoi(c.substr(0, dot));
        f.dec = dot == std::string::npos ? 0 : std::stoi(c.substr(dot + 1));
      }
      // A field listed again, say for another condition, keeps its first definition, since a table
      // cannot hold two fields of one name.
      bool twice = false;
      for (const FieldDef& g : cur->fields) twice = twice || g.name == f.name;
      if (!twice) cur->fields.push_back(f);
    }
  }
  return out;
}

// A table the system opens but never creates gets the fields its key
// names, as other tables define them.
std::vector<FieldDef> fieldsOfKey(const std::map<std::string, Table>& tables,
                                  const std::string& key) {
  std::vector<FieldDef> out;
  std::string word;
  // Looks up the word just collected. Function names and numbers in the key match no field and
  // drop out, and a field already taken is not added twice. Where several tables define the name,
  // the first in order of table name wins.
  auto take = [&] {
    std::string name = rt::upperAscii(word);
    word.clear();
    for (const FieldDef& f : out)
      if (f.name == name) return;
    for (const auto& [n, t] : tables)
      for (const FieldDef& f : t.fields)
        if (f.name == name) {
          out.push_back(f);
          return;
        }
  };
  // The added blank ends the last word, which would otherwise not be looked up.
  for (char c : key + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
      word += c;
    else if (!word.empty())
      take();
  }
  return out;
}

struct Key {
  std::string table, text;
};

std::vector<Key> catalogueKeys() {
  std::vector<Key> out;
  std::istringstream in{std::string(kIndexes)};
  std::string line;
  while (std::getline(in, line)) {
    size_t q = line.find('"');
    if (q == std::string::npos || line.starts_with("//")) continue;
    std::string text;
    size_t i = q + 1;
    // Takes the text up to the closing quote. A backslash before a quote is dropped and the quote
    // kept, so \"x\" is read as "x"; other backslashes stay.
    for (; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') ++i;
      text += line[i];
    }
    std::istringstream w(line);
    std::string table;
    w >> table;
    out.push_back({table, text});
  }
  return out;
}

// A random stored image of a field, sound or not.
std::string fieldBytes(const FieldDef& f, std::mt19937& rng) {
  // The letters with accents are given as raw bytes, because the record image holds single-byte
  // text. The draw below leaves out the literal's closing zero byte.
  static const char kText[] =
      "abcxyzABCXYZ019 -\xA5\xA4\x86\x8F\xA9\xA8\x88\x9D\xE4\xE3\xA2\xE0\x98\x97\xAB\x8D\xBE\xBD";
  const size_t n = static_cast<size_t>(f.len);
  std::string s(n, ' ');
  switch (f.type) {
    case rt::Type::kChar:
      for (char& c : s)
        if (rng() % 4) c = kText[rng() % (sizeof kText - 1)];
      return s;
    case rt::Type::kNum: {
      switch (rng() % 8) {
        case 0:
          return s;  // blank: 0
        case 1:
          return std::string(n, '*');  // overflow written by an old runtime
        default: {
          // Up to the whole width: huge values overflow a narrower STR().
          double v = static_cast<double>(rng() % 2000001) - 1000000.0;
          // The scale runs from a thousandth to ten thousand, so values reach 1000000 * 10^7 /
          // 1000 = 10^10 in size, with either sign.
          v *= std::pow(10.0, static_cast<double>(rng() % 8)) / 1000.0;
          std::string t = rt::strNum(v, f.len, f.dec);
          // A value too wide for the field comes back as asterisks and is stored as blanks
          // instead; the overflow image has its own case above.
          return t[0] == '*' ? std::string(n, ' ') : t;
        }
      }
    }
    case rt::Type::kDate:
      switch (rng() % 6) {
        case 0:
          return s;  // the empty date
        case 1:
          return "20240230";  // no such day: reads as empty
        default: {
          char d[9];
          // Days stop at 28 so that the date exists in every month. Eight digits and the closing
          // zero fill the nine bytes.
          std::snprintf(d, sizeof d, "%04u%02u%02u", unsigned(1990 + rng() % 40),
                        unsigned(1 + rng() % 12), unsigned(1 + rng() % 28));
          return d;
        }
      }
    case rt::Type::kLogic:
      return rng() % 2 ? "T" : "F";
    default:
      return s;
  }
}

class IndexKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/index_keys_XXXXXX";
    // mkdtemp writes the chosen name into its argument, so the template must be a writable array.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(IndexKeys, EveryCatalogueKeyHasAPlanGivingTheEvaluatorsBytes) {
  const auto tables = catalogueTables();
  const auto keys = catalogueKeys();
  // Guards against a parser that finds few or no keys, with which the loop below would pass
  // without testing much.
  ASSERT_GT(keys.size(), 40u);
  // The fixed seed lets a failing record come up again on the next run.
  std::mt19937 rng(20270103);
  int n = 0;
  for (const Key& k : keys) {
    SCOPED_TRACE(k.table + ": " + k.text);
    auto t = tables.find(k.table);
    ASSERT_NE(t, tables.end());
    std::string path = dir_ + "/t" + std::to_string(++n) + ".dbf";
    std::vector<FieldDef> fields = t->second.fields;
    // A table listed without fields of its own gets them from the words of its key.
    if (fields.empty()) fields = fieldsOfKey(tables, k.text);
    ASSERT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), path, fields).ok());
    {
      auto f = rt::table::DbfFile::open(rt::io::Fs::real(), path, {rt::table::Share::kExclusive});
      ASSERT_TRUE(f.ok());
      for (int r = 0; r < 300; ++r) {
        ASSERT_TRUE((*f)->appendBlank().ok());
        // A DBF record starts with its deletion mark, and a blank means not deleted. The field
        // images follow in the order the table was created with, each exactly as wide as its
        // field.
        std::string image(1, ' ');
        for (const FieldDef& fd : fields) image += fieldBytes(fd, rng);
        (*f)->setBuffer(image);
        ASSERT_TRUE((*f)->flush().ok());
      }
      ASSERT_TRUE((*f)->close().ok());
    }
    rt::table::WorkArea wa;
    ASSERT_TRUE(wa.open(path, t->second.alias, rt::table::Share::kExclusive).ok());
    auto eval = rt::expr::Expr::compile(k.text, wa.binder());
    ASSERT_TRUE(eval.ok()) << eval.status().message();
    auto plan = rt::table::KeyPlan::compile(k.text, *wa.table(), wa.alias());
    ASSERT_TRUE(plan) << "no plan";
    for (uint32_t r = 1; r <= 300; ++r) {
      ASSERT_TRUE(wa.goTo(r).ok());
      auto v = eval->eval();
      ASSERT_TRUE(v.ok()) << v.status().message();
      // The result is filled with question marks first, so a byte the plan leaves unwritten shows
      // up in the comparison. As whole strings are compared, a wrong plan length fails too.
      std::string got(static_cast<size_t>(plan->length()), '?');
      plan->eval(wa.table()->buffer().data(), r, got.data());
      ASSERT_EQ(got, v->text()) << "record " << r << ": " << wa.table()->buffer();
    }
  }
}

}  // namespace
