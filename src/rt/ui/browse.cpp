/*
 * Moves a cursor through ordered records and turns the records around it into a cached page of
 * padded, coloured cells. Two cursors are implemented, one over a sorted vector and one over a
 * work area, and the browser reaches both only through the source interface. Column getters read
 * whatever record the source stands on, so moving and reading alternate: skip, read a row, skip
 * again. Between successful operations on a non-empty page, the source stands on the record of the
 * highlighted row. Drawing uses the cached cells and never moves the source. A key goes to the
 * handler first, then to the built-in navigation.
 */
#include "rt/ui/browse.h"

#include <algorithm>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/term/terminal.h"
#include "rt/text/picture.h"

namespace rt::ui {

// --- MemorySource ------------------------------------------------------------

namespace {
// Orders rows by key and then by id, the same order the constructor sorts in. The binary search
// depends on the two agreeing, and the id settles the place of rows with equal keys.
bool rowLess(const MemorySource::Row& r, std::string_view key, uint64_t id) {
  int c = r.key.compare(key);
  return c < 0 || (c == 0 && r.id < id);
}
}  // namespace

MemorySource::MemorySource(std::vector<Row> rows) : rows_(std::move(rows)) {
  std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
    return a.key < b.key || (a.key == b.key && a.id < b.id);
  });
}

// An index past the row's values gives NIL, just as a missing row does, so rows may hold fewer
// values than there are columns.
Value MemorySource::value(size_t i) const {
  const Row* r = current();
  return r && i < r->values.size() ? r->values[i] : Value();
}

size_t MemorySource::lowerBound(std::string_view key, uint64_t id) const {
  // The searched value 0 is a dummy: the real target is the key and id pair captured by the
  // lambda. The result equals size() when every row sorts before the pair.
  auto it = std::lower_bound(rows_.begin(), rows_.end(), 0,
                             [&](const Row& r, int) { return rowLess(r, key, id); });
  return static_cast<size_t>(it - rows_.begin());
}

// Like a work area, the position stays with its record when rows come and
// go around it; a deleted current record leaves it on the one that followed.
void MemorySource::insert(Row r) {
  size_t i = lowerBound(r.key, r.id);
  // A row placed at or before the current index pushes the current record down by one. With the
  // position at 2, an insert at 2 moves it to 3, while an insert at 3 leaves it alone. An empty
  // list has no record to follow, so the new row simply becomes current at 0.
  bool shift = !rows_.empty() && i <= pos_;
  rows_.insert(rows_.begin() + static_cast<long>(i), std::move(r));
  if (shift) ++pos_;
}

bool MemorySource::erase(uint64_t id) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == id; });
  if (it == rows_.end()) return false;
  size_t i = static_cast<size_t>(it - rows_.begin());
  rows_.erase(it);
  // Removing an earlier row slides the current record down one index. Removing the current row
  // needs no change, because its successor slides into the same index. If it was the last row, the
  // next line steps back to the new last one.
  if (i < pos_) --pos_;
  if (pos_ >= rows_.size()) pos_ = rows_.empty() ? 0 : rows_.size() - 1;
  return true;
}

// Leaves the key alone, so the sort order holds and no row moves. Ids are not in sorted order
// across keys, hence the linear scan.
bool MemorySource::update(uint64_t id, std::vector<Value> values) {
  for (Row& r : rows_) {
    if (r.id == id) {
      r.values = std::move(values);
      return true;
    }
  }
  return false;
}

Status MemorySource::goTop() {
  pos_ = 0;
  bof_ = false;
  return Status::Ok();
}

Status MemorySource::goBottom() {
  pos_ = rows_.empty() ? 0 : rows_.size() - 1;
  bof_ = false;
  return Status::Ok();
}

Result<long> MemorySource::skip(long n) {
  if (rows_.empty()) {
    bof_ = n < 0;
    return 0L;
  }
  long here = static_cast<long>(pos_);
  long last = static_cast<long>(rows_.size()) - 1;
  long to = std::clamp(here + n, 0L, last);
  // Landing exactly on the first row is not the beginning of file; trying to pass it is. From
  // index 2, skip(-2) returns -2 with the flag off, while skip(-3) also returns -2 but sets it.
  bof_ = n < 0 && here + n < 0;
  pos_ = static_cast<size_t>(to);
  return to - here;
}

Bookmark MemorySource::bookmark() const {
  if (eof()) return {};
  return {rows_[pos_].id, rows_[pos_].key};
}

Result<bool> MemorySource::restore(const Bookmark& b) {
  if (rows_.empty()) return false;
  // The search uses key and id together, so a vanished record still yields its place. With rows
  // A/1, B/2, C/3 and a bookmark on B/2, deleting B/2 makes the search give index 1, which is now
  // C/3.
  size_t i = lowerBound(b.key, b.recno);
  if (i < rows_.size() && rows_[i].id == b.recno && rows_[i].key == b.key) {
    pos_ = i;
    return true;
  }
  pos_ = std::min(i, rows_.size() - 1);
  return false;
}

Result<bool> MemorySource::seek(std::string_view key, bool soft) {
  if (rows_.empty()) return false;
  // Id 0 sorts before or equal to any id, so this gives the first of several rows with the same
  // key. A match needs only the beginning of the row's key: "AB" finds "ABC" if that is the first
  // row not below "AB".
  size_t i = lowerBound(key, 0);
  bool found = i < rows_.size() && beginsEq(rows_[i].key, key);
  if (found || soft) pos_ = std::min(i, rows_.size() - 1);
  return found;
}

// --- WorkAreaSource ---------------------------------------------------------

Status WorkAreaSource::goTop() { return wa_.goTop(); }
Status WorkAreaSource::goBottom() { return wa_.goBottom(); }
// An area not in use counts as empty. The test for use comes first, so the area is not asked for
// its position in that case.
bool WorkAreaSource::eof() const { return !wa_.used() || wa_.eof(); }
bool WorkAreaSource::bof() const { return wa_.bof(); }
uint64_t WorkAreaSource::recno() const { return eof() ? 0 : wa_.recno(); }
bool WorkAreaSource::canSeek() const { return wa_.used() && wa_.order() > 0; }

// One record at a time, as the classic skipper block did: the area reports
// only that it hit an end, not how far it got, and a page is a few dozen
// records at most.
Result<long> WorkAreaSource::skip(long n) {
  long moved = 0;
  if (eof()) return moved;
  while (moved < n) {
    RT_TRY(wa_.skip(1));
    if (wa_.eof()) {
      // The area can stand past its last record, but a browse source must not. Stepping back
      // returns to the last record, and the failed step is not counted.
      RT_TRY(wa_.skip(-1));
      break;
    }
    ++moved;
  }
  while (moved > n) {
    RT_TRY(wa_.skip(-1));
    // Hitting the beginning is not counted as a move, so the result is the number of records
    // really passed. The browser relies on it to place the highlight.
    if (wa_.bof()) break;
    --moved;
  }
  return moved;
}

Result<bool> WorkAreaSource::restore(const Bookmark& b) {
  if (b.recno == 0 || !wa_.used()) {
    RT_TRY(wa_.goTop());
    return false;
  }
  // The number alone finds the record. Going by number can land on a deleted record that the area
  // hides, so that case is checked separately below.
  RT_TRY(wa_.goTo(static_cast<uint32_t>(b.recno)));
  if (wa_.eof()) {
    RT_TRY(wa_.goBottom());
    return false;
  }
  if (wa_.deleted() && !wa_.showDeleted()) {
    // The area skips from a hidden record to the next visible one in order.
    RT_TRY(wa_.skip(1));
    if (wa_.eof()) RT_TRY(wa_.goBottom());
    return false;
  }
  return true;
}

Result<bool> WorkAreaSource::seek(std::string_view key, bool soft) {
  if (!canSeek()) return Status::Unsupported("this list cannot be searched");
  RT_TRY(wa_.seek(Value(std::string(key)), soft));
  if (wa_.found()) return true;
  // A soft miss can run past the last key, and the source must end on a record, so it falls back
  // to the last one. After an exact miss the position is left for the caller to put back.
  if (soft && wa_.eof()) RT_TRY(wa_.goBottom());
  return false;
}

// The getter keeps a pointer to the area and the field's index, not the field's name. The area
// must therefore outlive the column and keep its field positions while the column is in use.
Result<BrowseColumn> fieldColumn(table::WorkArea& wa, std::string_view field, std::string heading,
                                 std::string picture) {
  int i = wa.used() ? wa.fieldIndex(field) : -1;
  if (i < 0) return Status::NotFound("no field " + std::string(field) + " in " + wa.alias());
  const table::FieldDef& def = wa.field(i);
  if (heading.empty()) heading = std::string(field);
  if (picture.empty() && def.type == Type::kNum) {
    // The field's own width and decimals, as the field shows without a mask.
    int int_len = def.dec > 0 ? def.len - def.dec - 1 : def.len;
    picture = std::string(static_cast<size_t>(std::max(int_len, 1)), '9');
    if (def.dec > 0) picture += "." + std::string(static_cast<size_t>(def.dec), '9');
  }
  table::WorkArea* area = &wa;
  BrowseColumn c(
      std::move(heading), [area, i] { return area->get(i); }, std::move(picture));
  // Columns with a mask keep width 0 here and get it from the mask when added to a browser. The
  // others get a positive width now, which the browser takes as fixed.
  if (c.picture.empty()) {
    int len = def.type == Type::kDate    ? 10
              : def.type == Type::kChar  ? def.len
              : def.type == Type::kLogic ? 1
                                         : 10;
    c.width = std::max(len, static_cast<int>(c.heading.size()));
  }
  return c;
}

// --- Browser -----------------------------------------------------------------

namespace {
// Splits at each semicolon and keeps empty pieces: "Net;price" gives two lines, and an empty
// heading gives one empty line. The result therefore has at least one entry.
std::vector<std::string> headingLinesOf(const std::string& heading) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t semi = heading.find(';', start);
    out.push_back(heading.substr(start, semi == std::string::npos ? semi : semi - start));
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}
}  // namespace

Browser::Browser(BrowseSource& source, BrowseOptions options)
    : source_(source), opt_(std::move(options)) {}

void Browser::addColumn(BrowseColumn c) {
  // A positive width given by the caller is final. Otherwise the heading and mask set a minimum,
  // and a column still not fixed may widen once, at its first value that is not NIL.
  bool fixed = c.width > 0;
  if (!fixed) {
    for (const std::string& line : headingLinesOf(c.heading))
      c.width = std::max(c.width, static_cast<int>(line.size()));
    // A mask fixes the width before any value is read, so an empty list
    // already shows its columns where they will stay.
    Picture p = Picture::parse(c.picture);
    int from_picture = p.width > 0 ? p.width : static_cast<int>(p.mask.size());
    if (from_picture > 0) {
      c.width = std::max(c.width, from_picture);
      fixed = !(p.parens || p.credit || p.debit);  // these add to the mask
    }
    c.width = std::max(c.width, 1);
  }
  columns_.push_back(std::move(c));
  numeric_.push_back(false);
  width_fixed_.push_back(fixed);
  rows_.clear();  // cached rows lack the new column
  if (freeze_ > 0 || left_col_ > 0) scrollIntoView();
}

void Browser::setFreeze(int n) {
  freeze_ = std::clamp(n, 0, static_cast<int>(columns_.size()));
  // The first scrolling column can never lie inside the frozen ones, or they would be placed
  // twice.
  left_col_ = std::max(left_col_, freeze_);
  scrollIntoView();
}

void Browser::setColumn(int c) {
  // Without columns the upper bound of the clamp would be -1, below its lower bound, so this must
  // return first.
  if (columns_.empty()) return;
  col_ = std::clamp(c, 0, static_cast<int>(columns_.size()) - 1);
  scrollIntoView();
}

int Browser::headingLines() const {
  if (!opt_.headings) return 0;
  size_t n = 1;
  for (const BrowseColumn& c : columns_) n = std::max(n, headingLinesOf(c.heading).size());
  return static_cast<int>(n);
}

int Browser::dataRows() const {
  int sep = opt_.headings && !opt_.heading_sep.empty() ? 1 : 0;
  // With top 1, bottom 23, one heading line and a separator line, 23 - 1 + 1 - 1 - 1 = 21 rows
  // remain. A region too small for its headings gives 0, not a negative count.
  return std::max(0, opt_.bottom - opt_.top + 1 - headingLines() - sep);
}

void Browser::fixWidth(size_t c, const Value& v) {
  // NIL tells nothing about width or type, so the decision waits for a later record.
  if (v.isNil()) return;
  BrowseColumn& col = columns_[c];
  if (!width_fixed_[c]) {
    col.width = std::max(col.width, static_cast<int>(transform(v, col.picture).size()));
    width_fixed_[c] = true;
  }
  numeric_[c] = v.isNum();
}

Browser::Cell Browser::makeCell(size_t c, const Value& v) {
  const BrowseColumn& col = columns_[c];
  Cell cell;
  std::string text = transform(v, col.picture);
  size_t w = static_cast<size_t>(col.width);
  // Only numbers shorter than the column are aligned right. Everything else goes through the
  // right-hand padding.
  cell.text = numeric_[c] && text.size() < w ? padLeft(text, w) : padRight(text, w);
  if (col.color) {
    cell.normal = col.color(v, false);
    cell.highlight = col.color(v, true);
  } else {
    cell.normal = opt_.normal;
    cell.highlight = opt_.highlight;
  }
  return cell;
}

Status Browser::readRow(Row& r) {
  r.cells.clear();
  r.cells.reserve(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c) {
    Value v;
    if (columns_[c].value) {
      Result<Value> got = columns_[c].value();
      if (!got.ok()) return got.status();
      v = std::move(*got);
    }
    // Must come before the cell is made, since the cell's padding uses the width and the numeric
    // flag set here.
    fixWidth(c, v);
    r.cells.push_back(makeCell(c, v));
  }
  return Status::Ok();
}

Status Browser::fill() {
  rows_.clear();
  const int n = dataRows();
  if (n <= 0 || source_.eof()) {
    row_pos_ = 0;
    return Status::Ok();
  }
  row_pos_ = std::clamp(row_pos_, 0, n - 1);
  // Goes back to the record that belongs on the top row. If the highlight was on row 5 but only 2
  // records lie above, the skip returns -2 and the highlight moves to row 2.
  Result<long> back = source_.skip(-row_pos_);
  if (!back.ok()) return back.status();
  // Fewer records above than rows: the current one moves up the screen.
  row_pos_ = static_cast<int>(-*back);
  for (int r = 0; r < n; ++r) {
    rows_.emplace_back();
    RT_TRY(readRow(rows_.back()));
    if (r + 1 == n) break;
    Result<long> fwd = source_.skip(1);
    if (!fwd.ok()) return fwd.status();
    if (*fwd == 0) break;
  }
  // Reading left the source on the last row read, so it must go back to the highlighted one. With
  // 10 rows read and the highlight on row 2, that is 2 - 9 = -7.
  long ret = row_pos_ - (static_cast<long>(rows_.size()) - 1);
  if (ret != 0) {
    Result<long> b = source_.skip(ret);
    if (!b.ok()) return b.status();
  }
  return Status::Ok();
}

Status Browser::refreshAll() {
  if (source_.eof()) {
    // Records may have come since the list was empty.
    RT_TRY(source_.goTop());
  } else {
    // Restoring the source's own bookmark looks the current record up again, so one that has gone
    // is replaced before the page is built around it.
    Result<bool> r = source_.restore(source_.bookmark());
    if (!r.ok()) return r.status();
  }
  return fill();
}

Status Browser::refreshCurrent() {
  if (rows_.empty() || row_pos_ >= filledRows()) return refreshAll();
  // Reads through the source without moving it, so the source must still stand on the highlighted
  // record. A handler that moved it needs a full refill instead.
  return readRow(rows_[static_cast<size_t>(row_pos_)]);
}

Status Browser::follow() { return fill(); }

Result<bool> Browser::seek(std::string_view key, bool soft) {
  if (!source_.canSeek()) return Status::Unsupported("this list cannot be searched");
  const bool had = !source_.eof();
  // Taken before the search, because a miss or a failure may leave the source elsewhere. After
  // going back, the cached page still matches and is not rebuilt. An initially empty source has no
  // place to return to.
  const Bookmark here = source_.bookmark();
  Result<bool> found = source_.seek(key, soft);
  if (!found.ok() || (!*found && !soft)) {
    if (had) {
      Result<bool> back = source_.restore(here);
      if (!back.ok()) return back.status();
    }
    if (!found.ok()) return found.status();
    return false;
  }
  RT_TRY(fill());
  return *found;
}

Result<bool> Browser::jump(const Bookmark& b) {
  Result<bool> r = source_.restore(b);
  if (!r.ok()) return r.status();
  // The page is rebuilt even when the record is gone, because the source has then moved to a
  // substitute.
  RT_TRY(fill());
  return *r;
}

Status Browser::up() {
  if (rows_.empty()) return Status::Ok();
  Result<long> m = source_.skip(-1);
  if (!m.ok()) return m.status();
  if (*m == 0) return Status::Ok();
  Row row;
  RT_TRY(readRow(row));
  if (row_pos_ > 0) {
    // Within the page only the highlight moves, but the row entered is read afresh. On the top row
    // the page scrolls instead: the new row goes in front, and the bottom one drops off if the
    // page overflows.
    rows_[static_cast<size_t>(--row_pos_)] = std::move(row);
  } else {
    rows_.insert(rows_.begin(), std::move(row));
    if (filledRows() > dataRows()) rows_.pop_back();
  }
  return Status::Ok();
}

Status Browser::down() {
  if (rows_.empty()) return Status::Ok();
  Result<long> m = source_.skip(1);
  if (!m.ok()) return m.status();
  if (*m == 0) return Status::Ok();
  Row row;
  RT_TRY(readRow(row));
  if (row_pos_ + 1 < dataRows()) {
    ++row_pos_;
    // The row below may be cached already and is then replaced by the fresh reading. It is
    // appended when the cached page ended above it, for instance after records were added at the
    // end.
    if (row_pos_ < filledRows())
      rows_[static_cast<size_t>(row_pos_)] = std::move(row);
    else
      rows_.push_back(std::move(row));
  } else {
    rows_.erase(rows_.begin());
    rows_.push_back(std::move(row));
  }
  return Status::Ok();
}

Status Browser::pageDown() {
  if (rows_.empty()) return Status::Ok();
  const int n = dataRows();
  Result<long> m = source_.skip(n);
  if (!m.ok()) return m.status();
  if (*m == 0) return Status::Ok();
  // Short of a page: the source stands on the last record, shown at the
  // bottom with the page above it.
  if (*m < n) row_pos_ = n - 1;
  // After a full page the highlight keeps its screen row. With 21 rows and only 5 records left,
  // the source moves 5, the highlight is set to row 20, and the refill puts the last record there
  // if enough records lie above.
  return fill();
}

Status Browser::pageUp() {
  if (rows_.empty()) return Status::Ok();
  const int n = dataRows();
  Result<long> m = source_.skip(-n);
  if (!m.ok()) return m.status();
  if (*m == 0) return Status::Ok();
  // Fewer than a page of records lay above, so the source is on the first one and the highlight
  // belongs on the top row.
  if (-*m < n) row_pos_ = 0;
  return fill();
}

Status Browser::goTop() {
  RT_TRY(source_.goTop());
  row_pos_ = 0;
  return fill();
}

Status Browser::goBottom() {
  RT_TRY(source_.goBottom());
  // Asks for the bottom row; the refill lowers this when the list is shorter than the page.
  row_pos_ = std::max(0, dataRows() - 1);
  return fill();
}

void Browser::left() { setColumn(col_ - 1); }
void Browser::right() { setColumn(col_ + 1); }

void Browser::home() {
  // Reset here because column 0 may be frozen, and scrolling into view leaves the sideways
  // position alone for a frozen column.
  left_col_ = freeze_;
  setColumn(0);
}

void Browser::end() { setColumn(static_cast<int>(columns_.size()) - 1); }

// Places the frozen columns first, then the scrolling ones, until one does not fit. With the
// region 0 to 79, one-byte separators and three columns of width 30, the starts are 0, 31 and 62.
// Only 18 places remain for the third, so it is left out.
std::vector<Browser::Placed> Browser::layout() const {
  std::vector<Placed> out;
  const int limit = opt_.right + 1;
  const int sepw = static_cast<int>(opt_.column_sep.size());
  int x = opt_.left;
  auto place = [&](int c, bool may_cut) {
    int start = out.empty() ? x : x + sepw;
    if (start >= limit) return false;
    int w = columns_[static_cast<size_t>(c)].width;
    if (w > limit - start) {
      // A column wider than what is left shows cut only when nothing else
      // could take its place; otherwise it waits for a sideways scroll.
      if (!may_cut) return false;
      w = limit - start;
    }
    out.push_back({c, start, w});
    x = start + w;
    return true;
  };
  const int count = static_cast<int>(columns_.size());
  // If a frozen column does not fit, no scrolling column is tried. The first scrolling column may
  // be cut, so that a very wide one can still be reached.
  for (int c = 0; c < freeze_ && c < count; ++c)
    if (!place(c, out.empty())) return out;
  for (int c = std::max(left_col_, freeze_); c < count; ++c)
    if (!place(c, out.empty() || c == std::max(left_col_, freeze_))) break;
  return out;
}

void Browser::scrollIntoView() {
  left_col_ = std::max(left_col_, freeze_);
  if (col_ < freeze_) return;
  if (col_ < left_col_) left_col_ = col_;
  // Scrolls one column at a time and stops as soon as the current one is placed, so no more
  // columns leave the left side than needed. The loop ends at the current column even if the
  // layout still cannot show it.
  while (left_col_ < col_) {
    std::vector<Placed> l = layout();
    bool shown = std::any_of(l.begin(), l.end(), [&](const Placed& p) { return p.column == col_; });
    if (shown) break;
    ++left_col_;
  }
}

void Browser::draw(term::Screen& s) {
  if (backdrop_) backdrop_(s);
  const int h = headingLines();
  const bool sep_line = opt_.headings && !opt_.heading_sep.empty();
  const int data_top = opt_.top + h + (sep_line ? 1 : 0);
  const std::vector<Placed> l = layout();
  const int sepw = static_cast<int>(opt_.column_sep.size());

  // Clearing comes after the backdrop, so the region is blank where no row is drawn, and before
  // the cells, which it would otherwise wipe.
  s.clear(opt_.top, opt_.left, opt_.bottom, opt_.right, opt_.normal);
  for (size_t i = 0; i < l.size(); ++i) {
    const Placed& p = l[i];
    const size_t c = static_cast<size_t>(p.column);
    const size_t w = static_cast<size_t>(p.width);
    if (i > 0) {
      for (int y = opt_.top; y < opt_.top + h; ++y)
        s.put(y, p.x - sepw, opt_.column_sep, opt_.heading);
      for (int r = 0; r < filledRows(); ++r) {
        bool bar = opt_.row_bar && r == row_pos_;
        s.put(data_top + r, p.x - sepw, opt_.column_sep, bar ? opt_.highlight : opt_.normal);
      }
    }
    std::vector<std::string> lines = headingLinesOf(columns_[c].heading);
    for (int y = 0; y < h && y < static_cast<int>(lines.size()); ++y) {
      std::string t = numeric_[c] ? padLeft(lines[static_cast<size_t>(y)], w)
                                  : padRight(lines[static_cast<size_t>(y)], w);
      s.put(opt_.top + y, p.x, t, opt_.heading);
    }
    for (int r = 0; r < filledRows(); ++r) {
      const Cell& cell = rows_[static_cast<size_t>(r)].cells[c];
      bool lit = r == row_pos_ && (opt_.row_bar || p.column == col_);
      // The cell was padded to the column's width when read, but the placed width can differ: the
      // column may be cut at the edge, or have widened at a later first value.
      s.put(data_top + r, p.x, padRight(cell.text, w), lit ? cell.highlight : cell.normal);
    }
  }
  if (sep_line)
    s.hline(opt_.top + h, opt_.left, opt_.right, static_cast<uint8_t>(opt_.heading_sep[0]),
            opt_.heading);
  if (frame_) frame_(s);
  for (const Placed& p : l)
    if (p.column == col_) s.setCursor(data_top + row_pos_, p.x);
}

std::string Browser::cellText(int row, int col) const {
  if (row < 0 || row >= filledRows() || col < 0 || col >= static_cast<int>(columns_.size()))
    return {};
  const Row& r = rows_[static_cast<size_t>(row)];
  // A row can hold fewer cells than there are columns when a getter failed partway through it, so
  // the cell count is checked too.
  return static_cast<size_t>(col) < r.cells.size() ? r.cells[static_cast<size_t>(col)].text
                                                   : std::string();
}

Result<bool> Browser::handleKey(int key) {
  // The handler sees every key before the browser, Esc included, and can so replace any navigation
  // key. Only the default action goes on to the keys below.
  BrowseAction a = handler_ ? handler_(*this, key) : BrowseAction::kDefault;
  switch (a) {
    case BrowseAction::kContinue:
      return true;
    case BrowseAction::kRefreshCurrent:
      RT_TRY(refreshCurrent());
      return true;
    case BrowseAction::kRefreshAll:
      RT_TRY(refreshAll());
      return true;
    case BrowseAction::kExit:
      return false;
    case BrowseAction::kDefault:
      break;
  }
  using namespace term;
  switch (key) {
    case K_ESC:
      return false;
    case K_UP:
      RT_TRY(up());
      break;
    case K_DOWN:
      RT_TRY(down());
      break;
    case K_PGUP:
      RT_TRY(pageUp());
      break;
    case K_PGDN:
      RT_TRY(pageDown());
      break;
    case K_CTRL_PGUP:
      RT_TRY(goTop());
      break;
    case K_CTRL_PGDN:
      RT_TRY(goBottom());
      break;
    case K_HOME:
      home();
      break;
    case K_END:
      end();
      break;
    case K_LEFT:
      left();
      break;
    case K_RIGHT:
      right();
      break;
    default:
      break;
  }
  return true;
}

Result<int> Browser::run(term::Terminal& t) {
  RT_TRY(refreshAll());
  for (;;) {
    draw(t.screen());
    int key = opt_.idle_refresh > 0 ? t.inkey(opt_.idle_refresh) : t.inkey(0.0);
    // Key 0 means that no key came, so the rows are read again and the handler is not called.
    if (key == 0) {
      RT_TRY(refreshAll());
      continue;
    }
    Result<bool> go_on = handleKey(key);
    if (!go_on.ok()) return go_on.status();
    if (!*go_on) return key;
  }
}

}  // namespace rt::ui
