/*
 * Makes a pseudo-terminal whose two ends are both open: the master first, then the slave by its
 * path, put in raw mode at the default line settings. On failure the Fd objects close what was
 * already opened.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "rt/io/streams.h"

namespace rt::io {

Result<PtyPair> PtyPair::open() {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master.valid()) return Status::Io(std::string("posix_openpt: ") + strerror(errno));
  // The slave can be opened only after the master is unlocked.
  if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
    return Status::Io(std::string("pseudo-terminal: ") + strerror(errno));
  char name[128];
  if (ptsname_r(master.get(), name, sizeof name) != 0)
    return Status::Io(std::string("ptsname: ") + strerror(errno));
  Fd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!slave.valid()) return Status::Io(std::string(name) + ": " + strerror(errno));
  if (Status st = setRaw(slave.get(), LineSettings{}); !st.ok()) return st.context(name);
  return PtyPair(std::move(master), std::move(slave), name);
}

}  // namespace rt::io
