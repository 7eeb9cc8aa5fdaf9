#include "rt/table/ntx.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "rt/table/ntx_layout.h"

namespace rt::table {

using namespace ntx_layout;

// A page in memory always has the canonical layout (slot i at base + i *
// item size); pages read from disk are brought into it, so a damaged or
// unusual offset table can never make us write outside the page.
struct NtxFile::Page {
  uint32_t off = 0;
  uint16_t n = 0;
  uint16_t base = 0;
  uint16_t isz = 0;
  uint16_t ksz = 0;
  bool dirty = false;
  bool ref = false;
  // Passed the checks of a page inside the tree (treeFault). A page read
  // through the free chain has not: Clipper leaves freed pages as they were,
  // so only its link is trusted until the tree reaches it.
  bool sound = false;
  uint8_t b[kPageSize];

  uint8_t* item(int i) { return b + base + size_t(i) * isz; }
  uint32_t child(int i) { return get32(item(i)); }
  void setChild(int i, uint32_t v) { put32(item(i), v); }
  uint32_t rec(int i) { return get32(item(i) + 4); }
  const uint8_t* key(int i) { return item(i) + 8; }
  void setEntry(int i, uint32_t recno, const uint8_t* k) {
    put32(item(i) + 4, recno);
    std::memmove(item(i) + 8, k, ksz);
  }
  void copyEntry(int i, Page* from, int j) { setEntry(i, from->rec(j), from->key(j)); }
  bool leaf() { return child(0) == 0; }
  // Opens slot i; the slots from i on (with the rightmost child) move up.
  void insertSlot(int i) {
    std::memmove(item(i + 1), item(i), size_t(n - i) * isz + 4);
    ++n;
  }
  // Closes slot i; the child pointer of slot i + 1 takes its place.
  void removeSlot(int i) {
    std::memmove(item(i), item(i + 1), size_t(n - i - 1) * isz + 4);
    --n;
  }
  void clear() {
    std::memset(b, 0, sizeof b);
    n = 0;
  }
  void serialize(uint16_t max) {
    put16(b, n);
    for (int i = 0; i <= max; ++i) put16(b + 2 + 2 * i, static_cast<uint16_t>(base + i * isz));
  }
};

// A cached page costs its struct and a node of the map.
const size_t NtxFile::kPageCost = sizeof(NtxFile::Page) + 48;
size_t NtxFile::pagesFor(size_t bytes) { return bytes / kPageCost; }

NtxFile::~NtxFile() {
  if (updating_) (void)endUpdate();
  if (budget_) budget_->release(cache_.size() * kPageCost);
}

void NtxFile::setBudget(CacheBudget* b) {
  if (budget_) budget_->release(cache_.size() * kPageCost);
  budget_ = b;
  if (budget_) budget_->charge(cache_.size() * kPageCost);
  // The budget is the limit then; a single file may use all of it.
  cache_limit_ = b ? SIZE_MAX : pagesFor(kCacheBytes);
}

// Memory of an evicted page is used again for the next one read.
std::unique_ptr<NtxFile::Page> NtxFile::newPage() {
  if (spare_.empty()) return std::make_unique<Page>();
  std::unique_ptr<Page> p = std::move(spare_.back());
  spare_.pop_back();
  return p;
}

void NtxFile::keep(std::unique_ptr<Page> p) {
  uint32_t off = p->off;
  cache_.emplace(off, std::move(p));
  if (budget_) budget_->charge(kPageCost);
}

Status NtxFile::corrupt(uint32_t off, const std::string& what) const {
  return Status::Corrupt("index " + path_ + " damaged at offset " + std::to_string(off) + ": " +
                         what);
}

Status NtxFile::requireUpdate() const {
  if (!updating_) return Status::Invalid("index " + path_ + " changed outside beginUpdate");
  return Status::Ok();
}

// ---------------------------------------------------------------- open, header, cache

Result<std::unique_ptr<NtxFile>> NtxFile::open(io::Fs& fs, const std::string& path,
                                               bool exclusive) {
  auto f = fs.open(path, io::Open::kReadWrite);
  if (!f.ok() && f.status().code() == Code::kIo) f = fs.open(path, io::Open::kRead);
  if (!f.ok()) return f.status();
  std::unique_ptr<NtxFile> x(new NtxFile());
  x->fs_ = &fs;
  x->file_ = std::move(*f);
  x->path_ = path;
  x->exclusive_ = exclusive;
  // The change counter is read before every shared use, and pages are read
  // on first use: from a mapping, without a system call each.
  x->file_->mapForReading();
  uint8_t h[kPageSize];
  size_t got = 0;
  RT_TRY(x->file_->read(0, h, kPageSize, &got));
  if (got < kPageSize) return x->corrupt(0, "header shorter than 1024 bytes");
  uint16_t type = get16(h);
  if ((type & 6) != 6 && type != 3) return x->corrupt(0, "not an NTX index");
  if (type & 0x10) return Status::Unsupported(path + ": index uses the extended lock scheme");
  if (type & 0xFF00) return Status::Unsupported(path + ": index kind not supported");
  x->hdr_.type = type;
  x->hdr_.version = get16(h + 2);
  x->hdr_.root = get32(h + 4);
  x->hdr_.free = get32(h + 8);
  uint16_t isz = get16(h + 12), ksz = get16(h + 14), max = get16(h + 18);
  if (ksz == 0 || isz != ksz + 8) return x->corrupt(12, "key size and item size disagree");
  if (!layoutFits(max, isz)) return x->corrupt(18, "items per page do not fit a page");
  x->max_ = max;
  x->half_ = max / 2;
  x->item_size_ = isz;
  x->spec_.key_size = ksz;
  x->spec_.key_dec = get16(h + 16);
  x->spec_.key_expr = cString(h + kOffExpr, kExprBytes);
  x->spec_.unique = h[kOffUnique] != 0;
  x->spec_.descend = h[kOffDescend] != 0;
  x->spec_.for_expr = cString(h + kOffFor, kExprBytes);
  x->spec_.tag = cString(h + kOffTag, kTagBytes);
  // Another station may be writing the index while it is opened: a root
  // that points past the size read before it is read again, with the header
  // and the size taken afresh, before it counts as damage.
  Status st;
  for (int tries = 0; tries < 3; ++tries) {
    // Read again under the index's lock, taken for a moment: a writer holds
    // it until its pages and header are all written, so what is read then
    // is one whole state of the tree.
    const bool locked = tries > 0 && x->takeChangeLock().ok();
    if (tries > 0) {
      x->dropCache();
      st = x->readHeader(&x->hdr_);
    }
    if (st.ok()) st = x->refreshSize();
    Page* root = nullptr;
    if (st.ok()) st = x->fetch(x->hdr_.root, &root);
    if (locked) (void)x->file_->unlock(kLockOffset, 1);
    if (st.ok()) return x;
    if (st.code() != Code::kCorrupt) return st;
  }
  return st;
}

Status NtxFile::takeChangeLock() {
  Status s = file_->lock(kLockOffset, 1, true);
  // Another station's change of one key takes microseconds: it is waited
  // for a while (about two seconds of 1 ms pauses), so that stations
  // appending to one table at once do not refuse each other's writes.
  for (int tries = 0; !s.ok() && s.code() == Code::kLocked && tries < 2000; ++tries) {
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
    s = file_->lock(kLockOffset, 1, true);
  }
  return s;
}

Status NtxFile::refreshSize() {
  auto sz = file_->size();
  if (!sz.ok()) return sz.status();
  file_size_ = *sz;
  return Status::Ok();
}

Status NtxFile::readHeader(Header* h) {
  uint8_t b[kHeaderHot];
  RT_TRY(file_->readExact(0, b, sizeof b));
  h->type = get16(b);
  h->version = get16(b + 2);
  h->root = get32(b + 4);
  h->free = get32(b + 8);
  return Status::Ok();
}

Status NtxFile::writeHeader() {
  uint8_t b[kHeaderHot];
  put16(b, hdr_.type);
  put16(b + 2, hdr_.version);
  put32(b + 4, hdr_.root);
  put32(b + 8, hdr_.free);
  return file_->write(0, b, sizeof b);
}

void NtxFile::touch(Page* p) {
  if (p->dirty) return;
  p->dirty = true;
  dirty_.push_back(p->off);
}

void NtxFile::dropCache() {
  if (budget_) budget_->release(cache_.size() * kPageCost);
  cache_.clear();
  dirty_.clear();
  ++epoch_;
  path_valid_ = false;
}

Status NtxFile::writePage(Page* p) {
  p->serialize(max_);
  RT_TRY(file_->write(p->off, p->b, kPageSize));
  p->dirty = false;
  return Status::Ok();
}

// Second-chance eviction down to three quarters of the limit. Called only
// at the start of public operations, so no Page pointer is held across it.
void NtxFile::trimCache() {
  const bool full = cache_.size() > cache_limit_;
  if (!full && !(budget_ && budget_->over() && cache_.size() > 16)) return;
  // Over the shared budget each file gives back a quarter of its own pages.
  const size_t goal = full ? cache_limit_ * 3 / 4 : cache_.size() * 3 / 4;
  for (int pass = 0; pass < 3 && cache_.size() > goal; ++pass) {
    for (auto it = cache_.begin(); it != cache_.end() && cache_.size() > goal;) {
      Page* p = it->second.get();
      if (p->ref && pass < 2) {
        p->ref = false;
        ++it;
        continue;
      }
      if (p->dirty && !writePage(p).ok()) {
        ++it;  // kept; endUpdate reports the failure
        continue;
      }
      if (spare_.size() < kSparePages) spare_.push_back(std::move(it->second));
      it = cache_.erase(it);
      if (budget_) budget_->release(kPageCost);
      ++epoch_;
    }
  }
}

Status NtxFile::fetch(uint32_t off, Page** out) {
  RT_TRY(fetchFree(off, out));
  Page* p = *out;
  if (p->sound) return Status::Ok();
  std::string fault = treeFault(p);
  if (!fault.empty()) return corrupt(off, fault);
  p->sound = true;
  return Status::Ok();
}

Status NtxFile::fetchFree(uint32_t off, Page** out) {
  auto it = cache_.find(off);
  if (it != cache_.end()) {
    it->second->ref = true;
    *out = it->second.get();
    return Status::Ok();
  }
  if (!pageInFile(off)) return corrupt(off, "page pointer outside the file");
  std::unique_ptr<Page> p = newPage();
  Status s = fetchFromDisk(off, p.get());
  if (!s.ok()) {
    spare_.push_back(std::move(p));
    return s;
  }
  *out = p.get();
  keep(std::move(p));
  return Status::Ok();
}

bool NtxFile::pageInFile(uint32_t off) const {
  return off != 0 && off % kPageSize == 0 && uint64_t(off) + kPageSize <= file_size_;
}

// What a page must hold before the tree is walked through it or changed:
// children that are pages of the file other than itself, all of them or
// none (a leaf), keys in order. The empty page is only the empty root; the
// caller knows whether this page is the root.
std::string NtxFile::treeFault(Page* p) const {
  const bool leaf = p->child(0) == 0;
  if (p->n == 0 && !leaf) return "inner page without keys";
  for (int i = 0; i <= p->n; ++i) {
    uint32_t c = p->child(i);
    if ((c == 0) != leaf) return "page mixes leaf and inner slots";
    if (c == p->off) return "slot " + std::to_string(i) + " points to its own page";
    if (c != 0 && !pageInFile(c))
      return "slot " + std::to_string(i) + " points to " + std::to_string(c) + ", outside the file";
  }
  for (int i = 1; i < p->n; ++i)
    if (std::memcmp(p->key(i - 1), p->key(i), p->ksz) > 0)
      return "keys out of order at slot " + std::to_string(i);
  return std::string();
}

Status NtxFile::fetchFromDisk(uint32_t off, Page* p) {
  uint8_t raw[kPageSize];
  size_t got = 0;
  RT_TRY(file_->read(off, raw, kPageSize, &got));
  if (got < kPageSize) return corrupt(off, "page cut short");
  uint16_t n = get16(raw);
  if (n > max_) return corrupt(off, "page claims " + std::to_string(n) + " keys");
  p->off = off;
  p->base = itemsBase(max_);
  p->isz = item_size_;
  p->ksz = spec_.key_size;
  p->dirty = false;
  p->ref = true;
  p->sound = false;
  p->clear();
  p->n = n;
  // Slots may lie in any order but must not share bytes: two slots on one
  // item would turn into two entries when the page is written back. Slots
  // on the grid of items (as every engine writes them) share bytes only
  // when they share a place; others are sorted to find out.
  std::pair<uint16_t, int> at[kPageSize / 8 + 1];
  uint64_t taken[(kPageSize / 8 + 1 + 63) / 64] = {};
  bool on_grid = true;
  for (int i = 0; i <= n; ++i) {
    uint16_t o = get16(raw + 2 + 2 * i);
    size_t len = i < n ? item_size_ : 4;
    if (o < p->base || o + len > kPageSize)
      return corrupt(off, "slot " + std::to_string(i) + " points outside the page");
    at[i] = {o, i};
    std::memcpy(p->item(i), raw + o, len);
    if (on_grid) {
      size_t k = (o - p->base) / item_size_;
      if ((o - p->base) % item_size_ != 0 || (taken[k / 64] >> (k % 64) & 1))
        on_grid = false;
      else
        taken[k / 64] |= uint64_t(1) << (k % 64);
    }
  }
  if (on_grid) return Status::Ok();
  std::sort(at, at + n + 1);
  for (int k = 1; k <= n; ++k) {
    size_t len = at[k - 1].second < n ? item_size_ : 4;
    if (at[k - 1].first + len > at[k].first)
      return corrupt(off, "slots " + std::to_string(std::min(at[k - 1].second, at[k].second)) +
                              " and " + std::to_string(std::max(at[k - 1].second, at[k].second)) +
                              " overlap");
  }
  return Status::Ok();
}

Status NtxFile::refresh() {
  if (exclusive_ || updating_) return Status::Ok();
  Header h;
  RT_TRY(readHeader(&h));
  if (h.version != hdr_.version || h.root != hdr_.root || h.free != hdr_.free) {
    dropCache();
    hdr_ = h;
    RT_TRY(refreshSize());
  }
  return Status::Ok();
}

// ---------------------------------------------------------------- navigation

Status NtxFile::descendLower(std::string_view key, std::vector<Frame>* path) {
  path->clear();
  uint32_t off = hdr_.root;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return corrupt(off, "tree deeper than possible (pages form a cycle)");
    Page* p;
    RT_TRY(fetchBelow(off, depth, &p));
    int lo = 0, hi = p->n;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (std::memcmp(p->key(mid), key.data(), key.size()) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    path->push_back({off, lo});
    off = p->child(lo);
    if (off == 0) return Status::Ok();
  }
}

Status NtxFile::descendUpper(std::string_view key, std::vector<Frame>* path) {
  path->clear();
  uint32_t off = hdr_.root;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return corrupt(off, "tree deeper than possible (pages form a cycle)");
    Page* p;
    RT_TRY(fetchBelow(off, depth, &p));
    int lo = 0, hi = p->n;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (std::memcmp(p->key(mid), key.data(), key.size()) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    path->push_back({off, lo});
    off = p->child(lo);
    if (off == 0) return Status::Ok();
  }
}

// A page reached at `depth` below the root. An empty page there would be
// walked past as if its subtree held nothing, hiding whatever hung from it.
Status NtxFile::fetchBelow(uint32_t off, size_t depth, Page** out) {
  RT_TRY(fetch(off, out));
  if (depth > 0 && (*out)->n == 0) return corrupt(off, "empty page inside the tree");
  return Status::Ok();
}

// One change touches each of these pages once; a page met twice (a child
// pointer shared by two slots, a free page still in the tree) would be
// changed under the feet of the step holding it, so it is damage.
Status NtxFile::distinctPages(const std::vector<Frame>& path, const std::vector<uint32_t>& more) {
  for (size_t a = 0; a < path.size(); ++a) {
    for (size_t b = a + 1; b < path.size(); ++b)
      if (path[a].page == path[b].page) return corrupt(path[a].page, "page reached twice");
    for (uint32_t m : more)
      if (m == path[a].page) return corrupt(m, "page reached twice");
  }
  for (size_t a = 0; a < more.size(); ++a)
    for (size_t b = a + 1; b < more.size(); ++b)
      if (more[a] == more[b]) return corrupt(more[a], "page reached twice");
  return Status::Ok();
}

// A frame's idx names the entry it stands on (the top frame) or the child
// being visited (frames below it); returning from child i lands on entry i.
Status NtxFile::settleForward(std::vector<Frame>* path, bool* at_end) {
  *at_end = false;
  while (!path->empty()) {
    Page* p;
    RT_TRY(fetch(path->back().page, &p));
    if (path->back().idx < p->n) return Status::Ok();
    path->pop_back();
  }
  *at_end = true;
  return Status::Ok();
}

Status NtxFile::settleBackward(std::vector<Frame>* path, bool* at_start) {
  *at_start = false;
  while (!path->empty()) {
    if (path->back().idx >= 0) return Status::Ok();
    path->pop_back();
    if (!path->empty()) path->back().idx -= 1;
  }
  *at_start = true;
  return Status::Ok();
}

Status NtxFile::leftmost(uint32_t off, std::vector<Frame>* path) {
  for (size_t depth = path->size();; ++depth) {
    if (depth > size_t(kMaxDepth)) return corrupt(off, "tree deeper than possible");
    Page* p;
    RT_TRY(fetchBelow(off, depth, &p));
    path->push_back({off, 0});
    off = p->child(0);
    if (off == 0) return Status::Ok();
  }
}

Status NtxFile::rightmost(uint32_t off, std::vector<Frame>* path) {
  for (size_t depth = path->size();; ++depth) {
    if (depth > size_t(kMaxDepth)) return corrupt(off, "tree deeper than possible");
    Page* p;
    RT_TRY(fetchBelow(off, depth, &p));
    uint32_t c = p->child(p->n);
    if (c == 0) {
      path->push_back({off, p->n - 1});
      return Status::Ok();
    }
    path->push_back({off, p->n});
    off = c;
  }
}

Status NtxFile::findExact(std::string_view key, uint32_t recno, std::vector<Frame>* path,
                          bool* found) {
  *found = false;
  RT_TRY(descendLower(key, path));
  bool end = false;
  RT_TRY(settleForward(path, &end));
  // Equal keys sit in insertion order, not by record, so look through them.
  while (!end) {
    Page* p;
    RT_TRY(fetch(path->back().page, &p));
    int i = path->back().idx;
    if (std::memcmp(p->key(i), key.data(), key.size()) != 0) return Status::Ok();
    if (p->rec(i) == recno) {
      *found = true;
      return Status::Ok();
    }
    uint32_t c = p->child(i + 1);
    path->back().idx = i + 1;
    if (c) RT_TRY(leftmost(c, path));
    RT_TRY(settleForward(path, &end));
  }
  return Status::Ok();
}

Status NtxFile::loadCurrent() {
  Page* p;
  RT_TRY(fetch(cur_.back().page, &p));
  cur_page_ = p;
  cur_page_epoch_ = epoch_;
  int i = cur_.back().idx;
  cur_recno_ = p->rec(i);
  cur_key_.assign(reinterpret_cast<const char*>(p->key(i)), spec_.key_size);
  eof_ = false;
  path_valid_ = true;
  return Status::Ok();
}

Status NtxFile::setEnd() {
  eof_ = true;
  cur_.clear();
  cur_key_.clear();
  cur_recno_ = 0;
  path_valid_ = false;
  return Status::Ok();
}

// After a change the cursor finds its entry again by key and record; when
// the entry is gone it stands on the first entry after it (*exact false).
Status NtxFile::ensurePath(bool* exact) {
  *exact = true;
  if (path_valid_) return Status::Ok();
  bool found = false;
  RT_TRY(findExact(cur_key_, cur_recno_, &cur_, &found));
  if (found) return loadCurrent();
  *exact = false;
  bool end = false;
  RT_TRY(descendLower(cur_key_, &cur_));
  RT_TRY(settleForward(&cur_, &end));
  if (end) return setEnd();
  return loadCurrent();
}

Status NtxFile::seek(std::string_view key, bool* found) {
  trimCache();
  path_valid_ = false;  // until a new entry is loaded
  if (key.size() > spec_.key_size) key = key.substr(0, spec_.key_size);
  bof_ = false;
  bool end = false;
  RT_TRY(descendLower(key, &cur_));
  RT_TRY(settleForward(&cur_, &end));
  if (end) {
    *found = false;
    return setEnd();
  }
  RT_TRY(loadCurrent());
  *found = std::memcmp(cur_key_.data(), key.data(), key.size()) == 0;
  return Status::Ok();
}

Status NtxFile::seekLast(std::string_view key, bool* found) {
  trimCache();
  path_valid_ = false;  // until a new entry is loaded
  if (key.size() > spec_.key_size) key = key.substr(0, spec_.key_size);
  bof_ = false;
  bool end = false;
  RT_TRY(descendUpper(key, &cur_));
  // Stand before the first entry above the key, then step back one.
  cur_.back().idx -= 1;
  RT_TRY(settleBackward(&cur_, &end));
  if (!end) {
    RT_TRY(loadCurrent());
    if (std::memcmp(cur_key_.data(), key.data(), key.size()) == 0) {
      *found = true;
      return Status::Ok();
    }
  }
  return seek(key, found);
}

Status NtxFile::goFirst() {
  trimCache();
  path_valid_ = false;  // until a new entry is loaded
  bof_ = false;
  cur_.clear();
  bool end = false;
  RT_TRY(leftmost(hdr_.root, &cur_));
  RT_TRY(settleForward(&cur_, &end));
  if (end) {
    bof_ = true;
    return setEnd();
  }
  return loadCurrent();
}

Status NtxFile::goLast() {
  trimCache();
  path_valid_ = false;  // until a new entry is loaded
  bof_ = false;
  cur_.clear();
  bool start = false;
  RT_TRY(rightmost(hdr_.root, &cur_));
  RT_TRY(settleBackward(&cur_, &start));
  if (start) {
    bof_ = true;
    return setEnd();
  }
  return loadCurrent();
}

Status NtxFile::next() {
  trimCache();
  if (eof_) return Status::Ok();
  bof_ = false;
  // Within a leaf no lookup is needed while the page stays cached.
  if (path_valid_ && cur_page_epoch_ == epoch_) {
    Frame& t = cur_.back();
    if (t.idx + 1 < cur_page_->n && cur_page_->child(t.idx + 1) == 0) {
      ++t.idx;
      cur_recno_ = cur_page_->rec(t.idx);
      cur_key_.assign(reinterpret_cast<const char*>(cur_page_->key(t.idx)), spec_.key_size);
      return Status::Ok();
    }
  }
  bool exact = true;
  RT_TRY(ensurePath(&exact));
  if (!exact) return Status::Ok();  // already on the entry after the lost one
  path_valid_ = false;              // a failed move leaves the cursor on its last entry
  Page* p;
  RT_TRY(fetch(cur_.back().page, &p));
  int i = cur_.back().idx;
  uint32_t c = p->child(i + 1);
  cur_.back().idx = i + 1;
  if (c) RT_TRY(leftmost(c, &cur_));
  bool end = false;
  RT_TRY(settleForward(&cur_, &end));
  if (end) return setEnd();
  return loadCurrent();
}

Status NtxFile::prev() {
  trimCache();
  if (eof_) {
    RT_TRY(goLast());
    return Status::Ok();
  }
  bool exact = true;
  RT_TRY(ensurePath(&exact));
  if (eof_) return goLast();
  path_valid_ = false;
  Page* p;
  RT_TRY(fetch(cur_.back().page, &p));
  int i = cur_.back().idx;
  uint32_t c = p->child(i);
  if (c) {
    RT_TRY(rightmost(c, &cur_));
  } else {
    cur_.back().idx = i - 1;
  }
  bool start = false;
  RT_TRY(settleBackward(&cur_, &start));
  if (start) {
    RT_TRY(goFirst());
    bof_ = true;
    return Status::Ok();
  }
  bof_ = false;
  return loadCurrent();
}

Status NtxFile::goTo(std::string_view key, uint32_t recno, bool* found) {
  trimCache();
  path_valid_ = false;  // until a new entry is loaded
  if (key.size() > spec_.key_size) key = key.substr(0, spec_.key_size);
  bof_ = false;
  RT_TRY(findExact(key, recno, &cur_, found));
  if (*found) return loadCurrent();
  bool partial = false;
  RT_TRY(seek(key, &partial));
  *found = false;
  return Status::Ok();
}

// ---------------------------------------------------------------- changes

Status NtxFile::beginUpdate() {
  if (updating_) return Status::Invalid("index " + path_ + " is already being changed");
  trimCache();
  Status s = takeChangeLock();
  if (!s.ok()) {
    if (s.code() == Code::kLocked)
      return Status::Locked("index " + path_ + " is being changed by another station");
    return s;
  }
  if (!exclusive_) {
    Header h;
    s = readHeader(&h);
    // Only another station's update moves the file's end.
    if (s.ok() && (h.version != hdr_.version || h.root != hdr_.root || h.free != hdr_.free)) {
      dropCache();
      hdr_ = h;
      s = refreshSize();
    }
    if (!s.ok()) {
      (void)file_->unlock(kLockOffset, 1);
      return s;
    }
  }
  updating_ = true;
  changed_ = false;
  return Status::Ok();
}

Status NtxFile::endUpdate() {
  if (!updating_) return Status::Invalid("index " + path_ + " is not being changed");
  Status s;
  if (changed_) {
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    for (uint32_t off : dirty_) {
      auto it = cache_.find(off);
      if (it == cache_.end() || !it->second->dirty) continue;  // written on eviction
      s = writePage(it->second.get());
      if (!s.ok()) break;
    }
    // The header goes last: a station that sees the new counter finds
    // every page it points to already written.
    if (s.ok()) {
      hdr_.version = static_cast<uint16_t>(hdr_.version + 1);
      s = writeHeader();
    }
    if (!s.ok()) {
      // What reached the disk is unknown: forget everything and re-read.
      dropCache();
      Header h;
      if (readHeader(&h).ok()) hdr_ = h;
      (void)refreshSize();
    }
  }
  dirty_.clear();
  Status u = file_->unlock(kLockOffset, 1);
  updating_ = false;
  changed_ = false;
  return s.ok() ? u : s;
}

// Takes n pages from the free chain, then from the end of the file. All
// reads happen before anything changes, so a damaged chain fails cleanly;
// a free page that is one of the pages on `path` is damage too.
Status NtxFile::allocPages(size_t n, const std::vector<Frame>& path, std::vector<uint32_t>* out) {
  out->clear();
  uint32_t f = hdr_.free;
  std::vector<Page*> reused;
  while (reused.size() < n && f != 0) {
    for (Page* q : reused)
      if (q->off == f) return corrupt(f, "free page chain loops");
    for (const Frame& fr : path)
      if (fr.page == f) return corrupt(f, "free page is also in the tree");
    Page* p;
    RT_TRY(fetchFree(f, &p));
    uint32_t next = p->child(0);
    if (next % kPageSize || uint64_t(next) + kPageSize > file_size_)
      return corrupt(f, "free page chain points outside the file");
    reused.push_back(p);
    f = next;
  }
  uint64_t end = (file_size_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + uint64_t(n - reused.size()) * kPageSize > UINT32_MAX)
    return Status::Overflow("index " + path_ + " would pass 4 GB");
  hdr_.free = f;
  for (Page* p : reused) {
    p->clear();
    p->sound = true;
    touch(p);
    out->push_back(p->off);
  }
  while (out->size() < n) {
    std::unique_ptr<Page> p = newPage();
    p->off = static_cast<uint32_t>(end);
    p->base = itemsBase(max_);
    p->isz = item_size_;
    p->ksz = spec_.key_size;
    p->clear();
    p->ref = true;
    p->sound = true;
    touch(p.get());
    out->push_back(p->off);
    keep(std::move(p));
    end += kPageSize;
  }
  file_size_ = std::max<uint64_t>(file_size_, end);
  return Status::Ok();
}

// A freed page keeps its slots; the next free page goes into the child
// pointer of its first slot, where other engines look for it.
void NtxFile::freePage(Page* p) {
  p->n = 0;
  p->sound = false;
  p->setChild(0, hdr_.free);
  touch(p);
  hdr_.free = p->off;
}

NtxFile::Page* NtxFile::cached(uint32_t off) {
  auto it = cache_.find(off);
  assert(it != cache_.end());
  return it->second.get();
}

// Puts (child, recno, key) into slot pos of the page at path[level], with
// `right` as the child after it; a full page splits around its middle entry,
// which goes up a level. `spare` holds the pages the splits will need.
void NtxFile::insertInto(std::vector<Frame>& path, size_t level, int pos, uint32_t child,
                         uint32_t recno, const uint8_t* key, uint32_t right,
                         std::vector<uint32_t>& spare) {
  Page* p = cached(path[level].page);
  touch(p);
  if (p->n < max_) {
    p->insertSlot(pos);
    p->setChild(pos, child);
    p->setEntry(pos, recno, key);
    p->setChild(pos + 1, right);
    return;
  }
  const size_t isz = item_size_;
  std::vector<uint8_t> t((size_t(max_) + 2) * isz);
  std::memcpy(t.data(), p->item(0), size_t(pos) * isz);
  uint8_t* it = t.data() + size_t(pos) * isz;
  std::memcpy(t.data() + size_t(pos + 1) * isz, p->item(pos), size_t(p->n - pos) * isz + 4);
  put32(it, child);
  put32(it + 4, recno);
  std::memcpy(it + 8, key, spec_.key_size);
  put32(t.data() + size_t(pos + 1) * isz, right);

  const int left_n = max_ / 2;
  const int right_n = max_ - left_n;
  uint8_t* mid = t.data() + size_t(left_n) * isz;
  uint32_t mid_rec = get32(mid + 4);
  std::vector<uint8_t> mid_key(mid + 8, mid + 8 + spec_.key_size);

  Page* r = cached(spare.back());
  spare.pop_back();
  r->clear();
  touch(r);
  std::memcpy(r->item(0), mid + isz, size_t(right_n) * isz + 4);
  r->n = static_cast<uint16_t>(right_n);
  std::memcpy(p->item(0), t.data(), size_t(left_n) * isz + 4);
  p->n = static_cast<uint16_t>(left_n);

  if (level == 0) {
    Page* root = cached(spare.back());
    spare.pop_back();
    root->clear();
    touch(root);
    root->n = 1;
    root->setChild(0, p->off);
    root->setEntry(0, mid_rec, mid_key.data());
    root->setChild(1, r->off);
    hdr_.root = root->off;
    return;
  }
  insertInto(path, level - 1, path[level - 1].idx, p->off, mid_rec, mid_key.data(), r->off, spare);
}

Status NtxFile::insert(std::string_view key, uint32_t recno) {
  RT_TRY(requireUpdate());
  trimCache();
  if (key.size() != spec_.key_size)
    return Status::Invalid("key of " + std::to_string(key.size()) + " bytes for index " + path_ +
                           " of " + std::to_string(spec_.key_size));
  if (recno == 0) return Status::Invalid("record number 0 in index " + path_);
  std::vector<Frame>& path = work_path_;
  if (spec_.unique) {
    bool end = false;
    RT_TRY(descendLower(key, &path));
    RT_TRY(settleForward(&path, &end));
    if (!end) {
      Page* p = cached(path.back().page);
      if (std::memcmp(p->key(path.back().idx), key.data(), key.size()) == 0) return Status::Ok();
    }
  }
  // After every equal key: the upper bound, which always ends in a leaf.
  RT_TRY(descendUpper(key, &path));
  RT_TRY(distinctPages(path, {}));
  size_t splits = 0;
  for (size_t l = path.size(); l-- > 0;) {
    if (cached(path[l].page)->n < max_) break;
    ++splits;
    if (l == 0) ++splits;  // a new root
  }
  std::vector<uint32_t>& spare = work_spare_;
  RT_TRY(allocPages(splits, path, &spare));
  insertInto(path, path.size() - 1, path.back().idx, 0, recno,
             reinterpret_cast<const uint8_t*>(key.data()), 0, spare);
  changed_ = true;
  path_valid_ = false;
  return Status::Ok();
}

// Reads every sibling that rebalancing after the removal will touch, before
// anything changes, so the change itself cannot fail halfway; and checks
// that those siblings and the path are distinct pages.
Status NtxFile::prefetchForRemove(const std::vector<Frame>& path) {
  std::vector<uint32_t> siblings;
  size_t level = path.size() - 1;
  int count = cached(path[level].page)->n - 1;
  while (level > 0 && count < half_) {
    Page* parent = cached(path[level - 1].page);
    int i = path[level - 1].idx;
    int ln = -1, rn = -1;
    Page* s;
    if (i > 0) {
      RT_TRY(fetchBelow(parent->child(i - 1), level, &s));
      ln = s->n;
      siblings.push_back(s->off);
    }
    if (i < parent->n) {
      RT_TRY(fetchBelow(parent->child(i + 1), level, &s));
      rn = s->n;
      siblings.push_back(s->off);
    }
    if (ln > half_ || rn > half_ || (ln < 0 && rn < 0)) break;
    count = parent->n - 1;
    --level;
  }
  return distinctPages(path, siblings);
}

// Classic B-tree repair upward from path[level]: borrow through the parent
// from a sibling with keys to spare, else merge with a sibling and let the
// parent lose its separating entry.
void NtxFile::rebalance(std::vector<Frame>& path, size_t level) {
  for (; level > 0; --level) {
    Page* p = cached(path[level].page);
    if (p->n >= half_) return;
    Page* parent = cached(path[level - 1].page);
    int i = path[level - 1].idx;
    Page* l = i > 0 ? cached(parent->child(i - 1)) : nullptr;
    Page* r = i < parent->n ? cached(parent->child(i + 1)) : nullptr;
    touch(p);
    touch(parent);
    if (l && l->n > half_) {
      touch(l);
      p->insertSlot(0);
      p->setChild(0, l->child(l->n));
      p->copyEntry(0, parent, i - 1);
      parent->copyEntry(i - 1, l, l->n - 1);
      uint32_t c = l->child(l->n - 1);
      l->n -= 1;
      l->setChild(l->n, c);
      return;
    }
    if (r && r->n > half_) {
      touch(r);
      p->copyEntry(p->n, parent, i);
      p->n += 1;
      p->setChild(p->n, r->child(0));
      parent->copyEntry(i, r, 0);
      r->removeSlot(0);
      return;
    }
    Page* a = l ? l : p;
    Page* b = l ? p : r;
    int s = l ? i - 1 : i;
    if (!b) return;  // a lone child: leave the page underfull
    touch(a);
    int k = a->n;
    a->copyEntry(k, parent, s);
    std::memcpy(a->item(k + 1), b->item(0), size_t(b->n) * item_size_ + 4);
    a->n = static_cast<uint16_t>(k + 1 + b->n);
    parent->removeSlot(s);
    parent->setChild(s, a->off);
    freePage(b);
  }
  Page* root = cached(path[0].page);
  if (root->n == 0 && root->child(0) != 0) {
    hdr_.root = root->child(0);
    freePage(root);
  }
}

Status NtxFile::remove(std::string_view key, uint32_t recno) {
  RT_TRY(requireUpdate());
  trimCache();
  if (key.size() != spec_.key_size)
    return Status::Invalid("key of " + std::to_string(key.size()) + " bytes for index " + path_ +
                           " of " + std::to_string(spec_.key_size));
  std::vector<Frame>& path = work_path_;
  bool found = false;
  RT_TRY(findExact(key, recno, &path, &found));
  if (!found) return Status::NotFound("record " + std::to_string(recno) + " not in index " + path_);
  Page* p = cached(path.back().page);
  int i = path.back().idx;
  uint32_t c = p->child(i);
  if (c) {
    // An inner entry gives way to its in-order predecessor, the last entry
    // of the rightmost leaf under its left child.
    RT_TRY(rightmost(c, &path));
    Page* leaf = cached(path.back().page);
    if (leaf->n == 0) return corrupt(leaf->off, "empty page inside the tree");
    RT_TRY(prefetchForRemove(path));
    p->copyEntry(i, leaf, leaf->n - 1);
    touch(p);
    leaf->removeSlot(leaf->n - 1);
    touch(leaf);
  } else {
    RT_TRY(prefetchForRemove(path));
    p->removeSlot(i);
    touch(p);
  }
  rebalance(path, path.size() - 1);
  changed_ = true;
  path_valid_ = false;
  return Status::Ok();
}

// ---------------------------------------------------------------- walk and check

Status NtxFile::walk(const std::function<bool(std::string_view key, uint32_t recno)>& fn) {
  trimCache();
  std::vector<Frame> path;
  bool end = false;
  RT_TRY(leftmost(hdr_.root, &path));
  RT_TRY(settleForward(&path, &end));
  while (!end) {
    Page* p;
    RT_TRY(fetch(path.back().page, &p));
    int i = path.back().idx;
    if (!fn(std::string_view(reinterpret_cast<const char*>(p->key(i)), spec_.key_size), p->rec(i)))
      return Status::Ok();
    uint32_t c = p->child(i + 1);
    path.back().idx = i + 1;
    if (c) RT_TRY(leftmost(c, &path));
    RT_TRY(settleForward(&path, &end));
    trimCache();
  }
  return Status::Ok();
}

Status NtxFile::check() {
  trimCache();
  std::unordered_set<uint32_t> seen;
  std::string last;
  bool have_last = false;
  int leaf_depth = -1;
  // Frames: page offset and the next slot to visit; entry idx - 1 is emitted
  // when returning from child idx.
  std::vector<Frame> stack;
  auto enter = [&](uint32_t off) -> Status {
    if (!seen.insert(off).second) return corrupt(off, "page reached twice (pages form a cycle)");
    if (stack.size() > size_t(kMaxDepth)) return corrupt(off, "tree deeper than possible");
    Page* p;
    RT_TRY(fetch(off, &p));
    bool leaf = p->child(0) == 0;
    for (int i = 1; i <= p->n; ++i)
      if ((p->child(i) == 0) != leaf) return corrupt(off, "page mixes leaf and inner slots");
    if (!stack.empty() && p->n == 0) return corrupt(off, "empty page inside the tree");
    if (leaf) {
      int depth = static_cast<int>(stack.size());
      if (leaf_depth < 0) leaf_depth = depth;
      if (depth != leaf_depth) return corrupt(off, "leaves at different depths");
    }
    stack.push_back({off, 0});
    return Status::Ok();
  };
  auto entry = [&](Page* p, int i) -> Status {
    if (p->rec(i) == 0) return corrupt(p->off, "entry with record number 0");
    std::string_view k(reinterpret_cast<const char*>(p->key(i)), spec_.key_size);
    if (have_last && k < std::string_view(last))
      return corrupt(p->off, "keys out of order at slot " + std::to_string(i));
    last.assign(k);
    have_last = true;
    return Status::Ok();
  };
  RT_TRY(enter(hdr_.root));
  while (!stack.empty()) {
    Page* p;
    RT_TRY(fetch(stack.back().page, &p));
    int i = stack.back().idx;
    if (i > p->n) {
      stack.pop_back();
      trimCache();
      continue;
    }
    stack.back().idx = i + 1;
    if (i > 0) RT_TRY(entry(p, i - 1));
    if (p->child(i)) RT_TRY(enter(p->child(i)));
  }
  std::unordered_set<uint32_t> free_seen;
  for (uint32_t f = hdr_.free; f != 0;) {
    if (seen.count(f)) return corrupt(f, "free page is also in the tree");
    if (!free_seen.insert(f).second) return corrupt(f, "free page chain loops");
    Page* p;
    RT_TRY(fetchFree(f, &p));
    f = p->child(0);
  }
  return Status::Ok();
}

}  // namespace rt::table
