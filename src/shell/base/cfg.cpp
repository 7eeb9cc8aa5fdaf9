#include "shell/base/cfg.h"

#include <unistd.h>

#include <cstdlib>

#include "rt/core/xtext.h"
#include "rt/term/exit.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/params.h"
#include "shell/base/session.h"

namespace shell {

namespace {

constexpr std::string_view kCfgLock = "vat.lck";

bool sameName(std::string_view a, std::string_view b) {
  return rt::upperAscii(rt::trimAll(a)) == rt::upperAscii(rt::trimAll(b));
}

// Picks section and type when the caller names no section: kSystem reads the common section alone,
// kStation the station's own with the common one as fallback, and kStationNumber does the same but
// returns a number.
enum class Kind { kStation, kSystem, kStationNumber };

struct CfgName {
  std::string_view name, key;
  Kind kind;
};

constexpr CfgName kNames[] = {
    {"TERMINAL_MODE", "Mode", Kind::kSystem},
    {"PRINTERNAME", "PrinterName", Kind::kStation},
    {"ELTRONNAME", "PrinterName", Kind::kStation},
    {"PRINTERTYPE", "PrinterType", Kind::kStation},
    {"ELTRONTYPE", "PrinterType", Kind::kStation},
    {"SERPROXY_MODE", "SerProxy", Kind::kStation},
    // Every port slot has its proxy address and, on Linux, the device
    // that stands for it: a port above 2 no longer stops the program.
    {"COM1_PORT", "Com1IpPort", Kind::kStationNumber},
    {"COM2_PORT", "Com2IpPort", Kind::kStationNumber},
    {"COM3_PORT", "Com3IpPort", Kind::kStationNumber},
    {"COM4_PORT", "Com4IpPort", Kind::kStationNumber},
    {"COM5_PORT", "Com5IpPort", Kind::kStationNumber},
    {"COM6_PORT", "Com6IpPort", Kind::kStationNumber},
    {"COM7_PORT", "Com7IpPort", Kind::kStationNumber},
    {"COM8_PORT", "Com8IpPort", Kind::kStationNumber},
    {"COM9_PORT", "Com9IpPort", Kind::kStationNumber},
    {"COM1_ADDR", "Com1IpAddr", Kind::kStation},
    {"COM2_ADDR", "Com2IpAddr", Kind::kStation},
    // Where the parallel ports' prints go on this system (a print queue or
    // a device file), and the mail program of the report viewer.
    {"LPT1_NAME", "Lpt1", Kind::kStation},
    {"LPT2_NAME", "Lpt2", Kind::kStation},
    {"MAIL_PROGRAM", "MailProgram", Kind::kStation},
    {"COM3_ADDR", "Com3IpAddr", Kind::kStation},
    {"COM4_ADDR", "Com4IpAddr", Kind::kStation},
    {"COM5_ADDR", "Com5IpAddr", Kind::kStation},
    {"COM6_ADDR", "Com6IpAddr", Kind::kStation},
    {"COM7_ADDR", "Com7IpAddr", Kind::kStation},
    {"COM8_ADDR", "Com8IpAddr", Kind::kStation},
    {"COM9_ADDR", "Com9IpAddr", Kind::kStation},
    {"COM1_DEVICE", "Com1Device", Kind::kStation},
    {"COM2_DEVICE", "Com2Device", Kind::kStation},
    {"COM3_DEVICE", "Com3Device", Kind::kStation},
    {"COM4_DEVICE", "Com4Device", Kind::kStation},
    {"COM5_DEVICE", "Com5Device", Kind::kStation},
    {"COM6_DEVICE", "Com6Device", Kind::kStation},
    {"COM7_DEVICE", "Com7Device", Kind::kStation},
    {"COM8_DEVICE", "Com8Device", Kind::kStation},
    {"COM9_DEVICE", "Com9Device", Kind::kStation},
};

// The entry of a name; an empty name reads an empty key. Null for a name
// the system does not know, after the stop.
const CfgName* lookup(Session& s, std::string_view name) {
  static constexpr CfgName kEmpty{"", "", Kind::kStation};
  if (rt::trimAll(name).empty()) return &kEmpty;
  for (const CfgName& n : kNames)
    if (sameName(n.name, name)) return &n;
  rt::term::Terminal& t = s.term();
  t.screen().clearAll(t.colors().standard);
  t.say(10, 25, "==============================");
  t.say(12, 25, "Testerze sprawdz parametr " + std::string(name));
  t.refresh();
  (void)t.inkey(0);
  if (const Hooks& h = hooks(s); h.cfgStop)
    h.cfgStop(s);
  else
    rt::term::exitProgram(1);
  return nullptr;
}

// A missing file is created empty; only under the lock, or a station's
// change written meanwhile would be emptied again.
rt::Result<IniFile> readIni(Session& s, bool locked) {
  const std::string path = s.path(kCfgFile);
  if (!s.fs().exists(path)) {
    if (!locked) {
      auto lock = lockFile(s, kCfgLock, 10);
      if (!lock.ok()) return lock.status();
      // Checks again under the lock, since another station may have created the file during the
      // wait.
      return readIni(s, true);
    }
    rt::Status st = rt::io::writeFileAtomic(s.fs(), path, "");
    if (!st.ok()) return st.context(path);
    return IniFile{};
  }
  auto bytes = rt::io::readWholeFile(s.fs(), path);
  if (!bytes.ok()) return bytes.status().context(path);
  return IniFile::parse(*bytes);
}

std::string valueText(const rt::Value& v) {
  if (v.isNum()) return rt::trimAll(rt::strNum(v.num(), 10, 0));
  return rt::trimRight(v.text());
}

}  // namespace

IniFile IniFile::parse(std::string_view bytes) {
  IniFile ini;
  std::vector<Line>* into = &ini.head_;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(pos, end - pos);
    pos = end;
    // CR LF, a lone CR and a lone LF each count as one line end.
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;

    const std::string line = rt::trimAll(raw);
    if (line.empty()) continue;  // the writer puts its own empty lines back
    if (line.front() == '[' && line.back() == ']') {
      ini.sections_.push_back(Section{rt::trimAll(line.substr(1, line.size() - 2)), {}});
      // Taken anew after each push_back, which may move the sections and leave the old pointer
      // dangling.
      into = &ini.sections_.back().lines;
      continue;
    }
    Line l;
    l.raw = std::string(raw);
    const size_t eq = line.find('=');
    // Comments, lines without "=" and lines starting with it keep an empty key, and text() writes
    // them back raw. The first "=" splits, so "a=b=c" gives key a and value "b=c".
    if (line.front() != ';' && eq != std::string::npos && eq > 0) {
      l.key = rt::trimAll(line.substr(0, eq));
      l.value = rt::trimAll(line.substr(eq + 1));
    }
    into->push_back(std::move(l));
  }
  return ini;
}

// Writes entries as key=value without blanks around the sign, and one empty line after each
// section. As parse() drops empty lines, they do not pile up over repeated saves.
std::string IniFile::text() const {
  std::string out;
  auto put = [&out](const Line& l) {
    out += l.key.empty() ? l.raw : l.key + "=" + l.value;
    out += "\r\n";
  };
  for (const Line& l : head_) put(l);
  if (!head_.empty()) out += "\r\n";
  for (const Section& sec : sections_) {
    out += "[" + sec.name + "]\r\n";
    for (const Line& l : sec.lines) put(l);
    out += "\r\n";
  }
  return out;
}

// The first section of a name wins; a later one with the same name is kept in the file but not
// read.
const IniFile::Section* IniFile::find(std::string_view name) const {
  for (const Section& sec : sections_)
    if (sameName(sec.name, name)) return &sec;
  return nullptr;
}

std::string IniFile::get(std::string_view section, std::string_view key) const {
  const Section* sec = find(section);
  if (!sec || rt::trimAll(key).empty()) return "";
  for (const Line& l : sec->lines)
    if (!l.key.empty() && sameName(l.key, key)) return l.value;
  return "";
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  Section* sec = const_cast<Section*>(find(section));
  if (!sec) {
    sections_.push_back(Section{rt::trimAll(section), {}});
    sec = &sections_.back();
  }
  for (Line& l : sec->lines)
    if (!l.key.empty() && sameName(l.key, key)) {
      l.value = rt::trimAll(value);
      return;
    }
  sec->lines.push_back(Line{rt::trimAll(key), rt::trimAll(value), ""});
}

std::string stationSection() {
  // SKLAD_COMPUTER comes first, so it can override the machine's own name; a variable set to
  // nothing counts as not set.
  for (const char* var : {"SKLAD_COMPUTER", "COMPUTERNAME"})
    if (const char* v = std::getenv(var); v && *v) return rt::trimAll(v);
  char host[256] = {};
  // Passing one byte less than the size keeps the final zero, so a cut name is still terminated.
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
  return "localhost";
}

rt::Value GETCFGVALUE(Session& s, std::string_view name, std::string_view section) {
  const CfgName* n = lookup(s, name);
  if (!n) return rt::Value("");
  auto ini = readIni(s, false);
  if (!ini.ok()) {
    u_OKNO_(s, "Nie moge czytac vat.ini: " + ini.status().message(), 3);
    return n->kind == Kind::kStationNumber ? rt::Value(0) : rt::Value("");
  }
  std::string value;
  if (n->kind == Kind::kSystem) {
    value = ini->get(section.empty() ? kCfgSystem : section, n->key);
  } else {
    // The view points into a temporary string that lives until this statement ends, so it must not
    // be kept in a variable.
    value = ini->get(section.empty() ? std::string_view(stationSection()) : section, n->key);
    // An empty value counts as absent, so the common section answers even where the station has
    // the key with nothing after it.
    if (value.empty()) value = ini->get(kCfgSystem, n->key);
  }
  if (n->kind == Kind::kStationNumber) return rt::Value(std::atof(value.c_str()));
  return rt::Value(value);
}

bool SETCFGVALUE(Session& s, std::string_view name, const rt::Value& value,
                 std::string_view section) {
  const CfgName* n = lookup(s, name);
  if (!n) return false;
  // A value only ever read from "System" is written there, or the next
  // read would not see it.
  std::string where(section);
  if (where.empty()) where = n->kind == Kind::kSystem ? std::string(kCfgSystem) : stationSection();

  // The lambda bounds the lock's scope, so it is gone before the error window below is shown.
  rt::Status st = [&]() -> rt::Status {
    auto lock = lockFile(s, kCfgLock, 10);
    if (!lock.ok()) return lock.status();
    auto ini = readIni(s, true);
    if (!ini.ok()) return ini.status();
    ini->set(where, n->key, valueText(value));
    return rt::io::writeFileAtomic(s.fs(), s.path(kCfgFile), ini->text());
  }();
  if (st.ok()) return true;
  u_OKNO_(s, "Nie zapisano vat.ini: " + st.message(), 3);
  return false;
}

}  // namespace shell
