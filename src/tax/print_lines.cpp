#include "tax/print_lines.h"

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "store/store_hooks.h"

namespace tax {

bool deliverPrint(shell::Session& s, const PrintLines& p) {
  const std::string file = shell::printFile(s);
  const std::string path = s.path(file);
  rt::Status st = s.fs().makeDirs(path.substr(0, path.find_last_of('/')));
  if (st.ok()) st = rt::io::writeFileAtomic(s.fs(), path, p.text());
  if (!st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  if (rt::beginsEq(s.vars().get("J_BEZ_VIEW").text(), "T") && shell::hooks(s).printFile) {
    if (st = shell::hooks(s).printFile(s, path); !st.ok()) store::showMessage(s, st.message(), 3);
    return st.ok();
  }
  store::showMessage(s, "Wydruk w pliku " + file, 3);
  return true;
}

}  // namespace tax
