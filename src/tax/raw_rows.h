// Tables read record by record from their raw bytes, read-only: the tax
// reports read whole periods, and a parse per field into a value object
// would cost more than the reading itself.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "rt/core/date.h"
#include "rt/core/status.h"
#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "shell/base/session.h"

namespace tax {

class Rows {
 public:
  rt::Status open(shell::Session& s, const std::string& system_name) {
    name_ = system_name;
    const std::string path = s.path(system_name + ".dbf");
    if (!s.fs().exists(path)) return rt::Status::NotFound("Brak pliku " + system_name);
    auto f = rt::table::DbfFile::open(s.fs(), path,
                                      {.share = rt::table::Share::kShared, .read_only = true});
    if (!f.ok()) return rt::Status::Io("Problem z otwarciem " + system_name);
    f_ = std::move(*f);
    return rt::Status::Ok();
  }
  ~Rows() {
    if (f_) (void)f_->close();  // a read-only open writes nothing at its close
  }
  uint32_t count() const { return f_->recCount(); }
  rt::Status read(uint32_t n) {
    rt::Status st = f_->read(n);
    if (!st.ok()) return rt::Status::Io("Problem z odczytem " + name_ + ": " + st.message());
    return st;
  }
  bool deleted() const { return f_->deleted(); }
  int index(std::string_view field) const { return f_->fieldIndex(field); }
  std::string text(int i) const { return i < 0 ? std::string() : std::string(f_->raw(i)); }
  double number(int i) const {
    if (i < 0) return 0;
    const std::string t = rt::trimAll(f_->raw(i));
    return t.empty() ? 0 : std::strtod(t.c_str(), nullptr);
  }
  rt::Date date(int i) const { return i < 0 ? rt::Date() : rt::Date::fromDtos(f_->raw(i)); }

 private:
  std::string name_;
  std::unique_ptr<rt::table::DbfFile> f_;
};

}  // namespace tax
