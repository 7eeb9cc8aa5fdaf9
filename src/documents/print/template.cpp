/*
 * Prints a text template line by line: plain lines go to the session's printer output, and lines
 * starting with "&" call a routine and print the text it returns. Callable routines are kept as a
 * set of names with the session, and a name outside that set is refused with a message while the
 * rest of the template still prints. DRUK_PLIK reads the whole template, then either writes into
 * the current output or puts the run between INITDRUK and CLOSEDRUK and sends the finished file to
 * the printer.
 */
#include "documents/print/template.h"

#include <set>
#include <string>
#include <vector>

#include "documents/print/channel.h"
#include "documents/print/send.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "store/store_hooks.h"

namespace print {

namespace {

struct TemplateRoutines {
  std::set<std::string, std::less<>> names;
};

// Registration and lookup both go through here, so " druk_x " and "DRUK_X" are one entry.
std::string upperName(std::string_view n) { return rt::upperAscii(rt::trimAll(n)); }

void runTemplate(Session& s, std::string_view text, bool print_empty) {
  PrintOut& o = out(s);
  bool continuing = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(i, end - i);
    i = end;
    // CR LF is stepped over as one line end; a lone CR or a lone LF counts as one too.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    if (!line.empty() && line[0] == '"') {
      continuing = true;
      continue;
    }
    if (!line.empty() && line[0] == '*') continue;
    if (!line.empty() && line[0] == '&') {
      std::string_view call = line.substr(1);
      std::vector<rt::Value> args;
      if (const size_t open = call.find('('); open != std::string_view::npos) {
        // The last closing bracket ends the argument, so "&F(a(b))" passes "a(b)"; without a
        // closing bracket the routine is called with no argument.
        const size_t close = call.rfind(')');
        if (close != std::string_view::npos && close > open)
          args.emplace_back(std::string(call.substr(open + 1, close - open - 1)));
        call = call.substr(0, open);
      }
      const std::string name = upperName(call);
      if (!callableInTemplates(s, name)) {
        store::showMessage(s, "Szablon nie moze wywolac " + name, 2);
        continue;
      }
      auto r = s.routines().call(s, name, args);
      if (!r.ok())
        store::showMessage(s, r.status().message(), 2);
      else if (r->isText())
        o.write(r->text());
      continue;
    }
    if (line.empty() && !print_empty) continue;
    // The break goes before the text, not after it, so that a quote line can cancel it for the
    // next printed line.
    if (!continuing) o.write("\r\n");
    o.write(line);
    continuing = false;
  }
}

}  // namespace

void allowInTemplates(Session& s, std::string_view routine) {
  s.services<TemplateRoutines>().names.insert(upperName(routine));
}

bool callableInTemplates(Session& s, std::string_view routine) {
  const auto& names = s.services<TemplateRoutines>().names;
  return names.find(upperName(routine)) != names.end();
}

bool DRUK_PLIK(Session& s, std::string_view template_file, bool to_current) {
  const std::string name = rt::trimAll(template_file);
  auto text = rt::io::readWholeFile(s.fs(), s.path(name));
  if (!text.ok()) {
    store::showMessage(s, "Brak pliku " + name, 2);
    return false;
  }
  if (to_current) {
    runTemplate(s, *text, true);
    return true;
  }
  const std::string file = templateFile(s);
  if (rt::Status st = INITDRUK(s, file); !st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  runTemplate(s, *text, false);
  if (rt::Status st = CLOSEDRUK(s); !st.ok()) {
    store::showMessage(s, "Wydruk nie zapisany w pliku " + file + ": " + st.message(), 3);
    return false;
  }
  return FILETOPRINTER(s, file);
}

}  // namespace print
