/*
 * Exercises the port routines end to end, with a pseudo-terminal in place of a serial device and a
 * local TCP listener in place of the proxy. Each test sets up its own Station, writes its settings
 * first and then calls the routines, since the proxy flag is read at the first open or init. The
 * far end, the terminal's master or the accepted peer, shows what was really sent.
 */
#include "fiscal/ports.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "fiscal/fiscal_testing.h"

namespace fiscal {
namespace {

using testing::Station;

long msSince(std::chrono::steady_clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
          .count());
}

// A failure comes back as text in angle brackets, so a failed comparison prints the reason.
std::string fromMaster(int fd, size_t n) {
  auto got = rt::io::readWithin(fd, n, {1000, 100});
  return got.ok() ? *got : "<" + got.status().message() + ">";
}

TEST(Ports, ASerialPortCarriesBytesBothWaysThroughItsSlot) {
  Station st;
  auto pty = rt::io::PtyPair::open();
  ASSERT_TRUE(pty.ok());
  st.serialOn(3, pty->slavePath());
  shell::Session& s = st.s();

  EXPECT_EQ(COMHANDLE(s, 3), 0);
  ASSERT_TRUE(COM_OPEN(s, 3, 1000, 1000));
  ASSERT_TRUE(COM_INIT(s, 3, 9600, "N", 8, 1));
  EXPECT_GT(COMHANDLE(s, 3), 1);
  EXPECT_TRUE(COM_HARD(s, 3, true, false));
  EXPECT_TRUE(COM_FLUSH(s, 3));

  EXPECT_TRUE(COM_SEND(s, 3, "\x1bP0#r9E\x1b\\").logic());
  EXPECT_TRUE(OUTBYTE(s, 3, rt::Value(0x0D)).logic());
  EXPECT_TRUE(OUTBYTE(s, 3, rt::Value("x")).logic());
  // Nine bytes of the sequence, the carriage return sent as a number and the "x" sent as text make
  // 11.
  EXPECT_EQ(fromMaster(pty->master(), 11), "\x1bP0#r9E\x1b\\\rx");

  // The literal is split because A and B are hex digits and would otherwise be read as part of the
  // escape.
  ASSERT_EQ(::write(pty->master(),
                    "\x6c"
                    "AB",
                    3),
            3);
  // COM_COUNT doesn't wait, so the bytes get time to pass through the terminal.
  usleep(50000);
  EXPECT_EQ(COM_COUNT(s, 3).num(), 3);
  // Takes the first of the three bytes, leaving two for the read below.
  EXPECT_EQ(INBYTE(s, 3), 0x6c);
  // Fewer bytes than asked for: a zero byte right after them.
  EXPECT_EQ(COM_READ(s, 3, 5), std::string("AB\0  ", 5));

  ASSERT_TRUE(COM_CLOSE(s, 3));
  EXPECT_EQ(COMHANDLE(s, 3), 0);
  EXPECT_FALSE(COM_CLOSE(s, 3));
  // A closed slot sends nothing and reads nothing.
  EXPECT_FALSE(COM_SEND(s, 3, "x").logic());
  EXPECT_EQ(COM_READ(s, 3, 1), "");
  EXPECT_TRUE(COM_COUNT(s, 3).isLogic());
  EXPECT_FALSE(COM_FLUSH(s, 3));
  // Shows that the send on the closed slot put nothing on the line.
  EXPECT_EQ(fromMaster(pty->master(), 1), "");
}

TEST(Ports, InbyteOfNothingGivesZeroAfterTheTimeOut) {
  Station st;
  auto pty = rt::io::PtyPair::open();
  ASSERT_TRUE(pty.ok());
  st.serialOn(1, pty->slavePath());
  ASSERT_TRUE(COM_INIT(st.s(), 1, 9600, "N", 8, 1));
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(INBYTE(st.s(), 1), 0);
  // One byte asked for gives a limit of 251 ms; the lower bound leaves a little room for timer
  // differences.
  EXPECT_GE(msSince(t), 245);
  EXPECT_LT(msSince(t), 1000);
}

TEST(Ports, ASecondInitKeepsTheFirstSettings) {
  Station st;
  auto pty = rt::io::PtyPair::open();
  ASSERT_TRUE(pty.ok());
  st.serialOn(2, pty->slavePath());
  ASSERT_TRUE(COM_INIT(st.s(), 2, 9600, "N", 8, 2));
  ASSERT_TRUE(COM_INIT(st.s(), 2, 4800, "E", 7, 1));
  termios tio;
  // The settings are read back from the slave side: speed and two stop bits must still be those of
  // the first call.
  ASSERT_EQ(tcgetattr(pty->slave(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
}

TEST(Ports, NumbersOutsideTheSlotsAndDevicesThatFailAreRefusedWithAMessage) {
  Station st;
  st.serialOn(4, "/dev/no-such-port");
  shell::Session& s = st.s();
  EXPECT_EQ(COMHANDLE(s, 0), 0);
  EXPECT_EQ(COMHANDLE(s, 10), 0);
  EXPECT_FALSE(COM_OPEN(s, 10));
  // COM_OPEN succeeds without any device, as only COM_INIT opens one.
  EXPECT_TRUE(COM_OPEN(s, 9));
  EXPECT_FALSE(COM_INIT(s, 10, 9600, "N", 8, 1));
  EXPECT_TRUE(st.said(" za duzy port inicjowany   10"));
  EXPECT_FALSE(COM_INIT(s, 4, 9600, "N", 8, 1));
  EXPECT_TRUE(st.said("COM4: /dev/no-such-port"));
  EXPECT_EQ(COMHANDLE(s, 4), 0);
}

// Listens on a free port picked by the system. The two ports spell the same address differently,
// so they share a connection only if CLIENT is translated before the lookup.
struct Proxy {
  explicit Proxy(Station& st) : listener(rt::io::TcpListener::listenLocal(0).value()) {
    st.vat("SerProxy=YES\r\nCom1IpAddr=CLIENT\r\nCom1IpPort=" + std::to_string(listener.port()) +
           "\r\nCom2IpAddr=127.0.0.1\r\nCom2IpPort=" + std::to_string(listener.port()));
  }
  rt::io::TcpListener listener;
};

TEST(Ports, ProxyPortsShareOneConnectionThatClosesWithTheLastPort) {
  Station st;
  Proxy proxy(st);
  shell::Session& s = st.s();
  ASSERT_TRUE(COM_OPEN(s, 1));
  ASSERT_TRUE(COM_INIT(s, 1, 9600, "N", 8, 1));
  ASSERT_TRUE(COM_INIT(s, 2, 9600, "N", 8, 1));
  EXPECT_EQ(COMHANDLE(s, 1), 1);
  EXPECT_EQ(COMHANDLE(s, 2), 1);
  auto peer = proxy.listener.accept(1000);
  ASSERT_TRUE(peer.ok());
  EXPECT_FALSE(proxy.listener.accept(100).ok()) << "a second connection was made";

  EXPECT_EQ(COM_SEND(s, 1, "abc").num(), 3);
  EXPECT_EQ(OUTBYTE(s, 2, rt::Value(0x1b)).num(), 1);
  EXPECT_EQ(fromMaster(peer->get(), 4), "abc\x1b");
  EXPECT_EQ(COM_COUNT(s, 1).num(), 0);
  EXPECT_TRUE(COM_FLUSH(s, 1));
  // The link is shared, so the byte can be read through either port; port 2 takes it here.
  ASSERT_EQ(::write(peer->get(), "\x6c", 1), 1);
  EXPECT_EQ(INBYTE(s, 2), 0x6c);

  // Port 2 still holds the connection, so it has to survive this close.
  ASSERT_TRUE(COM_CLOSE(s, 1));
  EXPECT_EQ(COM_SEND(s, 2, "d").num(), 1);
  EXPECT_EQ(fromMaster(peer->get(), 1), "d");
  ASSERT_TRUE(COM_CLOSE(s, 2));
  auto end = rt::io::readWithin(peer->get(), 1, {1000, 15});
  EXPECT_FALSE(end.ok()) << "the connection stayed open";
}

TEST(Ports, AProxyThatRefusesOrGoesAwayGivesAMessageAndAFailedResult) {
  Station st;
  int port;
  {
    // The listener dies with this block, leaving settings that point to a port where nobody
    // listens.
    Proxy gone(st);
    port = gone.listener.port();
  }
  shell::Session& s = st.s();
  EXPECT_FALSE(COM_INIT(s, 1, 9600, "N", 8, 1));
  EXPECT_TRUE(st.said("Can't connect with 127.0.0.1: "));
  EXPECT_EQ(COMHANDLE(s, 1), 0);
  (void)port;

  Station st2;
  Proxy proxy(st2);
  shell::Session& s2 = st2.s();
  ASSERT_TRUE(COM_INIT(s2, 1, 9600, "N", 8, 1));
  auto peer = proxy.listener.accept(1000);
  ASSERT_TRUE(peer.ok());
  peer->reset();
  // The first read sees the end; every use after it fails without waiting.
  EXPECT_EQ(INBYTE(s2, 1), 0);
  EXPECT_TRUE(st2.said("Polaczenie z 127.0.0.1:"));
  EXPECT_FALSE(COM_SEND(s2, 1, "x").logic());
  // Closing and opening again makes a new connection.
  ASSERT_TRUE(COM_CLOSE(s2, 1));
  ASSERT_TRUE(COM_INIT(s2, 1, 9600, "N", 8, 1));
  EXPECT_TRUE(proxy.listener.accept(1000).ok());
}

TEST(Ports, AProxyWithoutAnAddressIsToldNotRun) {
  Station st;
  st.vat("SerProxy=YES");
  // No address is set for port 7, so init fails before trying to connect.
  EXPECT_FALSE(COM_INIT(st.s(), 7, 9600, "N", 8, 1));
  EXPECT_TRUE(st.said("Can't connect with : no address (Com7IpAddr)"));
}

}  // namespace
}  // namespace fiscal
