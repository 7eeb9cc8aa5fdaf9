/*
 * Maps a document's kind and number to one byte of a lock file and holds that byte for the
 * session. The held file, offset and key sit in one per-session record that the functions share;
 * an open file there means a correction is in progress. Stations exclude each other only if they
 * compute the same path and offset.
 */
#include "documents/correction_lock.h"

#include <memory>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "shell/base/vars.h"
#include "store/station.h"

namespace documents {

namespace {

// The offset and key count only while file is set.
struct HeldCorrection {
  std::unique_ptr<rt::io::File> file;
  uint64_t offset = 0;
  std::string key;
};

// "FV " and "12" give "FV ", six blanks and "12", so blanks around the number make no difference.
std::string keyOf(std::string_view rd, std::string_view nrd) {
  return rt::padRight(rd, 3).substr(0, 3) + rt::padLeft(rt::trimAll(nrd), 8);
}

// Next to the period's tables: a number is a document of its month.
std::string lockPath(shell::Session& s) {
  // With HH "03" the file is 03\poprawa.lck; with HH empty it has no folder.
  const std::string hh = s.vars()[shell::HH];
  return s.path(hh.empty() ? std::string("poprawa.lck") : hh + "\\poprawa.lck");
}

}  // namespace

uint64_t correctionLockOffset(std::string_view rd, std::string_view nrd) {
  const std::string k = rt::padRight(rd, 3).substr(0, 3);
  uint64_t kind = 0;
  // Unsigned char keeps letters above 127 from spilling sign bits into the other bytes of the
  // kind.
  for (unsigned char c : k) kind = kind << 8 | c;
  const std::string n = rt::trimAll(nrd);
  // Eight digits reach 99,999,999, below 2^27 = 134,217,728, so the number never runs into the
  // kind shifted by 27.
  bool digits = !n.empty() && n.size() <= 8;
  uint64_t number = 0;
  for (char c : n) {
    if (c < '0' || c > '9') digits = false;
    // For text or a longer number this result is meaningless, but it is then not used.
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  // Past the byte-range locks of the tables; a number of digits gets its
  // own byte, any other text a byte of its hash above them.
  constexpr uint64_t kBase = 4'000'000'000ULL;
  if (digits) return kBase + (kind << 27 | number);
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : k + n) h = (h ^ c) * 1099511628211ULL;
  // The kind has 24 bits, so numbered documents stay below kBase + 2^51, where the hashed ones
  // begin. Two texts with an equal hash share a byte and block each other.
  return kBase + (1ULL << 51) + (h & ((1ULL << 50) - 1));
}

rt::Status takeCorrectionLock(shell::Session& s, std::string_view rd, std::string_view nrd) {
  HeldCorrection& held = s.services<HeldCorrection>();
  const std::string key = keyOf(rd, nrd);
  if (held.file && held.key == key) return rt::Status::Ok();
  // The old lock goes before the new one is tried, so after a failure the station holds none.
  releaseCorrectionLock(s);
  const std::string path = lockPath(s);
  auto f = s.fs().open(path, rt::io::Open::kKeep);
  if (!f.ok()) return f.status();
  const uint64_t off = correctionLockOffset(rd, nrd);
  RT_TRY((*f)->lock(off, 1, true));
  // Recorded only once the lock is granted; keeping the file open keeps the lock.
  held.file = std::move(*f);
  held.offset = off;
  held.key = key;
  return rt::Status::Ok();
}

void releaseCorrectionLock(shell::Session& s) {
  HeldCorrection& held = s.services<HeldCorrection>();
  if (!held.file) return;
  // A failed unlock is only logged; the file is closed and the correction counts as over either
  // way.
  store::logFailure(s, held.file->unlock(held.offset, 1), "poprawa.lck");
  held.file.reset();
  held.key.clear();
}

// Finds out by taking the byte and letting it go, so the answer is good only for that moment;
// takeCorrectionLock decides. A lock file that cannot be opened reads as not held, a lock that
// fails for whatever reason as held.
bool correctionHeldElsewhere(shell::Session& s, std::string_view rd, std::string_view nrd) {
  if (holdsCorrectionLock(s, rd, nrd)) return false;
  auto f = s.fs().open(lockPath(s), rt::io::Open::kKeep);
  if (!f.ok()) return false;
  const uint64_t off = correctionLockOffset(rd, nrd);
  if (!(*f)->lock(off, 1, true).ok()) return true;
  store::logFailure(s, (*f)->unlock(off, 1), "poprawa.lck");
  return false;
}

// True for whichever document is held, which lets REPAIR_CORRECTION tell its own open marker from
// one left by a crash.
bool correcting(shell::Session& s) { return s.services<HeldCorrection>().file != nullptr; }

bool holdsCorrectionLock(shell::Session& s, std::string_view rd, std::string_view nrd) {
  HeldCorrection& held = s.services<HeldCorrection>();
  return held.file && held.key == keyOf(rd, nrd);
}

}  // namespace documents
