#include "fiscal/simulator.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rt/core/xtext.h"

namespace fiscal::sim {

namespace {

constexpr double kCent = 0.005;

double number(std::string_view text) {
  const std::string t = rt::trimAll(text);
  return std::strtod(t.c_str(), nullptr);
}

double r2(double x) { return std::round(x * 100 + (x >= 0 ? 1e-8 : -1e-8)) / 100; }

std::vector<std::string> split(std::string_view text, char by) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t next = text.find(by, at);
    if (next == std::string_view::npos) {
      parts.emplace_back(text.substr(at));
      break;
    }
    parts.emplace_back(text.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

std::string money(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

// The POSNET tax groups 0..6 stand for the letters A..G.
char letterOfGroup(std::string_view g) {
  const int n = std::atoi(std::string(g).c_str());
  return n >= 0 && n <= 6 ? static_cast<char>('A' + n) : '?';
}

std::string param(const Frame& f, std::string_view name) {
  for (const std::string& p : f.params)
    if (p.size() >= name.size() && std::string_view(p).substr(0, name.size()) == name)
      return p.substr(name.size());
  return "";
}

}  // namespace

Printer::Printer() {
  rates_ = {{'A', 23}, {'B', 8}, {'C', 0}, {'D', 5}, {'E', 0}, {'F', 0}, {'G', -1}, {'Z', -1}};
}

double Printer::rate(char letter) const {
  auto it = rates_.find(letter);
  return it == rates_.end() ? -1 : it->second;
}

std::string Printer::feed(std::string_view bytes) {
  std::string reply;
  for (Frame& f : reader_.feed(bytes)) {
    frames_.push_back(f);
    reply += handle(f);
  }
  return reply;
}

std::string Printer::handle(const Frame& f) {
  const bool status_query = f.kind == Frame::Kind::kEscP && f.body == "0#n";
  if (status_query) {
    switch (mode_) {
      case Mode::kSilent:
        return "";
      case Mode::kGarbage:
        return std::string("\xff\x00?#garbage\x1b", 11);
      default:
        return std::string(1, static_cast<char>(kStatusBase | (fiscal_ ? kFiscalBit : 0) |
                                                (accepted_ ? kAcceptedBit : 0)));
    }
  }
  std::string why;
  bool ok;
  if (mode_ == Mode::kRefuse) {
    ok = false;
    why = "refusing every command";
  } else if (!f.valid) {
    ok = false;
    why = f.kind == Frame::Kind::kEscP ? "wrong checksum" : "wrong CRC";
    if (in_receipt_) receipt_failed_ = true;
  } else if (f.kind == Frame::Kind::kEscP) {
    ok = escCommand(f.body, &why);
  } else {
    ok = posnetCommand(f, &why);
  }
  accepted_ = ok;
  if (!ok) {
    std::string shown;
    for (unsigned char c : f.raw) shown += c >= 0x20 && c < 0x7F ? std::string(1, c) : "·";
    refusals_.push_back(why + ": " + shown);
  }
  return "";
}

bool Printer::addLine(Line l, std::string* why) {
  if (!in_receipt_) return *why = "a line outside a receipt", false;
  if (rate(l.letter) == -1 && l.letter != 'G' && l.letter != 'Z')
    return *why = std::string("unknown PTU letter ") + l.letter, false;
  if (l.qty <= 0 || l.value < 0 || l.price < 0) {
    receipt_failed_ = true;
    return *why = "a line not positive", false;
  }
  open_.lines.push_back(std::move(l));
  return true;
}

bool Printer::close(double total, double paid, const std::string& payment, std::string* why) {
  if (!in_receipt_) return *why = "closing without a receipt", false;
  in_receipt_ = false;
  double sum = 0;
  std::map<char, double> gross;
  for (const Line& l : open_.lines) {
    const double v = (l.returned ? -1 : 1) * (l.value - l.discount);
    sum += v;
    gross[l.letter] += v;
  }
  if (receipt_failed_) {
    ++day_.cancelled;
    return *why = "the receipt had a refused line", false;
  }
  if (std::fabs(r2(sum) - r2(total)) > kCent) {
    ++day_.cancelled;
    return *why = "total " + money(total) + " is not the sum of the lines " + money(sum), false;
  }
  open_.total = r2(total);
  open_.paid = paid;
  open_.payment = payment;
  open_.gross = gross;
  open_.number = next_number_++;
  ++day_.receipts;
  for (auto& [letter, g] : gross) day_.gross[letter] += g;
  receipts_.push_back(open_);
  journal_ += receiptText(open_);
  return true;
}

std::string Printer::receiptText(const Receipt& r) const {
  std::string t = "PARAGON FISKALNY nr " + std::to_string(r.number) + "\n";
  for (const std::string& h : r.header) t += "  " + rt::trimRight(h) + "\n";
  for (const Line& l : r.lines) {
    t += "  " + rt::trimRight(l.name) + "  " + rt::trimAll(rt::strNum(l.qty, 12, 3)) + " x " +
         money(l.price) + " = " + (l.returned ? "-" : "") + money(l.value) + " " + l.letter + "\n";
    if (l.discount != 0) t += "    rabat -" + money(l.discount) + "\n";
  }
  for (const auto& [letter, g] : r.gross) {
    const double rate = this->rate(letter);
    const double vat = rate > 0 ? r2(g - g / (1 + rate / 100)) : 0;
    t += "  SPRZEDAZ " + std::string(1, letter) + " " + money(g) + "  PTU " + money(vat) + "\n";
  }
  t += "  SUMA PLN " + money(r.total) + "  " + r.payment + " " + money(r.paid) + "\n";
  return t;
}

void Printer::dailyReport() {
  ++reports_;
  std::string t = "RAPORT DOBOWY nr " + std::to_string(reports_) + "\n";
  double total = 0, vat_total = 0;
  for (const auto& [letter, g] : day_.gross) {
    const double rate = this->rate(letter);
    const double vat = rate > 0 ? r2(g - g / (1 + rate / 100)) : 0;
    t += "  " + std::string(1, letter) + " " +
         (rate < 0 ? std::string("zw") : rt::trimAll(rt::strNum(rate, 3, 0)) + "%") + "  brutto " +
         money(g) + "  PTU " + money(vat) + "\n";
    total += g;
    vat_total += vat;
  }
  t += "  RAZEM brutto " + money(total) + "  PTU " + money(vat_total) + "\n";
  t += "  paragony " + std::to_string(day_.receipts) + ", anulowane " +
       std::to_string(day_.cancelled) + "\n";
  journal_ += t;
  day_ = Day{};
}

bool Printer::escCommand(const std::string& body, std::string* why) {
  const std::string cmd = fiscal::escCommand(body);
  if (cmd.empty()) return *why = "no command", false;
  const size_t at = body.find(cmd);
  const std::string params = body.substr(0, at);
  const std::string rest = body.substr(at + 2);
  const std::vector<std::string> p = split(params, ';');
  const std::vector<std::string> fields = split(rest, '\r');

  if (cmd == "$h") {
    if (in_receipt_) return *why = "a receipt is already open", false;
    in_receipt_ = true;
    receipt_failed_ = false;
    open_ = Receipt{};
    for (size_t i = 0; i + 1 < fields.size(); ++i) open_.header.push_back(fields[i]);
    return true;
  }
  if (cmd == "$l") {
    if (fields.size() < 3) return *why = "a line without its fields", false;
    Line l;
    l.name = fields[0];
    l.qty = number(fields[1]);
    const std::vector<std::string> nums = split(fields[2], '/');
    if (nums.size() < 3 || nums[0].size() != 1)
      return *why = "a line without PTU/price/value", false;
    l.letter = nums[0][0];
    l.price = number(nums[1]);
    l.value = number(nums[2]);
    if (p.size() >= 2 && p[1] == "1" && nums.size() >= 4) l.discount = number(nums[3]);
    l.returned = !p.empty() && p[0] == "0";
    return addLine(std::move(l), why);
  }
  if (cmd == "$e") {
    if (params == "0") {
      if (!in_receipt_) return *why = "cancel without a receipt", false;
      in_receipt_ = false;
      ++day_.cancelled;
      journal_ += "PARAGON ANULOWANY\n";
      return true;
    }
    const std::vector<std::string> nums = split(fields.back(), '/');
    if (nums.size() < 2) return *why = "a closing without its amounts", false;
    return close(number(nums[1]), number(nums[0]), "GOTOWKA", why);
  }
  if (cmd == "$x") {
    const size_t crs = rest.find(std::string(9, '\r'));
    if (crs == std::string::npos) return *why = "payment forms without the total", false;
    const std::vector<std::string> nums = split(rest.substr(crs + 9), '/');
    const bool card = p.size() > 5 && p[5] == "1";
    const bool cash = p.size() > 4 && p[4] == "1";
    return close(number(nums[0]), number(nums[0]), card ? "KARTA" : cash ? "GOTOWKA" : "INNA", why);
  }
  if (cmd == "$y") {
    const std::vector<std::string> nums = split(fields.back(), '/');
    return close(number(nums[0]), number(nums[0]), "GOTOWKA", why);
  }
  if (cmd == "$d") {
    if (params == "6" || params == "10") {
      journal_ += std::string(params == "6" ? "KAUCJA POBRANA " : "KAUCJA ZWROCONA ") +
                  money(number(split(rest, '/')[0])) + "\n";
    }
    return true;
  }
  if (cmd == "#r") {
    if (in_receipt_) return *why = "a daily report with a receipt open", false;
    dailyReport();
    return true;
  }
  if (cmd == "#i" || cmd == "#d") {
    const double amount = number(split(rest, '/')[0]);
    (cmd == "#i" ? day_.cash_in : day_.cash_out) += amount;
    journal_ += std::string(cmd == "#i" ? "WPLATA " : "WYPLATA ") + money(amount) + "\n";
    return true;
  }
  if (cmd == "#e" || cmd == "#o" || cmd == "#k" || cmd == "#t" || cmd == "$c" || cmd == "$f" ||
      cmd == "$z")
    return true;
  return *why = "unknown command " + cmd, false;
}

bool Printer::posnetCommand(const Frame& f, std::string* why) {
  const std::string& w = f.word;
  if (w == "trinit" || w == "trfvinit") {
    if (in_receipt_) return *why = "a receipt is already open", false;
    in_receipt_ = true;
    receipt_failed_ = false;
    open_ = Receipt{};
    return true;
  }
  if (w == "trline") {
    Line l;
    l.name = param(f, "na");
    l.letter = letterOfGroup(param(f, "vt"));
    l.price = number(param(f, "pr")) / 100;
    l.qty = number(param(f, "il"));
    l.value = r2(l.price * l.qty);
    return addLine(std::move(l), why);
  }
  if (w == "trpayment") {
    if (!in_receipt_) return *why = "a payment outside a receipt", false;
    if (param(f, "re") != "1") open_.payment = param(f, "ty") == "0" ? "GOTOWKA" : "INNA";
    return true;
  }
  if (w == "trend") {
    const std::string how = open_.payment.empty() ? "GOTOWKA" : open_.payment;
    return close(number(param(f, "to")) / 100, number(param(f, "fp")) / 100, how, why);
  }
  if (w == "dailyrep") {
    if (in_receipt_) return *why = "a daily report with a receipt open", false;
    dailyReport();
    return true;
  }
  if (w == "cash") {
    const double amount = number(param(f, "kw")) / 100;
    (param(f, "wp") == "T" ? day_.cash_in : day_.cash_out) += amount;
    return true;
  }
  if (w == "periodicrepbydates" || w == "shiftrep" || w == "cashstaterep" || w == "opendrwr" ||
      w == "rtcset" || w == "trftrln" || w == "trftrend")
    return true;
  return *why = "unknown command " + w, false;
}

rt::Result<std::unique_ptr<Simulator>> Simulator::onPty() {
  auto pty = rt::io::PtyPair::open();
  if (!pty.ok()) return pty.status();
  std::unique_ptr<Simulator> sim(new Simulator());
  sim->pty_ = std::make_unique<rt::io::PtyPair>(std::move(*pty));
  sim->device_ = sim->pty_->slavePath();
  sim->thread_ = std::thread([p = sim.get()] { p->run(); });
  return sim;
}

rt::Result<std::unique_ptr<Simulator>> Simulator::onTcp(int port) {
  auto l = rt::io::TcpListener::listenLocal(port);
  if (!l.ok()) return l.status();
  std::unique_ptr<Simulator> sim(new Simulator());
  sim->tcp_port_ = l->port();
  sim->listener_ = std::make_unique<rt::io::TcpListener>(std::move(l).value());
  sim->device_ = "127.0.0.1";
  sim->thread_ = std::thread([p = sim.get()] { p->run(); });
  return sim;
}

Simulator::~Simulator() { stop(); }

void Simulator::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void Simulator::run() {
  if (pty_) {
    serve(pty_->master());
    return;
  }
  while (!stop_) {
    auto c = listener_->accept(50);
    if (c.ok()) serve(c->get());
  }
}

// Until stopped, or until a TCP station hangs up.
void Simulator::serve(int fd) {
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 50);
    if (r <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0 && !pty_) return;
    if (n <= 0) {
      usleep(10000);  // a pseudo-terminal between two users of its slave
      continue;
    }
    const std::string reply = with([&](Printer& pr) { return pr.feed(std::string_view(buf, n)); });
    if (!reply.empty()) (void)rt::io::writeAll(fd, reply, 1000);
  }
}

Mode modeByName(std::string_view word, bool* known) {
  *known = true;
  if (word == "silent") return Mode::kSilent;
  if (word == "refuse") return Mode::kRefuse;
  if (word == "garbage") return Mode::kGarbage;
  if (word == "normal") return Mode::kNormal;
  *known = false;
  return Mode::kNormal;
}

}  // namespace fiscal::sim
