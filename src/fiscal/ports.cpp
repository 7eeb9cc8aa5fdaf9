/*
 * Gives drivers numbered port slots, backed either by a local serial device or by a TCP link to a
 * proxy, and wraps them as routines callable by name. The slots and the proxy flag live in the
 * session's Ports object. init picks the backing and fills the slot; sending, reading and counting
 * then go by which of the slot's two pointers is set, and close clears both. Slots with the same
 * proxy address hold one Conn between them, so a break seen through one port holds for the others.
 * A port has to be closed before init sets it up anew.
 */
#include "fiscal/ports.h"

#include "rt/core/xtext.h"
#include "shell/base/cfg.h"
#include "store/store_hooks.h"

namespace fiscal {

namespace {

constexpr int kConnectMs = 3000;

std::string cfgName(int port, std::string_view what) {
  return "COM" + std::to_string(port) + "_" + std::string(what);
}

// The time allowed grows by 1 ms per byte: 100 bytes get 350 ms. The proxy path adds 2000 ms on
// top.
int sendMs(size_t n) { return 250 + static_cast<int>(n); }

// Case and surrounding blanks don't matter; any other text, an empty one included, means no
// parity.
rt::io::Parity parityOf(std::string_view p) {
  const std::string u = rt::upperAscii(rt::trimAll(p));
  if (u == "O") return rt::io::Parity::kOdd;
  if (u == "M") return rt::io::Parity::kMark;
  if (u == "E") return rt::io::Parity::kEven;
  return rt::io::Parity::kNone;
}

rt::io::StopBits stopOf(int n) {
  if (n == 1) return rt::io::StopBits::kOne;
  if (n == 2) return rt::io::StopBits::kTwo;
  return rt::io::StopBits::kOneAndHalf;
}

}  // namespace

rt::io::ReadTimeouts serialTimeouts(size_t n) { return {250 + static_cast<int>(n), 15}; }
rt::io::ReadTimeouts proxyTimeouts(size_t n) { return {250 + static_cast<int>(n), 50}; }

// Ports count from 1 and the array from 0. A number outside 1 to kPorts gives null, which callers
// test before use.
Ports::Slot* Ports::slot(int port) {
  return port >= 1 && port <= kPorts ? &slots_[port - 1] : nullptr;
}
const Ports::Slot* Ports::slot(int port) const {
  return port >= 1 && port <= kPorts ? &slots_[port - 1] : nullptr;
}

// A slot whose connection broke still counts as open until close is called, as its conn pointer
// stays set.
bool Ports::isOpen(int port) const {
  const Slot* sl = slot(port);
  return sl && (sl->serial || sl->conn);
}

// 0 means closed or out of range, 1 a proxy, and a serial port gives 1 + port, so COM1 is 2 and
// can't be mistaken for a proxy. COM_SEND and COM_READ rely on this to tell the two apart.
int Ports::handle(int port) const {
  const Slot* sl = slot(port);
  if (!sl) return 0;
  if (sl->conn) return 1;
  return sl->serial ? 1 + port : 0;
}

bool Ports::open(shell::Session& s, int port) {
  if (port < 1 || port > kPorts) return false;
  // Read once and then kept, so a later change of the setting has no effect on this session.
  if (!proxy_) proxy_ = rt::trimAll(shell::GETCFGVALUE(s, "SERPROXY_MODE").text()) == "YES";
  return true;
}

bool Ports::init(shell::Session& s, int port, int baud, std::string_view parity, int data_bits,
                 int stop_bits) {
  if (port > kPorts || port < 1) {
    store::showMessage(s, " za duzy port inicjowany   " + std::to_string(port), 0);
    return false;
  }
  // Also true for a slot with a broken connection: reconnecting takes a close first.
  if (isOpen(port)) return true;
  // The range test above has passed, so open is sure to set proxy_, which is dereferenced below.
  if (!proxy_) (void)open(s, port);
  Slot& sl = *slot(port);
  if (!*proxy_) {
    std::string device = rt::trimAll(shell::GETCFGVALUE(s, cfgName(port, "DEVICE")).text());
    if (device.empty()) device = "/dev/ttyS" + std::to_string(port - 1);
    rt::io::LineSettings line{baud, data_bits, parityOf(parity), stopOf(stop_bits)};
    auto p = rt::io::SerialPort::open(device, line);
    if (!p.ok()) {
      store::showMessage(s, "COM" + std::to_string(port) + ": " + p.status().message(), 0);
      return false;
    }
    sl.serial = std::make_unique<rt::io::SerialPort>(std::move(*p));
    return true;
  }
  std::string address = rt::trimAll(shell::GETCFGVALUE(s, cfgName(port, "ADDR")).text());
  if (rt::upperAscii(address) == "CLIENT") address = "127.0.0.1";
  const int tcp_port = static_cast<int>(shell::GETCFGVALUE(s, cfgName(port, "PORT")).num());
  const std::string where = address + ":" + std::to_string(tcp_port);
  // The map holds weak pointers: lock gives null when no slot uses the connection any more. A
  // broken one is passed over and its entry replaced below, while slots still holding it keep the
  // broken one.
  if (auto shared = conns_[where].lock(); shared && !shared->broken) {
    sl.conn = shared;
    return true;
  }
  auto c = address.empty() ? rt::Result<rt::io::TcpClient>(rt::Status::Invalid(
                                 "no address (Com" + std::to_string(port) + "IpAddr)"))
                           : rt::io::TcpClient::connect(address, tcp_port, kConnectMs);
  if (!c.ok()) {
    // The connection that cannot be made is told and the driver goes on
    // without it, instead of ending the program as a lost link once did.
    store::showMessage(s, "Can't connect with " + address + ": " + c.status().message(), 0);
    return false;
  }
  auto conn = std::make_shared<Conn>(Conn{where, std::move(*c), false});
  // The slots own the connection; the map only lets later ports find it.
  conns_[where] = conn;
  sl.conn = std::move(conn);
  return true;
}

bool Ports::close(int port) {
  Slot* sl = slot(port);
  if (!sl || !isOpen(port)) return false;
  if (sl->serial) sl->serial->close();
  sl->serial.reset();
  sl->conn.reset();  // the last port on a connection closes it
  return true;
}

void Ports::brokenConnection(shell::Session& s, Conn& c, const rt::Status& why) {
  // Several ports may run into the same break; the flag lets the operator be told once.
  if (c.broken) return;
  c.broken = true;
  c.tcp.close();
  store::showMessage(s, "Polaczenie z " + c.where + " przerwane: " + why.message(), 3);
}

// A failed write to a serial device leaves the slot open and is just returned. A failed send to
// the proxy marks the shared connection broken, and later sends and reads on it fail at once.
rt::Status Ports::send(shell::Session& s, int port, std::string_view bytes) {
  Slot* sl = slot(port);
  if (!sl || !isOpen(port)) return rt::Status::Invalid("COM" + std::to_string(port) + " closed");
  if (sl->serial) return sl->serial->write(bytes, sendMs(bytes.size()));
  if (sl->conn->broken) return rt::Status::Io("connection " + sl->conn->where + " broken");
  rt::Status st = sl->conn->tcp.send(bytes, 2000 + sendMs(bytes.size()));
  if (!st.ok()) brokenConnection(s, *sl->conn, st);
  return st;
}

rt::Result<std::string> Ports::read(shell::Session& s, int port, size_t n, rt::io::ReadTimeouts t) {
  Slot* sl = slot(port);
  if (!sl || !isOpen(port)) return rt::Status::Invalid("COM" + std::to_string(port) + " closed");
  if (sl->serial) return sl->serial->read(n, t);
  if (sl->conn->broken) return rt::Status::Io("connection " + sl->conn->where + " broken");
  auto got = sl->conn->tcp.receive(n, t);
  if (!got.ok()) brokenConnection(s, *sl->conn, got.status());
  return got;
}

void Ports::dropInput(int port) {
  Slot* sl = slot(port);
  if (!sl) return;
  if (sl->serial) {
    // Zero time-outs take what has already arrived without waiting. The loop goes on until a read
    // comes back empty or fails, as more than 4096 bytes may be queued.
    while (true) {
      auto got = sl->serial->read(4096, {0, 0});
      if (!got.ok() || got->empty()) break;
    }
  } else if (sl->conn && !sl->conn->broken) {
    sl->conn->tcp.drain();
  }
}

// No value means a closed slot, which COM_COUNT turns into a logical false. An open proxy slot
// gives 0, and so does a serial port that can't be asked.
std::optional<size_t> Ports::count(int port) {
  Slot* sl = slot(port);
  if (!sl || !isOpen(port)) return std::nullopt;
  if (!sl->serial) return 0;
  auto n = sl->serial->waiting();
  return n.ok() ? *n : 0;
}

// Drops output not yet sent rather than waiting for it. A proxy slot has nothing to drop here and
// reports success.
bool Ports::flush(int port) {
  Slot* sl = slot(port);
  if (!sl || !isOpen(port)) return false;
  if (!sl->serial) return true;
  return sl->serial->dropOutput().ok();
}

bool COM_OPEN(shell::Session& s, int port, int, int) { return ports(s).open(s, port); }

bool COM_INIT(shell::Session& s, int port, int baud, std::string_view parity, int data_bits,
              int stop_bits) {
  return ports(s).init(s, port, baud, parity, data_bits, stop_bits);
}

bool COM_CLOSE(shell::Session& s, int port) { return ports(s).close(port); }

rt::Value COM_SEND(shell::Session& s, int port, std::string_view text) {
  Ports& p = ports(s);
  if (!p.isOpen(port)) return rt::Value(false);
  const bool proxy = p.handle(port) == 1;
  if (!p.send(s, port, text).ok()) return rt::Value(false);
  return proxy ? rt::Value(static_cast<double>(text.size())) : rt::Value(true);
}

std::string COM_READ(shell::Session& s, int port, int n) {
  Ports& p = ports(s);
  if (!p.isOpen(port) || n <= 0) return "";
  const size_t want = static_cast<size_t>(n);
  const bool proxy = p.handle(port) == 1;
  auto got = p.read(s, port, want, proxy ? proxyTimeouts(want) : serialTimeouts(want));
  // The result has exactly n characters whether or not the read succeeded. With n = 5 and "AB"
  // received it is "AB", a zero byte and two blanks; a failed read puts the zero byte first.
  std::string out(want, ' ');
  const std::string bytes = got.ok() ? *got : std::string();
  out.replace(0, bytes.size(), bytes);
  if (bytes.size() < want) out[bytes.size()] = '\0';
  return out;
}

rt::Value COM_COUNT(shell::Session& s, int port) {
  auto n = ports(s).count(port);
  if (!n) return rt::Value(false);
  return rt::Value(static_cast<double>(*n));
}

bool COM_FLUSH(shell::Session& s, int port) { return ports(s).flush(port); }

bool COM_HARD(shell::Session&, int, bool, bool) { return true; }

int COMHANDLE(shell::Session& s, int port) { return ports(s).handle(port); }

int INBYTE(shell::Session& s, int port) {
  const std::string b = COM_READ(s, port, 1);
  // The cast keeps codes from 128 up positive. A received zero byte can't be told from a time-out
  // or a closed slot.
  return b.empty() ? 0 : static_cast<unsigned char>(b[0]);
}

rt::Value OUTBYTE(shell::Session& s, int port, const rt::Value& byte) {
  std::string text;
  // Only the low eight bits go out: 300 is sent as 44. Text is sent whole, whatever its length.
  if (byte.isNum())
    text.assign(1, static_cast<char>(static_cast<int>(byte.num()) & 0xFF));
  else
    text = byte.text();
  return COM_SEND(s, port, text);
}

void registerPorts(shell::Routines& r) {
  using shell::arg;
  using shell::Args;
  using shell::Session;
  // Converts to int by dropping the fraction. It is captured by value because the lambdas outlive
  // this call.
  auto n = [](Args a, size_t i) { return static_cast<int>(arg(a, i).num()); };
  r.add("COM_OPEN", [n](Session& s, Args a) { return rt::Value(COM_OPEN(s, n(a, 0))); });
  r.add("COM_INIT", [n](Session& s, Args a) {
    return rt::Value(COM_INIT(s, n(a, 0), n(a, 1), arg(a, 2).text(), n(a, 3), n(a, 4)));
  });
  r.add("COM_CLOSE", [n](Session& s, Args a) { return rt::Value(COM_CLOSE(s, n(a, 0))); });
  r.add("COM_SEND", [n](Session& s, Args a) { return COM_SEND(s, n(a, 0), arg(a, 1).text()); });
  r.add("COM_READ", [n](Session& s, Args a) { return rt::Value(COM_READ(s, n(a, 0), n(a, 1))); });
  r.add("COM_COUNT", [n](Session& s, Args a) { return COM_COUNT(s, n(a, 0)); });
  r.add("COM_FLUSH", [n](Session& s, Args a) { return rt::Value(COM_FLUSH(s, n(a, 0))); });
  r.add("COM_HARD", [](Session&, Args) { return rt::Value(true); });
  r.add("COMHANDLE", [n](Session& s, Args a) { return rt::Value(COMHANDLE(s, n(a, 0))); });
  r.add("INBYTE", [n](Session& s, Args a) { return rt::Value(INBYTE(s, n(a, 0))); });
  r.add("OUTBYTE", [n](Session& s, Args a) { return OUTBYTE(s, n(a, 0), arg(a, 1)); });
}

}  // namespace fiscal
