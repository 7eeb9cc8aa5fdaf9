#include "master/fields.h"

#include <vector>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/dialogs.h"
#include "shell/base/session.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace master {

rt::Value blankValue(const rt::table::FieldDef& f) {
  switch (f.type) {
    case rt::Type::kNum:
      return rt::Value(0.0);
    case rt::Type::kDate:
      return rt::Value(rt::Date());
    case rt::Type::kLogic:
      return rt::Value(false);
    default:
      return rt::Value(std::string(static_cast<size_t>(f.len), ' '));
  }
}

namespace {

bool polishLetter(char32_t c) {
  return std::u32string_view(U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ").find(c) != std::u32string_view::npos;
}

// A text holding a letter that only CP852 has where Mazovia has none is
// converted already: converting it again would garble it (CP852 "ć" is
// Mazovia "ą"), so a second Alt-P leaves such names alone.
bool alreadyCp852(std::string_view t) {
  for (char c : t) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && polishLetter(rt::toUnicode(b, rt::CodePage::kCp852)) &&
        !polishLetter(rt::toUnicode(b, rt::CodePage::kMazovia)))
      return true;
  }
  return false;
}

}  // namespace

void convertPolishNames(shell::Session& s, rt::table::WorkArea& a,
                        std::initializer_list<std::string_view> fields) {
  // Record locks are taken through the session: the area must be one of its.
  const int n = a.used() ? s.areas().find(a.alias()) : 0;
  if (n == 0 || &s.areas().area(n) != &a) return;
  if (!shell::OKNO(s, "Konwertowac polskie znaki w nazwach ?", "N")) return;
  const int before = s.areas().selected();
  (void)s.areas().select(n);
  const int order = a.order();
  const uint32_t back = a.eof() ? 0 : a.recno();
  std::vector<std::string> busy, failed;
  (void)a.setOrder(0);
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
    bool differs = false, converted = false;
    for (std::string_view f : fields) {
      if (!has(a, f)) continue;
      const std::string t = text(a, f);
      differs = differs || rt::mazoviaToCp852(t) != t;
      converted = converted || alreadyCp852(t);
    }
    if (!differs || converted) continue;
    auto keyOf = [&a] {
      std::string key;
      if (a.orderCount() > 0) {
        auto v = a.orderKey(1).eval();
        if (v.ok() && v->isText()) key = rt::trimAll(v->text());
      }
      return key.empty() ? "rec. " + std::to_string(a.recno()) : key;
    };
    if (!store::REC_LOCK(s, 10)) {
      busy.push_back(keyOf());
      continue;
    }
    // The lock read the record again: another station may have converted
    // it meanwhile, and a second conversion would garble it.
    bool again = false;
    for (std::string_view f : fields) again = again || (has(a, f) && alreadyCp852(text(a, f)));
    rt::Status st;
    const std::string before(a.table()->buffer());
    if (!again) {
      for (std::string_view f : fields)
        if (has(a, f) && st.ok()) st = a.put(f, rt::Value(rt::mazoviaToCp852(text(a, f))));
      if (st.ok()) st = a.commit();
      // Half a record converted would read as done and never be finished.
      if (!st.ok()) store::logFailure(s, a.discardChanges(before), keyOf());
    }
    const rt::Status freed = a.unlock();
    if (st.ok()) st = freed;
    if (!st.ok()) failed.push_back(keyOf() + ": " + st.message());
  }
  (void)a.setOrder(order);
  if (back)
    (void)a.goTo(back);
  else
    (void)a.goTop();
  (void)s.areas().select(before);
  // A write that failed (a full disk) is named with its reason; the record
  // stays as it was.
  for (const std::string& f : failed)
    store::showMessage(s, rt::fromUtf8("Nie zapisano konwersji: ") + f, 3);
  if (busy.empty()) return;
  std::string list;
  for (size_t i = 0; i < busy.size(); ++i) {
    if (i == 3) {
      list += " i " + std::to_string(busy.size() - 3) + " innych";
      break;
    }
    list += (i ? ", " : "") + busy[i];
  }
  store::showMessage(s, rt::fromUtf8("Zajęte na innym stanowisku, nie przekonwertowane: ") + list,
                     3);
}

}  // namespace master
