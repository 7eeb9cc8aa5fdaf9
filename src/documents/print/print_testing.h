// Helpers of the print channel's tests: what poppler's independent tools
// read from a PDF, and a private CUPS daemon with a queue writing to a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "rt/io/spawn.h"

namespace print::testing_support {

// Returns the path of a new file; the caller removes it.
inline std::string tempPdf(const std::string& pdf) {
  char tmpl[] = "/tmp/sklad-pdf-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) {
    if (::write(fd, pdf.data(), pdf.size()) != static_cast<ssize_t>(pdf.size())) {
    }
    ::close(fd);
  }
  return tmpl;
}

// A failed tool gives a marked text instead of an error, so the caller's comparison fails and
// shows the tool's output.
inline std::string runTool(const std::vector<std::string>& argv) {
  auto r = rt::io::spawnAndWait(argv);
  return r.ok() && r->exit_code == 0 ? r->output : "TOOL FAILED: " + (r.ok() ? r->output : "");
}

// The PDF's text as pdftotext lays it out.
inline std::string pdfText(const std::string& pdf) {
  const std::string f = tempPdf(pdf);
  std::string t = runTool({"pdftotext", "-raw", f, "-"});
  std::filesystem::remove(f);
  return t;
}

// One field of pdfinfo ("Pages", "Page size").
inline std::string pdfInfo(const std::string& pdf, const std::string& field) {
  const std::string f = tempPdf(pdf);
  const std::string t = runTool({"pdfinfo", f});
  std::filesystem::remove(f);
  std::istringstream in(t);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) {
      // Skips the name and its colon, then the padding: "Pages:      1" gives "1".
      std::string v = line.substr(field.size() + 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  return "";
}

// Word boxes (pdftotext -bbox, XHTML).
inline std::string pdfBoxes(const std::string& pdf) {
  const std::string f = tempPdf(pdf);
  std::string t = runTool({"pdftotext", "-bbox", f, "-"});
  std::filesystem::remove(f);
  return t;
}

// The word's box top (yMin) on the PDF page, -1 when the word is missing.
inline double wordTop(const std::string& boxes, const std::string& word) {
  // The word goes into the pattern unescaped, so regex characters in it keep their special
  // meaning. The closing "<" ties the match to the word's end, and the first match on any page
  // wins.
  const std::regex re("yMin=\"([0-9.]+)\"[^>]*>" + word + "<");
  std::smatch m;
  return std::regex_search(boxes, m, re) ? std::stod(m[1]) : -1;
}

// What a QR decoder reads from the PDF's first page rendered at 150 dpi,
// each symbol's text on a line of its own; empty without zbarimg.
inline std::string qrTexts(const std::string& pdf) {
  auto has = rt::io::spawnAndWait({"sh", "-c", "command -v zbarimg"});
  if (!has.ok() || has->exit_code != 0) return "";
  const std::string f = tempPdf(pdf);
  // With -singlefile pdftoppm adds ".png" to this prefix and no page number, so the file to read
  // and remove is png + ".png".
  const std::string png = f + "-page";
  runTool({"pdftoppm", "-r", "150", "-png", "-singlefile", f, png});
  // The argument after the script becomes $0, so the path needs no quoting of its own. The exit
  // code is not looked at: a page without a symbol simply gives the output there is.
  auto r =
      rt::io::spawnAndWait({"sh", "-c", "zbarimg --quiet --raw \"$0\" 2>/dev/null", png + ".png"});
  std::filesystem::remove(f);
  std::filesystem::remove(png + ".png");
  return r.ok() ? r->output : "";
}

// The largest xMax found in the boxes, 0 when there is none.
inline double maxRight(const std::string& boxes) {
  double m = 0;
  const std::regex re("xMax=\"([0-9.]+)\"");
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), re); it != std::sregex_iterator();
       ++it)
    if (boxes.compare(it->position(0) - 6, 4, "page") != 0) m = std::max(m, std::stod((*it)[1]));
  return m;
}

// A missing file reads as empty, which lets waitForFile poll for a file not yet created.
inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// The stream is a temporary, closed at the end of its statement, so the bytes are out before a
// caller runs chmod or starts a process on the file.
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Waits up to 15 s for the file to satisfy `done`.
template <class F>
inline std::string waitForFile(const std::filesystem::path& p, F done) {
  std::string got;
  for (int i = 0; i < 300; ++i) {
    got = readAll(p);
    if (done(got)) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On timeout the last content is returned, so the caller's comparison shows how far the output
  // got.
  return got;
}

// A CUPS daemon of the test's own: its configuration, spool and socket in
// a temporary directory, CUPS_SERVER pointing to it, and queues whose
// device is a file (a backend of its own writes each job there).
class PrivateCups {
 public:
  PrivateCups() {
    char tmpl[] = "/tmp/sklad-cups-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // mkdtemp makes the directory 0700; the daemon's helpers may run under another account and
    // must be able to pass through it.
    chmod(dir_.c_str(), 0755);
  }
  ~PrivateCups() {
    // pid_ is above 0 only while there is a child to reap. The guard matters, since kill with -1
    // would signal every process this user may signal. Waiting for the exit keeps the daemon from
    // writing into the directory while it is removed.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
    }
    // The variable belongs to the whole process, so two of these objects cannot be in use at once.
    unsetenv("CUPS_SERVER");
    // With an error_code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // False, with the reason, when no daemon could be started here.
  bool start(std::string* why) {
    namespace fs = std::filesystem;
    for (const char* d : {"spool", "tmp", "cache", "state", "log", "ppd", "out", "sb/backend"})
      fs::create_directories(dir_ / d);
    chmod((dir_ / "tmp").c_str(), 01777);
    // The backend creates its files here, possibly under the unprivileged account CUPS runs it as.
    chmod((dir_ / "out").c_str(), 0777);
    // Filters and helpers come from the system by link, but sb/backend stays a real directory, so
    // tofile is the one backend this daemon has. A link that fails is passed over.
    for (const char* d : {"filter", "daemon", "notifier", "cgi-bin", "monitor", "driver"}) {
      std::error_code ec;
      fs::create_symlink(std::string("/usr/lib/cups/") + d, dir_ / "sb" / d, ec);
    }
    // Called without arguments, a backend describes itself; for a job, the sixth argument names
    // the file, or the data comes on stdin. The job is written to NAME.part and then renamed, so a
    // reader polling NAME does not see half of it.
    writeFile(dir_ / "sb/backend/tofile",
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'file tofile \"Unknown\" \"To file\"'; exit 0; }\n"
              "out=\"${DEVICE_URI#tofile:}\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
              "mv \"$out.part\" \"$out\"\n");
    chmod((dir_ / "sb/backend/tofile").c_str(), 0755);
    const std::string d = dir_.string();
    // ServerRoot and the other writable paths lie under the temporary directory. User and Group
    // are set only for root, since no one else can switch accounts.
    writeFile(dir_ / "cups-files.conf",
              "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                  "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nErrorLog " + d +
                  "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                  "/log/page_log\nServerBin " + d +
                  "/sb\nDataDir /usr/share/cups\n"
                  "Printcap " +
                  d + "/printcap\n" + (getuid() == 0 ? "User lp\nGroup lp\n" : ""));
    // Listens on the socket alone, and lets every operation through without a login, because
    // lpadmin and cupsdisable run here unattended.
    writeFile(
        dir_ / "cupsd.conf",
        "Listen " + d +
            "/cups.sock\nLogLevel warn\nBrowsing No\nWebInterface No\n"
            "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
            "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
            "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n");
    // Named strings, because argv keeps pointers into them until posix_spawn. The -f option keeps
    // cupsd in the foreground, so pid_ is the daemon itself and not a parent that exits at once.
    const std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
    const char* argv[] = {"/usr/sbin/cupsd", "-f",   "-c", conf.c_str(), "-s",
                          files.c_str(),     nullptr};
    if (access(argv[0], X_OK) != 0) {
      *why = "no /usr/sbin/cupsd";
      return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = d + "/log/stdout";
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      *why = "cupsd cannot be started";
      // After a failed spawn the value of pid_ is unspecified, so it is put back to "no child" for
      // the destructor.
      pid_ = -1;
      return false;
    }
    // Set before the first lpstat: tools started from here inherit it, and so reach this daemon
    // and not the system's.
    setenv("CUPS_SERVER", (d + "/cups.sock").c_str(), 1);
    // Up to 100 tries with 50 ms between them, about 5 s plus the time lpstat takes.
    for (int i = 0; i < 100; ++i) {
      auto r = rt::io::spawnAndWait({"lpstat", "-r"});
      if (r.ok() && r->output.find("is running") != std::string::npos) return true;
      int st = 0;
      // WNOHANG only looks. If the daemon has already exited, this call reaps it; pid_ must then
      // be dropped, as the system may give the number to another process, and further waiting is
      // pointless.
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *why =
        "cupsd did not come up: " + readAll(dir_ / "log/stdout") + readAll(dir_ / "log/error_log");
    return false;
  }

  // A queue writing every job to out/NAME.
  bool addQueue(const std::string& name, bool make_default = false) {
    // The scheme "tofile" picks the backend by its file name. After -p, -E enables the queue and
    // makes it accept jobs; before it, the same letter would ask for encryption.
    auto r = rt::io::spawnAndWait(
        {"lpadmin", "-p", name, "-v", "tofile:" + output(name).string(), "-E"});
    if (!r.ok() || r->exit_code != 0) return false;
    if (make_default) {
      r = rt::io::spawnAndWait({"lpadmin", "-d", name});
      if (!r.ok() || r->exit_code != 0) return false;
    }
    return true;
  }
  bool stopQueue(const std::string& name) {
    // cupsdisable stops printing but not the acceptance of jobs, so the queue is stopped rather
    // than rejecting.
    auto r = rt::io::spawnAndWait({"cupsdisable", name});
    return r.ok() && r->exit_code == 0;
  }
  // The same path goes into the queue's device URI. The file appears with the first finished job,
  // and each later job replaces it.
  std::filesystem::path output(const std::string& queue) const { return dir_ / "out" / queue; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

}  // namespace print::testing_support
