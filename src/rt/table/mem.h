// .MEM variable files, as SAVE TO / RESTORE FROM wrote them: a sequence of
// 32-byte entry headers each followed by its value (C, N, D, L) and one
// 0x1A byte at the end. The module owns the byte layout and the name
// patterns of SAVE ALL LIKE; which variables exist, and their values, belong
// to the caller.
//
// Restoring is additive: loadMem returns only what the file holds, and the
// caller assigns those and leaves every other variable as it was.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/io/file.h"

namespace rt::table {

using MemVars = std::vector<std::pair<std::string, Value>>;

// Names are stored upper-cased and may have 1–10 letters, digits or
// underscores (kInvalid otherwise, and for a name given twice). Texts
// (and memo values) are stored as C up to 65534 bytes (kOverflow beyond);
// NIL values are not stored, as SAVE never stored them. The file is
// replaced atomically: a reader sees the old file or the new one.
Status saveMem(io::Fs& fs, const std::string& path, const MemVars& vars);
// Names come back upper-cased, in file order. FoxPro's type letters
// without the high bit and garbage in the unused header bytes are accepted;
// a truncated or damaged file is kCorrupt with the offset, and nothing of
// it is returned.
Result<MemVars> loadMem(io::Fs& fs, const std::string& path);

// The same without a file; `where` names the source in messages.
Result<std::string> encodeMem(const MemVars& vars);
Result<MemVars> parseMem(std::string_view bytes, const std::string& where);

}  // namespace rt::table
