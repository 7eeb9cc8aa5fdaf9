// Byte streams to devices: a serial line over termios, a TCP client socket
// and a pseudo-terminal pair, each with reads that wait a bounded time.
// The drivers of the devices attached to a station (fiscal printer,
// scales, label printer) stand on these; nothing here knows what the
// bytes mean.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rt/core/status.h"

struct termios;

namespace rt::io {

// How long a read waits: for the first byte `total_ms` (the whole read),
// then at most `gap_ms` between two bytes. A gap of 0 waits only for the total.
struct ReadTimeouts {
  int total_ms = 250;
  int gap_ms = 15;
};

// Owns one file descriptor; moves, never copies.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Reads up to n bytes within the time-outs; fewer (or none) when the line
// stays quiet. kIo when the other end is gone.
Result<std::string> readWithin(int fd, size_t n, ReadTimeouts t);
// Writes every byte or fails; a peer that takes nothing for `total_ms`
// fails as well, so a stuck line never holds the program.
Status writeAll(int fd, std::string_view bytes, int total_ms);

enum class Parity { kNone, kOdd, kEven, kMark };
enum class StopBits { kOne, kOneAndHalf, kTwo };

struct LineSettings {
  int baud = 9600;
  int data_bits = 8;
  Parity parity = Parity::kNone;
  StopBits stop = StopBits::kOne;
};

// A serial device in raw mode, held exclusively while open (another
// program's open is refused with busy).
class SerialPort {
 public:
  static Result<SerialPort> open(const std::string& device, const LineSettings& line);
  SerialPort(SerialPort&&) = default;
  SerialPort& operator=(SerialPort&&) = default;
  ~SerialPort();

  const LineSettings& line() const { return line_; }
  Status write(std::string_view bytes, int total_ms);
  Result<std::string> read(size_t n, ReadTimeouts t) { return readWithin(fd_.get(), n, t); }
  // Received bytes waiting to be read.
  Result<size_t> waiting() const;
  // Drops what is still queued for sending; received bytes stay.
  Status dropOutput();
  void close();

 private:
  SerialPort(Fd fd, LineSettings line) : fd_(std::move(fd)), line_(line) {}
  Fd fd_;
  LineSettings line_;
};

// A TCP client connection with bounded connect, send and receive.
class TcpClient {
 public:
  // `address` is a dotted IPv4 address or a host name.
  static Result<TcpClient> connect(const std::string& address, int port, int timeout_ms);
  TcpClient(TcpClient&&) = default;
  TcpClient& operator=(TcpClient&&) = default;

  Status send(std::string_view bytes, int total_ms) { return writeAll(fd_.get(), bytes, total_ms); }
  Result<std::string> receive(size_t n, ReadTimeouts t) { return readWithin(fd_.get(), n, t); }
  // Drops every byte already received and waiting.
  void drain();
  void close() { fd_.reset(); }
  bool open() const { return fd_.valid(); }

 private:
  explicit TcpClient(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

// A listening TCP socket on 127.0.0.1 (port 0: one the system picks).
class TcpListener {
 public:
  static Result<TcpListener> listenLocal(int port);
  int port() const { return port_; }
  int fd() const { return fd_.get(); }
  // The next connection, or nothing within `timeout_ms` (kNotFound).
  Result<Fd> accept(int timeout_ms);

 private:
  TcpListener(Fd fd, int port) : fd_(std::move(fd)), port_(port) {}
  Fd fd_;
  int port_;
};

// A pseudo-terminal: the master end for the program that plays the device,
// the slave's path for the program that opens it as its serial port. The
// slave is held open in raw mode as well, so that the master never reads
// an end of file between two users of the slave and no echo or line
// editing touches the bytes.
class PtyPair {
 public:
  static Result<PtyPair> open();
  int master() const { return master_.get(); }
  // The end held open here; its settings are the ones the user of the
  // slave set.
  int slave() const { return slave_.get(); }
  const std::string& slavePath() const { return slave_path_; }

 private:
  PtyPair(Fd master, Fd slave, std::string path)
      : master_(std::move(master)), slave_(std::move(slave)), slave_path_(std::move(path)) {}
  Fd master_, slave_;
  std::string slave_path_;
};

// Puts a terminal device in raw mode at the given line settings;
// applyLine makes those settings in a termios record.
Status setRaw(int fd, const LineSettings& line);
void applyLine(termios& tio, const LineSettings& line);

}  // namespace rt::io
