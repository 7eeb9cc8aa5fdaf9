// Arithmetic on accounting periods: the months before and after a period, in the
// company record's form "mm.rr" and in the period directory's "rr\mm".
// A two-digit year "00" has "99" before it, as the data tree names it.
#pragma once

#include <string>
#include <string_view>

namespace store {

// "02.14" for "03.14", "12.13" for "01.14"; "" when the text is no period.
std::string previousPeriod(std::string_view bmr);
// "14\02" for "14\03", "13\12" for "14\01", from the first five
// characters of HH; "" when they name no period directory.
std::string previousPeriodDir(std::string_view hh);
// "04.14" for "03.14", "01.00" for "12.99"; "" when the text is no period.
std::string nextPeriod(std::string_view bmr);
// "14\04" for "14\03", "00\01" for "99\12"; "" for no period directory.
std::string nextPeriodDir(std::string_view hh);

}  // namespace store
