// The document list: the stored headers that pass the filter, the days of
// the period to choose from, and the list on screen from which a document
// is opened for viewing.
#include "documents/document_list.h"

#include <gtest/gtest.h>

#include "documents/documents_testing.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;

// The weekday is padded with blanks to the twelve letters of "poniedzialek", so the nine letters
// of "niedziela" are followed by three and prompts of both days are equally long.
TEST(DocumentList, TheDaysOfThePeriodAreNamedInPolish) {
  EXPECT_EQ(dayPrompt(rt::Date::fromYmd(2014, 3, 3)), "03.03.2014 poniedzialek");
  EXPECT_EQ(dayPrompt(rt::Date::fromYmd(2014, 3, 9)), "09.03.2014 niedziela   ");
}

// The blank filter's list is the reference: for each case the test counts in it the documents that
// should pass and compares that count with what the filter returned.
TEST(DocumentList, OnlyTheHeadersThatPassTheFilterAreListed) {
  testing::DocStation st;
  shell::Session& s = *st.s;
  const auto all = listDocuments(s, {});
  ASSERT_FALSE(all.empty());
  const ListedDocument first = all.front();
  // A ListedDocument carries no date, so the day to filter by is read from the header itself,
  // reached through the record number the list gives.
  rt::table::WorkArea& a = st.area(store::kDowodArea);
  ASSERT_TRUE(a.goTo(first.recno).ok());
  const rt::Date day = store::get(a, store::dowod::DATA);
  struct Case {
    ListFilter f;
    std::function<bool(const ListedDocument&)> holds;
  };
  auto with = [](std::function<void(ListFilter&)> set) {
    ListFilter f;
    set(f);
    return f;
  };
  // The kind is typed as two characters but stored padded to three, so the filter "FV" has to find
  // "FV ". The party is likewise given trimmed and compared padded.
  const Case cases[] = {
      {with([](ListFilter& f) { f.rd = "FV"; }),
       [](const ListedDocument& d) { return d.rd == "FV "; }},
      {with([](ListFilter& f) { f.rd = "KZ"; }),
       [](const ListedDocument& d) { return d.rd == "KZ "; }},
      {with([&](ListFilter& f) { f.odb = rt::trimRight(first.odb); }),
       [&](const ListedDocument& d) { return d.odb == first.odb; }},
      {with([&](ListFilter& f) { f.day = day; }), [](const ListedDocument&) { return true; }},
  };
  // The predicate cannot see the date, which is why the day is checked here from the stored
  // record. In the day case the predicate is true for every document, so only the count tells
  // whether the filter worked.
  for (const Case& c : cases) {
    const auto got = listDocuments(s, c.f);
    size_t expected = 0;
    for (const ListedDocument& d : all) {
      ASSERT_TRUE(a.goTo(d.recno).ok());
      const bool on_day = c.f.day.empty() || store::get(a, store::dowod::DATA) == c.f.day;
      if (c.holds(d) && on_day) ++expected;
    }
    // The count shows that no document is missing and the loop below that no wrong one is present;
    // both are needed.
    EXPECT_EQ(got.size(), expected) << c.f.rd << c.f.odb;
    for (const ListedDocument& d : got) EXPECT_TRUE(c.holds(d)) << d.rd << d.nrd;
  }
}

TEST(DocumentList, F3OpensTheHighlightedDocumentForViewing) {
  testing::DocStation st;
  shell::Session& s = *st.s;
  s.term().settings().confirm = true;
  ListFilter fv;
  fv.rd = "FV";
  const auto listed = listDocuments(s, fv);
  ASSERT_FALSE(listed.empty());
  // Both screens are captured by actions queued among the keys, because OTB_DOWODY reads the whole
  // script within one call. An action placed elsewhere in the queue would photograph another
  // screen.
  std::string list, view;
  st.term.pushKeys({k::K_DOWN, k::K_ENTER});  // "wg. rd"
  st.term.pushText("FV");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN});
  st.term.pushAction([&] { list = st.term.screenText(); });
  st.term.pushKeys({k::K_SPACE, k::K_UP, k::K_F3});
  st.term.pushAction([&] { view = st.term.screenText(); });
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ESC, k::K_ESC});
  EXPECT_TRUE(OTB_DOWODY(s));
  EXPECT_NE(list.find("Zestawienie dowodow"), std::string::npos) << list;
  EXPECT_NE(list.find("Kontrahent"), std::string::npos) << list;
  EXPECT_NE(list.find(listed[0].nrd), std::string::npos) << list;
  // A "PZ " on the screen would mean that the kind typed in the form did not reach the list.
  EXPECT_EQ(list.find("PZ "), std::string::npos) << list;
  EXPECT_NE(view.find("WYSWIETLANIE   DOWODOW"), std::string::npos) << view;
  // The stored name is padded and in the program's code page, so it is trimmed and converted
  // before it is sought in the UTF-8 screen text.
  EXPECT_NE(view.find(rt::toUtf8(rt::trimRight(listed[0].name))), std::string::npos) << view;
}

}  // namespace
}  // namespace documents
