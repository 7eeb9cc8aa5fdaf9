// Calls of routines by their names, for every screen of the program: the
// menus, the keys of the registers and of the operator window. A routine
// of a part of the program not built yet is not registered; its caller
// then says so with the routine's name and stays where it was, so that the
// part, once built, only registers its routine.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "rt/core/value.h"

namespace shell {

class Session;

// The routine's value; nothing when it is not registered ("NAME - funkcja
// jeszcze niedostepna" for two seconds) or failed (its message, the same
// time).
std::optional<rt::Value> callByName(Session& s, std::string_view name,
                                    std::span<const rt::Value> args = {});

// The message of a routine not registered yet.
void notAvailable(Session& s, std::string_view name);

}  // namespace shell
