// The nine serial port slots of a station (COM1 to COM9) that every device
// driver addresses by number: the fiscal printer, scales, label printers.
// Behind a slot stands either a serial device (its path in "vat.ini",
// ComNDevice, default /dev/ttyS0 for COM1 ...) or, in proxy mode
// (SerProxy=YES), a TCP connection to a serial-to-network proxy
// (ComNIpAddr, ComNIpPort); the drivers never see which. Ports that name
// the same proxy address share one connection, closed when the last of
// them closes. A connection that cannot be made or that breaks is told to
// the operator and gives a failed result; it never ends the program.
//
// The slots are a service of the session: two stations in one process
// have their own.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rt/core/value.h"
#include "rt/io/streams.h"
#include "shell/base/session.h"

namespace fiscal {

inline constexpr int kPorts = 9;

// The read time-outs of the serial line: 15 ms between bytes, the whole
// read 250 ms + 1 ms per byte asked for. The proxy waits longer between
// bytes, as a network delivers in bursts.
rt::io::ReadTimeouts serialTimeouts(size_t n);
rt::io::ReadTimeouts proxyTimeouts(size_t n);

class Ports {
 public:
  Ports() = default;
  Ports(const Ports&) = delete;
  Ports& operator=(const Ports&) = delete;

  // The C++ side for drivers that need more than the routines give: a
  // read that waits `t`, and dropping what arrived before a question.
  rt::Result<std::string> read(shell::Session& s, int port, size_t n, rt::io::ReadTimeouts t);
  void dropInput(int port);
  rt::Status send(shell::Session& s, int port, std::string_view bytes);
  bool isOpen(int port) const;
  bool proxy() const { return proxy_.value_or(false); }

  // Routines of the same names, below.
  bool open(shell::Session& s, int port);
  bool init(shell::Session& s, int port, int baud, std::string_view parity, int data_bits,
            int stop_bits);
  bool close(int port);
  int handle(int port) const;
  std::optional<size_t> count(int port);
  bool flush(int port);

 private:
  struct Conn {
    std::string where;  // "address:port", for messages
    rt::io::TcpClient tcp;
    bool broken = false;
  };
  struct Slot {
    std::unique_ptr<rt::io::SerialPort> serial;
    std::shared_ptr<Conn> conn;
  };
  Slot* slot(int port);
  const Slot* slot(int port) const;
  void brokenConnection(shell::Session& s, Conn& c, const rt::Status& why);

  std::optional<bool> proxy_;
  std::array<Slot, kPorts> slots_;
  std::map<std::string, std::weak_ptr<Conn>> conns_;
};

inline Ports& ports(shell::Session& s) { return s.services<Ports>(); }

// COM_OPEN(port, in, out): false for a port above 9; the first call reads
// the proxy flag. The port itself is opened by COM_INIT.
bool COM_OPEN(shell::Session& s, int port, int in_buffer = 8000, int out_buffer = 8000);
// COM_INIT(port, baud, parity N/O/M/E, data bits, stop bits 1/2/other 1.5):
// opens and sets up; true at once for an open slot (settings kept).
bool COM_INIT(shell::Session& s, int port, int baud, std::string_view parity, int data_bits,
              int stop_bits);
bool COM_CLOSE(shell::Session& s, int port);
// COM_SEND(port, text): serial .T. when written; proxy the length sent;
// .F. for a closed slot or a failed write.
rt::Value COM_SEND(shell::Session& s, int port, std::string_view text);
// COM_READ(port, n): n characters beginning with the bytes received; a zero
// byte right after them when fewer came; "" for a closed slot.
std::string COM_READ(shell::Session& s, int port, int n);
// COM_COUNT(port): serial the bytes waiting, proxy 0; .F. for a closed slot.
rt::Value COM_COUNT(shell::Session& s, int port);
bool COM_FLUSH(shell::Session& s, int port);
bool COM_HARD(shell::Session& s, int port, bool on, bool off);
int COMHANDLE(shell::Session& s, int port);
// INBYTE(port): the next byte's code, 0 when none came within the time-out.
int INBYTE(shell::Session& s, int port);
// OUTBYTE(port, byte): a number is sent as the character of that code.
rt::Value OUTBYTE(shell::Session& s, int port, const rt::Value& byte);

// Registers the routines above by their names.
void registerPorts(shell::Routines& r);

}  // namespace fiscal
