// The installation parameters on disk: every J_ variable in "parametr.mem"
// (the classic MEM layout) and a second copy in "parametr.txt" of the same
// layout. Restoring is additive: a parameter the file lacks keeps the value
// it had. While an operator's own fiscal printer is in force (LJ_DF_NAZWA
// not empty) the file keeps the installation's model in J_DF_NAZWA.
//
// Every station saves into one shared file, so a save writes a temporary
// file of its own and renames it over the old one while holding a lock on
// "parametr.lck": a reader sees the old parameters or the new, never a
// torn file, and two stations saving at once take turns. OUT_NET rewrites
// "parametr.txt" through ZAPISZ_PARAMETR_TXT. Passwords among the
// parameters reach neither file in the clear: a clear value (a default,
// or one read from an older file) is replaced by its hash when saved.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/io/file.h"

namespace shell {

class Session;

inline constexpr std::string_view kParamFile = "parametr.mem";
inline constexpr std::string_view kParamText = "parametr.txt";

// Saves every J_ variable to "parametr.mem"; a failure is shown in the
// message window and gives false.
bool ZAPISZ_PARAMETRY(Session& s);
// Writes "parametr.txt" anew with every J_ variable; it replaces the old
// one only when whole.
bool ZAPISZ_PARAMETR_TXT(Session& s);

enum class ParamsRead {
  kMissing,   // neither file could be read; the values stay as they were
  kRead,      // from "parametr.mem"
  kFromText,  // "parametr.mem" was damaged or missing; "parametr.txt" was read
};
// Restores the parameters from "parametr.mem". A damaged file is reported
// in the message window and the copy in "parametr.txt" is read instead;
// with `text_when_missing` that copy also stands in for a missing file.
ParamsRead CZYTAJ_PARAMETRY(Session& s, bool text_when_missing = false);

// The same without the message window, for any file name of the working
// directory; `lock_wait` is how long a save waits for another station's.
rt::Status saveParameters(Session& s, std::string_view name, double lock_wait = 10);
rt::Status restoreParameters(Session& s, std::string_view name);

// Saves only the named parameters into the file `name`: under the save
// lock the file is read as it is now, those values replaced (or added) and
// the rest kept as stored, so a step that owns a few parameters never
// writes back another station's newer values with this copy's stale ones.
rt::Status saveParameterValues(Session& s, std::string_view name,
                               const std::vector<std::string_view>& params, double lock_wait = 10);
// Restores only the named parameters from the file `name` (kept as they are
// when the file lacks them).
rt::Status restoreParameterValues(Session& s, std::string_view name,
                                  const std::vector<std::string_view>& params);

// An exclusive lock on the file `name` of the working directory (created
// when missing), tried for `wait` seconds; held until the result is
// closed. Files that stations rewrite by renaming are guarded by a lock
// file of their own.
rt::Result<std::unique_ptr<rt::io::File>> lockFile(Session& s, std::string_view name, double wait);

// What the variable table says of an installation parameter: its type,
// the width of its field, the screen that edits it ("HASLO": a password,
// kept as a salted hash) and its prompt (UTF-8).
struct ParamInfo {
  std::string_view name;
  char type;
  int width;
  std::string_view screen;
  std::string_view prompt;
};
const std::vector<ParamInfo>& paramTable();
// Null for a name that is not a parameter.
const ParamInfo* paramInfo(std::string_view name);

// Whether a typed password matches a stored one: a hash, or a clear text
// from an older parameter file (compared without trailing blanks).
bool passwordMatches(std::string_view typed, std::string_view stored);

}  // namespace shell
