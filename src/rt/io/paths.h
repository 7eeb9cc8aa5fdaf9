// Names of the system's files ("rr\mm\as.dbf", "rob\wydruk01.prn",
// "C:\VAT_ROB\PROGRAM") mapped onto the data root: backslashes become
// slashes, every name is lower-cased and trimmed, a drive letter maps to a
// configured directory, and a name that exists under another case (a tree
// copied from another system) is still found.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "rt/io/file.h"

namespace rt::io {

class Paths {
 public:
  explicit Paths(std::string root, Fs& fs = Fs::real()) : root_(std::move(root)), fs_(&fs) {}

  const std::string& root() const { return root_; }
  // "C" -> "/var/lib/sklad/c": where a drive letter's names go. Without a
  // mapping a drive letter maps to "<root>/drive_c".
  void mapDrive(char letter, std::string dir);

  // The path for a system name, lower-cased; when that does not exist but
  // the same name in another case does, that one.
  std::string map(std::string_view name) const;
  // The lower-cased path alone, without looking at the disk (for creating).
  std::string lower(std::string_view name) const;
  bool exists(std::string_view name) const { return fs_->exists(map(name)); }

 private:
  void split(std::string_view name, std::string* base, std::string* rel) const;

  std::string root_;
  Fs* fs_;
  std::map<char, std::string> drives_;
};

}  // namespace rt::io
