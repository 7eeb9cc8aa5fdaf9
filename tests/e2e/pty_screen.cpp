/*
 * Runs a child program on a pseudo-terminal and feeds its output to a libvterm screen that can be
 * searched as text. Output is taken in only while waitFor, pump or wait runs, since these call
 * readSome; the screen queries show what was parsed up to then. start must succeed before keys are
 * sent or the screen is read. DemoSession builds on this: it makes a demo tree in a temporary
 * folder, starts the program there and waits through login.
 */
#include "pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>

#include "rt/text/codepage.h"

namespace e2e {
namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The user pointer is the cursor_visible_ member that start registers with the callbacks.
int onSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = val->boolean;
  return 1;
}

}  // namespace

PtyProgram::~PtyProgram() {
  // A negative status_ means wait has not collected the child yet. Once collected, its pid may
  // belong to another process, so it must not be killed here.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

bool PtyProgram::start(const std::vector<std::string>& argv, int rows, int cols,
                       const std::vector<std::string>& env) {
  rows_ = rows;
  cols_ = cols;
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table, so it has to outlive start; the zeroed entries mean
  // no callback.
  static VTermScreenCallbacks callbacks;
  std::memset(&callbacks, 0, sizeof callbacks);
  callbacks.settermprop = onSetTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    // putenv keeps the pointer it is given, hence the copy. A later entry with the same name
    // replaces an earlier one.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails; wait then returns a status whose WEXITSTATUS is 127, or 126 for
    // a bad workdir.
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

// A partial write continues with the unsent rest. EAGAIN, possible as the master is non-blocking,
// and EINTR are retried; other errors drop the rest silently.
void PtyProgram::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0)
      bytes.remove_prefix(static_cast<size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      return;
  }
}

bool PtyProgram::readSome(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO once the program has ended
  output_.append(buf, static_cast<size_t>(n));
  vterm_input_write(vt_, buf, static_cast<size_t>(n));
  return true;
}

// The screen is checked before reading, so text left from an earlier step matches at once. A match
// must lie within one row.
bool PtyProgram::waitFor(std::string_view text, double seconds) {
  const double end = now() + seconds;
  while (!contains(text)) {
    if (now() >= end) return false;
    readSome(20);
  }
  return true;
}

void PtyProgram::pump(double seconds) {
  const double end = now() + seconds;
  while (now() < end) readSome(10);
}

void PtyProgram::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

void PtyProgram::signal(int sig) { kill(pid_, sig); }

int PtyProgram::wait(double seconds) {
  const double end = now() + seconds;
  while (now() < end) {
    readSome(10);
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // Output written just before the exit may still be in the terminal, so it is drained before
      // returning.
      while (readSome(20)) {
      }
      status_ = st;
      return st;
    }
  }
  return -1;
}

std::string PtyProgram::rowText(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell;
    VTermPos pos{row, c};
    // An empty cell becomes a space, which keeps string offsets in line with columns for
    // single-width ASCII text.
    if (!vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) {
      s += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
      rt::appendUtf8(s, cell.chars[i]);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string PtyProgram::screenText() const {
  std::string all;
  for (int r = 0; r < rows_; ++r) all += rowText(r) + "\n";
  return all;
}

bool PtyProgram::contains(std::string_view text) const {
  for (int r = 0; r < rows_; ++r)
    if (rowText(r).find(text) != std::string::npos) return true;
  return false;
}

int PtyProgram::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int PtyProgram::cursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

DemoSession::DemoSession(std::string tag) {
  std::string tmpl = "/tmp/sklad-" + tag + "-XXXXXX";
  // mkdtemp fills in the X's in place. On failure dir stays empty, which logIn and the destructor
  // test.
  if (mkdtemp(tmpl.data())) {
    dir = tmpl;
    demo = dir / "demo";
  }
}

DemoSession::~DemoSession() {
  if (p.pid() > 0) {
    p.signal(SIGTERM);
    (void)p.wait(5);
  }
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

bool DemoSession::logIn(std::string* why, const std::vector<std::string>& env) {
  if (dir.empty()) return *why = "no temporary folder", false;
  const std::string make = "'" SKLAD_BINARY "' db demo '" + demo.string() + "' >/dev/null";
  if (std::system(make.c_str()) != 0) return *why = "sklad db demo failed", false;
  std::vector<std::string> all = {"SKLAD_GUARD_DIR=" + (dir / "guard").string()};
  all.insert(all.end(), env.begin(), env.end());
  const std::string cmd = "cd '" + demo.string() + "' && exec '" SKLAD_BINARY "'";
  if (!p.start({"/bin/sh", "-c", cmd}, 25, 80, all)) return *why = "not started", false;
  if (!p.waitFor("Enter-Zalogowanie", 20)) return *why = p.screenText(), false;
  p.send("\r");
  if (!p.waitFor(" Zmiana operatora")) return *why = p.screenText(), false;
  return true;
}

}  // namespace e2e
