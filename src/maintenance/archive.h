// The built-in archives of a period: which ZIP files a copy writes, which
// files of the data tree go into each under which member name, and the
// writing itself. An archive is written under a temporary name beside the
// old one, tested member by member (CRC, size, DBF header) and only then
// renamed over it, so a copy that fails or is killed leaves the previous
// archive as it was. Callers hold the data alone while they copy.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace maintenance {

// Deflate level of the archives: zip's own default. Level 8 made a period's
// archive 1% smaller for half as much time again.
inline constexpr int kZipLevel = 6;

struct ArchiveMember {
  std::string name;    // "14/03/as.dbf", '/' between folders
  std::string source;  // the file on disk
};

struct ArchivePlan {
  std::string file;  // "VAT0314.ZIP"
  std::vector<ArchiveMember> members;
  // Written in the VAT folder of the drive even on drive A (WZOR.ZIP).
  bool vat_folder_always = false;
  // Table members must have sound headers. Off only for the copy of the
  // tables a restore replaces, which may be the damaged ones.
  bool check_tables = true;
  int level = kZipLevel;
};

// The period a copy is of: month 1-12 and the two-digit year.
struct Period {
  int month = 0;
  int year = 0;
  std::string mm() const;   // "03"
  std::string rr() const;   // "14"
  std::string dir() const;  // "14\03"
};
// "mm.rr" (the company field BMR) read as a period; false when it is none.
bool parsePeriod(std::string_view text, Period* p);

// The archives a copy of `p` writes, in the order they are written: the
// order and advance-invoice archives (marker "FV_ZAL.TXT"), POJEMNIK.ZIP,
// WZOR.ZIP (marker "WZOR_NEW.TXT"), the period archive and, when the
// working directory holds "WYR.DBF", the working-directory archive. With
// the marker "VV.TXT" (or `stamp`) the last two take names stamped with
// `now`. Each table takes its memo file along.
std::vector<ArchivePlan> periodPlans(shell::Session& s, const Period& p, std::time_t now,
                                     bool stamp = false);

// The period archive's name, stamped or plain: "VAT0314.ZIP",
// "VV140305_1200.ZIP"; `rtp` for the working directory's.
std::string periodArchiveName(const Period& p, bool stamped, bool rtp, std::time_t now);

// Writes `plan` into the folder `dir` (which exists): temporary name,
// test, rename. `progress` is told each member as it is compressed.
rt::Status writeArchive(const std::string& dir, const ArchivePlan& plan,
                        const std::function<void(const std::string&)>& progress = {});

// Tests an archive: every member read through its CRC, every table
// member's header sound and its records all there.
rt::Status testArchive(const std::string& path, bool check_tables = true);

// Keeps the `keep` newest time-stamped archives of each kind ("VV…",
// "VV_RTP…") in `dir` and removes the older ones.
rt::Status pruneStamped(const std::string& dir, int keep);

}  // namespace maintenance
