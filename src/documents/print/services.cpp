/*
 * Makes the print routines callable by name and through hooks. registerPrint adds small adapters
 * that pick typed values out of the argument list, call the routine and wrap its result as an
 * rt::Value. fillPrintServices sets the session's callbacks for printing a file, making a PDF and
 * showing a report.
 */
#include "documents/print/services.h"

#include "documents/print/channel.h"
#include "documents/print/send.h"
#include "documents/print/template.h"
#include "documents/print/view.h"
#include "documents/print/viewer.h"
#include "shell/base/hooks.h"
#include "store/reindex.h"
#include "store/store_hooks.h"

namespace print {

namespace {

using shell::arg;
using shell::Args;
using shell::Session;

std::string text(Args a, size_t i) { return arg(a, i).isText() ? arg(a, i).text() : ""; }

// A line number given as a number or as text ("10").
long lineArg(Args a, size_t i) {
  const rt::Value& v = arg(a, i);
  if (v.isNum()) return static_cast<long>(v.num());
  // atol gives 0 for text that does not start with a number, and LineRange takes 0 as an open end,
  // so FILETOPRINTER then prints without that limit.
  if (v.isText()) return std::atol(v.text().c_str());
  return 0;
}

// The length is checked first because a subspan starting past the end is undefined; a short list
// gives an empty one.
Args rest(Args a, size_t from) { return a.size() > from ? a.subspan(from) : Args{}; }

}  // namespace

void registerPrint(shell::Routines& r) {
  r.add("DRUKUJ", [](Session& s, Args a) { return rt::Value(DRUKUJ(s, text(a, 0), rest(a, 1))); });
  r.add("VIEW_DRUK", [](Session& s, Args a) {
    return rt::Value(VIEW_DRUK(s, text(a, 0), text(a, 1), rest(a, 2)));
  });
  r.add("VIEW_PLIK", [](Session& s, Args a) {
    return rt::Value(VIEW_PLIK(s, text(a, 0), text(a, 1), rest(a, 2)));
  });
  r.add("DRUKOWAC", [](Session& s, Args) { return rt::Value(DRUKOWAC(s)); });
  r.add("FILETOPRINTER", [](Session& s, Args a) {
    return rt::Value(FILETOPRINTER(s, text(a, 0), LineRange{lineArg(a, 1), lineArg(a, 2)}));
  });
  r.add("READTEXT", [](Session& s, Args a) {
    READTEXT(s, text(a, 0));
    return rt::Value(true);
  });
  r.add("DRUK_PLIK",
        [](Session& s, Args a) { return rt::Value(DRUK_PLIK(s, text(a, 0), !arg(a, 1).isNil())); });
  r.add("MARGINES", [](Session& s, Args) { return rt::Value(MARGINES(s)); });
  r.add("MOJSET_LPT", [](Session& s, Args) { return rt::Value(MOJSET_LPT(s)); });
  r.add("INITDRUK", [](Session& s, Args a) {
    // The status is shown as a message here because the caller gets only true or false.
    const rt::Status st = INITDRUK(s, text(a, 0));
    if (!st.ok()) store::showMessage(s, st.message(), 3);
    return rt::Value(st.ok());
  });
  r.add("CLOSEDRUK", [](Session& s, Args) {
    const rt::Status st = CLOSEDRUK(s);
    if (!st.ok()) store::showMessage(s, st.message(), 3);
    return rt::Value(st.ok());
  });
}

void fillPrintServices(Session& s) {
  shell::Hooks& h = shell::hooks(s);
  h.printFile = [](Session& s, const std::string& path) { return printPath(s, path); };
  // The PDF's name is derived from the print file's path, so the caller passes only that path.
  h.makePdf = [](Session& s, const std::string& path) {
    return makePdf(s, path, pdfNameFor(path));
  };
  store::reindexHooks(s).showReport = [](Session& s, const std::string& file) {
    VIEW_DRUK(s, "", file);
  };
}

}  // namespace print
