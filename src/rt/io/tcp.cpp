/*
 * Opens both ends of an IPv4 TCP link: a client that connects within a time limit, and a listener
 * bound to the loopback address only. Sockets that are connected or accepted here are
 * non-blocking, so waiting is done with poll() and a timeout in milliseconds. A system call that
 * fails becomes a Status carrying the system's text.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "rt/io/streams.h"

namespace rt::io {

Result<TcpClient> TcpClient::connect(const std::string& address, int port, int timeout_ms) {
  if (port <= 0 || port > 65535) return Status::Invalid("no TCP port given");
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int e = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); e != 0)
    return Status::NotFound(gai_strerror(e));
  sockaddr_in to{};
  // The hints ask for AF_INET alone, so the address has the size of a sockaddr_in. The first one
  // found is the one tried.
  std::memcpy(&to, found->ai_addr, sizeof to);
  freeaddrinfo(found);

  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Status::Io(strerror(errno));
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS) return Status::Io(strerror(errno));
    pollfd p{fd.get(), POLLOUT, 0};
    int r;
    do r = ::poll(&p, 1, timeout_ms);
    while (r < 0 && errno == EINTR);
    if (r == 0) return Status::Io("no answer within " + std::to_string(timeout_ms) + " ms");
    // A failed connect also makes the socket writable, so poll() returning proves nothing;
    // SO_ERROR holds the outcome.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return Status::Io(strerror(err));
  }
  // Small writes go out at once instead of waiting to be joined. The link works without it, so the
  // result is ignored.
  const int one = 1;
  (void)setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return TcpClient(std::move(fd));
}

void TcpClient::drain() {
  char buf[512];
  while (fd_.valid() && ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

Result<TcpListener> TcpListener::listenLocal(int port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Status::Io(strerror(errno));
  const int one = 1;
  (void)setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(fd.get(), 4) != 0)
    return Status::Io("127.0.0.1:" + std::to_string(port) + ": " + strerror(errno));
  // For port 0 the system picks a free port, and only getsockname() tells which.
  socklen_t len = sizeof at;
  if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&at), &len) != 0)
    return Status::Io(strerror(errno));
  return TcpListener(std::move(fd), ntohs(at.sin_port));
}

Result<Fd> TcpListener::accept(int timeout_ms) {
  pollfd p{fd_.get(), POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) return Status::Io(strerror(errno));
  if (r == 0) return Status::NotFound("no connection");
  Fd c(::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!c.valid()) return Status::Io(strerror(errno));
  return c;
}

}  // namespace rt::io
