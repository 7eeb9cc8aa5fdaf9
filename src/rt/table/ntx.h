// One Clipper-compatible NTX index file: fixed-size key bytes paired with
// record numbers in a B-tree of 1024-byte pages. The module knows nothing of
// tables or key expressions; the work area evaluates keys and calls in here.
// It owns the page layout, the sorted build, the cursor, insertion and
// removal with page splits and merges, the free-page chain, the index write
// lock (byte 1,000,000,000 of the .ntx) and the page cache, which it drops
// whenever the header's change counter shows another station wrote the file.
// The sorted build lives in ntx_build.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/core/status.h"
#include "rt/io/file.h"
#include "rt/table/cache_budget.h"

namespace rt::table {

struct NtxSpec {
  std::string key_expr{};  // stored as given, at most 255 bytes
  std::string for_expr{};  // empty: every record is indexed
  uint16_t key_size = 0;
  uint16_t key_dec = 0;
  bool unique = false;   // only the first record with a given key is kept
  bool descend = false;  // kept in the header only; keys arrive already ordered
  std::string tag{};     // order name, at most 10 bytes
};

class NtxFile {
 public:
  // Where the key bytes come from during a build: the key of record `recno`
  // padded to key_size, or nullopt when the record is left out (FOR).
  using KeySource = std::function<Result<std::optional<std::string_view>>(uint32_t recno)>;

  // How much a build may hold. Keys beyond `memory` bytes of sort entries
  // are sorted in runs written to path + ".srt" and merged from there, so
  // any table builds in about that much memory; `threads` (1 or 2) sort the
  // halves of a large run side by side.
  struct BuildOptions {
    size_t memory = size_t(64) << 20;
    int threads = 2;
  };
  // Builds the whole index by sorting: keys(1) .. keys(count) are asked in
  // order, equal keys keep record order. Written to path + ".tmp" and renamed
  // over path, so a failure leaves the old file in place.
  static Status build(io::Fs& fs, const std::string& path, const NtxSpec& def, uint32_t count,
                      const KeySource& keys, const BuildOptions& opt);
  static Status build(io::Fs& fs, const std::string& path, const NtxSpec& def, uint32_t count,
                      const KeySource& keys) {
    return build(fs, path, def, count, keys, BuildOptions());
  }

  // `exclusive`: no other process writes this file while it is open, so the
  // cache is never checked against the header.
  static Result<std::unique_ptr<NtxFile>> open(io::Fs& fs, const std::string& path, bool exclusive);
  ~NtxFile();
  NtxFile(const NtxFile&) = delete;
  NtxFile& operator=(const NtxFile&) = delete;

  const NtxSpec& def() const { return spec_; }
  const std::string& path() const { return path_; }
  uint16_t maxItems() const { return max_; }

  // Navigation. seek() finds the first entry whose first key.size() bytes are
  // >= key (a shorter key is a partial match); *found tells whether those
  // bytes are equal. Past the last entry the cursor is at eof.
  Status seek(std::string_view key, bool* found);
  // The last entry whose first key.size() bytes equal key; when none does,
  // the same place as seek() and *found = false.
  Status seekLast(std::string_view key, bool* found);
  Status goFirst();
  Status goLast();
  // next() past the last entry sets eof; prev() before the first sets bof
  // and stays on the first entry. prev() from eof goes to the last entry.
  Status next();
  Status prev();
  // Positions on exactly (key, recno); when it is gone (changed elsewhere),
  // on the first entry >= key and *found = false.
  Status goTo(std::string_view key, uint32_t recno, bool* found);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  uint32_t recno() const { return eof_ ? 0 : cur_recno_; }
  std::string_view key() const { return eof_ ? std::string_view() : std::string_view(cur_key_); }

  // Changes are bracketed: beginUpdate() takes the index write lock (kLocked
  // when another station holds it) and brings the cache up to date;
  // endUpdate() writes the changed pages, then the header with the change
  // counter raised, and releases the lock. The caller holds the record lock.
  Status beginUpdate();
  // After all entries with an equal key. In a unique index a key that is
  // already present is not added (and that is no error).
  Status insert(std::string_view key, uint32_t recno);
  // kNotFound when the pair is not in the index.
  Status remove(std::string_view key, uint32_t recno);
  Status endUpdate();
  bool updating() const { return updating_; }

  // Shared mode: re-reads the change counter (one small read) and drops the
  // cached pages when another station changed the file. The cursor keeps
  // its entry and finds it again on the next move. Readers take no lock, so
  // a read that races another station's endUpdate() can see a torn page as
  // kCorrupt; refresh() and one retry tell that from real damage.
  Status refresh();

  // Every entry in order; fn returns false to stop.
  Status walk(const std::function<bool(std::string_view key, uint32_t recno)>& fn);
  // Full structural check of pages, order, depth and the free chain;
  // kCorrupt with the page offset of the first fault.
  Status check();

  // Upper bound of cached pages of a file on its own: kCacheBytes (about
  // 60,000 pages). Work areas give their files one shared budget instead.
  static constexpr size_t kCacheBytes = size_t(64) << 20;
  static size_t pagesFor(size_t bytes);
  void setCacheLimit(size_t pages) { cache_limit_ = pages < 16 ? 16 : pages; }
  // Cached pages drawn from a budget shared with other files instead of a
  // limit of their own (null: back to the limit). The budget outlives us.
  void setBudget(CacheBudget* b);
  size_t cachedPages() const { return cache_.size(); }

 private:
  struct Page;
  struct Frame {
    uint32_t page;
    int idx;
  };
  struct Header {
    uint16_t type = 6;
    uint16_t version = 0;
    uint32_t root = 0;
    uint32_t free = 0;
  };

  NtxFile() = default;
  Status readHeader(Header* h);
  Status writeHeader();
  Status fetch(uint32_t off, Page** out);
  Status fetchFree(uint32_t off, Page** out);
  Status fetchBelow(uint32_t off, size_t depth, Page** out);
  bool pageInFile(uint32_t off) const;
  std::string treeFault(Page* p) const;
  Status distinctPages(const std::vector<Frame>& path, const std::vector<uint32_t>& more);
  Page* cached(uint32_t off);
  std::unique_ptr<Page> newPage();
  void keep(std::unique_ptr<Page> p);
  static const size_t kPageCost;
  static constexpr size_t kSparePages = 8;
  Status fetchFromDisk(uint32_t off, Page* p);
  void dropCache();
  void touch(Page* p);
  void trimCache();
  Status writePage(Page* p);
  Status corrupt(uint32_t off, const std::string& what) const;
  Status ensurePath(bool* exact);
  Status descendLower(std::string_view key, std::vector<Frame>* path);
  Status descendUpper(std::string_view key, std::vector<Frame>* path);
  Status settleForward(std::vector<Frame>* path, bool* at_end);
  Status settleBackward(std::vector<Frame>* path, bool* at_start);
  Status leftmost(uint32_t page, std::vector<Frame>* path);
  Status rightmost(uint32_t page, std::vector<Frame>* path);
  Status findExact(std::string_view key, uint32_t recno, std::vector<Frame>* path, bool* found);
  Status loadCurrent();
  Status setEnd();
  Status allocPages(size_t n, const std::vector<Frame>& path, std::vector<uint32_t>* out);
  void freePage(Page* p);
  void insertInto(std::vector<Frame>& path, size_t level, int pos, uint32_t child, uint32_t recno,
                  const uint8_t* key, uint32_t right, std::vector<uint32_t>& spare);
  Status prefetchForRemove(const std::vector<Frame>& path);
  void rebalance(std::vector<Frame>& path, size_t level);
  Status requireUpdate() const;
  Status refreshSize();
  // The change lock, waited for while another station holds it (about two
  // seconds); kLocked when it stays held. The caller unlocks.
  Status takeChangeLock();

  io::Fs* fs_ = nullptr;
  std::unique_ptr<io::File> file_;
  std::string path_;
  bool exclusive_ = false;
  NtxSpec spec_;
  Header hdr_;
  uint16_t max_ = 0;   // items per page
  uint16_t half_ = 0;  // fewest items a page other than the root should hold
  uint16_t item_size_ = 0;
  uint64_t file_size_ = 0;

  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  size_t cache_limit_ = pagesFor(kCacheBytes);
  CacheBudget* budget_ = nullptr;
  std::vector<std::unique_ptr<Page>> spare_;
  std::vector<uint32_t> dirty_;  // pages changed in this update, may repeat
  uint64_t epoch_ = 0;           // raised whenever a cached page goes away
  bool updating_ = false;
  bool changed_ = false;

  // Paths and pages of one insert or removal, kept to spare allocations.
  std::vector<Frame> work_path_;
  std::vector<uint32_t> work_spare_;

  std::vector<Frame> cur_;  // root .. current page
  bool path_valid_ = false;
  Page* cur_page_ = nullptr;  // the top frame's page while epoch_ has not moved
  uint64_t cur_page_epoch_ = ~uint64_t(0);
  bool eof_ = true;
  bool bof_ = true;
  uint32_t cur_recno_ = 0;
  std::string cur_key_;
};

}  // namespace rt::table
