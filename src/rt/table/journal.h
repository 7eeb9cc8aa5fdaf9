// Write intents: a record's change reaches several files one write at a
// time (the table, then pages and header of each order touched), so a crash
// between them leaves orders that disagree with the table. Before the first
// write the work area names what it is about to write to a journal, so that
// the entry outlives the process; after the last write it clears the entry. Whoever finds an entry
// left behind knows exactly which record's keys to mend, or which orders to rebuild. The engine
// also tells the journal of damage it worked around, so the session can log it. FileJournal keeps
// the entries in one small file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/io/file.h"

namespace rt::table {

struct WriteIntent {
  std::string table;                // the .dbf
  uint32_t recno = 0;               // 0: many records of a batch; the orders are rebuilt
  bool append = false;              // a new record: blank when its fields never arrived
  std::vector<std::string> orders;  // the .ntx files written
};

class WriteJournal {
 public:
  virtual ~WriteJournal() = default;
  // Stored (outliving the process) when it returns ok; on failure the
  // caller writes nothing. One entry per writer (`who`), replaced by its
  // next begin().
  virtual Status begin(const void* who, const WriteIntent& intent) = 0;
  virtual void end(const void* who) = 0;
  // Damage met and worked around: a key missing from an order on update,
  // a page failing its checks. `file` is the order.
  virtual void report(const std::string& file, const Status& what) = 0;
};

// Entries as lines of a file: "R|A <recno> <tab> table <tab> order…". The
// file is written in place and padded to its longest content, so an entry
// costs one write and never changes the file's size.
class FileJournal : public WriteJournal {
 public:
  // Paths under `root` are kept relative to it: another station may reach
  // the same data tree by another path.
  FileJournal(io::Fs& fs, std::string path, std::string root = {})
      : fs_(fs), path_(std::move(path)), root_(std::move(root)) {}
  Status begin(const void* who, const WriteIntent& intent) override;
  void end(const void* who) override;
  void report(const std::string&, const Status&) override {}
  const std::string& path() const { return path_; }

  // The entries a file holds (none when it is missing); kCorrupt for a line
  // that is not an entry.
  static Result<std::vector<WriteIntent>> read(io::Fs& fs, const std::string& path,
                                               const std::string& root = {});
  // The same from the file's bytes; `path` names the file in messages.
  static Result<std::vector<WriteIntent>> parse(std::string_view text, const std::string& path,
                                                const std::string& root = {});

 private:
  Status store();

  io::Fs& fs_;
  std::string path_;
  std::string root_;
  std::unique_ptr<io::File> file_;
  std::map<const void*, std::string> lines_;
  size_t written_ = 0;  // the longest content so far: shorter ones are padded
  std::string buf_;
};

}  // namespace rt::table
