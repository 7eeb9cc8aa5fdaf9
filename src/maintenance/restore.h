// Bringing a period's tables back from an archive. Only members of the
// layout the copies write are accepted (tables and memo files of the
// working directory, of a period "rr/mm/" and of the order, container and
// template folders), either separator; a name that climbs out of the tree,
// is absolute, names a drive or is a link refuses the whole archive before
// anything is written. The tables about to be replaced are archived first;
// the members are extracted into a temporary folder inside the tree,
// verified, and swapped in by rename, and a failure part-way puts every
// old file back; the indexes beside restored tables are removed, to be
// built again. The caller holds the data alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/io/zip.h"
#include "shell/base/session.h"

namespace maintenance {

// The file a member goes to, relative to the working directory and in
// lower case ("14/03/as.dbf"); empty when the member is refused. A folder
// entry of the layout ("14/", "14/03/") gives "" with `*folder` set.
std::optional<std::string> memberPath(std::string_view name, bool* folder = nullptr);

// Every member acceptable, none twice; else the first one refused.
rt::Status checkMembers(const std::vector<rt::io::ZipMember>& members);

// The archive at `path` readable, every member acceptable and testing good.
rt::Status checkArchive(const std::string& path);

struct Restored {
  std::vector<std::string> files;  // relative paths put in place
  std::string saved;               // archive of the tables replaced ("" none)
};

// Restores the archive at `path` into the tree of `s`. kInvalid for a
// refused member, kCorrupt for a member that does not test good; nothing
// is changed then. The archive of the replaced tables goes to the folder
// "ODTWORZ" of the working directory.
rt::Status restoreArchive(shell::Session& s, const std::string& path, Restored* out = nullptr);

}  // namespace maintenance
