/*
 * Carries frames to the fiscal printer and reads its settings and status. RS_INIT picks, opens and
 * prepares the port; the ESC P and POSNET senders wrap their body in a frame and pass it to
 * SEND_STRING, which logs it if a log is running and writes it to the port. Log and failure flag
 * live in one FrameLog for the session, so callers may ignore single results and ask sendFailed()
 * afterwards.
 */
#include "fiscal/driver.h"

#include <cctype>

#include "fiscal/frame_text.h"
#include "fiscal/frames.h"
#include "fiscal/ports.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"

namespace fiscal {

namespace {

// An empty path means no log is kept. send_failed stays set until clearSendFailed(), whatever
// later sends return.
struct FrameLog {
  std::string path, text;
  bool send_failed = false;
};
FrameLog& frameLog(shell::Session& s) { return s.services<FrameLog>(); }

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

std::string trimmedVar(shell::Session& s, shell::Var<'C'> v) { return rt::trimAll(s.vars()[v]); }

}  // namespace

PrinterName::PrinterName(std::string_view j_df_nazwa) : name(rt::upperAscii(j_df_nazwa)) {}
bool PrinterName::posnet() const { return contains(name, "POSNET"); }
bool PrinterName::orhmet() const { return name.starts_with("ORHMET"); }
bool PrinterName::fp() const { return name.starts_with("FP"); }
bool PrinterName::pason() const { return !name.starts_with("OR") && contains(name, "PASON"); }
bool PrinterName::shortNames() const { return contains(name, "W"); }
bool PrinterName::noPauses() const { return contains(name, "Q"); }
// Looks at the seventh character: "POSNET" has six and reopens, "POSNET2" does not.
bool PrinterName::reopenEachReceipt() const { return name.size() < 7 || name[6] == ' '; }

PrinterName printerName(shell::Session& s) { return PrinterName(s.vars()[shell::J_DF_NAZWA]); }

int portFromSetting(std::string_view m_drukarka) {
  const std::string d = rt::upperAscii(m_drukarka);
  // The fourth character gives a first guess, as in "COM2"; a "COM" with a number elsewhere in the
  // text overrides it, and the highest such number wins.
  int port = d.size() >= 4 && d[3] >= '1' && d[3] <= '4' ? d[3] - '0' : 1;
  for (int n = 1; n <= 4; ++n)
    if (contains(d, "COM" + std::to_string(n))) port = n;
  return port == 0 ? 1 : port;
}

int printerPort(shell::Session& s) {
  const int p10 = static_cast<int>(s.vars()[shell::PORT10_ADDR]);
  // The port set by RS_INIT comes first, then DF_COM, then 1, so the result lies within 1 and
  // kPorts.
  if (p10 >= 1 && p10 <= kPorts) return p10;
  const int com = static_cast<int>(s.vars()[shell::DF_COM]);
  return com >= 1 && com <= kPorts ? com : 1;
}

bool RS_INIT(shell::Session& s, bool recompute) {
  shell::Vars& v = s.vars();
  if (recompute) v.set(shell::DF_COM, portFromSetting(v[shell::M_DRUKARKA]));
  int port = static_cast<int>(v[shell::DF_COM]);
  if (port < 1 || port > kPorts) port = 1;
  static constexpr const char* kAddr[] = {"3F8", "2F8", "3E8", "2E8"};
  // Ports above 4 have no entry in the table and leave PORT_ADDR unchanged.
  if (port <= 4) v.set(shell::PORT_ADDR, std::string(kAddr[port - 1]));
  v.set(shell::PORT10_ADDR, port);
  (void)COM_CLOSE(s, port);
  const char* failed = nullptr;
  // The steps build on each other, so the first one to fail ends the chain and its number appears
  // in the message.
  if (!COM_OPEN(s, port, 1000, 1000))
    failed = "1. Wlacz fiskalna COM OPEN";
  else if (!COM_INIT(s, port, 9600, "N", 8, 1))
    failed = "2. Wlacz fiskalna COM INIT";
  else if (!COM_FLUSH(s, port))
    failed = "3. Wlacz fiskalna COM FLUSH";
  else if (!COM_HARD(s, port, true, false))
    failed = "4. Wlacz fiskalna COM HARD";
  if (!failed) return true;
  store::showMessage(s, failed, 3);
  return false;
}

bool SEND_STRING(shell::Session& s, std::string_view bytes) {
  FrameLog& log = frameLog(s);
  if (!log.path.empty()) {
    // Logged before sending, so a frame that never reaches the printer is in the log too. The
    // added line end goes to the log only.
    log.text += std::string(bytes) + "\r\n";
    rt::Status st = rt::io::writeFileAtomic(s.fs(), log.path, log.text);
    // A log that cannot be written is reported but does not hold back the frame.
    if (!st.ok()) store::showMessage(s, "Nie zapisano " + log.path + ": " + st.message(), 2);
  }
  const int port = printerPort(s);
  if (!ports(s).isOpen(port) || !ports(s).send(s, port, bytes).ok()) {
    log.send_failed = true;
    return false;
  }
  return true;
}

bool sendEsc(shell::Session& s, std::string_view body) { return SEND_STRING(s, escFrame(body)); }
bool sendEscBare(shell::Session& s, std::string_view body) {
  return SEND_STRING(s, escFrameBare(body));
}
bool sendPosnet(shell::Session& s, std::string_view word, const std::vector<std::string>& params) {
  return SEND_STRING(s, posnetFrame(word, params));
}

void BLEDY(shell::Session& s, int m) { (void)sendEsc(s, esc::errorMode(m)); }
void ANULUJ(shell::Session& s) { (void)sendEsc(s, esc::cancel()); }

std::string PrinterStatus::bits() const {
  std::string b(8, '0');
  // Highest bit first: 0x65 gives "01100101". An invalid status reads as eight zeros.
  if (valid)
    for (int i = 0; i < 8; ++i) b[i] = (byte >> (7 - i)) & 1 ? '1' : '0';
  return b;
}

PrinterStatus queryStatus(shell::Session& s) {
  PrinterStatus st;
  const int port = printerPort(s);
  Ports& p = ports(s);
  // Removes bytes left from earlier traffic, which would be taken for the answer.
  p.dropInput(port);
  if (!sendEscBare(s, esc::status())) return st;
  auto got = p.read(s, port, 16, {1000, 50});
  if (!got.ok() || got->empty()) return st;
  st.answered = true;
  st.byte = static_cast<unsigned char>((*got)[0]);
  // Valid means exactly one byte whose top three bits are 011, that is 0x60 to 0x7F; other replies
  // count as answered but not valid.
  st.valid = got->size() == 1 && (st.byte & 0xE0) == 0x60;
  return st;
}

std::string DF_ENQ(shell::Session& s) { return queryStatus(s).bits(); }

char FUN_PTU(shell::Session& s, std::string_view rate) {
  const std::string r = rt::trimAll(rate);
  const bool posnet = printerName(s).posnet();
  struct Try {
    shell::Var<'C'> var;
    char letter, group;
  };
  // The order matters when two settings hold the same rate: the first match wins, and C is tried
  // before B.
  const Try order[] = {{shell::J_PTUA, 'A', '0'}, {shell::J_PTUC, 'C', '2'},
                       {shell::J_PTUB, 'B', '1'}, {shell::J_PTUD, 'D', '3'},
                       {shell::J_PTUE, 'E', '4'}, {shell::J_PTUF, 'F', '5'}};
  if (!r.empty()) {
    for (const Try& t : order)
      if (trimmedVar(s, t.var) == r) return posnet ? t.group : t.letter;
    if (trimmedVar(s, shell::J_PTUZ) == r || r == "NP") return posnet ? '6' : 'Z';
  }
  // An empty or unknown rate falls back to the first group.
  return posnet ? '0' : 'A';
}

// Works only with the display switched on, a printer other than PASON and a COM port in the
// settings. With n equal to 1 the drawer opens and the text is ignored.
void WYSWIETL(shell::Session& s, int n, std::string_view text) {
  const PrinterName pn = printerName(s);
  if (!s.vars()[shell::JEST_DF_300] || contains(pn.name, "PASON") ||
      !contains(rt::upperAscii(s.vars()[shell::M_DRUKARKA]), "COM"))
    return;
  if (!RS_INIT(s)) return;
  if (n == 1 && pn.posnet()) {
    (void)sendPosnet(s, "opendrwr", {});
    return;
  }
  (void)sendEscBare(s, esc::displaySelect());
  (void)sendEscBare(s, n == 1 ? esc::drawer() : esc::display(n, frameText(text)));
}

void bells(shell::Session& s, int n) {
  for (int i = 0; i < n; ++i) s.term().bell();
}

void startFrameLog(shell::Session& s, const std::string& path) {
  FrameLog& log = frameLog(s);
  log.path = path;
  // The text starts afresh, but an earlier send failure stays flagged.
  log.text.clear();
}
void stopFrameLog(shell::Session& s) { frameLog(s).path.clear(); }
bool sendFailed(shell::Session& s) { return frameLog(s).send_failed; }
void clearSendFailed(shell::Session& s) { frameLog(s).send_failed = false; }

std::string safeFileName(std::string_view name) {
  // unsigned char because isalnum is undefined for negative values.
  std::string out;
  for (unsigned char c : name)
    if (std::isalnum(c) || c == '_' || c == '-') out += static_cast<char>(c);
  return out;
}

}  // namespace fiscal
