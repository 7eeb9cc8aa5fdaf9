/*
 * Checks parseCsv on quoting, line ends, empty fields and a byte-order mark, then reads csvRow's
 * output back through it.
 */
#include "tools/csv.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(ToolsCsv, ParsesQuotingAndLineEnds) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    const char* text;
    Rows rows;
  };
  const Case cases[] = {
      {"A,B\n1,2\n", {{"A", "B"}, {"1", "2"}}},
      {"A,B\r\n1,2", {{"A", "B"}, {"1", "2"}}},
      {"A\r1\r", {{"A"}, {"1"}}},
      {"\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
      {"\"two\nlines\",x\n", {{"two\nlines", "x"}}},
      {"a,,\n", {{"a", "", ""}}},
      {"\xEF\xBB\xBFZażółć\n", {{"Zażółć"}}},
  };
  for (const auto& c : cases) {
    auto r = parseCsv(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(*r, c.rows) << c.text;
  }
  auto bad = parseCsv("a\n\"open,b\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.status().message().find("line 2"), std::string::npos);
}

TEST(ToolsCsv, RowRoundTrips) {
  // The empty last field survives as the nothing after the final comma.
  std::vector<std::string> f = {"plain", "a,b", "q\"uote", "two\nlines", ""};
  auto back = parseCsv(csvRow(f));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->at(0), f);
}

}  // namespace
}  // namespace tools
