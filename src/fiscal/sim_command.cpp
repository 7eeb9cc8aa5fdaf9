#include "fiscal/sim_command.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fiscal/simulator.h"
#include "rt/io/file.h"

namespace fiscal {

const char* const kFiscalSimUsage =
    "Usage: sklad fiscal-sim [--tcp PORT] [--silent|--refuse|--garbage] [--nonfiscal]\n"
    "                        [--journal FILE]\n"
    "  A fiscal printer of both protocols (ESC P and POSNET). Without --tcp it\n"
    "  opens a pseudo-terminal and prints \"PTY <slave path>\"; point the station's\n"
    "  port at it in vat.ini (Com1Device=<slave path>). With --tcp it listens on\n"
    "  127.0.0.1:PORT (0: any free port) and prints \"TCP 127.0.0.1:<port>\"; use\n"
    "  SerProxy=YES, Com1IpAddr=CLIENT, Com1IpPort=<port>.\n"
    "  --journal FILE keeps the printer's journal there, rewritten after every\n"
    "  command. Words on standard input: normal, silent, refuse, garbage,\n"
    "  journal (prints it), frames (counts them), quit.\n";

namespace {

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

}  // namespace

int fiscalSimCommand(int argc, char** argv) {
  int tcp_port = -1;
  sim::Mode mode = sim::Mode::kNormal;
  bool fiscal_mode = true;
  std::string journal_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    bool known = false;
    if (a == "--tcp" && i + 1 < argc) {
      tcp_port = std::atoi(argv[++i]);
    } else if (a == "--journal" && i + 1 < argc) {
      journal_file = argv[++i];
    } else if (a == "--nonfiscal") {
      fiscal_mode = false;
    } else if (a.size() > 2 && a.substr(0, 2) == "--" &&
               (mode = sim::modeByName(a.substr(2), &known), known)) {
    } else {
      std::fputs(kFiscalSimUsage, stderr);
      return 2;
    }
  }
  auto sim = tcp_port >= 0 ? sim::Simulator::onTcp(tcp_port) : sim::Simulator::onPty();
  if (!sim.ok()) {
    std::fprintf(stderr, "sklad fiscal-sim: %s\n", sim.status().message().c_str());
    return 1;
  }
  sim::Simulator& s = **sim;
  s.with([&](sim::Printer& p) {
    p.setMode(mode);
    p.setFiscal(fiscal_mode);
  });
  if (tcp_port >= 0)
    std::printf("TCP 127.0.0.1:%d\n", s.tcpPort());
  else
    std::printf("PTY %s\n", s.device().c_str());
  std::fflush(stdout);

  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  signal(SIGPIPE, SIG_IGN);
  std::string line, written;
  bool input = true;
  int code = 0;
  while (!g_stop) {
    if (!journal_file.empty()) {
      const std::string j = s.journal();
      if (j != written) {
        rt::Status st = rt::io::writeFileAtomic(rt::io::Fs::real(), journal_file, j);
        if (!st.ok()) {
          std::fprintf(stderr, "sklad fiscal-sim: %s\n", st.message().c_str());
          code = 1;
          break;
        }
        written = j;
      }
    }
    pollfd p{0, POLLIN, 0};
    if (!input || ::poll(&p, 1, 100) <= 0) {
      if (!input) usleep(100000);
      continue;
    }
    char c;
    const ssize_t n = ::read(0, &c, 1);
    if (n <= 0) {
      input = false;  // run on without a keyboard until a signal
      continue;
    }
    if (c != '\n') {
      line += c;
      continue;
    }
    bool known = false;
    const sim::Mode m = sim::modeByName(line, &known);
    if (known) {
      s.setMode(m);
      std::printf("mode %s\n", line.c_str());
    } else if (line == "journal") {
      std::fputs(s.journal().c_str(), stdout);
    } else if (line == "frames") {
      std::printf("%zu frames\n", s.frames().size());
    } else if (line == "quit") {
      break;
    } else if (!line.empty()) {
      std::printf("? normal silent refuse garbage journal frames quit\n");
    }
    std::fflush(stdout);
    line.clear();
  }
  s.stop();
  if (!journal_file.empty() && code == 0 && s.journal() != written) {
    rt::Status st = rt::io::writeFileAtomic(rt::io::Fs::real(), journal_file, s.journal());
    if (!st.ok()) {
      std::fprintf(stderr, "sklad fiscal-sim: %s\n", st.message().c_str());
      code = 1;
    }
  }
  return code;
}

}  // namespace fiscal
