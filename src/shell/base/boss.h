// The consent of operator 0 (the boss password M_BOSS0) asked where a step
// needs the head of the firm's agreement: once given it holds for the rest
// of the run (L_BOSS0 keeps the password it was given for), until operator
// 0's password changes.
#pragma once

#include <string_view>

namespace shell {

class Session;
class Routines;

// True when the consent was given in this run for the present password, or
// is given now (HASLO with the title); false when refused.
bool HASLO_BOSS0(Session& s, std::string_view title = {});

// Registers HASLO_BOSS0 by its name.
void registerBoss(Routines& r);

}  // namespace shell
