/*
 * Reads and writes on non-blocking descriptors under a fixed deadline, for sockets and terminals
 * alike. Both loops poll for the time still left, move what the descriptor takes or gives, and go
 * round again after an interrupted or premature call. Fd closes the descriptor it owns when it is
 * reset, assigned over or destroyed.
 */
#include "rt/io/streams.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace rt::io {

namespace {

// The monotonic clock keeps deadlines unaffected by changes to the system time. 2 s and 345678901
// ns give 2345.
long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<std::string> readWithin(int fd, size_t n, ReadTimeouts t) {
  if (fd < 0) return Status::Invalid("not open");
  std::string got;
  const long long end = nowMs() + t.total_ms;
  while (got.size() < n) {
    const long long now = nowMs();
    long long wait = end - now;
    // The gap applies only once a byte has come, and never extends the total: with 250 and 15, the
    // first byte may take 250 ms, a later one 15 ms or what is left.
    if (!got.empty() && t.gap_ms > 0 && wait > t.gap_ms) wait = t.gap_ms;
    if (wait <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(wait));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Io(strerror(errno));
    }
    if (r == 0) {
      if (!got.empty() && t.gap_ms > 0) break;  // the line went quiet after some bytes
      continue;
    }
    char buf[4096];
    const size_t want = std::min(sizeof buf, n - got.size());
    const ssize_t k = ::read(fd, buf, want);
    if (k < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Status::Io(strerror(errno));
    }
    if (k == 0) {
      // Bytes that came before the close are returned as a success; only a close with nothing read
      // is an error.
      if (got.empty()) return Status::Io("the connection was closed by the other end");
      break;
    }
    got.append(buf, static_cast<size_t>(k));
  }
  return got;
}

Status writeAll(int fd, std::string_view bytes, int total_ms) {
  if (fd < 0) return Status::Invalid("not open");
  // The deadline covers the whole call, and progress does not extend it.
  const long long end = nowMs() + total_ms;
  size_t done = 0;
  while (done < bytes.size()) {
    const long long wait = end - nowMs();
    if (wait <= 0)
      return Status::Io("the line took nothing within " + std::to_string(total_ms) + " ms");
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(wait));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Io(strerror(errno));
    }
    if (r == 0) continue;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      if (!(p.revents & POLLOUT)) return Status::Io("the connection was closed by the other end");
    }
    // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE. A terminal is no
    // socket, so send fails with ENOTSOCK and plain write takes over.
    const ssize_t k = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (k < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return Status::Io(strerror(errno));
      }
      done += static_cast<size_t>(w);
      continue;
    }
    if (k < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Status::Io(strerror(errno));
    }
    done += static_cast<size_t>(k);
  }
  return Status::Ok();
}

}  // namespace rt::io
