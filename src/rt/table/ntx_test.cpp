/*
 * Checks the index from the outside: a test builds a file from a list of keys, opens it, and
 * compares what the walk and the cursor return with a plain sorted model of the same entries.
 * Updates run between beginUpdate() and endUpdate(), with check() called after them to prove the
 * tree itself. Failure tests put a faulty file system under the build or the update, and damage
 * tests rewrite single fields in the raw bytes. Record numbers are the key's place in the list
 * plus one, and the key sizes are picked so that small inputs still give trees of several levels.
 */
#include "rt/table/ntx.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace rt::table {
namespace {

namespace fs = std::filesystem;
using Entry = std::pair<std::string, uint32_t>;

// Gives each test its own temporary directory and the helpers that build, open and list an index.
// Key lists handed to the helpers must hold keys of exactly def.key_size bytes, since the build
// refuses other lengths; the empty string is the one exception and stands for a record without an
// entry.
class NtxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/ntx_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // Builds from keys[recno - 1]; an empty string leaves the record out.
  Status build(const std::string& path, const NtxSpec& def, const std::vector<std::string>& keys,
               io::Fs& fs = io::Fs::real()) {
    // The build asks for records 1 to keys.size() in order and gets views into `keys`, which
    // outlives the call, so nothing needs copying here. With an empty list the count is 0 and the
    // key source is not called.
    return NtxFile::build(fs, path, def, static_cast<uint32_t>(keys.size()),
                          [&](uint32_t r) -> Result<std::optional<std::string_view>> {
                            const std::string& k = keys[r - 1];
                            if (k.empty()) return std::optional<std::string_view>();
                            return std::optional<std::string_view>(k);
                          });
  }
  std::unique_ptr<NtxFile> open(const std::string& path, bool exclusive = false) {
    auto f = NtxFile::open(io::Fs::real(), path, exclusive);
    EXPECT_TRUE(f.ok()) << f.status().message();
    // A null pointer after a failed open lets the caller stop with ASSERT_TRUE(f); the status text
    // has already been reported here, because the caller no longer sees it.
    return f.ok() ? std::move(*f) : nullptr;
  }
  // Lists the index through walk(), with no use of the cursor. Keys are copied out of the views,
  // so the list can be kept after the walk and compared with a later state of the file.
  static std::vector<Entry> walkAll(NtxFile& f) {
    std::vector<Entry> out;
    Status s = f.walk([&](std::string_view k, uint32_t r) {
      out.emplace_back(std::string(k), r);
      return true;
    });
    EXPECT_TRUE(s.ok()) << s.message();
    return out;
  }
  // Lists the index through goFirst() and next(), the second way to read it. Tests compare both
  // lists with one model, so a fault in only one of the two paths shows.
  static std::vector<Entry> cursorAll(NtxFile& f) {
    std::vector<Entry> out;
    EXPECT_TRUE(f.goFirst().ok());
    while (!f.eof()) {
      out.emplace_back(std::string(f.key()), f.recno());
      EXPECT_TRUE(f.next().ok());
    }
    return out;
  }
  // What a correct index holds: keys in byte order, equal keys by record.
  static std::vector<Entry> sortedModel(const std::vector<std::string>& keys, bool unique) {
    std::vector<Entry> m;
    // Entries are gathered in record order and sorted stably by key alone, so equal keys stay in
    // record order. std::string compares bytes as unsigned, the same order as the memcmp of the
    // build, which matters for keys with bytes above 0x7F. For a unique index std::unique then
    // keeps the first of each group: BBB at records 1 and 3 leaves only record 1.
    for (size_t i = 0; i < keys.size(); ++i)
      if (!keys[i].empty()) m.emplace_back(keys[i], static_cast<uint32_t>(i + 1));
    std::stable_sort(m.begin(), m.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    if (unique)
      m.erase(std::unique(m.begin(), m.end(),
                          [](const Entry& a, const Entry& b) { return a.first == b.first; }),
              m.end());
    return m;
  }

  std::string dir_;
};

// Keys over a small alphabet so that duplicates and shared prefixes abound.
std::string randomKey(std::mt19937& rng, size_t size, int alphabet) {
  // The filled part is 1 to 12 bytes long, or up to the key size if that is less; the rest stays
  // blank. In long keys the bytes past the twelfth are therefore all equal, and the build's later
  // eight-byte slices tie.
  std::string k(size, ' ');
  size_t len = 1 + rng() % std::min<size_t>(size, 12);
  for (size_t i = 0; i < len; ++i) k[i] = static_cast<char>('A' + rng() % alphabet);
  return k;
}

// Runs one build per case and compares the result with the model by walk and by cursor, then reads
// the definition back from the header. The cases share one path, so each build after the first
// also replaces an existing file.
TEST_F(NtxTest, BuildGivesSortedStableOrderAndKeepsHeader) {
  struct Case {
    const char* name;
    uint16_t key_size;
    size_t count;
    int alphabet;
    bool unique;
    bool filter;  // leave every third record out
  };
  // Sizes are chosen for tree shape. A 120-byte key gives 6 items a page, so levels hold 6, 48,
  // 342, 2400 and 16806 entries and 3000 keys need five levels. A 250-byte key gives 2 items a
  // page: 2, 8, 26, 80, 242, 728, so 500 keys need six. With no keys at all the root is a leaf
  // with a count of 0.
  const std::vector<Case> cases = {
      {"empty", 10, 0, 3, false, false},
      {"one key", 10, 1, 3, false, false},
      {"one byte keys, many duplicates", 1, 3000, 4, false, false},
      {"prefix-sized keys", 8, 5000, 3, false, true},
      {"typical keys", 30, 20000, 5, false, false},
      {"long keys, deep tree", 120, 3000, 2, false, false},
      {"unique keeps the first record", 12, 5000, 3, true, true},
      {"longest key", 250, 500, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed comes from the case itself, so a case gives the same keys whether or not others run
    // before it.
    std::mt19937 rng(c.key_size * 7 + c.count);
    std::vector<std::string> keys;
    // Leaves out i = 1, 4, 7 and so on, which are records 2, 5 and 8. The model numbers entries by
    // position as well, so the gaps in the record numbers must survive the build.
    for (size_t i = 0; i < c.count; ++i)
      keys.push_back(c.filter && i % 3 == 1 ? std::string()
                                            : randomKey(rng, c.key_size, c.alphabet));
    // The FOR text is only stored in the header; the build does not evaluate it. Leaving records
    // out is the key source's work, which is why the filter case sets both the text and the empty
    // keys.
    NtxSpec def{"UPPER(nazwa)+DTOS(data)",
                c.filter ? "!DELETED()" : "",
                c.key_size,
                2,
                c.unique,
                true,
                "BYNAME"};
    std::string path = file("b.ntx");
    ASSERT_TRUE(build(path, def, keys).ok());
    auto f = open(path);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->check().ok()) << f->check().message();
    auto want = sortedModel(keys, c.unique);
    EXPECT_EQ(walkAll(*f), want);
    EXPECT_EQ(cursorAll(*f), want);
    const NtxSpec& got = f->def();
    EXPECT_EQ(got.key_expr, def.key_expr);
    EXPECT_EQ(got.for_expr, def.for_expr);
    EXPECT_EQ(got.key_size, def.key_size);
    EXPECT_EQ(got.key_dec, 2);
    EXPECT_EQ(got.unique, c.unique);
    EXPECT_TRUE(got.descend);
    EXPECT_EQ(got.tag, "BYNAME");
    // The build writes beside the target and renames at the end, so a leftover .tmp would mean the
    // rename did not take place.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

TEST_F(NtxTest, HeaderBytesFollowTheClassicLayout) {
  std::string path = file("h.ntx");
  // Keys are padded with blanks to the full 9 bytes. Two entries fit in one leaf, which is also
  // the root, so the file is one header page and one leaf page of 1024 bytes each.
  ASSERT_TRUE(build(path, {"KOD", "", 9}, {"A        ", "B        "}).ok());
  std::string bytes(1024, 0);
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(fp);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), fp), bytes.size());
  std::fclose(fp);
  auto u16 = [&](size_t off) { return uint8_t(bytes[off]) | (uint8_t(bytes[off + 1]) << 8); };
  EXPECT_EQ(u16(0), 6);       // signature
  EXPECT_EQ(u16(12), 9 + 8);  // item size
  EXPECT_EQ(u16(14), 9);      // key size
  // For a 9-byte key 1022 / 19 is 53, less one is 52, which is even and stays. For an odd result
  // the layout drops one more, so that half a page is a whole number of items.
  EXPECT_EQ(u16(18), 52);     // items per page for a 9-byte key
  EXPECT_EQ(u16(20), 26);     // half of them
  // Compares four bytes, so the terminating zero of the expression is checked too; the explicit
  // length keeps that zero in the expected string.
  EXPECT_EQ(bytes.substr(22, 4), std::string("KOD\0", 4));
  EXPECT_EQ(fs::file_size(path), 2048u);  // header and one root leaf
}

TEST_F(NtxTest, SeekExactPartialSoftAndLast) {
  std::vector<std::string> keys = {"KOWAL  ", "ADAM   ", "KOWAL  ",
                                   "NOWAK  ", "KOWALSK", "ADAM   "};
  std::string path = file("s.ntx");
  ASSERT_TRUE(build(path, {"N", "", 7}, keys).ok());
  auto f = open(path);
  ASSERT_TRUE(f);
  struct Case {
    std::string key;
    bool last;
    bool found;
    uint32_t recno;  // 0 = eof
  };
  // In index order the entries are ADAM at records 2 and 6, KOWAL at 1 and 3, KOWALSK at 5 and
  // NOWAK at 4. The blank sorts below S, so the padded KOWAL comes before KOWALSK. That is why a
  // partial KOWAL finds record 1 from the front and record 5 from the back, and why B, which
  // matches nothing, lands on record 1 both ways.
  const std::vector<Case> cases = {
      {"KOWAL  ", false, true, 1},  // exact: first of the equal keys
      {"KOWAL  ", true, true, 3},   // SEEK LAST: last of them
      {"KOWAL", false, true, 1},    // partial
      {"KOWAL", true, true, 5},     // partial, last: KOWALSK
      {"ADAM", true, true, 6},
      {"B", false, false, 1},  // soft: next higher key
      {"B", true, false, 1},
      {"", false, true, 2},      // everything matches the empty key
      {"ZZZ", false, false, 0},  // past the end
      {"ZZZ", true, false, 0},
      {"NOWAK  xyz", false, true, 4},  // longer than the key: cut to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + (c.last ? " last" : ""));
    // Starts as the opposite of the expected answer, so a seek that leaves the flag untouched
    // fails the test.
    bool found = !c.found;
    Status s = c.last ? f->seekLast(c.key, &found) : f->seek(c.key, &found);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(f->recno(), c.recno);
    // Eof and record 0 go together: a soft seek with a higher key to land on reports not found but
    // is not at eof.
    EXPECT_EQ(f->eof(), c.recno == 0);
  }
}

TEST_F(NtxTest, CursorMovesAcrossPagesAndStopsAtBothEnds) {
  // 100-byte keys give 8 entries a page, so 500 keys make a three-level tree.
  std::vector<std::string> keys;
  // 37 and 500 share no factor, so the 500 keys are all different and arrive out of order: record
  // 1 is 00000, record 2 is 00037, record 3 is 00074. An index that merely kept record order would
  // fail here.
  for (int i = 0; i < 500; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, "%05d", (i * 37) % 500);
    keys.push_back(std::string(b) + std::string(95, ' '));
  }
  std::string path = file("c.ntx");
  ASSERT_TRUE(build(path, {"K", "", 100}, keys).ok());
  auto f = open(path);
  ASSERT_TRUE(f);
  auto fwd = cursorAll(*f);
  ASSERT_EQ(fwd.size(), 500u);
  std::vector<Entry> back;
  ASSERT_TRUE(f->goLast().ok());
  // The entry is taken before the step back. A prev() on the first entry sets bof and stays there,
  // so the loop ends after that entry has been taken once.
  while (!f->bof()) {
    back.emplace_back(std::string(f->key()), f->recno());
    ASSERT_TRUE(f->prev().ok());
  }
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, fwd);
  // prev() at the first entry: bof, and still on the first entry.
  EXPECT_EQ(f->recno(), fwd.front().second);
  // The failed step back must not cost a step forward: next() clears bof and goes to the second
  // entry, not to the first again.
  ASSERT_TRUE(f->next().ok());
  EXPECT_FALSE(f->bof());
  EXPECT_EQ(f->key(), fwd[1].first);
  // next() past the end: eof; prev() from eof: the last entry.
  ASSERT_TRUE(f->goLast().ok());
  ASSERT_TRUE(f->next().ok());
  EXPECT_TRUE(f->eof());
  EXPECT_EQ(f->recno(), 0u);
  // Eof counts as the place just after the last entry, so one prev() from there gives the last
  // entry and not the one before it.
  ASSERT_TRUE(f->prev().ok());
  EXPECT_EQ(f->recno(), fwd.back().second);
  // Direction changes in the middle of the tree.
  bool found;
  // A partial seek puts the cursor on 00250. One step back gives 00249, then two steps forward
  // pass 00250 again and reach 00251, so a turn in direction neither repeats nor skips an entry.
  ASSERT_TRUE(f->seek("00250", &found).ok());
  ASSERT_TRUE(f->prev().ok());
  EXPECT_EQ(f->key().substr(0, 5), "00249");
  ASSERT_TRUE(f->next().ok());
  ASSERT_TRUE(f->next().ok());
  EXPECT_EQ(f->key().substr(0, 5), "00251");
}

TEST_F(NtxTest, EmptyIndexIsBothEofAndBof) {
  std::string path = file("e.ntx");
  ASSERT_TRUE(build(path, {"K", "", 5}, {}).ok());
  auto f = open(path);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->goFirst().ok());
  // With no entry to stand on, both flags must be set after either move; loops that test only one
  // of them depend on this to end.
  EXPECT_TRUE(f->eof() && f->bof());
  ASSERT_TRUE(f->goLast().ok());
  EXPECT_TRUE(f->eof() && f->bof());
  bool found = true;
  ASSERT_TRUE(f->seek("A", &found).ok());
  EXPECT_FALSE(found);
  EXPECT_TRUE(f->eof());
}

// Random inserts and removals checked against a multimap, which keeps equal
// keys in insertion order just as the index must.
TEST_F(NtxTest, InsertAndRemoveFollowAModel) {
  struct Case {
    const char* name;
    uint16_t key_size;
    size_t initial;
    int alphabet;
    int batches;
    size_t cache_pages = 0;  // 0: the default
  };
  // The first case starts with a lone empty leaf, so its tree grows by splits alone: 100-byte keys
  // give 8 items a page. With one-byte keys from two letters nearly all the work falls among equal
  // keys, where the record number has to pick the entry to remove.
  const std::vector<Case> cases = {
      {"from empty, deep tree", 100, 0, 4, 12},
      {"from a built index", 20, 3000, 3, 8},
      {"one-byte keys, duplicates only", 1, 200, 2, 8},
      // Changed pages leave the cache (and are written) in mid-update.
      {"tiny cache", 60, 2000, 4, 8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(c.key_size + c.initial);
    std::vector<std::string> keys;
    std::multimap<std::string, uint32_t> model;
    for (size_t i = 0; i < c.initial; ++i) {
      keys.push_back(randomKey(rng, c.key_size, c.alphabet));
      model.emplace(keys.back(), static_cast<uint32_t>(i + 1));
    }
    std::string path = file("m.ntx");
    ASSERT_TRUE(build(path, {"K", "", c.key_size}, keys).ok());
    auto f = open(path);
    ASSERT_TRUE(f);
    if (c.cache_pages) f->setCacheLimit(c.cache_pages);
    // Inserted records are numbered above the built ones and keep rising. The model puts a new
    // entry after its equals, and that is also record order, so both rules give the same list.
    uint32_t next_rec = static_cast<uint32_t>(c.initial + 1);
    for (int b = 0; b < c.batches; ++b) {
      ASSERT_TRUE(f->beginUpdate().ok());
      // Growing batches first, then shrinking ones to force merges.
      bool grow = b < c.batches / 2;
      for (int op = 0; op < 300; ++op) {
        // Growing batches insert three times out of four, about 225 inserts and 75 removals in 300
        // steps; shrinking batches turn this round. An empty model forces an insert, since there
        // would be nothing to remove and the choice of a victim would divide by zero.
        if ((grow ? rng() % 4 != 0 : rng() % 4 == 0) || model.empty()) {
          std::string k = randomKey(rng, c.key_size, c.alphabet);
          ASSERT_TRUE(f->insert(k, next_rec).ok());
          model.emplace(k, next_rec++);
        } else {
          auto it = model.begin();
          std::advance(it, rng() % model.size());
          // The index is changed before the model: erasing first would invalidate the iterator
          // that supplies the key and the record.
          Status s = f->remove(it->first, it->second);
          ASSERT_TRUE(s.ok()) << s.message();
          model.erase(it);
        }
      }
      ASSERT_TRUE(f->endUpdate().ok());
      // check() runs before the comparison, so a broken tree is reported as such and not as a
      // puzzling difference in the lists.
      Status s = f->check();
      ASSERT_TRUE(s.ok()) << "batch " << b << ": " << s.message();
      std::vector<Entry> want(model.begin(), model.end());
      ASSERT_EQ(walkAll(*f), want) << "batch " << b;
    }
    std::vector<Entry> want(model.begin(), model.end());
    // The old handle goes first, together with the pages it holds, so the last comparison sees
    // what really reached the file.
    f.reset();
    auto again = open(path);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->check().ok());
    EXPECT_EQ(cursorAll(*again), want);
  }
}

// The work area keeps its cursor while it changes the index: after splits
// and merges around it, the cursor must still stand on its entry and step
// to the true neighbours.
TEST_F(NtxTest, CursorKeepsItsEntryThroughItsOwnChanges) {
  std::mt19937 rng(11);
  std::vector<std::string> keys;
  for (int i = 0; i < 600; ++i) keys.push_back(randomKey(rng, 100, 3));
  std::string path = file("k.ntx");
  ASSERT_TRUE(build(path, {"K", "", 100}, keys).ok());
  auto f = open(path);
  ASSERT_TRUE(f);
  std::vector<Entry> model = sortedModel(keys, false);
  // Above the 600 built records, so an inserted entry can't share both key and record with an
  // existing one.
  uint32_t next_rec = 1000;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // A copy, not a reference: the model is changed below, and its vector may move its elements or
    // shift others into this place.
    const Entry mine = model[rng() % model.size()];
    bool found = false;
    ASSERT_TRUE(f->goTo(mine.first, mine.second, &found).ok());
    ASSERT_TRUE(found);
    ASSERT_TRUE(f->beginUpdate().ok());
    for (int op = 0; op < 30; ++op) {
      // Half the changes land on the cursor's own key to split its page.
      std::string k = rng() % 2 ? mine.first : randomKey(rng, 100, 3);
      if (rng() % 2) {
        ASSERT_TRUE(f->insert(k, next_rec).ok());
        // Finds the place after the last equal key, which is where the index puts a new entry. The
        // model stays in index order this way without sorting again.
        auto at =
            std::upper_bound(model.begin(), model.end(), k,
                             [](const std::string& a, const Entry& e) { return a < e.first; });
        model.insert(at, {k, next_rec++});
      } else {
        size_t i = rng() % model.size();
        // The cursor's own entry is never removed, since the test asks whether the cursor keeps
        // it. The step is then simply passed over.
        if (model[i] == mine) continue;
        ASSERT_TRUE(f->remove(model[i].first, model[i].second).ok());
        model.erase(model.begin() + i);
      }
    }
    // The model's position of the entry gives its expected neighbours. It has to be looked up
    // again, because the changes in front of it have shifted it.
    size_t at = std::find(model.begin(), model.end(), mine) - model.begin();
    EXPECT_EQ(f->recno(), mine.second);
    // The moves happen before endUpdate(), so the cursor must follow pages that are changed but
    // perhaps not yet in the file.
    ASSERT_TRUE(f->next().ok());
    if (at + 1 < model.size())
      EXPECT_EQ(f->recno(), model[at + 1].second);
    else
      EXPECT_TRUE(f->eof());
    // The first prev() comes back to the cursor's entry, from its neighbour or from eof when it
    // was the last; the second reaches the entry before it. For the very first entry there is
    // none, so nothing is compared.
    ASSERT_TRUE(f->prev().ok());
    ASSERT_TRUE(f->prev().ok());
    if (at > 0) {
      EXPECT_EQ(f->recno(), model[at - 1].second);
    }
    ASSERT_TRUE(f->endUpdate().ok());
  }
  EXPECT_EQ(walkAll(*f), model);
}

TEST_F(NtxTest, RemovingEverythingLeavesAnEmptyIndexAndFreePagesAreReused) {
  std::vector<std::string> keys;
  // Six digits and 94 dots make 100 bytes, in rising order. The 400 entries fill 45 leaves under 5
  // inner pages and a root, so with the header the file has 52 pages, or 53248 bytes.
  for (int i = 0; i < 400; ++i) keys.push_back(std::to_string(100000 + i) + std::string(94, '.'));
  std::string path = file("f.ntx");
  ASSERT_TRUE(build(path, {"K", "", 100}, keys).ok());
  auto f = open(path);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->beginUpdate().ok());
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(f->remove(keys[i], i + 1).ok());
  ASSERT_TRUE(f->endUpdate().ok());
  EXPECT_TRUE(f->check().ok());
  EXPECT_TRUE(walkAll(*f).empty());
  // Pages filled by splits are about half full, so 150 keys fit in the
  // pages the 400 packed ones left on the free chain.
  auto size = fs::file_size(path);
  std::vector<std::string> again(keys.begin(), keys.begin() + 150);
  ASSERT_TRUE(f->beginUpdate().ok());
  // Inserting from the highest key down puts each new entry in front of the others, so the splits
  // run along the left edge of the tree.
  for (int i = 149; i >= 0; --i) ASSERT_TRUE(f->insert(keys[i], i + 1).ok());
  ASSERT_TRUE(f->endUpdate().ok());
  EXPECT_TRUE(f->check().ok()) << f->check().message();
  // The size is the proof of reuse: a page taken at the end of the file instead of from the free
  // chain would make it longer.
  EXPECT_EQ(fs::file_size(path), size) << "freed pages were not reused";
  EXPECT_EQ(walkAll(*f), sortedModel(again, false));
}

TEST_F(NtxTest, UniqueIndexIgnoresLaterDuplicates) {
  std::string path = file("u.ntx");
  // The build keeps record 1 for BBB and passes over record 3, so only BBB 1 and AAA 2 are in the
  // file when the update begins.
  ASSERT_TRUE(build(path, {"K", "", 3, 0, true}, {"BBB", "AAA", "BBB"}).ok());
  auto f = open(path);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->beginUpdate().ok());
  // Inserting a key that is already there succeeds without adding an entry: AAA keeps record 2.
  // Code that maintains the index can thus offer each record without looking first.
  ASSERT_TRUE(f->insert("AAA", 4).ok());
  ASSERT_TRUE(f->insert("CCC", 5).ok());
  // Record 3 never got an entry, and the key alone is not enough: remove() must not take out
  // record 1 in its place.
  EXPECT_EQ(f->remove("BBB", 3).code(), Code::kNotFound);
  ASSERT_TRUE(f->endUpdate().ok());
  EXPECT_EQ(walkAll(*f), (std::vector<Entry>{{"AAA", 2}, {"BBB", 1}, {"CCC", 5}}));
}

TEST_F(NtxTest, MisuseGivesClearErrors) {
  std::string path = file("x.ntx");
  ASSERT_TRUE(build(path, {"K", "", 4}, {"AAAA"}).ok());
  auto f = open(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->insert("BBBB", 2).code(), Code::kInvalid);  // outside beginUpdate
  ASSERT_TRUE(f->beginUpdate().ok());
  EXPECT_EQ(f->beginUpdate().code(), Code::kInvalid);
  EXPECT_EQ(f->insert("BB", 2).code(), Code::kInvalid);  // wrong key size
  EXPECT_EQ(f->insert("BBBB", 0).code(), Code::kInvalid);
  // Right key with the wrong record, then a key that is absent: both are kNotFound, and the update
  // stays open for the endUpdate() below.
  EXPECT_EQ(f->remove("AAAA", 9).code(), Code::kNotFound);
  EXPECT_EQ(f->remove("ZZZZ", 1).code(), Code::kNotFound);
  ASSERT_TRUE(f->endUpdate().ok());
  EXPECT_EQ(f->endUpdate().code(), Code::kInvalid);

  struct BadSpec {
    const char* name;
    NtxSpec def;
    std::vector<std::string> keys;
  };
  // The first four cases fail before any file is created. For a 400-byte key 1022 / 410 is 2, less
  // one is 1, made even is 0, and a page needs at least 2 items. The last case gets as far as
  // record 2 with the .tmp already created, so there the checks for leftovers have something to
  // catch.
  const std::vector<BadSpec> bad = {
      {"key size 0", {"K", "", 0}, {}},
      {"key too long for a page", {"K", "", 400}, {}},
      {"expression too long", {std::string(300, 'x'), "", 4}, {}},
      {"tag too long", {"K", "", 4, 0, false, false, "ELEVENCHARS"}, {}},
      {"key of the wrong size", {"K", "", 4}, {"AAAA", "BB"}},
  };
  for (const BadSpec& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(build(file("bad.ntx"), b.def, b.keys).code(), Code::kInvalid);
    EXPECT_FALSE(fs::exists(file("bad.ntx")));
    EXPECT_FALSE(fs::exists(file("bad.ntx.tmp")));
  }
}

TEST_F(NtxTest, FailedBuildLeavesTheOldFile) {
  std::string path = file("o.ntx");
  ASSERT_TRUE(build(path, {"K", "", 4}, {"OLD1", "OLD2"}).ok());
  // 5000 four-byte keys at 72 a page make 69 leaves and a root, about 70 KB. That is below the 1
  // MB at which the page writer flushes early, so all pages go out in one write and the three
  // stages can be told apart by count.
  std::vector<std::string> keys(5000, "NEW!");
  for (int fail_at : {1, 2, 3}) {  // page data, header, rename
    SCOPED_TRACE(fail_at);
    io::FaultFs faulty(io::Fs::real());
    // Fails just the chosen operation and lets the others through, so the cleanup is tested from
    // each stage in turn.
    faulty.on_write = [&](const std::string&, int n) {
      return n == fail_at ? Status::Io("disk full") : Status::Ok();
    };
    EXPECT_EQ(build(path, {"K", "", 4}, keys, faulty).code(), Code::kIo);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    auto f = open(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(walkAll(*f), (std::vector<Entry>{{"OLD1", 1}, {"OLD2", 2}}));
  }
  // A key source that fails stops the build the same way.
  Status s = NtxFile::build(io::Fs::real(), path, {"K", "", 4}, 10,
                            [](uint32_t r) -> Result<std::optional<std::string_view>> {
                              // The source's own status must come back unchanged, not turned into
                              // an I/O error: the caller learns why the record could not be read.
                              if (r == 7) return Status::Corrupt("record 7 unreadable");
                              return std::optional<std::string_view>("ABCD");
                            });
  EXPECT_EQ(s.code(), Code::kCorrupt);
  EXPECT_EQ(walkAll(*open(path)).size(), 2u);
}

// A build that spills sorted runs to disk, or sorts its halves on two
// threads, must write the very file the plain in-memory build writes.
TEST_F(NtxTest, BuildInRunsOrOnTwoThreadsWritesTheSameFile) {
  struct Case {
    const char* what;
    uint16_t key_size;
    size_t count;
    bool unique;
    bool filtered;
  };
  const Case cases[] = {
      {"short keys, many runs", 6, 30000, false, false},
      {"long keys, records left out", 20, 30000, false, true},
      {"unique", 12, 30000, true, false},
      {"large enough for two threads", 10, 210000, false, true},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> keys(c.count);
    for (auto& k : keys) {
      // Few distinct leading bytes, so the sort must look at every slice.
      k = std::string(c.key_size, 'A');
      // A byte is redrawn one time in three and then is A again one time in four, so about three
      // bytes in four are A. Many keys tie on their first eight bytes; a 20-byte key is sorted in
      // slices of 8, 8 and 4 bytes.
      for (uint16_t i = 0; i < c.key_size; ++i)
        if (rng() % 3 == 0) k[i] = static_cast<char>('A' + rng() % 4);
      if (c.filtered && rng() % 5 == 0) k.clear();
    }
    NtxSpec def{"K", "", c.key_size, 0, c.unique};
    auto buildWith = [&](const std::string& path, size_t memory, int threads) {
      NtxFile::BuildOptions opt;
      opt.memory = memory;
      opt.threads = threads;
      Status s = NtxFile::build(
          io::Fs::real(), path, def, static_cast<uint32_t>(keys.size()),
          [&](uint32_t r) -> Result<std::optional<std::string_view>> {
            const std::string& k = keys[r - 1];
            if (k.empty()) return std::optional<std::string_view>();
            return std::optional<std::string_view>(k);
          },
          opt);
      EXPECT_TRUE(s.ok()) << s.message();
      // The run file is deleted when the build leaves its scope, whether or not it was ever
      // opened, so none may be left after any of the three builds.
      EXPECT_FALSE(fs::exists(path + ".srt"));
      auto bytes = io::readWholeFile(io::Fs::real(), path);
      return bytes.ok() ? *bytes : std::string();
    };
    // At most 38 bytes are counted per 10-byte key, so 64 MB has room for over a million entries
    // and this build keeps its keys in memory. It is the yardstick for the other two.
    std::string plain = buildWith(file("plain.ntx"), size_t(64) << 20, 1);
    EXPECT_EQ(buildWith(file("two.ntx"), size_t(64) << 20, 2), plain);
    // One byte of memory gives the floor of 4096 entries a chunk. 30000 keys make seven full
    // chunks and one of 1328, so eight runs are merged from disk. Equal keys that meet in
    // different runs must still come out in record order, or the files would differ.
    EXPECT_EQ(buildWith(file("runs.ntx"), 1, 2), plain);  // the smallest chunks there are
    auto f = open(file("runs.ntx"));
    ASSERT_TRUE(f);
    // Equal files could still be equally wrong, so the merged one is also compared with the model,
    // which shares no code with the build.
    EXPECT_EQ(walkAll(*f), sortedModel(keys, c.unique));
    EXPECT_TRUE(f->check().ok());
  }
}

TEST_F(NtxTest, FailedRunWriteLeavesTheOldFileAndNoRuns) {
  std::string path = file("o.ntx");
  ASSERT_TRUE(build(path, {"K", "", 4}, {"OLD1", "OLD2"}).ok());
  io::FaultFs faulty(io::Fs::real());
  // Only writes to the run file fail. The .tmp index is open but still empty at that point, and
  // both files have to be gone afterwards.
  faulty.on_write = [&](const std::string& p, int) {
    return p.ends_with(".srt") ? Status::Io("disk full") : Status::Ok();
  };
  NtxFile::BuildOptions opt;
  // Chunks of 4096 entries, so the first run is written when the key of record 4097 arrives, well
  // before the 10000 records are through.
  opt.memory = 1;
  Status s = NtxFile::build(
      faulty, path, {"K", "", 4}, 10000,
      [](uint32_t r) -> Result<std::optional<std::string_view>> {
        // Static, because the view handed back must outlive the call. One buffer is enough, as the
        // build copies each key into its sort entry before asking for the next. The remainder
        // stays below 9973, so there are four digits and the closing zero.
        static char k[5];
        std::snprintf(k, sizeof k, "%04u", r % 9973);
        return std::optional<std::string_view>(std::string_view(k, 4));
      },
      opt);
  EXPECT_EQ(s.code(), Code::kIo);
  EXPECT_FALSE(fs::exists(path + ".srt"));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(walkAll(*open(path)).size(), 2u);
}

TEST_F(NtxTest, FailedWriteAtEndUpdateReleasesTheLockAndRereads) {
  std::string path = file("w.ntx");
  ASSERT_TRUE(build(path, {"K", "", 4}, {"AAAA", "BBBB"}).ok());
  io::FaultFs faulty(io::Fs::real());
  auto f = NtxFile::open(faulty, path, false);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->beginUpdate().ok());
  ASSERT_TRUE((*f)->insert("CCCC", 3).ok());
  // Set only after the insert, so opening, locking and inserting work and it is endUpdate() that
  // meets the error.
  faulty.on_write = [](const std::string&, int) { return Status::Io("disk full"); };
  EXPECT_EQ((*f)->endUpdate().code(), Code::kIo);
  auto other = open(path);
  ASSERT_TRUE(other);
  // A second handle can take the lock only if the failed endUpdate() has let it go; otherwise one
  // full disk would shut out the other stations.
  EXPECT_TRUE(other->beginUpdate().ok()) << "lock still held after a failed update";
  ASSERT_TRUE(other->endUpdate().ok());
  // Nothing reached the disk, and the failed station sees the disk again.
  EXPECT_EQ(walkAll(**f), (std::vector<Entry>{{"AAAA", 1}, {"BBBB", 2}}));
}

TEST_F(NtxTest, TwoStationsShareOneFile) {
  std::vector<std::string> keys;
  // Even numbers from 1000 to 1598, so 1100 is keys[50] at record 51 and 1102 is keys[51] at
  // record 52.
  for (int i = 0; i < 300; ++i) keys.push_back(std::to_string(1000 + i * 2) + std::string(96, ' '));
  std::string path = file("t.ntx");
  ASSERT_TRUE(build(path, {"K", "", 100}, keys).ok());
  auto a = open(path);
  auto b = open(path);
  ASSERT_TRUE(a && b);
  bool found;
  ASSERT_TRUE(b->seek("1100", &found).ok());
  ASSERT_TRUE(found);
  uint32_t b_rec = b->recno();

  ASSERT_TRUE(a->beginUpdate().ok());
  // The lock holds between two handles in one process as well, and a busy lock is reported at once
  // as kLocked.
  EXPECT_EQ(b->beginUpdate().code(), Code::kLocked);
  // Odd numbers land between the existing keys and split many pages.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(a->insert(std::to_string(1001 + i * 2) + std::string(96, ' '), 1000 + i).ok());
  ASSERT_TRUE(a->remove(keys[51], 52).ok());  // "1102", right after b's entry
  ASSERT_TRUE(a->endUpdate().ok());

  // The splits may have moved b's entry to another page, so refresh() has to find it again by key
  // and record, not by its old place.
  ASSERT_TRUE(b->refresh().ok());
  EXPECT_EQ(b->recno(), b_rec);
  ASSERT_TRUE(b->next().ok());
  EXPECT_EQ(b->key().substr(0, 4), "1101");
  // 1102 was removed by the other station and 1101 and 1103 were added. A stale page would show
  // here as 1102, or as 1104 right after 1100. In all 300 + 300 - 1 entries remain.
  ASSERT_TRUE(b->next().ok());
  EXPECT_EQ(b->key().substr(0, 4), "1103");
  EXPECT_EQ(walkAll(*b).size(), 599u);
  EXPECT_TRUE(b->check().ok());

  // b now changes the file; a must notice before its own update.
  ASSERT_TRUE(b->beginUpdate().ok());
  ASSERT_TRUE(b->insert("0000" + std::string(96, ' '), 5000).ok());
  ASSERT_TRUE(b->endUpdate().ok());
  ASSERT_TRUE(a->beginUpdate().ok());
  // Only b has written this entry. If a worked on pages it had read earlier, the removal would end
  // in kNotFound.
  ASSERT_TRUE(a->remove("0000" + std::string(96, ' '), 5000).ok());
  ASSERT_TRUE(a->endUpdate().ok());
  ASSERT_TRUE(b->refresh().ok());
  ASSERT_TRUE(b->goFirst().ok());
  EXPECT_EQ(b->key().substr(0, 4), "1000");
}

TEST_F(NtxTest, CursorOnAnEntryRemovedElsewhereMovesToTheNextOne) {
  std::string path = file("g.ntx");
  ASSERT_TRUE(build(path, {"K", "", 2}, {"AA", "BB", "CC", "DD"}).ok());
  auto a = open(path);
  auto b = open(path);
  ASSERT_TRUE(a && b);
  bool found;
  ASSERT_TRUE(b->goTo("BB", 2, &found).ok());
  ASSERT_TRUE(found);
  ASSERT_TRUE(a->beginUpdate().ok());
  ASSERT_TRUE(a->remove("BB", 2).ok());
  ASSERT_TRUE(a->endUpdate().ok());
  // The entry under b's cursor is gone, so refresh() leaves b at the place where it was. The next
  // step gives CC; going on from CC as though it were the current entry would skip it and give DD.
  ASSERT_TRUE(b->refresh().ok());
  ASSERT_TRUE(b->next().ok());
  EXPECT_EQ(b->key(), "CC");
  // goTo() for a missing entry reports not found and stands on the next higher one, like a soft
  // seek.
  ASSERT_TRUE(b->goTo("BB", 2, &found).ok());
  EXPECT_FALSE(found);
  EXPECT_EQ(b->key(), "CC");
  ASSERT_TRUE(b->goTo("DD", 4, &found).ok());
  EXPECT_TRUE(found);
}

// The index lock across real processes: a child holds it while the parent
// tries, then releases it; the parent then sees the child's entry.
// An index opened while another station is in the middle of changing it:
// what looks damaged is read again once the writer lets go of the index.
TEST_F(NtxTest, AnIndexOpenedDuringAnotherStationsUpdateWaitsForIt) {
  std::string path = file("w.ntx");
  ASSERT_TRUE(build(path, {"K", "", 4}, {"AAAA", "BBBB"}).ok());
  // `up` carries the child's signal that it holds the lock, `down` the parent's signal to go on.
  // Together they fix the order: lock and copy, damage, then repair.
  int up[2], down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Stays 1 unless each step in the chain works, and the parent checks the exit status. The
    // child leaves by _exit(), so it does not run the fixture's TearDown(), which would delete the
    // directory under the parent.
    int rc = 1;
    auto f = NtxFile::open(io::Fs::real(), path, false);
    FILE* raw = std::fopen(path.c_str(), "r+b");
    unsigned char head[8], page[1024];
    // The lock is taken before the root is looked up, so no other station can move the root in
    // between. The header holds its offset in bytes 4 to 7, lowest byte first.
    if (f.ok() && raw && (*f)->beginUpdate().ok() && std::fread(head, 1, 8, raw) == 8) {
      const long root = head[4] | head[5] << 8 | head[6] << 16 | long(head[7]) << 24;
      char c = 'L';
      if (std::fseek(raw, root, SEEK_SET) == 0 && std::fread(page, 1, 1024, raw) == 1024 &&
          ::write(up[1], &c, 1) == 1 && ::read(down[0], &c, 1) == 1) {
        // The page is half changed for a while, then whole again.
        ::usleep(300'000);
        // The saved page goes back in and is flushed before endUpdate() releases the lock. In the
        // other order a waiting reader could get the lock and still find the damaged page.
        if (std::fseek(raw, root, SEEK_SET) == 0 && std::fwrite(page, 1, 1024, raw) == 1024 &&
            std::fflush(raw) == 0 && (*f)->endUpdate().ok())
          rc = 0;
      }
    }
    ::_exit(rc);
  }
  char c;
  ASSERT_EQ(::read(up[0], &c, 1), 1);
  {
    // The root page as a writer leaves it between two writes: too many keys.
    FILE* raw = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(raw, nullptr);
    unsigned char head[8];
    ASSERT_EQ(std::fread(head, 1, 8, raw), 8u);
    const long root = head[4] | head[5] << 8 | head[6] << 16 | long(head[7]) << 24;
    // A count of 65535, where a page of four-byte keys has room for 72, so a reader can't take the
    // page for a whole one.
    const unsigned char many[2] = {0xFF, 0xFF};
    ASSERT_EQ(std::fseek(raw, root, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(many, 1, 2, raw), 2u);
    // Closing the stream writes the two bytes out before the child is told to go on. Left in the
    // buffer, they could land after the repair and spoil the page for good.
    ASSERT_EQ(std::fclose(raw), 0);
  }
  ASSERT_EQ(::write(down[1], "g", 1), 1);
  // Runs while the child sleeps with the lock held. The open must wait for the writer and read
  // again, not report kCorrupt from its first look.
  auto f = NtxFile::open(io::Fs::real(), path, false);
  ASSERT_TRUE(f.ok()) << f.status().message();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(walkAll(**f), (std::vector<Entry>{{"AAAA", 1}, {"BBBB", 2}}));
  for (int fd : {up[0], up[1], down[0], down[1]}) ::close(fd);
}

TEST_F(NtxTest, IndexLockHoldsAcrossProcesses) {
  std::string path = file("p.ntx");
  ASSERT_TRUE(build(path, {"K", "", 4}, {"AAAA"}).ok());
  int up[2], down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int rc = 1;
    auto f = NtxFile::open(io::Fs::real(), path, false);
    // The insert is made before the signal, so the parent tries for the lock while a change is
    // pending and not yet finished.
    if (f.ok() && (*f)->beginUpdate().ok() && (*f)->insert("CHLD", 2).ok()) {
      char c = 'L';
      if (::write(up[1], &c, 1) == 1 && ::read(down[0], &c, 1) == 1 && (*f)->endUpdate().ok())
        rc = 0;
    }
    ::_exit(rc);
  }
  char c;
  ASSERT_EQ(::read(up[0], &c, 1), 1);
  auto f = open(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->beginUpdate().code(), Code::kLocked);
  ASSERT_EQ(::write(down[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent opened the file before the child's update ended, so this beginUpdate() must notice
  // the change; the walk below would otherwise lack CHLD.
  ASSERT_TRUE(f->beginUpdate().ok());
  ASSERT_TRUE(f->endUpdate().ok());
  EXPECT_EQ(walkAll(*f), (std::vector<Entry>{{"AAAA", 1}, {"CHLD", 2}}));
  for (int fd : {up[0], up[1], down[0], down[1]}) ::close(fd);
}

// Damaged files: every fault is reported as kCorrupt by open() or check(),
// and no operation crashes or loops.
TEST_F(NtxTest, DamagedFilesAreReportedNotFollowed) {
  std::vector<std::string> keys;
  // 200 keys at 8 a page give 24 leaves, 3 inner pages and a root. Children are written before
  // parents, so the first leaf is at 1024 and the root is the last page, at 28672 of 29696 bytes.
  for (int i = 0; i < 200; ++i) keys.push_back(std::to_string(5000 + i) + std::string(96, ' '));
  std::string good = file("good.ntx");
  ASSERT_TRUE(build(good, {"K", "", 100}, keys).ok());
  std::string bytes;
  {
    FILE* fp = std::fopen(good.c_str(), "rb");
    ASSERT_TRUE(fp);
    bytes.resize(fs::file_size(good));
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), fp), bytes.size());
    std::fclose(fp);
  }
  auto u32 = [&](size_t off) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  };
  const uint32_t root = u32(4);
  // Two bytes of count and nine two-byte offsets come first. An item then holds the child at 0,
  // the record at 4 and the key at 8, so base + 8 is the first key byte of a page.
  const size_t base = (8 + 2) * 2;  // max 8 items: slots start at 20
  auto put32 = [](std::string& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); };
  auto put16 = [](std::string& b, size_t off, uint16_t v) { std::memcpy(b.data() + off, &v, 2); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // Each case breaks one rule and leaves the rest intact, so the report can be due to that rule
  // alone. The cut of 1324 bytes in the truncated case takes off the whole root page and part of
  // the one before it.
  const std::vector<Case> cases = {
      {"root not on a page boundary", [&](std::string& b) { put32(b, 4, 1500); }},
      {"root past the end", [&](std::string& b) { put32(b, 4, 1024 * 5000); }},
      {"key size disagrees with item size", [&](std::string& b) { put16(b, 14, 7); }},
      {"too many items per page", [&](std::string& b) { put16(b, 18, 40); }},
      {"not an index", [&](std::string& b) { put16(b, 0, 0x4240); }},
      {"root claims more keys than fit", [&](std::string& b) { put16(b, root, 9); }},
      {"slot outside the page", [&](std::string& b) { put16(b, root + 2, 1000); }},
      {"child points to its own page", [&](std::string& b) { put32(b, root + base, root); }},
      {"inner page with a leaf slot", [&](std::string& b) { put32(b, root + base, 0); }},
      {"keys out of order",
       [&](std::string& b) { b[1024 + base + 8] = '9'; }},  // first leaf, first key
      {"truncated", [&](std::string& b) { b.resize(b.size() - 1024 - 300); }},
      {"header only", [&](std::string& b) { b.resize(1024); }},
      {"free chain loops",
       [&](std::string& b) {
         // The header's free list starts at the first leaf, and that page's first child field,
         // which serves as the link, points back to itself. Following it without a limit would not
         // end.
         put32(b, 8, 1024);
         put32(b, 1024 + base, 1024);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = bytes;
    c.damage(damaged);
    std::string path = file("bad.ntx");
    {
      FILE* fp = std::fopen(path.c_str(), "wb");
      ASSERT_TRUE(fp);
      std::fwrite(damaged.data(), 1, damaged.size(), fp);
      std::fclose(fp);
    }
    auto f = NtxFile::open(io::Fs::real(), path, false);
    // Damage visible in the header or the root may be refused by open() already; what gets past it
    // must be found by check(). Either is right as long as the code is kCorrupt.
    if (!f.ok()) {
      EXPECT_EQ(f.status().code(), Code::kCorrupt) << f.status().message();
      continue;
    }
    Status s = (*f)->check();
    EXPECT_EQ(s.code(), Code::kCorrupt);
    EXPECT_NE(s.message().find("bad.ntx"), std::string::npos) << s.message();
    // The rest must fail or succeed quietly, never crash or hang.
    bool found;
    (void)(*f)->walk([](std::string_view, uint32_t) { return true; });
    (void)(*f)->seek("5100", &found);
    (void)(*f)->goLast();
    // The count bounds the loop, as damaged pointers may lead round in a circle and bof might
    // never come. 300 steps are more than the 200 entries of the whole file.
    for (int i = 0; i < 300 && !(*f)->bof(); ++i)
      if (!(*f)->prev().ok()) break;
    if ((*f)->beginUpdate().ok()) {
      (void)(*f)->insert("5100" + std::string(96, ' '), 999);
      (void)(*f)->remove(keys[3], 4);
      (void)(*f)->endUpdate();
    }
  }
}

// The bytes of an index file with the page fields the damage cases need.
struct RawNtx {
  std::string b;
  uint16_t u16(size_t off) const { return uint16_t(uint8_t(b[off]) | (uint8_t(b[off + 1]) << 8)); }
  // Copies the bytes in the order of the machine, as the two put functions do. The file is
  // little-endian, so these helpers need a little-endian host.
  uint32_t u32(size_t off) const {
    uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  }
  void put16(size_t off, uint16_t v) { std::memcpy(b.data() + off, &v, 2); }
  void put32(size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }
  uint32_t root() const { return u32(4); }
  uint16_t maxItems() const { return u16(18); }
  uint16_t count(uint32_t page) const { return u16(page); }
  size_t slotField(uint32_t page, int i) const { return page + 2 + 2 * size_t(i); }
  // Items are reached through the offset table, not by multiplying: the offsets count from the
  // start of the page and may stand in any order once entries have been inserted or removed.
  size_t item(uint32_t page, int i) const { return page + u16(slotField(page, i)); }
  // Child i holds the keys below item i. The index may equal count(page), where the slot holds
  // only the last child and no key; in a leaf the field is 0.
  uint32_t child(uint32_t page, int i) const { return u32(item(page, i)); }
};

std::string readAll(const std::string& path) {
  std::string bytes(fs::file_size(path), '\0');
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return std::string();
  size_t got = std::fread(bytes.data(), 1, bytes.size(), fp);
  std::fclose(fp);
  bytes.resize(got);
  return bytes;
}

// Returns void because the ASSERT macros leave by a plain return. A caller goes on after a failure
// here, but the test is already marked as failed.
void writeAll(const std::string& path, const std::string& bytes) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(fp);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
  std::fclose(fp);
}

// One damaged page in the middle of a three-level tree: seeking and
// skipping onto it, and inserting or removing through it, each stop with
// kCorrupt naming the file and the page; a refused change leaves every
// byte of the file as it was.
TEST_F(NtxTest, DamagedPageIsRefusedByReadsAndWrites) {
  std::vector<std::string> keys;
  for (int i = 0; i < 200; ++i) keys.push_back(std::to_string(5000 + i) + std::string(96, ' '));
  const std::string good = file("good.ntx");
  ASSERT_TRUE(build(good, {"K", "", 100}, keys).ok());
  RawNtx raw{readAll(good)};
  ASSERT_EQ(raw.maxItems(), 8);
  // The root's middle child and, below it, a middle leaf: pages that the
  // cursor reaches from either end only by passing them.
  const uint32_t inner = raw.child(raw.root(), 1);
  const uint32_t leaf = raw.child(inner, 1);
  ASSERT_NE(inner, 0u);
  ASSERT_NE(leaf, 0u);
  ASSERT_EQ(raw.child(leaf, 0), 0u) << "the tree is not three levels deep";
  const std::string key = raw.b.substr(raw.item(leaf, 1) + 8, 100);
  const uint32_t recno = raw.u32(raw.item(leaf, 1) + 4);

  struct Case {
    const char* name;
    bool at_leaf;  // else the inner page above it
    std::function<void(RawNtx&, uint32_t page)> damage;
  };
  // Damage at the leaf is met at the end of a descent, damage in the inner page one step earlier.
  // The offsets past the end and the 1000 in a 1024-byte page are chosen to be wrong only in their
  // range: an item of 108 bytes can't start at 1000.
  const std::vector<Case> cases = {
      {"leaf claims more keys than fit", true,
       [](RawNtx& r, uint32_t p) { r.put16(p, r.maxItems() + 1); }},
      {"inner page claims more keys than fit", false,
       [](RawNtx& r, uint32_t p) { r.put16(p, r.maxItems() + 1); }},
      {"slot offset past the page", true,
       [](RawNtx& r, uint32_t p) { r.put16(r.slotField(p, 2), 1000); }},
      {"slot offset inside the offset table", false,
       [](RawNtx& r, uint32_t p) { r.put16(r.slotField(p, 0), 4); }},
      {"two slots on one item", true,
       [](RawNtx& r, uint32_t p) { r.put16(r.slotField(p, 3), r.u16(r.slotField(p, 2))); }},
      {"child offset past the end of the file", false,
       [](RawNtx& r, uint32_t p) {
         r.put32(r.item(p, 2), static_cast<uint32_t>(r.b.size() + 4 * 1024));
       }},
      {"child offset off a page boundary", false,
       [](RawNtx& r, uint32_t p) { r.put32(r.item(p, 0), r.child(p, 0) + 100); }},
      {"page without keys inside the tree", true, [](RawNtx& r, uint32_t p) { r.put16(p, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t page = c.at_leaf ? leaf : inner;
    RawNtx damaged = raw;
    c.damage(damaged, page);
    const std::string path = file("bad.ntx");
    writeAll(path, damaged.b);
    auto f = open(path);
    ASSERT_TRUE(f);
    // A refusal counts only if it gives the offset of the damaged page itself. An error from its
    // parent or from a neighbour would fail the test.
    auto names = [&](const Status& s) {
      return s.code() == Code::kCorrupt && s.message().find(path) != std::string::npos &&
             s.message().find("offset " + std::to_string(page)) != std::string::npos;
    };
    bool found = false;
    Status s = f->seek(key, &found);
    EXPECT_TRUE(names(s)) << "seek: " << s.message();

    // Skipping from either end stops at the damaged page, never past it.
    ASSERT_TRUE(f->goFirst().ok());
    // Ends on the first error or at eof. Reaching eof leaves an Ok status, which names() rejects,
    // so a cursor that slips past the damage is caught.
    for (s = Status::Ok(); s.ok() && !f->eof();) s = f->next();
    EXPECT_TRUE(names(s)) << "next: " << s.message();
    ASSERT_TRUE(f->goLast().ok());
    for (s = Status::Ok(); s.ok() && !f->bof();) s = f->prev();
    EXPECT_TRUE(names(s)) << "prev: " << s.message();

    ASSERT_TRUE(f->beginUpdate().ok());
    s = f->insert(key, 999);
    EXPECT_TRUE(names(s)) << "insert: " << s.message();
    // The insert was refused just before in the same update, so this also shows that a refusal
    // leaves the update usable and endUpdate() able to succeed.
    s = f->remove(key, recno);
    EXPECT_TRUE(names(s)) << "remove: " << s.message();
    ASSERT_TRUE(f->endUpdate().ok());
    // Compares the whole file, header included: an update in which nothing was changed must not
    // even mark the index as changed.
    EXPECT_TRUE(readAll(path) == damaged.b) << "a refused change wrote to the file";
  }
}

// A page both on the free chain and in the tree: the split that would take
// it for a new page while it still holds entries is refused, and the file
// stays as it was.
TEST_F(NtxTest, FreePageStillInTheTreeIsNotReused) {
  std::vector<std::string> keys;
  for (int i = 0; i < 200; ++i) keys.push_back(std::to_string(5000 + i) + std::string(96, ' '));
  const std::string path = file("free.ntx");
  ASSERT_TRUE(build(path, {"K", "", 100}, keys).ok());
  RawNtx raw{readAll(path)};
  const uint32_t leaf = raw.child(raw.child(raw.root(), 1), 1);
  const std::string key = raw.b.substr(raw.item(leaf, 0) + 8, 100);
  // The leaf's first child field is 0, which reads as the end of the chain. The free list
  // therefore looks sound by itself, and only the entries in the page show that it is in use.
  raw.put32(8, leaf);  // the free chain starts at the leaf, which ends it
  writeAll(path, raw.b);

  auto f = open(path);
  ASSERT_TRUE(f);
  // Fill the leaf without a split, then ask for one.
  ASSERT_TRUE(f->beginUpdate().ok());
  // The build leaves eight entries in this leaf, the full number, so the loop has nothing to add;
  // it would fill up a leaf that holds fewer.
  for (int n = raw.count(leaf); n < raw.maxItems(); ++n) ASSERT_TRUE(f->insert(key, 500 + n).ok());
  ASSERT_TRUE(f->endUpdate().ok());
  const std::string before = readAll(path);
  ASSERT_TRUE(f->beginUpdate().ok());
  // The full leaf must split, and the new page would be the head of the free chain, which is that
  // same leaf. Taking it would wipe the entries being split.
  Status s = f->insert(key, 999);
  EXPECT_EQ(s.code(), Code::kCorrupt) << s.message();
  EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("offset " + std::to_string(leaf)), std::string::npos) << s.message();
  ASSERT_TRUE(f->endUpdate().ok());
  EXPECT_TRUE(readAll(path) == before) << "a refused change wrote to the file";
}

// An independent reader (DBD::XBase's index_dump) must find in our file the
// entries our own walk finds: Polish CP852 letters, STR() negatives, empty
// dates and DESCEND()ed bytes, after a build and after changes in place.
TEST_F(NtxTest, CompatIndexDumpReadsOurFiles) {
  const char* tool = "/usr/bin/index_dump";
  ASSERT_EQ(::access(tool, X_OK), 0) << tool << " is missing: install libdbd-xbase-perl";
  auto descend = [](std::string s) {
    // Negates the byte modulo 256, which turns the order round: '2' (50) becomes 206 and a blank
    // (32) becomes 224, or 0xE0. Zero stays zero, hence the second remainder.
    for (char& ch : s) ch = static_cast<char>((256 - uint8_t(ch)) % 256);
    return s;
  };
  std::vector<std::string> base = {
      "\xA4\x86\x9D\x88 \xBD\xBE",  // Ą ć Ł ł Ż ż
      "\x97wi\xA9to",               // Święto
      "   -1.50",                   // STR(-1.5, 8, 2)
      "  -12.00",
      "    0.00",
      "   12.25",
      "        ",  // DTOS() of an empty date
      "20240131",
      descend("20240131"),
      descend("        "),  // 0xE0 bytes
      "\xE0\xE3\xA2z",      // Ó Ń ó
      "ZAK\xA8T",           // ZAKĘT
  };
  std::vector<std::string> keys;
  for (int round = 0; round < 200; ++round)
    for (const std::string& k : base) {
      // Pads to eight bytes, with min() keeping the subtraction from wrapping below zero. A round
      // number and blanks follow and the whole is cut to ten: round 5 ends in \"5 \", round 12 in
      // \"12\". As 200 rounds share 37 numbers, each key comes up five or six times.
      std::string key = k + std::string(8 - std::min<size_t>(8, k.size()), ' ');
      key = key.substr(0, 8) + std::to_string(round % 37) + "  ";
      keys.push_back(key.substr(0, 10));
    }
  std::string path = file("NAME.ntx");
  ASSERT_TRUE(build(path, {"NAZWA", "", 10, 0, false, false, "NAME"}, keys).ok());

  auto dump = [&]() {
    // A set, so the comparison is about which entries the tool finds, not the order it prints them
    // in.
    std::set<Entry> out;
    std::string cmd = std::string(tool) + " --type=char --tag=NAME " + path + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_TRUE(p);
    if (!p) return out;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << all.substr(0, 500);
    size_t at = 0;
    while (at < all.size()) {
      size_t nl = all.find('\n', at);
      if (nl == std::string::npos) nl = all.size();
      std::string line = all.substr(at, nl - at);
      at = nl + 1;
      // Keys contain blanks themselves, so the line is split at the last one: what follows is the
      // record number, what precedes it is the key with its padding.
      size_t sp = line.rfind(' ');
      EXPECT_NE(sp, std::string::npos) << line;
      if (sp == std::string::npos) continue;
      out.emplace(line.substr(0, sp), static_cast<uint32_t>(std::stoul(line.substr(sp + 1))));
    }
    return out;
  };

  auto f = open(path);
  ASSERT_TRUE(f);
  auto ours = walkAll(*f);
  ASSERT_EQ(ours, sortedModel(keys, false));
  EXPECT_EQ(dump(), std::set<Entry>(ours.begin(), ours.end()));

  // Changes in place: splits, merges and freed pages must stay readable.
  std::mt19937 rng(852);
  // Filled from the walk, which is already in index order, so equal keys enter the multimap in
  // record order.
  std::multimap<std::string, uint32_t> model(ours.begin(), ours.end());
  ASSERT_TRUE(f->beginUpdate().ok());
  // Takes 1500 of the 2400 entries out, so many pages merge and go to the free chain before the
  // inserts below draw on it.
  for (int i = 0; i < 1500; ++i) {
    auto it = model.begin();
    std::advance(it, rng() % model.size());
    ASSERT_TRUE(f->remove(it->first, it->second).ok());
    model.erase(it);
  }
  for (uint32_t r = 0; r < 700; ++r) {
    std::string k = keys[rng() % keys.size()];
    // The built keys end in a digit or a blank, so the x makes keys that were not there before.
    // Their records start at 10000, clear of the 2400 built ones.
    k[9] = 'x';
    ASSERT_TRUE(f->insert(k, 10000 + r).ok());
    model.emplace(k, 10000 + r);
  }
  ASSERT_TRUE(f->endUpdate().ok());
  ASSERT_TRUE(f->check().ok());
  ours = walkAll(*f);
  ASSERT_EQ(ours, std::vector<Entry>(model.begin(), model.end()));
  // The tool knows nothing of our free chain or our merges, so agreement here means that the
  // changed file still follows the format and not just our own reading of it.
  EXPECT_EQ(dump(), std::set<Entry>(ours.begin(), ours.end()));
}

}  // namespace
}  // namespace rt::table
