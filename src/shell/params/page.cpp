/*
 * Builds a form whose fields read and write the session's variables directly. Every field is made
 * by at(); both forms of ask() only write a prompt and pass on to it. A field's accepted value
 * goes into left_, which read() empties first and may write back after Esc.
 */
#include "shell/params/page.h"

#include "rt/core/xtext.h"
#include "rt/term/color.h"
#include "rt/text/codepage.h"
#include "shell/base/params.h"

namespace shell::params {

Page::Page(Session& s) : s_(s), form_(s.term()) {
  form_.setColors(rt::term::colorsOr(kFormColors, s.term().colors()));
}

void Page::say(int row, int col, std::string_view cp852) { form_.say(row, col, cp852); }

rt::ui::Field& Page::at(int row, int col, VarId id, std::string_view picture, Check check) {
  Vars& v = s_.vars();
  if (const ParamInfo* p = paramInfo(Vars::nameOf(id)); p && p->type == 'C') {
    const std::string& text = v[id].text();
    if (text.size() < static_cast<size_t>(p->width))
      v.set(id, rt::padRight(text, static_cast<size_t>(p->width)));
  }
  // Both functions hold the page's address, so it must stay in place while its form is used.
  rt::ui::Binding b{[this, id] { return s_.vars()[id]; },
                    [this, id](const rt::Value& x) { s_.vars().set(id, x); }};
  rt::ui::Field& f = form_.get(row, col, std::move(b), picture);
  // Every field gets a check, so that the value of each field left is known.
  f.valid([this, id, check](rt::Value& x) {
    // A refused value is not remembered.
    if (check && !check(x)) return false;
    left_[id] = x;
    return true;
  });
  return f;
}

rt::ui::Field& Page::ask(int row, int col, VarId id, std::string_view picture, Check check) {
  return ask(row, col, promptOf(id), id, picture, std::move(check));
}

rt::ui::Field& Page::ask(int row, int col, std::string_view prompt, VarId id,
                         std::string_view picture, Check check) {
  say(row, col, prompt);
  // CP852 has one byte per character, so a ten-character prompt at column 0 puts the field at 11.
  return at(row, col + static_cast<int>(prompt.size()) + 1, id, picture, std::move(check));
}

void Page::after(const rt::ui::Field& f, std::string_view cp852) {
  say(f.row(), f.col() + f.mask().displayWidth(), cp852);
}

void Page::read(bool keep_left) {
  left_.clear();
  form_.read();
  if (keep_left && form_.abandoned())
    for (const auto& [id, value] : left_) s_.vars().set(id, value);
}

std::string promptOf(VarId id) {
  const ParamInfo* p = paramInfo(Vars::nameOf(id));
  return p ? rt::fromUtf8(p->prompt) : std::string();
}

Check oneOf(std::string_view letters) {
  // The letters are copied, as the check outlives the call.
  return [allowed = std::string(letters)](rt::Value& x) {
    const std::string& t = x.text();
    return t.size() >= 1 && t[0] != ' ' && allowed.find(t[0]) != std::string::npos;
  };
}

}  // namespace shell::params
