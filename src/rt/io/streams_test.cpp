/*
 * Exercises the streams against real kernel objects: a pseudo-terminal stands in for the serial
 * device, and a listener on the local machine for the TCP peer. In each exchange one end writes
 * and the other reads within time-outs, so a short answer is recognised by the silence after it.
 * The line settings are checked twice, in a bare termios record and through an opened port.
 */
#include "rt/io/streams.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace rt::io {
namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(Serial, BytesCrossAPseudoTerminalUnchangedBothWays) {
  auto pty = PtyPair::open();
  ASSERT_TRUE(pty.ok()) << pty.status().message();
  auto port = SerialPort::open(pty->slavePath(), LineSettings{});
  ASSERT_TRUE(port.ok()) << port.status().message();
  // Every byte value, CR and LF and ESC included, passes as it is: no echo,
  // no line editing, no CR-LF translation.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  ASSERT_TRUE(port->write(all, 1000).ok());
  // The 200 ms gap lets the 256 bytes arrive in several pieces without ending the read early.
  auto there = readWithin(pty->master(), all.size(), {1000, 200});
  ASSERT_TRUE(there.ok());
  EXPECT_EQ(*there, all);

  ASSERT_EQ(::write(pty->master(), "\x1bP0#n\r\n", 7), 7);
  // Gives the seven bytes time to cross, since waiting() only counts what has already arrived.
  usleep(50000);
  EXPECT_EQ(*port->waiting(), 7u);
  // Asks for more than was sent: the read ends with 7 bytes once the line has been quiet for 15
  // ms.
  auto back = port->read(100, {250, 15});
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, "\x1bP0#n\r\n");
}

TEST(Serial, AReadOfNothingWaitsItsTotalAndNoLonger) {
  auto pty = PtyPair::open();
  ASSERT_TRUE(pty.ok());
  auto port = SerialPort::open(pty->slavePath(), LineSettings{});
  ASSERT_TRUE(port.ok());
  const auto t = Clock::now();
  // With no byte received the 15 ms gap does not count, so the read lasts the full 251 ms. The
  // bounds below leave a little slack under it and plenty above for a busy machine.
  auto got = port->read(1, {251, 15});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "");
  EXPECT_GE(msSince(t), 245);
  EXPECT_LT(msSince(t), 1000);
}

TEST(Serial, LineSettingsReachTheDevice) {
  struct Case {
    LineSettings line;
    tcflag_t set, clear;
  };
  // Odd and mark parity differ only in CMSPAR, so the odd row requires it clear. One and a half
  // stop bits with eight data bits come out as CSTOPB, the same as two.
  const Case cases[] = {
      {{9600, 8, Parity::kNone, StopBits::kOne}, CS8, PARENB | CSTOPB},
      {{9600, 7, Parity::kEven, StopBits::kTwo}, CS7 | PARENB | CSTOPB, PARODD},
      {{4800, 8, Parity::kOdd, StopBits::kOne}, CS8 | PARENB | PARODD, CSTOPB | CMSPAR},
      {{9600, 8, Parity::kMark, StopBits::kOneAndHalf}, PARENB | PARODD | CMSPAR | CSTOPB, 0},
  };
  for (const Case& c : cases) {
    termios tio{};
    // Starts from flags that are all on, so a bit found clear afterwards was cleared by applyLine.
    tio.c_cflag = PARENB | PARODD | CSTOPB | CMSPAR | CRTSCTS;
    tio.c_lflag = ECHO | ICANON;
    applyLine(tio, c.line);
    EXPECT_EQ(tio.c_cflag & c.set, c.set) << c.line.data_bits;
    EXPECT_EQ(tio.c_cflag & c.clear, 0u) << c.line.data_bits;
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON), 0u);
  }
  // A pseudo-terminal keeps no parity and may keep no size, but the stop
  // bits arrive.
  auto pty = PtyPair::open();
  ASSERT_TRUE(pty.ok());
  auto port = SerialPort::open(pty->slavePath(), cases[1].line);
  ASSERT_TRUE(port.ok()) << port.status().message();
  termios tio;
  // PtyPair::open set one stop bit on this same terminal, so CSTOPB seen through the slave end
  // must come from the port opened after it.
  ASSERT_EQ(tcgetattr(pty->slave(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
}

TEST(Serial, ClosedPortCanBeOpenedAgainAndAMissingDeviceIsNamed) {
  auto pty = PtyPair::open();
  ASSERT_TRUE(pty.ok());
  {
    // The pair keeps the slave open after this port is gone, so an exclusive mark left behind
    // would outlive it and could refuse the second open.
    auto first = SerialPort::open(pty->slavePath(), LineSettings{});
    ASSERT_TRUE(first.ok());
  }
  auto again = SerialPort::open(pty->slavePath(), LineSettings{});
  EXPECT_TRUE(again.ok()) << again.status().message();

  auto none = SerialPort::open("/dev/no-such-serial-port", LineSettings{});
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.status().message().find("/dev/no-such-serial-port"), std::string::npos);
  // /dev/null opens without trouble but is not a terminal, so it is the isatty check that refuses
  // it.
  auto file = SerialPort::open("/dev/null", LineSettings{});
  EXPECT_FALSE(file.ok());
}

TEST(Tcp, ConnectsSendsReceivesAndSeesTheEnd) {
  auto listener = TcpListener::listenLocal(0);
  ASSERT_TRUE(listener.ok()) << listener.status().message();
  auto client = TcpClient::connect("127.0.0.1", listener->port(), 1000);
  ASSERT_TRUE(client.ok()) << client.status().message();
  auto peer = listener->accept(1000);
  ASSERT_TRUE(peer.ok());
  ASSERT_TRUE(client->send("\x02trinit\tbm0\t#4825\x03", 500).ok());
  // The message has 18 bytes, so this read of up to 100 ends on the 50 ms gap.
  auto got = readWithin(peer->get(), 100, {500, 50});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "\x02trinit\tbm0\t#4825\x03");

  // A silent but open connection gives an empty success; after the peer closes, the same call must
  // fail instead.
  auto quiet = client->receive(1, {100, 15});
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(*quiet, "");
  peer->reset();
  auto gone = client->receive(1, {500, 15});
  EXPECT_FALSE(gone.ok());
}

TEST(Tcp, RefusedConnectionIsAStatus) {
  // The system picks a free port and the listener closes at the end of the block, which leaves a
  // port number with nobody listening on it.
  int port;
  {
    auto listener = TcpListener::listenLocal(0);
    ASSERT_TRUE(listener.ok());
    port = listener->port();
  }
  auto c = TcpClient::connect("127.0.0.1", port, 1000);
  ASSERT_FALSE(c.ok());
  EXPECT_NE(c.status().message().find("refused"), std::string::npos) << c.status().message();
}

}  // namespace
}  // namespace rt::io
