// The file list: the files of one directory matching a mask, with size,
// date and time, in a framed window whose title and key line depend on the
// directory. What F4, F5, F8 and Enter do belongs to the screen that opens
// the list; it passes a handler.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/io/file.h"

namespace shell {

class Session;

enum class NortonAction {
  kStay,    // the list goes on
  kReread,  // the handler changed the directory: read it again
  kLeave,   // the list ends
};

// A key the list does not handle itself (and Enter), with the path of the
// file under the bar.
using NortonHandler = std::function<NortonAction(Session&, int key, const std::string& path)>;

// The files of `dir` (a real path) matching the DOS mask ("*.TXT", "ST??.*",
// "*.*"), either case, sorted by name; directories are left out.
rt::Result<std::vector<rt::io::DirEntry>> nortonFiles(Session& s, const std::string& dir,
                                                      std::string_view mask);

// The file list of `directory` (a system name). A non-empty `mode` marks
// the operators' logs, which are only looked at (Enter), not edited.
void NORTON(Session& s, std::string_view directory, std::string_view mask,
            std::string_view mode = "", NortonHandler handler = {});

}  // namespace shell
