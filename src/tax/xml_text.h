// Text of the system (code page 852) as it goes into the tax files: the
// whole code page in UTF-8 with the five XML entities escaped, and the
// older conversion KONWERTUTF that the JPK_VAT(1) dialogue offers.
#pragma once

#include <string>
#include <string_view>

namespace tax {

// CP852 bytes as UTF-8 element text: "A&B" -> "A&amp;B"; <, >, " and '
// likewise; control bytes become blanks, trailing blanks are dropped.
std::string xmlText(std::string_view cp852);

// Mode "1": CP852, mode "2": Mazovia bytes, to UTF-8 with the entities
// escaped; blank or "0": the bytes unchanged but still escaped, so that
// no mode can break the file.
std::string KONWERTUTF(std::string_view text, std::string_view mode);

// A number with two decimals, "-12.30"; never "-0.00".
std::string amount(double x);
// Whole units, "-12"; never "-0".
std::string whole(double x);

}  // namespace tax
