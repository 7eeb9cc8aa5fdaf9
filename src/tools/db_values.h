// Field values as the administrator commands show and take them: UTF-8
// text for C and M, numbers as stored, dates as yyyymmdd, logicals T/F.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/expr/expr.h"
#include "rt/table/structure.h"

namespace tools {

// Text (UTF-8) to a value for the field; kInvalid names what was wrong.
// Dates: yyyymmdd, dd.mm.yyyy or yyyy-mm-dd; logicals T/F/Y/N/1/0.
rt::Result<rt::Value> valueFromText(const rt::table::FieldDef& f, std::string_view text);
// A value as UTF-8 text: C trimmed on the right, N with its decimals.
std::string valueToText(const rt::table::FieldDef& f, const rt::Value& v);
// Key bytes as UTF-8 with control bytes shown as \xNN and a backslash as \\.
std::string printableKey(std::string_view key);
// The value to seek for a command-line key on an order with this key.
rt::Result<rt::Value> seekValue(const rt::expr::Expr& key, std::string_view text);

rt::Result<std::vector<std::pair<std::string, rt::Value>>> loadMemFile(const std::string& path);
std::string memValueText(const rt::Value& v);

}  // namespace tools
