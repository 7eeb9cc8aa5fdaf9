// A fiscal printer of both protocols in software, for tests, training and
// a shop without its printer at hand. Printer is the device: it reads the
// frames of a byte stream, checks every checksum, keeps the receipts of the
// day with their VAT per rate, prints the daily report and answers the
// status query; it can be told to stay silent, refuse every command or
// answer garbage. Simulator puts a Printer on a pseudo-terminal (its slave
// is the station's serial device) or on a TCP port of 127.0.0.1 (the
// station's proxy), in a thread of its own.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fiscal/frames.h"
#include "rt/core/status.h"
#include "rt/io/streams.h"

namespace fiscal::sim {

enum class Mode { kNormal, kSilent, kRefuse, kGarbage };

// The status byte: 0x60 with 8 in fiscal mode and 4 when the last command
// was accepted (the two bits the driver reads).
inline constexpr unsigned char kStatusBase = 0x60, kFiscalBit = 8, kAcceptedBit = 4;

struct Line {
  std::string name;
  double qty = 0, price = 0, value = 0, discount = 0;
  char letter = 'A';
  bool returned = false;  // a line "0": a return of packaging or goods
};

struct Receipt {
  int number = 0;
  std::vector<std::string> header;
  std::vector<Line> lines;
  double total = 0, paid = 0;
  std::string payment;           // "GOTOWKA", "KARTA", "INNA"
  std::map<char, double> gross;  // per PTU letter
};

struct Day {
  int receipts = 0, cancelled = 0;
  std::map<char, double> gross;
  double cash_in = 0, cash_out = 0;
};

class Printer {
 public:
  Printer();
  // Bytes from the station; the printer's answer (often none).
  std::string feed(std::string_view bytes);

  void setMode(Mode m) { mode_ = m; }
  Mode mode() const { return mode_; }
  void setFiscal(bool on) { fiscal_ = on; }

  const std::vector<Frame>& frames() const { return frames_; }
  const std::vector<Receipt>& receipts() const { return receipts_; }
  // Commands refused, with why, in order.
  const std::vector<std::string>& refusals() const { return refusals_; }
  bool lastAccepted() const { return accepted_; }
  const Day& day() const { return day_; }
  // The journal as the printer's roll would show it: receipts, the VAT
  // totals per rate, the daily reports.
  std::string journal() const { return journal_; }
  // The VAT rate of a PTU letter (percent; negative: exempt).
  double rate(char letter) const;

 private:
  std::string handle(const Frame& f);
  bool escCommand(const std::string& body, std::string* why);
  bool posnetCommand(const Frame& f, std::string* why);
  bool addLine(Line l, std::string* why);
  bool close(double total, double paid, const std::string& payment, std::string* why);
  void dailyReport();
  std::string receiptText(const Receipt& r) const;

  Mode mode_ = Mode::kNormal;
  bool fiscal_ = true;
  bool accepted_ = true;
  bool in_receipt_ = false;
  bool receipt_failed_ = false;
  Receipt open_;
  int next_number_ = 1, reports_ = 0;
  std::map<char, double> rates_;
  Day day_;
  FrameReader reader_;
  std::vector<Frame> frames_;
  std::vector<Receipt> receipts_;
  std::vector<std::string> refusals_;
  std::string journal_;
};

class Simulator {
 public:
  static rt::Result<std::unique_ptr<Simulator>> onPty();
  // Port 0: one the system picks.
  static rt::Result<std::unique_ptr<Simulator>> onTcp(int port);
  ~Simulator();

  // The slave's path, or "127.0.0.1".
  const std::string& device() const { return device_; }
  int tcpPort() const { return tcp_port_; }

  // The printer under the simulator's lock.
  template <class F>
  auto with(F&& f) {
    std::lock_guard<std::mutex> g(mu_);
    return f(printer_);
  }
  void setMode(Mode m) {
    with([m](Printer& p) { p.setMode(m); });
  }
  // A copy of what the printer has taken so far.
  std::vector<Frame> frames() {
    return with([](Printer& p) { return p.frames(); });
  }
  std::vector<Receipt> receipts() {
    return with([](Printer& p) { return p.receipts(); });
  }
  std::string journal() {
    return with([](Printer& p) { return p.journal(); });
  }
  void stop();

 private:
  Simulator() = default;
  void run();
  void serve(int fd);

  std::mutex mu_;
  Printer printer_;
  std::unique_ptr<rt::io::PtyPair> pty_;
  std::unique_ptr<rt::io::TcpListener> listener_;
  std::string device_;
  int tcp_port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Parses "--silent" style words and the journal file of `sklad fiscal-sim`.
Mode modeByName(std::string_view word, bool* known);

}  // namespace fiscal::sim
