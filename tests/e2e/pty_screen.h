// The end-to-end harness: runs a program in a pseudo-terminal of a given
// size (TERM=xterm-256color), sends it bytes as keys, and keeps what it
// drew as a screen (libvterm) that tests read back as text, Polish letters
// included.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

class PtyProgram {
 public:
  PtyProgram() = default;
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Starts argv[0] with the arguments; extra environment as "NAME=value".
  bool start(const std::vector<std::string>& argv, int rows = 25, int cols = 80,
             const std::vector<std::string>& env = {});
  // The directory the program starts in (the test's own when empty).
  std::string workdir;
  void send(std::string_view bytes);
  // Reads output until the screen shows `utf8_text` (true) or the time runs out.
  bool waitFor(std::string_view utf8_text, double seconds = 10);
  // Reads whatever comes for a while (to let the program settle).
  void pump(double seconds);
  // Changes the window size (the program gets SIGWINCH).
  void resize(int rows, int cols);
  void signal(int sig);
  // Waits for the program to end; its wait status, or -1 on time-out.
  int wait(double seconds = 10);

  std::string rowText(int row) const;  // UTF-8, trailing blanks cut
  std::string screenText() const;
  bool contains(std::string_view utf8_text) const;
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursor_visible_; }
  // Everything the program wrote, as bytes.
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  bool readSome(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  int rows_ = 25, cols_ = 80;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  bool cursor_visible_ = true;
  int status_ = -1;
};

// A demo data tree the program makes in a fresh temporary folder, and the
// program started on it and logged in (operator 0 of the demo has no
// password) at its main menu. The folder goes with the object.
class DemoSession {
 public:
  explicit DemoSession(std::string tag);
  ~DemoSession();
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  // False (the screen is in `why`) when the tree could not be made or the
  // main menu did not come.
  bool logIn(std::string* why, const std::vector<std::string>& env = {});

  std::filesystem::path dir, demo;
  PtyProgram p;
};

}  // namespace e2e
