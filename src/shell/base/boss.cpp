#include "shell/base/boss.h"

#include "shell/base/hooks.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"

namespace shell {

namespace {
// L_BOSS0 before any consent: no password is four hashes.
constexpr std::string_view kNone = "####";
}  // namespace

bool HASLO_BOSS0(Session& s, std::string_view title) {
  Vars& v = s.vars();
  const std::string boss = v[M_BOSS0];
  if (v[L_BOSS0] != kNone && v[L_BOSS0] == boss) return true;
  if (!hooks(s).HASLO(s, boss, title)) return false;
  v.set(L_BOSS0, boss);
  return true;
}

void registerBoss(Routines& r) {
  r.add("HASLO_BOSS0", [](Session& s, Args a) {
    return rt::Value(HASLO_BOSS0(s, arg(a, 0).isText() ? arg(a, 0).text() : ""));
  });
}

}  // namespace shell
