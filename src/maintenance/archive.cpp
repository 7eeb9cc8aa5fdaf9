/*
 * Turns a period into a list of ZIP plans and carries out one plan at a time on disk. periodPlans
 * looks only at markers and folder listings, so the source files are first read when writeArchive
 * compresses them. writeArchive takes one temporary file through compression, a comparison with
 * the plan, testArchive with checkTable as its member check, a sync and the rename. A failure
 * after the temporary file is created and before the rename is done unlinks it. Pruning stands
 * apart and goes by file names and times alone.
 */
#include "maintenance/archive.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rt/core/xtext.h"
#include "rt/io/zip.h"
#include "rt/table/dbf.h"
#include "shell/base/markers.h"

namespace maintenance {

namespace {

// Two digits with a leading zero, so that names have a fixed width: 3 gives "03", and 114 would
// give "14".
std::string two(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

// Only `s` is raised to upper case, so `end` must be passed in upper case already. The size test
// comes first because substr would otherwise start at a wrapped-around offset.
bool endsWithNoCase(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && rt::upperAscii(s.substr(s.size() - end.size())) == end;
}

// Files of a folder of the tree ("" the working directory), sorted by name.
std::vector<std::string> filesIn(shell::Session& s, std::string_view dir) {
  const std::string path = dir.empty() ? s.paths().root() : s.path(dir);
  auto list = s.fs().list(path);
  std::vector<std::string> out;
  // A folder that cannot be listed counts as an empty one, so the plan made from it simply has no
  // members.
  if (!list.ok()) return out;
  for (const auto& e : *list)
    if (!e.is_dir) out.push_back(e.name);
  // Comparing in upper case makes the member order independent of how the names are spelled on
  // disk: "firma.dbf" comes before "WYR.DBF", which a plain byte comparison would reverse.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return rt::upperAscii(a) < rt::upperAscii(b);
  });
  return out;
}

std::string folderPath(shell::Session& s, std::string_view dir) {
  return dir.empty() ? s.paths().root() : s.path(dir);
}

// Every table of `dir` whose name begins with `prefix` (upper case; ""
// any), each followed by its memo file, under `member_dir`.
void addTables(shell::Session& s, std::string_view dir, std::string_view prefix,
               const std::string& member_dir, ArchivePlan* plan) {
  const std::vector<std::string> names = filesIn(s, dir);
  const std::string base = folderPath(s, dir);
  for (const std::string& n : names) {
    // The suffix test also guarantees at least four characters, which the memo name below relies
    // on when it cuts them off.
    if (!endsWithNoCase(n, ".DBF") || !rt::upperAscii(n).starts_with(prefix)) continue;
    plan->members.push_back({member_dir + n, base + "/" + n});
    // "uwagi.dbf" becomes "UWAGI.DBT", which is then looked up in upper case among the same names.
    // The member keeps the spelling found on disk.
    const std::string memo = rt::upperAscii(n.substr(0, n.size() - 4)) + ".DBT";
    for (const std::string& m : names)
      if (rt::upperAscii(m) == memo) plan->members.push_back({member_dir + m, base + "/" + m});
  }
}

// Adds the file `name` whatever its case on disk. When it is not there the plan stays as it was,
// without an error.
void addFile(shell::Session& s, std::string_view dir, std::string_view name,
             const std::string& member_dir, ArchivePlan* plan) {
  for (const std::string& n : filesIn(s, dir))
    if (rt::upperAscii(n) == rt::upperAscii(name))
      plan->members.push_back({member_dir + n, folderPath(s, dir) + "/" + n});
}

// Reads four bytes, lowest first: 90 D0 03 00 gives 250000. The step through uint8_t keeps bytes
// from 0x80 up from being sign-extended into the higher ones. The caller must know that at + 3
// lies inside `b`.
uint32_t le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Called for the members of an archive under test with the first bytes of each. Members that are
// no tables pass at once. A table passes when its header fits its own field list and the member is
// long enough for the records it counts.
rt::Status checkTable(const rt::io::ZipMember& m, std::string_view head) {
  if (!endsWithNoCase(m.name, ".DBF")) return rt::Status::Ok();
  // The fixed part of a DBF header is 32 bytes, and the reads at offsets 4 to 9 below depend on it
  // being there.
  if (head.size() < 32) return rt::Status::Corrupt(m.name + ": no table header");
  auto d = rt::table::readFieldDescriptors(head, m.name);
  if (!d.ok()) return d.status();
  const uint64_t header_len =
      static_cast<uint8_t>(head[8]) | static_cast<uint64_t>(static_cast<uint8_t>(head[9])) << 8;
  // The header length is judged before the record count, because the count check builds on that
  // length. An empty text means no fault.
  std::string fault = rt::table::headerLengthFault(head, *d, header_len, m.size);
  if (fault.empty())
    fault = rt::table::countFault(le32(head, 4), header_len, d->record_len, m.size);
  if (!fault.empty()) return rt::Status::Corrupt(m.name + ": " + fault);
  return rt::Status::Ok();
}

rt::Status syncPath(const std::string& path, bool dir) {
  // A directory can only be opened for reading, hence the two sets of flags.
  const int fd = ::open(path.c_str(), (dir ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return rt::Status::Io(path + ": " + std::strerror(errno));
  const int r = ::fsync(fd);
  // errno is kept before close, which may overwrite it.
  const int e = errno;
  ::close(fd);
  return r == 0 ? rt::Status::Ok() : rt::Status::Io(path + ": " + std::strerror(e));
}

// Temporary names of an archive: "." + name + "." + pid + ".tmp", and
// libzip's own beside it (that name + ".XXXXXX").
std::string tempPrefix(const std::string& file) { return "." + file + "."; }

// What a killed copy left: removed unless its process still runs.
void removeDebris(const std::string& dir, const std::string& file) {
  auto list = rt::io::Fs::real().list(dir);
  if (!list.ok()) return;
  const std::string prefix = tempPrefix(file);
  for (const auto& e : *list) {
    if (e.is_dir || !e.name.starts_with(prefix)) continue;
    // strtol stops at the first character that is no digit, so "999999999.tmp.AbC123" gives the
    // same number as the name without libzip's ending.
    const long pid = std::strtol(e.name.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 delivers nothing and only asks whether the process can be signalled. The own number
    // is excluded since a leftover bearing it comes from an earlier process or an earlier attempt.
    // A name without a number gives 0 and is removed too.
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
    (void)::unlink((dir + "/" + e.name).c_str());
  }
}

}  // namespace

std::string Period::mm() const { return two(month); }
std::string Period::rr() const { return two(year); }
std::string Period::dir() const { return rr() + "\\" + mm(); }

// Blanks around the text are dropped, then exactly five characters are required: "3.14" fails on
// its length, "03/14" on its separator. `p` is already overwritten when the month turns out to be
// out of range, so callers must not use it after false.
bool parsePeriod(std::string_view text, Period* p) {
  const std::string t = rt::trimAll(text);
  if (t.size() != 5 || t[2] != '.') return false;
  for (size_t i : {0u, 1u, 3u, 4u})
    if (t[i] < '0' || t[i] > '9') return false;
  p->month = (t[0] - '0') * 10 + (t[1] - '0');
  p->year = (t[3] - '0') * 10 + (t[4] - '0');
  return p->month >= 1 && p->month <= 12;
}

// The plain name puts the month first, the stamped one the year, so that stamped names sort by
// date. A stamp joins the year and month of the period to the day, hour and minute of `now` in
// local time: 03.14 copied on the 5th at 12:00 gives "VV140305_1200.ZIP".
std::string periodArchiveName(const Period& p, bool stamped, bool rtp, std::time_t now) {
  if (!stamped) return std::string(rtp ? "VAT_RTP" : "VAT") + p.mm() + p.rr() + ".ZIP";
  std::tm tm{};
  localtime_r(&now, &tm);
  return std::string(rtp ? "VV_RTP" : "VV") + p.rr() + p.mm() + two(tm.tm_mday) + "_" +
         two(tm.tm_hour) + two(tm.tm_min) + ".ZIP";
}

std::vector<ArchivePlan> periodPlans(shell::Session& s, const Period& p, std::time_t now,
                                     bool stamp) {
  std::vector<ArchivePlan> plans;
  if (shell::marker(s, shell::Marker::kFvZal)) {
    ArchivePlan zal{"FV_ZAL.ZIP", {}}, zam{"FV_ZAM.ZIP", {}};
    // The prefixes differ in length: "DOWOD" takes a narrower set of tables here than "DOW" does
    // for the second archive.
    addTables(s, "FV_ZAL", "DOWOD", "fv_zal/", &zal);
    addTables(s, "FV_ZAM", "DOW", "fv_zam/", &zam);
    plans.push_back(std::move(zal));
    plans.push_back(std::move(zam));
  }
  if (s.paths().exists("POJEMNIK\\POJEMNIK.DBF")) {
    ArchivePlan poj{"POJEMNIK.ZIP", {}};
    // The documents are added before the container table, and writeArchive keeps the order of the
    // plan.
    addFile(s, "POJEMNIK", "DOWOD.DBF", "pojemnik/", &poj);
    addFile(s, "POJEMNIK", "POJEMNIK.DBF", "pojemnik/", &poj);
    plans.push_back(std::move(poj));
  }
  if (shell::marker(s, shell::Marker::kWzorNew)) {
    // The third value sets vat_folder_always for this archive alone.
    ArchivePlan wzor{"WZOR.ZIP", {}, true};
    for (const std::string& n : filesIn(s, "WZOR"))
      if (rt::upperAscii(n).starts_with("WZOR."))
        wzor.members.push_back({"wzor/" + n, folderPath(s, "WZOR") + "/" + n});
    plans.push_back(std::move(wzor));
  }
  const bool stamped = stamp || shell::marker(s, shell::Marker::kVv);
  ArchivePlan period{periodArchiveName(p, stamped, false, now), {}};
  addTables(s, p.dir(), "", p.rr() + "/" + p.mm() + "/", &period);
  plans.push_back(std::move(period));
  if (s.paths().exists("WYR.DBF")) {
    ArchivePlan rtp{periodArchiveName(p, stamped, true, now), {}};
    // An empty folder, prefix and member folder together mean every table of the working
    // directory, stored under its bare name.
    addTables(s, "", "", "", &rtp);
    plans.push_back(std::move(rtp));
  }
  return plans;
}

rt::Status testArchive(const std::string& path, bool check_tables) {
  if (!check_tables) return rt::io::testZip(path);
  return rt::io::testZip(path, checkTable, rt::table::kMaxHeaderBytes + 1);
}

// Until the rename the old archive is not touched. An error from the last directory sync is
// different: by then the new archive already stands under its final name.
rt::Status writeArchive(const std::string& dir, const ArchivePlan& plan,
                        const std::function<void(const std::string&)>& progress) {
  removeDebris(dir, plan.file);
  const std::string final_path = dir + "/" + plan.file;
  // The process number keeps two copies running at once from writing into one file, and lets
  // removeDebris find out whether the writer still lives.
  const std::string temp = dir + "/" + tempPrefix(plan.file) + std::to_string(::getpid()) + ".tmp";
  auto fail = [&](const rt::Status& st) {
    (void)::unlink(temp.c_str());
    return st;
  };
  {
    // The block ends the writer's life before the file is opened for reading.
    auto w = rt::io::ZipWriter::create(temp);
    if (!w.ok()) return w.status();
    for (const ArchiveMember& m : plan.members)
      if (rt::Status st = w->addFile(m.name, m.source, plan.level); !st.ok()) return fail(st);
    if (rt::Status st = w->close(progress); !st.ok()) return fail(st);
  }
  // The archive must hold exactly what was planned, each member whole.
  {
    auto r = rt::io::ZipReader::open(temp);
    if (!r.ok()) return fail(r.status());
    if (r->members().size() != plan.members.size())
      return fail(rt::Status::Corrupt(temp + ": members missing"));
    // Names are compared position by position, so a changed order fails just as a missing member
    // does.
    for (size_t i = 0; i < plan.members.size(); ++i)
      if (r->members()[i].name != plan.members[i].name)
        return fail(rt::Status::Corrupt(temp + ": " + plan.members[i].name + " missing"));
  }
  if (rt::Status st = testArchive(temp, plan.check_tables); !st.ok()) return fail(st);
  // The contents must reach the disk before the rename, or a power cut could leave the final name
  // on an incomplete file.
  if (rt::Status st = syncPath(temp, false); !st.ok()) return fail(st);
  // The error text is built before fail runs, so the unlink cannot change the errno it reports.
  if (::rename(temp.c_str(), final_path.c_str()) != 0)
    return fail(rt::Status::Io(final_path + ": " + std::strerror(errno)));
  return syncPath(dir, true);
}

rt::Status pruneStamped(const std::string& dir, int keep) {
  auto list = rt::io::Fs::real().list(dir);
  if (!list.ok()) return list.status();
  // Names of one kind sort by their stamp within a year; the modification
  // time orders across years.
  for (bool rtp : {false, true}) {
    std::vector<std::pair<int64_t, std::string>> stamped;
    for (const auto& e : *list) {
      const std::string u = rt::upperAscii(e.name);
      if (e.is_dir || !endsWithNoCase(u, ".ZIP")) continue;
      const bool is_rtp = u.starts_with("VV_RTP");
      // "VV_RTP" names begin with "VV" as well, so the kinds are told apart first; otherwise both
      // would share one count.
      if (is_rtp != rtp || !u.starts_with("VV")) continue;
      const size_t digits = rtp ? 6 : 2;
      // After the prefix come six digits, "_", four digits and ".ZIP", 15 characters in all.
      // "VVINNY.ZIP" has 10 where 17 are needed and is left alone.
      if (u.size() < digits + 15 || u[digits + 6] != '_') continue;
      stamped.emplace_back(e.mtime, e.name);
    }
    std::sort(stamped.begin(), stamped.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    // The newest come first, so removal starts at index `keep`: with 1 and three archives, the
    // second and third go. A negative count is taken as 0.
    for (size_t i = static_cast<size_t>(std::max(keep, 0)); i < stamped.size(); ++i)
      RT_TRY(rt::io::Fs::real().remove(dir + "/" + stamped[i].second));
  }
  return rt::Status::Ok();
}

}  // namespace maintenance
