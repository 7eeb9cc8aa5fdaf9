/*
 * Turns a system name into a path: split() normalises the name and picks a base directory, lower()
 * joins the two, and map() also looks on disk for a name in another case.
 */
#include "rt/io/paths.h"

#include <strings.h>

#include "rt/core/xtext.h"

namespace rt::io {

void Paths::mapDrive(char letter, std::string dir) {
  // Clearing bit 0x20 files 'c' and 'C' under the same key, the one split() looks up.
  drives_[static_cast<char>(letter & ~0x20)] = std::move(dir);
}

void Paths::split(std::string_view name, std::string* base, std::string* rel) const {
  std::string n = lowerAscii(trimAll(name));
  for (char& c : n)
    if (c == '\\') c = '/';
  *base = root_;
  if (n.size() >= 2 && n[1] == ':' && n[0] >= 'a' && n[0] <= 'z') {
    auto it = drives_.find(static_cast<char>(n[0] & ~0x20));
    *base = it != drives_.end() ? it->second : root_ + "/drive_" + std::string(1, n[0]);
    n.erase(0, 2);
  }
  while (!n.empty() && n.front() == '/') n.erase(0, 1);
  *rel = n;
}

std::string Paths::lower(std::string_view name) const {
  std::string base, rel;
  split(name, &base, &rel);
  return rel.empty() ? base : base + "/" + rel;
}

std::string Paths::map(std::string_view name) const {
  std::string base, rel;
  split(name, &base, &rel);
  std::string low = rel.empty() ? base : base + "/" + rel;
  // An existing lower-case path wins without listing a directory.
  if (rel.empty() || fs_->exists(low)) return low;
  // Below the root each component is matched without regard to case.
  std::string cur = base;
  size_t pos = 0;
  while (pos <= rel.size()) {
    size_t next = rel.find('/', pos);
    if (next == std::string::npos) next = rel.size();
    std::string part = rel.substr(pos, next - pos);
    // After the last component pos becomes rel.size() + 1, which ends the loop.
    pos = next + 1;
    if (part.empty()) continue;
    std::string cand = cur + "/" + part;
    if (!fs_->exists(cand)) {
      auto entries = fs_->list(cur);
      if (!entries.ok()) return low;
      bool found = false;
      for (const auto& e : *entries)
        if (strcasecmp(e.name.c_str(), part.c_str()) == 0) {
          cand = cur + "/" + e.name;
          found = true;
          break;
        }
      // One unmatched component gives back the whole lower-case path, even if earlier ones matched
      // in another case.
      if (!found) return low;
    }
    cur = cand;
  }
  return cur;
}

}  // namespace rt::io
