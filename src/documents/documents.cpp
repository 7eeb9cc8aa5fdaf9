#include "documents/documents.h"

#include "documents/kind_editor.h"
#include "documents/kinds.h"
#include "rt/core/xtext.h"

namespace documents {

std::string TYLKO_ZN_(std::string_view text, std::string_view allowed) {
  const std::string folded = rt::upperAscii(allowed);
  std::string out(text);
  for (char& c : out)
    if (folded.find(rt::upperAscii(std::string(1, c))[0]) == std::string::npos) c = '_';
  return out;
}

void registerDocuments(shell::Routines& r) {
  using shell::Args;
  r.add("DBU_RD", [](shell::Session& s, Args) { return rt::Value(DBU_RD(s)); });
  r.add("HLP_RD", [](shell::Session& s, Args a) {
    std::string code = !a.empty() && a[0].isText() ? a[0].text() : std::string("   ");
    return HLP_RD(s, code) ? rt::Value(code) : rt::Value(false);
  });
  r.add("TYLKO_ZN_", [](shell::Session&, Args a) {
    const std::string t = !a.empty() && a[0].isText() ? a[0].text() : std::string();
    const std::string ok = a.size() > 1 && a[1].isText() ? a[1].text() : std::string();
    return rt::Value(TYLKO_ZN_(t, ok));
  });
}

}  // namespace documents
