#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "rt/io/streams.h"

namespace rt::io {

namespace {

speed_t speedOf(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

}  // namespace

void applyLine(termios& tio, const LineSettings& line) {
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
  switch (line.data_bits) {
    case 5:
      tio.c_cflag |= CS5;
      break;
    case 6:
      tio.c_cflag |= CS6;
      break;
    case 7:
      tio.c_cflag |= CS7;
      break;
    default:
      tio.c_cflag |= CS8;
      break;
  }
  switch (line.parity) {
    case Parity::kNone:
      break;
    case Parity::kOdd:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case Parity::kEven:
      tio.c_cflag |= PARENB;
      break;
    case Parity::kMark:
      tio.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
  }
  // termios has no one and a half: with five data bits CSTOPB means it,
  // with more the line sends two, which every receiver of 1.5 accepts.
  if (line.stop != StopBits::kOne) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
}

Status setRaw(int fd, const LineSettings& line) {
  const speed_t speed = speedOf(line.baud);
  if (speed == B0) return Status::Invalid("unsupported baud rate " + std::to_string(line.baud));
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return Status::Io(strerror(errno));
  applyLine(tio, line);
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return Status::Io(strerror(errno));
  return Status::Ok();
}

Result<SerialPort> SerialPort::open(const std::string& device, const LineSettings& line) {
  Fd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Status::Io(device + ": " + strerror(errno));
  if (!isatty(fd.get())) return Status::Invalid(device + ": not a serial device");
  if (ioctl(fd.get(), TIOCEXCL) != 0) return Status::Io(device + ": " + strerror(errno));
  if (Status st = setRaw(fd.get(), line); !st.ok()) {
    (void)ioctl(fd.get(), TIOCNXCL);
    return st.context(device);
  }
  return SerialPort(std::move(fd), line);
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  // The exclusive mark stays on the device while anyone else holds it open
  // (a simulator on the other side of a pseudo-terminal): take it off, or
  // the next open here would be refused.
  if (fd_.valid()) (void)ioctl(fd_.get(), TIOCNXCL);
  fd_.reset();
}

Status SerialPort::write(std::string_view bytes, int total_ms) {
  return writeAll(fd_.get(), bytes, total_ms);
}

Result<size_t> SerialPort::waiting() const {
  int n = 0;
  if (ioctl(fd_.get(), FIONREAD, &n) != 0) return Status::Io(strerror(errno));
  return static_cast<size_t>(n);
}

Status SerialPort::dropOutput() {
  if (tcflush(fd_.get(), TCOFLUSH) != 0) return Status::Io(strerror(errno));
  return Status::Ok();
}

}  // namespace rt::io
