// The sorted build of an NTX index: keys gathered in chunks that fit the
// memory allowed, each chunk sorted (its halves on two threads when large),
// chunks beyond the first written as sorted runs to a temporary file, then
// one merge of everything feeding the pages, which are written bottom-up.
#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "rt/table/ntx.h"
#include "rt/table/ntx_layout.h"

namespace rt::table {

using namespace ntx_layout;

namespace {

// Sort record: eight key bytes as a big-endian pair of numbers, and the
// key's place in the arena (also its place in record order). The sort goes
// eight bytes at a time: a run that ties on one slice is reloaded with the
// next slice and sorted again, so comparisons never chase the arena.
struct SortEnt {
  uint32_t hi, lo, idx;
};

void loadSlice(SortEnt& e, const uint8_t* key, size_t from, size_t ksz) {
  uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (from < ksz) std::memcpy(b, key + from, std::min<size_t>(8, ksz - from));
  e.hi = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  e.lo = (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
}

bool sliceEq(const SortEnt& a, const SortEnt& b) { return a.hi == b.hi && a.lo == b.lo; }

// Stable LSD radix sort on the slice, for long runs; passes where every
// entry has the same byte (constant digits, blank tails) are skipped.
void radixSort(SortEnt* a, size_t n, SortEnt* tmp) {
  static thread_local size_t cnt[8][256];
  std::memset(cnt, 0, sizeof cnt);
  for (size_t i = 0; i < n; ++i) {
    uint64_t k = (uint64_t(a[i].hi) << 32) | a[i].lo;
    for (int b = 0; b < 8; ++b) ++cnt[b][(k >> (8 * b)) & 255];
  }
  SortEnt* src = a;
  SortEnt* dst = tmp;
  for (int b = 0; b < 8; ++b) {
    size_t pos = 0;
    bool constant = false;
    for (int v = 0; v < 256; ++v) {
      size_t c = cnt[b][v];
      if (c == n) constant = true;
      cnt[b][v] = pos;
      pos += c;
    }
    if (constant) continue;
    for (size_t i = 0; i < n; ++i) {
      uint64_t k = (uint64_t(src[i].hi) << 32) | src[i].lo;
      dst[cnt[b][(k >> (8 * b)) & 255]++] = src[i];
    }
    std::swap(src, dst);
  }
  if (src != a) std::memcpy(a, src, n * sizeof *a);
}

// Entries arrive in idx (record) order and both sorts keep it among equal
// slices, which makes the whole sort stable. The radix sort needs room for a
// copy of its run (the build counts it in its memory); longer runs than
// tmp_cap are sorted in place instead.
void sortFrom(SortEnt* first, SortEnt* last, const uint8_t* arena, size_t from, size_t ksz,
              SortEnt* tmp, size_t tmp_cap) {
  const size_t n = size_t(last - first);
  if (n >= 512 && n <= tmp_cap) {
    radixSort(first, n, tmp);
  } else {
    std::sort(first, last, [](const SortEnt& a, const SortEnt& b) {
      if (a.hi != b.hi) return a.hi < b.hi;
      if (a.lo != b.lo) return a.lo < b.lo;
      return a.idx < b.idx;
    });
  }
  if (from + 8 >= ksz) return;
  for (SortEnt* run = first; run != last;) {
    SortEnt* end = run + 1;
    while (end != last && sliceEq(*end, *run)) ++end;
    if (end - run > 1) {
      for (SortEnt* e = run; e != end; ++e)
        loadSlice(*e, arena + size_t(e->idx) * ksz, from + 8, ksz);
      sortFrom(run, end, arena, from + 8, ksz, tmp, tmp_cap);
    }
    run = end;
  }
}

class PageWriter {
 public:
  PageWriter(io::File& f) : f_(f) {}
  uint32_t next() const { return next_off_; }
  Status add(const uint8_t* page) {
    buf_.append(reinterpret_cast<const char*>(page), kPageSize);
    next_off_ += kPageSize;
    if (buf_.size() >= (1u << 20)) return flush();
    return Status::Ok();
  }
  Status flush() {
    if (buf_.empty()) return Status::Ok();
    RT_TRY(f_.write(written_, buf_.data(), buf_.size()));
    written_ += buf_.size();
    buf_.clear();
    return Status::Ok();
  }

 private:
  io::File& f_;
  std::string buf_;
  uint64_t written_ = kPageSize;
  uint64_t next_off_ = kPageSize;
};

// A chunk of the build: sort entries, the whole keys when they do not fit
// the entries, and the record of each entry.
struct Chunk {
  uint16_t ksz = 0;
  std::vector<SortEnt> ents;
  std::vector<uint8_t> arena;
  std::vector<uint32_t> recs;
  bool whole() const { return ksz > 8; }
  void clear() {
    ents.clear();
    arena.clear();
    recs.clear();
  }
};

// Sort records, record numbers and the radix sort's copy, per entry.
size_t entryCost(uint16_t ksz) { return sizeof(SortEnt) * 2 + 4 + (ksz > 8 ? ksz : 0); }

// Below this a second thread costs more than it saves.
constexpr size_t kThreadedSort = 200'000;

// Sorts the chunk; `cuts` receives the bounds of its sorted segments (one,
// or two halves sorted side by side), which the merge joins.
void sortChunk(Chunk& c, int threads, std::vector<size_t>* cuts) {
  const size_t n = c.ents.size();
  const uint8_t* ar = c.whole() ? c.arena.data() : nullptr;
  cuts->assign({0});
  auto sortPart = [&](size_t b, size_t e) {
    std::vector<SortEnt> tmp(std::max<size_t>(512, e - b));
    sortFrom(c.ents.data() + b, c.ents.data() + e, ar, 0, c.ksz, tmp.data(), tmp.size());
  };
  if (threads >= 2 && n >= kThreadedSort) {
    size_t mid = n / 2;
    std::thread other([&] { sortPart(mid, n); });
    sortPart(0, mid);
    other.join();
    cuts->push_back(mid);
  } else {
    sortPart(0, n);
  }
  cuts->push_back(n);
}

// One sorted stream: segments of a chunk in memory or runs in the temporary
// file. Equal keys come from the earlier stream first, and earlier streams
// hold earlier records, so the merge keeps record order among equal keys.
class Merge {
 public:
  Merge(uint16_t ksz, io::File* runs) : ksz_(ksz), esz_(ksz + 4u), runs_(runs) {}

  void addMemory(const Chunk& c, size_t b, size_t e) {
    Cur k;
    k.chunk = &c;
    k.begin = b;
    k.end = e;
    curs_.push_back(std::move(k));
  }
  void addRun(uint64_t off, uint64_t len, size_t buffer) {
    Cur k;
    k.run_off = off;
    k.run_end = off + len;
    k.buf.resize(std::max<size_t>(esz_, buffer / esz_ * esz_));
    curs_.push_back(std::move(k));
  }

  // From the beginning again (a unique build counts its keys first).
  Status start() {
    heap_.clear();
    last_ = -1;
    for (size_t i = 0; i < curs_.size(); ++i) {
      Cur& k = curs_[i];
      k.pos = k.begin;
      k.at = k.run_off;
      k.blen = k.bpos = 0;
      bool more = false;
      RT_TRY(advance(k, &more));
      if (more) push(static_cast<int>(i));
    }
    return Status::Ok();
  }

  // The next entry; its key stays valid until the following call.
  Status next(const uint8_t** key, uint32_t* rec, bool* end) {
    if (last_ >= 0) {
      bool more = false;
      RT_TRY(advance(curs_[last_], &more));
      if (more) push(last_);
      last_ = -1;
    }
    if (heap_.empty()) {
      *end = true;
      return Status::Ok();
    }
    std::pop_heap(heap_.begin(), heap_.end(), Later{this});
    last_ = heap_.back();
    heap_.pop_back();
    *end = false;
    *key = curs_[last_].key;
    *rec = curs_[last_].rec;
    return Status::Ok();
  }

 private:
  struct Cur {
    const Chunk* chunk = nullptr;
    size_t begin = 0, end = 0, pos = 0;
    uint64_t run_off = 0, run_end = 0, at = 0;
    std::vector<uint8_t> buf;
    size_t blen = 0, bpos = 0;
    uint8_t key[kPageSize] = {};
    uint32_t rec = 0;
  };
  struct Later {
    Merge* m;
    bool operator()(int a, int b) const {
      int c = std::memcmp(m->curs_[a].key, m->curs_[b].key, m->ksz_);
      return c != 0 ? c > 0 : a > b;
    }
  };

  void push(int i) {
    heap_.push_back(i);
    std::push_heap(heap_.begin(), heap_.end(), Later{this});
  }

  Status advance(Cur& k, bool* more) {
    if (k.chunk) {
      if (k.pos == k.end) {
        *more = false;
        return Status::Ok();
      }
      const SortEnt& e = k.chunk->ents[k.pos++];
      if (k.chunk->whole()) {
        std::memcpy(k.key, k.chunk->arena.data() + size_t(e.idx) * ksz_, ksz_);
      } else {
        for (int b = 0; b < 4; ++b) k.key[b] = uint8_t(e.hi >> (24 - 8 * b));
        for (int b = 0; b < 4; ++b) k.key[4 + b] = uint8_t(e.lo >> (24 - 8 * b));
      }
      k.rec = k.chunk->recs[e.idx];
      *more = true;
      return Status::Ok();
    }
    if (k.bpos + esz_ > k.blen) {
      if (k.at >= k.run_end) {
        *more = false;
        return Status::Ok();
      }
      size_t want = static_cast<size_t>(std::min<uint64_t>(k.buf.size(), k.run_end - k.at));
      RT_TRY(runs_->readExact(k.at, k.buf.data(), want));
      k.at += want;
      k.blen = want;
      k.bpos = 0;
    }
    std::memcpy(k.key, k.buf.data() + k.bpos, ksz_);
    k.rec = get32(k.buf.data() + k.bpos + ksz_);
    k.bpos += esz_;
    *more = true;
    return Status::Ok();
  }

  uint16_t ksz_;
  size_t esz_;
  io::File* runs_;
  std::vector<Cur> curs_;
  std::vector<int> heap_;
  int last_ = -1;
};

// Entries of a unique index after the first with the same key are passed over.
class Entries {
 public:
  Entries(Merge& m, uint16_t ksz, bool unique) : m_(m), ksz_(ksz), unique_(unique) {}
  Status start() {
    have_prev_ = false;
    return m_.start();
  }
  Status next(const uint8_t** key, uint32_t* rec, bool* end) {
    for (;;) {
      RT_TRY(m_.next(key, rec, end));
      if (*end || !unique_) return Status::Ok();
      if (have_prev_ && std::memcmp(prev_, *key, ksz_) == 0) continue;
      std::memcpy(prev_, *key, ksz_);
      have_prev_ = true;
      return Status::Ok();
    }
  }

 private:
  Merge& m_;
  uint16_t ksz_;
  bool unique_;
  bool have_prev_ = false;
  uint8_t prev_[kPageSize];
};

struct Builder {
  uint16_t ksz, max, isz, base;
  Entries& in;
  PageWriter& out;
  uint8_t page[kPageSize] = {};

  Status take(uint8_t* key, uint32_t* rec) {
    const uint8_t* k = nullptr;
    bool end = false;
    RT_TRY(in.next(&k, rec, &end));
    if (end) return Status::Invalid("index build ran out of keys");
    std::memcpy(key, k, ksz);
    return Status::Ok();
  }
  void putItem(int i, uint32_t child, uint32_t rec, const uint8_t* key) {
    uint8_t* it = page + base + size_t(i) * isz;
    put32(it, child);
    put32(it + 4, rec);
    std::memcpy(it + 8, key, ksz);
  }
  void startPage(int n) {
    std::memset(page, 0, sizeof page);
    put16(page, static_cast<uint16_t>(n));
    for (int i = 0; i <= max; ++i) put16(page + 2 + 2 * i, static_cast<uint16_t>(base + i * isz));
  }

  // Writes a subtree of `height` levels holding the next n sorted entries,
  // children before parents, and returns its page offset. Entries spread
  // evenly over the fewest children, so every page but the root is at least
  // half full and all leaves lie at one depth.
  Status emit(int height, const std::vector<uint64_t>& cap, uint64_t n, uint32_t* off) {
    if (height == 1) {
      startPage(static_cast<int>(n));
      uint8_t key[kPageSize];
      for (uint64_t i = 0; i < n; ++i) {
        uint32_t rec = 0;
        RT_TRY(take(key, &rec));
        putItem(static_cast<int>(i), 0, rec, key);
      }
      *off = out.next();
      return out.add(page);
    }
    uint64_t sub = cap[height - 1];
    uint64_t kids = (n + 1 + sub) / (sub + 1);
    uint64_t below = n - (kids - 1);
    std::vector<uint32_t> child(kids);
    std::vector<uint32_t> sep_rec(kids - 1);
    std::vector<uint8_t> sep_key(size_t(kids - 1) * ksz);
    for (uint64_t k = 0; k < kids; ++k) {
      uint64_t cnt = below / kids + (k < below % kids ? 1 : 0);
      RT_TRY(emit(height - 1, cap, cnt, &child[k]));
      if (k + 1 < kids) RT_TRY(take(sep_key.data() + size_t(k) * ksz, &sep_rec[k]));
    }
    startPage(static_cast<int>(kids - 1));
    for (uint64_t k = 0; k + 1 < kids; ++k)
      putItem(static_cast<int>(k), child[k], sep_rec[k], sep_key.data() + size_t(k) * ksz);
    put32(page + base + size_t(kids - 1) * isz, child[kids - 1]);
    *off = out.next();
    return out.add(page);
  }
};

Status checkSpec(const NtxSpec& def) {
  if (def.key_size == 0 || !layoutFits(maxItemsFor(def.key_size), def.key_size + 8))
    return Status::Invalid("index key size " + std::to_string(def.key_size) + " out of range");
  if (def.key_expr.size() >= kExprBytes || def.for_expr.size() >= kExprBytes)
    return Status::Invalid("index expression longer than 255 characters");
  if (def.tag.size() > 10) return Status::Invalid("index tag name longer than 10 characters");
  return Status::Ok();
}

void headerBytes(const NtxSpec& def, uint16_t version, uint32_t root, uint8_t* h) {
  std::memset(h, 0, kPageSize);
  uint16_t max = maxItemsFor(def.key_size);
  put16(h, def.for_expr.empty() ? 6 : 7);
  put16(h + 2, version);
  put32(h + 4, root);
  put32(h + 8, 0);
  put16(h + 12, static_cast<uint16_t>(def.key_size + 8));
  put16(h + 14, def.key_size);
  put16(h + 16, def.key_dec);
  put16(h + 18, max);
  put16(h + 20, max / 2);
  std::memcpy(h + kOffExpr, def.key_expr.data(), def.key_expr.size());
  h[kOffUnique] = def.unique ? 1 : 0;
  h[kOffDescend] = def.descend ? 1 : 0;
  std::memcpy(h + kOffFor, def.for_expr.data(), def.for_expr.size());
  std::memcpy(h + kOffTag, def.tag.data(), def.tag.size());
}

// Writes the sorted chunk as one run of (key, record) entries at `off`.
Status writeRun(io::File& f, uint64_t off, Chunk& c, const std::vector<size_t>& cuts,
                uint64_t* len) {
  Merge m(c.ksz, nullptr);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) m.addMemory(c, cuts[i], cuts[i + 1]);
  RT_TRY(m.start());
  const size_t esz = c.ksz + 4u;
  std::vector<uint8_t> buf;
  buf.reserve((size_t(1) << 20) / esz * esz + esz);
  uint64_t at = off;
  for (;;) {
    const uint8_t* k = nullptr;
    uint32_t rec = 0;
    bool end = false;
    RT_TRY(m.next(&k, &rec, &end));
    if (!end) {
      buf.insert(buf.end(), k, k + c.ksz);
      uint8_t r[4];
      put32(r, rec);
      buf.insert(buf.end(), r, r + 4);
    }
    if (!buf.empty() && (end || buf.size() + esz > buf.capacity())) {
      RT_TRY(f.write(at, buf.data(), buf.size()));
      at += buf.size();
      buf.clear();
    }
    if (end) break;
  }
  *len = at - off;
  return Status::Ok();
}

struct RunFile {
  io::Fs& fs;
  std::string path;
  std::unique_ptr<io::File> file;
  ~RunFile() {
    if (!file) return;
    file.reset();
    (void)fs.remove(path);
  }
};

Status buildInto(io::Fs& fs, io::File& f, const std::string& path, const NtxSpec& def,
                 uint32_t count, const NtxFile::KeySource& keys, const NtxFile::BuildOptions& opt) {
  const uint16_t ksz = def.key_size;
  const size_t cap = std::max<size_t>(4096, opt.memory / entryCost(ksz));
  Chunk c;
  c.ksz = ksz;
  const size_t first = std::min<size_t>(cap, count);
  c.ents.reserve(first);
  c.recs.reserve(first);
  if (c.whole()) c.arena.reserve(first * ksz);
  RunFile runs{fs, path + ".srt", nullptr};
  std::vector<std::pair<uint64_t, uint64_t>> run_at;  // offset, length
  uint64_t run_end = 0, total = 0;
  std::vector<size_t> cuts;
  for (uint32_t r = 1; r <= count && r != 0; ++r) {
    auto k = keys(r);
    if (!k.ok()) return k.status();
    if (!k->has_value()) continue;
    std::string_view key = **k;
    if (key.size() != ksz)
      return Status::Invalid("key of record " + std::to_string(r) + " has " +
                             std::to_string(key.size()) + " bytes, the index " +
                             std::to_string(ksz));
    if (c.ents.size() == cap) {
      if (!runs.file) {
        auto rf = fs.open(runs.path, io::Open::kCreate);
        if (!rf.ok()) return rf.status();
        runs.file = std::move(rf.value());
      }
      sortChunk(c, opt.threads, &cuts);
      uint64_t len = 0;
      RT_TRY(writeRun(*runs.file, run_end, c, cuts, &len));
      run_at.emplace_back(run_end, len);
      run_end += len;
      c.clear();
    }
    SortEnt e;
    loadSlice(e, reinterpret_cast<const uint8_t*>(key.data()), 0, ksz);
    e.idx = static_cast<uint32_t>(c.ents.size());
    c.ents.push_back(e);
    c.recs.push_back(r);
    if (c.whole()) c.arena.insert(c.arena.end(), key.begin(), key.end());
    ++total;
  }
  sortChunk(c, opt.threads, &cuts);
  Merge m(ksz, runs.file.get());
  if (!run_at.empty()) {
    // The last chunk goes to disk too, so the merge has the memory to itself.
    uint64_t len = 0;
    RT_TRY(writeRun(*runs.file, run_end, c, cuts, &len));
    run_at.emplace_back(run_end, len);
    c = Chunk();
    c.ksz = ksz;
    const size_t each = std::min<size_t>(size_t(1) << 20, opt.memory / 2 / run_at.size());
    for (auto [off, l] : run_at) m.addRun(off, l, std::max<size_t>(each, 16384));
  } else {
    for (size_t i = 0; i + 1 < cuts.size(); ++i) m.addMemory(c, cuts[i], cuts[i + 1]);
  }
  Entries in(m, ksz, def.unique);
  if (def.unique) {
    RT_TRY(in.start());
    total = 0;
    for (bool end = false;;) {
      const uint8_t* k;
      uint32_t rec;
      RT_TRY(in.next(&k, &rec, &end));
      if (end) break;
      ++total;
    }
  }
  RT_TRY(in.start());

  const uint16_t max = maxItemsFor(ksz);
  std::vector<uint64_t> caps{0, max};
  while (caps.back() < total) caps.push_back(max + (uint64_t(max) + 1) * caps.back());
  if (uint64_t(kPageSize) * (total / (max / 2 + 1) + 2) > UINT32_MAX)
    return Status::Overflow("index would pass 4 GB");
  PageWriter out(f);
  Builder b{ksz, max, static_cast<uint16_t>(ksz + 8), itemsBase(max), in, out};
  uint32_t root = 0;
  RT_TRY(b.emit(static_cast<int>(caps.size() - 1), caps, total, &root));
  RT_TRY(out.flush());
  uint8_t h[kPageSize];
  headerBytes(def, 1, root, h);
  RT_TRY(f.write(0, h, kPageSize));
  return f.sync();
}

}  // namespace

Status NtxFile::build(io::Fs& fs, const std::string& path, const NtxSpec& def, uint32_t count,
                      const KeySource& keys, const BuildOptions& opt) {
  RT_TRY(checkSpec(def));
  const std::string tmp = path + ".tmp";
  Status s;
  {
    auto f = fs.open(tmp, io::Open::kCreate);
    if (!f.ok()) return f.status();
    try {
      s = buildInto(fs, **f, path, def, count, keys, opt);
    } catch (const std::bad_alloc&) {
      s = Status::Io("not enough memory to build index " + path);
    } catch (const std::system_error&) {
      s = Status::Io("no thread to build index " + path);
    }
  }
  if (s.ok()) s = fs.rename(tmp, path);
  if (!s.ok()) (void)fs.remove(tmp);
  return s;
}

}  // namespace rt::table
