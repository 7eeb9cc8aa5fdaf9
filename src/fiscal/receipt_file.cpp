#include "fiscal/receipt_file.h"

#include <iconv.h>

#include <cmath>
#include <map>

#include "fiscal/driver.h"
#include "fiscal/frame_text.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/fields.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace fiscal {

namespace {

double R(double x) { return shell::NEWROUND(x, 2); }

std::string blanksToUnderscore(std::string t) {
  for (char& c : t)
    if (c == ' ') c = '_';
  return t;
}

// CP852 text in code page 1250, as the outside program reads it.
std::string to1250(std::string_view cp852) {
  const std::string utf8 = rt::toUtf8(frameText(cp852));
  iconv_t cd = iconv_open("CP1250//TRANSLIT", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(cp852);
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size(), out_left = out.size();
  char* o = out.data();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) {
      if (out_left == 0) break;
      *o++ = '?', --out_left;  // a character 1250 lacks
      ++in, --in_left;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string receiptFileName(shell::Session& s) {
  shell::Vars& v = s.vars();
  const std::string nrd = v[shell::M_NRD];
  const std::string stem = v[shell::M_RD] + (nrd.size() > 2 ? nrd.substr(2, 6) : "");
  return "DF_TXT\\" + safeFileName(blanksToUnderscore(stem)) + "." +
         safeFileName(blanksToUnderscore(v[shell::M_NR]));
}

bool writeReceiptFile(shell::Session& s, const std::vector<ReceiptLine>& lines) {
  shell::Vars& v = s.vars();
  const std::string name = receiptFileName(s);
  if (rt::Status st = s.fs().makeDirs(s.path("DF_TXT")); !st.ok()) {
    store::showMessage(s, "DF_TXT: " + st.message(), 3);
    return false;
  }
  store::showMessage(s, v[shell::M_RD] + " do FISKALNEJ", 1);
  const std::string today = s.today().dtoc(), now = s.clock().time();
  std::string text;
  double total = 0;
  int n = 0;
  auto field = [&text](std::string_view f) { text += frameText(f) + "\t"; };
  for (const ReceiptLine& l : lines) {
    if (l.ILOSC == 0) continue;
    field(v[shell::M_DATA].dtoc());
    field(v[shell::M_RD]);
    field(v[shell::M_NRD]);
    field(rt::strNum(++n, 4, 0));
    field(v[shell::M_ODB]);
    text += to1250(l.MAG) + "\t" + to1250(l.INDEKS) + "\t" + to1250(l.NAZWA) + "\t";
    field(l.JM);
    field(l.PODATEK0);
    field(rt::strNum(l.ILOSC, 14, 3));
    field(rt::strNum(l.CENA, 12, 2));
    field(v[shell::M_SPZ]);
    field(rt::strNum(v[shell::M_TEZ], 3, 0));
    field(v[shell::M_WALUTA]);
    field(rt::strNum(v[shell::M_KURS], 12, 6));
    field(today);
    field(now);
    text += "\r\n";
    total += R(l.ILOSC * l.CENA);
  }
  text += "*" + rt::strNum(total, 14, 2) + "\t" + rt::strNum(v[shell::M_WPLACA], 14, 2) + "\r\n";
  rt::Status st = rt::io::writeFileAtomic(s.fs(), s.path(name), text);
  if (!st.ok()) {
    store::showMessage(s, "Nie zapisano " + name + ": " + st.message(), 3);
    return false;
  }
  return true;
}

bool DF_TXT(shell::Session& s) { return writeReceiptFile(s, linesFromWorkingTable(s)); }

bool SD_FISK(shell::Session& s) {
  store::showMessage(s, "Sprawdzam paragony ...", -1);
  rt::table::WorkArea& dow = s.areas().area(store::kDowArea);
  if (!dow.used()) return true;
  const bool by_list = shell::marker(s, shell::Marker::kGroszFd);
  std::string list = "," + rt::trimAll(s.vars()[shell::J_DF]) + ",";
  std::erase(list, ' ');
  struct Row {
    uint32_t recno;
    std::string key;  // date, R_P, S_Z, RD
    int rate;
    double podatek;
  };
  std::map<std::string, std::vector<Row>> days;  // by date, in order dow2
  std::map<std::string, std::string> last_key;
  std::map<std::string, std::map<int, double>> gross, vat;
  if (dow.orderCount() >= 2 && !dow.setOrder(2).ok()) return false;
  using namespace store;
  for (rt::Status st = dow.goTop(); st.ok() && !dow.eof(); st = dow.skip(1)) {
    const std::string rp = get(dow, dow::R_P), sz = get(dow, dow::S_Z), rd = get(dow, dow::RD);
    if (rp + sz != "RS" || rt::trimAll(get(dow, dow::NB)) != "B") continue;
    const std::string kind = rt::trimAll(rd);
    const bool wanted =
        by_list ? (kind == "SD" || list.find("," + kind + ",") != std::string::npos) : rd == "SD ";
    if (!wanted) continue;
    const std::string code = rt::trimAll(get(dow, dow::PODATEK0));
    const double r = std::atof(code.c_str());
    if (code.empty() || r != std::floor(r) || r < 1 || r > 25) continue;
    const std::string date = get(dow, dow::DATA).dtos();
    const std::string key = date + rp + sz + rd;
    days[date].push_back(Row{dow.recno(), key, static_cast<int>(r), get(dow, dow::PODATEK)});
    last_key[date] = key;
    gross[date][static_cast<int>(r)] += get(dow, dow::WARTOSC);
    vat[date][static_cast<int>(r)] += get(dow, dow::PODATEK);
  }
  bool ok = true;
  for (auto& [date, rows] : days) {
    std::map<int, double> diff;
    for (auto& [r, b] : gross[date]) {
      const double d = R(R(b) - R(b / (1 + r / 100.0)) - R(vat[date][r]));
      if (std::fabs(d) >= 0.005) diff[r] = d;
    }
    if (diff.empty()) continue;
    store::Edit e(s, 10);
    for (const Row& row : rows) {
      auto it = diff.find(row.rate);
      if (row.key != last_key[date] || it == diff.end()) continue;
      e.record(dow, row.recno)
          .change(store::dow::PODATEK, rt::Value(row.podatek),
                  rt::Value(R(row.podatek + it->second)));
      diff.erase(it);
    }
    if (rt::Status st = e.write(); !st.ok()) {
      store::showEditFailure(s, st);
      ok = false;
    }
  }
  (void)dow.setOrder(1);
  (void)dow.goTop();
  return ok;
}

}  // namespace fiscal
