// One page of a parameter screen: a form whose fields are bound to the
// program's variables, with the prompts the variable table gives. The
// screens differ in what Esc means, so the page remembers the value of
// every field left, and the user screen puts those back after Esc.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "rt/ui/form.h"
#include "shell/base/session.h"

namespace shell::params {

using Check = std::function<bool(rt::Value&)>;

// The form colours of both screens.
inline constexpr std::string_view kFormColors = "W/N,N/W,,,W+/N";

class Page {
 public:
  explicit Page(Session& s);

  void say(int row, int col, std::string_view cp852);
  // The field of variable `id` at (row, col); a text shorter than the
  // parameter's width is padded to it first.
  rt::ui::Field& at(int row, int col, VarId id, std::string_view picture, Check check = {});
  // The parameter's prompt from the variable table at (row, col), the field
  // one blank after it.
  rt::ui::Field& ask(int row, int col, VarId id, std::string_view picture, Check check = {});
  // The same with a prompt of the screen's own (CP852).
  rt::ui::Field& ask(int row, int col, std::string_view prompt, VarId id, std::string_view picture,
                     Check check = {});

  // Text right after a field ("   ( daj T )", " %").
  void after(const rt::ui::Field& f, std::string_view cp852);

  // Reads the page. With `keep_left`, Esc drops only the change of the
  // field being edited: fields already left keep their new values.
  void read(bool keep_left);
  rt::ui::Form& form() { return form_; }

 private:
  Session& s_;
  rt::ui::Form form_;
  std::map<VarId, rt::Value> left_;
};

// The prompt of a parameter, in CP852.
std::string promptOf(VarId id);

// Checks shared by the screens.
Check oneOf(std::string_view letters);  // one of these characters, blank excluded
inline Check tn() { return oneOf("TN"); }

}  // namespace shell::params
