// The table browser (TBROWSE): rows of a cursor shown in a region of the
// screen, one column per value getter, with a highlighted current cell, the
// navigation keys of the system's register screens and a key handler for
// everything else. The browser owns its layout and a cache of the visible
// rows; the records belong to a BrowseSource, so the same browser serves
// tables in index order, filtered views and lists built in memory.
//
// It never counts records and never walks from the top: the current
// record keeps its screen row and the rows around it are filled by
// skipping from it, so paging costs the same on a million records as on
// ten. What other stations changed shows on the next refresh, which re-reads
// the visible rows and finds the current record again (or the one after it
// when it is gone).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/term/color.h"

namespace rt::term {
class Screen;
class Terminal;
}  // namespace rt::term

namespace rt::table {
class WorkArea;
}  // namespace rt::table

namespace rt::ui {

// Where a record stands, to find it again after others changed the table:
// its number and its key in the current order.
struct Bookmark {
  uint64_t recno = 0;
  std::string key;
};

// The cursor under a browser. Moves never leave it past either end: at the
// last record skip(1) moves 0 and stays there. A source may fail (a damaged
// file, a lock held elsewhere); the browser then stops and reports why.
class BrowseSource {
 public:
  virtual ~BrowseSource() = default;

  virtual Status goTop() = 0;
  virtual Status goBottom() = 0;
  // Moves up to n records (backwards when negative); the number moved.
  virtual Result<long> skip(long n) = 0;
  // No current record: the source is empty (or nothing passes its filter).
  virtual bool eof() const = 0;
  // The last move backwards stopped at the first record.
  virtual bool bof() const = 0;
  virtual uint64_t recno() const = 0;

  virtual Bookmark bookmark() const = 0;
  // Back to a bookmarked record: true when it is still there; when it is
  // gone (deleted, its key changed, filtered out) the source stands on the
  // record that now follows it in order, or the last one, and says false.
  virtual Result<bool> restore(const Bookmark& b) = 0;

  // Seek on the current order: true when a record with the key was found.
  // A soft seek that finds none stands on the next key (the last record
  // when no key follows); after a failed exact seek the position is the
  // browser's to restore. Sources without an order cannot seek.
  virtual bool canSeek() const { return false; }
  virtual Result<bool> seek(std::string_view key, bool soft) {
    (void)key;
    (void)soft;
    return Status::Unsupported("this list cannot be searched");
  }
};

// Rows held in memory in key order: lists the program builds, and the
// stand-in for a table in tests and benchmarks. Row ids serve as record
// numbers and must be unique.
class MemorySource : public BrowseSource {
 public:
  struct Row {
    std::string key;
    std::vector<Value> values;
    uint64_t id = 0;
  };

  MemorySource() = default;
  explicit MemorySource(std::vector<Row> rows);

  size_t size() const { return rows_.size(); }
  // The current row, null when there is none.
  const Row* current() const { return eof() ? nullptr : &rows_[pos_]; }
  // A value of the current row (NIL when there is none).
  Value value(size_t i) const;

  // Changes as another station would make them. The position stays with
  // its record; when that goes, it moves to the record that followed.
  void insert(Row r);
  bool erase(uint64_t id);
  // New values for a record, its key unchanged.
  bool update(uint64_t id, std::vector<Value> values);

  Status goTop() override;
  Status goBottom() override;
  Result<long> skip(long n) override;
  bool eof() const override { return rows_.empty(); }
  bool bof() const override { return bof_; }
  uint64_t recno() const override { return eof() ? 0 : rows_[pos_].id; }
  Bookmark bookmark() const override;
  Result<bool> restore(const Bookmark& b) override;
  bool canSeek() const override { return true; }
  Result<bool> seek(std::string_view key, bool soft) override;

 private:
  size_t lowerBound(std::string_view key, uint64_t id) const;

  std::vector<Row> rows_;
  size_t pos_ = 0;
  bool bof_ = false;
};

// A work area in its controlling order, hidden records passed over as the
// area passes them. The bookmark is the record number: a record another
// station deleted is found gone on refresh and the browser moves to the
// one after it.
class WorkAreaSource : public BrowseSource {
 public:
  explicit WorkAreaSource(table::WorkArea& wa) : wa_(wa) {}

  Status goTop() override;
  Status goBottom() override;
  Result<long> skip(long n) override;
  bool eof() const override;
  bool bof() const override;
  uint64_t recno() const override;
  Bookmark bookmark() const override { return {recno(), {}}; }
  Result<bool> restore(const Bookmark& b) override;
  bool canSeek() const override;
  // The key as text; for orders on other types the area reports kInvalid.
  Result<bool> seek(std::string_view key, bool soft) override;

 private:
  table::WorkArea& wa_;
};

struct BrowseColumn {
  using ColorFn = std::function<term::Attr(const Value& v, bool highlighted)>;
  using Getter = std::function<Result<Value>()>;
  BrowseColumn(std::string heading_, Getter value_, std::string picture_ = {}, int width_ = 0,
               ColorFn color_ = {})
      : heading(std::move(heading_)),
        value(std::move(value_)),
        picture(std::move(picture_)),
        width(width_),
        color(std::move(color_)) {}

  std::string heading;  // CP852; ";" breaks it into lines
  // Reads the source's current record; a failed read ends the browse with
  // its reason rather than showing a blank cell.
  Getter value;
  std::string picture;  // TRANSFORM mask; empty shows the value as is
  int width = 0;        // 0: the widest of the heading and the first value shown
  // The colour of a cell (normal or highlighted), called while the source
  // stands on the cell's record; empty uses the browser's colours.
  ColorFn color;
};

// A column showing a field of the area, headed by its name unless a
// heading is given, as wide as the field unless the picture says otherwise.
// kNotFound when the area has no such field.
Result<BrowseColumn> fieldColumn(table::WorkArea& wa, std::string_view field,
                                 std::string heading = {}, std::string picture = {});

enum class BrowseAction {
  kDefault,         // not the handler's key: the browser moves (Esc leaves)
  kContinue,        // handled, nothing to redraw
  kRefreshCurrent,  // re-read the current row
  kRefreshAll,      // re-read every visible row from where the source stands
  kExit,            // leave the browser
};

class Browser;
using BrowseHandler = std::function<BrowseAction(Browser&, int key)>;

struct BrowseOptions {
  int top = 1, left = 0, bottom = 23, right = 79;  // the region, inclusive
  std::string column_sep = " ";                    // CP852 between columns
  std::string heading_sep = "\xC4";  // one byte repeated under the headings; empty: none
  bool headings = true;
  bool row_bar = false;  // highlight the whole current row, not only the cell
  term::Attr normal{7, 0};
  term::Attr highlight{0, 7};
  term::Attr heading{7, 0};
  // Seconds without a key after which the visible rows are read again, so
  // a register left open shows what other stations did; 0: never.
  double idle_refresh = 0;
};

class Browser {
 public:
  Browser(BrowseSource& source, BrowseOptions options = {});

  void addColumn(BrowseColumn c);
  size_t columnCount() const { return columns_.size(); }
  // Columns [0, n) stay at the left while the others scroll sideways.
  void setFreeze(int n);
  void setHandler(BrowseHandler h) { handler_ = std::move(h); }
  // What the screen draws around the rows (its form, headings, key line):
  // drawn by every draw() after the rows, so that it may join its lines to
  // the column separators, and a screen redraws in one call.
  void setFrame(std::function<void(term::Screen&)> f) { frame_ = std::move(f); }
  // What must be drawn before the rows (a form the rows sit over).
  void setBackdrop(std::function<void(term::Screen&)> f) { backdrop_ = std::move(f); }

  BrowseSource& source() { return source_; }
  int column() const { return col_; }
  void setColumn(int c);
  // The screen row (0 = first data row) of the current record.
  int rowPos() const { return row_pos_; }
  int dataRows() const;

  // Runs until Esc (or the handler exits); the key that ended it, or why
  // the source failed.
  Result<int> run(term::Terminal& t);

  // One key as run() treats it; false when the browser is done. Tests and
  // screens with their own loop drive the browser through this and draw().
  Result<bool> handleKey(int key);
  void draw(term::Screen& s);

  // Reads every visible row again, first finding the current record anew.
  Status refreshAll();
  Status refreshCurrent();
  // The source moved (a handler's seek or jump): rebuild the page around
  // its record, keeping the highlight on the same screen row.
  Status follow();
  // A typed search: true when found. An exact miss stays where it was.
  Result<bool> seek(std::string_view key, bool soft);
  Result<bool> jump(const Bookmark& b);

  Status up();
  Status down();
  Status pageUp();
  Status pageDown();
  Status goTop();
  Status goBottom();
  void left();
  void right();
  void home();
  void end();

  // The text of a visible cell (for tests and copying), "" outside.
  std::string cellText(int row, int col) const;
  int filledRows() const { return static_cast<int>(rows_.size()); }

 private:
  struct Cell {
    std::string text;
    term::Attr normal, highlight;
  };
  struct Row {
    std::vector<Cell> cells;
  };
  struct Placed {
    int column, x, width;
  };

  Status fill();  // reads the page around the current record
  Status readRow(Row& r);
  Cell makeCell(size_t c, const Value& v);
  void fixWidth(size_t c, const Value& v);
  std::vector<Placed> layout() const;
  void scrollIntoView();
  int headingLines() const;

  BrowseSource& source_;
  BrowseOptions opt_;
  std::vector<BrowseColumn> columns_;
  std::vector<bool> numeric_;
  std::vector<bool> width_fixed_;
  BrowseHandler handler_;
  std::function<void(term::Screen&)> frame_, backdrop_;
  int freeze_ = 0;
  int col_ = 0;
  int left_col_ = 0;  // first scrolling column shown
  int row_pos_ = 0;
  std::vector<Row> rows_;  // the visible rows, top to bottom
};

}  // namespace rt::ui
