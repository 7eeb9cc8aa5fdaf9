#include "ksef/purchases.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ksef/config.h"
#include "ksef/invoice.h"
#include "rt/table/workarea.h"
#include "store/station.h"
#include "store/views.h"

namespace ksef {

namespace {

std::string iso(rt::Date d) {
  int y, m, dd;
  d.ymd(y, m, dd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
  return buf;
}

// KSeF numbers are digits, capitals and dashes; anything else never
// becomes part of a file name.
bool plainNumber(const std::string& n) {
  if (n.empty() || n.size() > 40) return false;
  for (char c : n)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}

std::string firmNip(shell::Session& s, const Config& c) {
  if (!c.nip.empty()) return nipDigits(c.nip, "");
  rt::table::WorkArea a(s.fs());
  if (!a.open(s.path("firma.dbf"), "firma", rt::table::Share::kShared).ok()) return "";
  std::string nip;
  if (a.goTo(1).ok())
    nip = nipDigits(rt::table::text(a, store::firma::REGON),
                    rt::table::text(a, store::firma::NIP_KRAJ));
  store::closeLogged(s, a);
  return nip;
}

}  // namespace

rt::Result<std::vector<ReceivedInvoice>> fetchPurchases(shell::Session& s, Transport& http,
                                                        rt::Date from, rt::Date to,
                                                        std::function<void(int)> sleep) {
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  auto token = readToken(s);
  if (!token.ok()) return token.status();
  Client c(*cfg, http, std::move(sleep));
  if (rt::Status st = c.authenticate(firmNip(s, *cfg), *token); !st.ok()) return st;
  auto list = c.received(iso(from), iso(to));
  if (!list.ok()) return list.status();
  std::error_code ec;
  std::filesystem::create_directories(
      std::filesystem::path(s.path("ksef\\zakupy\\x")).parent_path(), ec);
  for (const ReceivedInvoice& i : *list) {
    if (!plainNumber(i.ksef_number))
      return rt::Status::Corrupt("KSeF podal zly numer faktury: " + i.ksef_number.substr(0, 40));
    auto file = c.invoiceFile(i.ksef_number);
    if (!file.ok()) return file.status();
    const std::string path = s.path("ksef\\zakupy\\" + i.ksef_number + ".xml");
    const std::string tmp = path + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << *file;
      out.flush();
      if (!out) return rt::Status::Io("Nie moge zapisac " + path);
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) return rt::Status::Io("Nie moge zapisac " + path);
  }
  return list;
}

rt::Result<std::vector<ReceivedInvoice>> fetchPurchases(shell::Session& s, rt::Date from,
                                                        rt::Date to) {
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.status();
  auto http = curlTransport(cfg->ca_file);
  return fetchPurchases(s, *http, from, to);
}

}  // namespace ksef
