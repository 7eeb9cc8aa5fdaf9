/*
 * Turns the text form of a table structure into field definitions and back, and checks definitions
 * against the limits of the table format. parseStructure splits the text at commas, reads a table
 * name followed by groups of four parts, and passes the fields to checkFields, which can also be
 * called alone on definitions from elsewhere. structureText does the reverse without checking
 * anything. No state is kept between calls; errors come back as a status that names the field or
 * table where one is known.
 */
#include "rt/table/structure.h"

#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "rt/core/xtext.h"

namespace rt::table {

// Both cases are accepted. An unknown letter gives kNil, which parseStructure and checkWidth treat
// as an error.
Type typeFromLetter(char c) {
  switch (c) {
    case 'C':
    case 'c':
      return Type::kChar;
    case 'N':
    case 'n':
      return Type::kNum;
    case 'D':
    case 'd':
      return Type::kDate;
    case 'L':
    case 'l':
      return Type::kLogic;
    case 'M':
    case 'm':
      return Type::kMemo;
    default:
      return Type::kNil;
  }
}

namespace {

// Accepts upper case only, so checkFields converts the name first. A digit may not come first.
bool validName(std::string_view n) {
  if (n.empty() || n.size() > kMaxFieldName) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(n[0])) return false;
  for (char c : n)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

Status checkWidth(const FieldDef& f) {
  auto bad = [&](const std::string& why) {
    return Status::Invalid("field " + f.name + ": " + why + " (" +
                           std::string(1, static_cast<char>(f.type)) + "," + std::to_string(f.len) +
                           "," + std::to_string(f.dec) + ")");
  };
  switch (f.type) {
    case Type::kChar:
      if (f.len < 1 || f.len > kMaxCharLen) return bad("width out of range");
      if (f.dec != 0) return bad("a text field has no decimals");
      break;
    case Type::kNum:
      if (f.len < 1 || f.len > kMaxNumLen) return bad("width out of range");
      // Room for the point and one digit before it.
      if (f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2)) return bad("decimals out of range");
      break;
    case Type::kDate:
      if (f.len != 8) return bad("width out of range");
      if (f.dec != 0) return bad("a date field has no decimals");
      break;
    case Type::kLogic:
      if (f.len != 1) return bad("width out of range");
      if (f.dec != 0) return bad("a logical field has no decimals");
      break;
    case Type::kMemo:
      if (f.len != 10) return bad("width out of range");
      if (f.dec != 0) return bad("a memo field has no decimals");
      break;
    default:
      return bad("bad type");
  }
  return Status::Ok();
}

// Returns a part of the same characters, so the result is valid only as long as the text passed
// in. Line ends are dropped at the back only.
std::string_view trimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The whole part must be a number: " 10 " gives 10, while "8x", an empty part and a value too
// large for int are refused. A minus sign passes here and is left to the range checks of
// checkWidth.
Result<int> parseInt(std::string_view part, const std::string& what) {
  std::string_view t = trimView(part);
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    return Status::Invalid(what + ": not a number: \"" + std::string(part) + "\"");
  return v;
}

}  // namespace

// Changes its argument: names are left in upper case, even if a later field fails. Converting
// before the duplicate test makes "Name" and "NAME" collide.
Status checkFields(std::vector<FieldDef>& fields) {
  if (fields.empty()) return Status::Invalid("a table needs at least one field");
  std::unordered_set<std::string> seen;
  // Starts at 1 for the deletion mark in front of the fields of each record.
  long rec_len = 1;
  for (FieldDef& f : fields) {
    f.name = upperAscii(f.name);
    if (f.name.size() > kMaxFieldName)
      return Status::Invalid("field name longer than 10 characters: " + f.name);
    if (!validName(f.name)) return Status::Invalid("bad field name: \"" + f.name + "\"");
    if (!seen.insert(f.name).second) return Status::Invalid("duplicate field name: " + f.name);
    RT_TRY(checkWidth(f));
    rec_len += f.len;
  }
  if (rec_len > 65535) return Status::Invalid("record longer than 65535 bytes");
  // The header length is a 16-bit number too.
  if (32 * fields.size() + 34 > 65535) return Status::Invalid("too many fields");
  return Status::Ok();
}

Result<Structure> parseStructure(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) {
      parts.push_back(text.substr(pos));
      break;
    }
    parts.push_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  // A trailing comma after the last group leaves one empty part.
  if (parts.size() > 1 && trimView(parts.back()).empty()) parts.pop_back();
  Structure s;
  s.name = std::string(trimView(parts[0]));
  if (s.name.empty()) return Status::Invalid("structure text without a table name");
  // The name alone passes, as zero is a multiple of four; checkFields then refuses the empty field
  // list.
  if ((parts.size() - 1) % 4 != 0)
    return Status::Invalid("structure text of " + s.name +
                           ": every field needs name, type, width and decimals");
  for (size_t i = 1; i + 3 < parts.size(); i += 4) {
    FieldDef f;
    f.name = std::string(trimView(parts[i]));
    std::string_view type = trimView(parts[i + 1]);
    // A type must be a single letter, so "CHAR" is refused and not read as C.
    f.type = type.size() == 1 ? typeFromLetter(type[0]) : Type::kNil;
    if (f.type == Type::kNil)
      return Status::Invalid("field " + f.name + ": bad type \"" + std::string(type) + "\"");
    auto len = parseInt(parts[i + 2], "field " + f.name + " width");
    if (!len.ok()) return len.status();
    auto dec = parseInt(parts[i + 3], "field " + f.name + " decimals");
    if (!dec.ok()) return dec.status();
    f.len = *len;
    f.dec = *dec;
    s.fields.push_back(std::move(f));
  }
  Status st = checkFields(s.fields);
  if (!st.ok()) return st.context("structure of " + s.name);
  return s;
}

std::string structureText(std::string_view name, const std::vector<FieldDef>& fields) {
  std::string out(name);
  char buf[64];
  for (const FieldDef& f : fields) {
    // A field NAME of type C and width 20 gives ",NAME      ,C, 20,  0". parseStructure trims the
    // padding away again. With names of at most 10 characters the buffer holds even the longest
    // int values.
    std::snprintf(buf, sizeof buf, ",%-10s,%c,%3d,%3d", f.name.c_str(), static_cast<char>(f.type),
                  f.len, f.dec);
    out += buf;
  }
  return out;
}

}  // namespace rt::table
