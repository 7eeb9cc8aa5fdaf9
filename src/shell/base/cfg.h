// The station configuration file "vat.ini": the settings that differ
// between the computers of one installation (printers, terminal mode, the
// serial-port proxy), one section "System" of defaults and one section per
// computer. GETCFGVALUE and SETCFGVALUE reach it by the system's
// configuration names; IniFile is the file's text, kept in order with its
// comments so that a rewrite changes only the value written.
//
// Files come from Windows tools and Linux editors alike: lines may end in
// CR, LF or CR LF, and the last one may have no end at all. Writing uses
// CR LF. Every station rewrites the one shared file, so a change is read,
// made and written under a lock on "vat.lck" and lands by a rename.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"

namespace shell {

class Session;

inline constexpr std::string_view kCfgFile = "vat.ini";
inline constexpr std::string_view kCfgSystem = "System";

class IniFile {
 public:
  static IniFile parse(std::string_view bytes);
  // "[name]" CR LF, the section's lines, an empty line after each section;
  // lines before the first section stay first.
  std::string text() const;

  // Section and key names are compared without regard to case; "" when
  // either is missing.
  std::string get(std::string_view section, std::string_view key) const;
  // Creates the section and the key when missing.
  void set(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Line {
    std::string key;  // empty for a comment or another line kept as it was
    std::string value;
    std::string raw;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };
  const Section* find(std::string_view name) const;

  std::vector<Line> head_;
  std::vector<Section> sections_;
};

// The name of this computer's section: SKLAD_COMPUTER when set (several
// terminal sessions of one host working as different stations), else
// COMPUTERNAME, else the host name.
std::string stationSection();

// GETCFGVALUE(name [, section]): the value of a configuration name, text,
// or a number for the port numbers. A station's setting left empty is
// taken from "System". A name the system does not know stops the program.
rt::Value GETCFGVALUE(Session& s, std::string_view name, std::string_view section = {});
// SETCFGVALUE(name, value [, section]): stores the value and rewrites the
// file; false (and a message) when it could not be written. The section
// defaults to this computer's, and to "System" for a name read only there.
bool SETCFGVALUE(Session& s, std::string_view name, const rt::Value& value,
                 std::string_view section = {});

}  // namespace shell
