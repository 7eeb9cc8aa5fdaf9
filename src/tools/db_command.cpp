/*
 * Runs table maintenance from the command line: building, filling, listing, searching, checking
 * and mending tables and their indexes. dbCommand picks a command by its first word and passes the
 * operands to one function, whose return value is the result: 0 for success, 1 for a failure or a
 * negative answer, 2 for wrong usage. The commands share no state; each opens the files it needs.
 * A failed engine call usually ends the command through fail, which writes to stderr, while
 * listings go to stdout and can be redirected.
 */
#include "tools/db_command.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/dbf.h"
#include "rt/table/dbf_repair.h"
#include "rt/table/ntx.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "tools/csv.h"
#include "tools/db_values.h"
#include "tools/demo_data.h"

namespace tools {
namespace {

using rt::Status;
using rt::table::WorkArea;

const char kUsage[] =
    "usage: sklad db COMMAND …\n"
    "  create FILE \"NAME,T,len,dec,…\"     create a table from a field list\n"
    "  import FILE < data.csv             append rows (UTF-8 CSV, header = field names)\n"
    "  dump FILE [--deleted]              records as UTF-8 CSV\n"
    "  struct FILE                        the structure\n"
    "  index FILE.dbf FILE.ntx \"KEY\"      build an index\n"
    "  keys FILE.ntx                      keys with record numbers, in order\n"
    "  seek FILE.dbf FILE.ntx KEY         find a key\n"
    "  check FILE.dbf FILE.ntx…           exit 1 on a missing, extra or misordered key\n"
    "  repair FILE                        mend a table header: record count, last record\n"
    "                                     cut short, header length (original: FILE.dbf.bak)\n"
    "  mem FILE.mem                       variables of a MEM file\n"
    "  demo DIR [SIZE]                    a demo data directory (SIZE > 1: n stock items)\n";

int fail(const std::string& what) {
  std::fprintf(stderr, "sklad db: %s\n", what.c_str());
  return 1;
}

// Status text is converted to UTF-8 before printing; the string overload prints its text as it
// stands.
int fail(const Status& s) { return fail(rt::toUtf8(s.message())); }

int cmdCreate(const std::string& file, const std::string& fields) {
  std::string name = rt::table::withExtension(file, ".dbf");
  // parseStructure expects a table name ahead of the fields, which the operator's list does not
  // have. The "x" fills that place and goes no further, since only st->fields is used.
  auto st = rt::table::parseStructure("x," + rt::fromUtf8(fields));
  if (!st.ok()) return fail(st.status());
  Status s = rt::table::DbfFile::create(rt::io::Fs::real(), name, st->fields);
  if (!s.ok()) return fail(s);
  return 0;
}

int cmdImport(const std::string& file) {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto rows = parseCsv(text);
  if (!rows.ok()) return fail(rows.status());
  if (rows->empty()) return fail("no header line on standard input");
  WorkArea wa;
  Status s = wa.open(file);
  if (!s.ok()) return fail(s);
  const auto& header = rows->front();
  // Maps CSV column to table field: with the header "KOD,NAZWA" idx[0] is the field number of KOD
  // wherever it stands in the table. Columns may therefore come in any order, and a field the
  // header leaves out gets no put and stays as appendBlank made it.
  std::vector<int> idx;
  for (const auto& h : header) {
    int i = wa.fieldIndex(rt::trimAll(h));
    if (i < 0) return fail("no field " + h + " in " + file);
    idx.push_back(i);
  }
  // Every row is converted before anything is appended, so a bad value
  // leaves the table as it was.
  std::vector<std::vector<rt::Value>> values;
  for (size_t r = 1; r < rows->size(); ++r) {
    const auto& row = (*rows)[r];
    // parseCsv returns a blank line as one empty field; without this test a stray empty line in a
    // file of several columns would fail the count below.
    if (row.size() == 1 && row[0].empty()) continue;
    if (row.size() != header.size())
      return fail("line " + std::to_string(r + 1) + ": " + std::to_string(row.size()) +
                  " fields, the header has " + std::to_string(header.size()));
    std::vector<rt::Value> vals;
    for (size_t c = 0; c < row.size(); ++c) {
      auto v = valueFromText(wa.field(idx[c]), row[c]);
      if (!v.ok())
        return fail("line " + std::to_string(r + 1) + ", field " + header[c] + ": " +
                    v.status().message());
      vals.push_back(std::move(*v));
    }
    values.push_back(std::move(vals));
  }
  // Each record is committed and unlocked before the next is appended, so a failure part way
  // leaves the earlier rows in the table. Within a record the first bad status skips the remaining
  // steps and is the one reported; the commit comes before the unlock so that the record is
  // written while it is still held.
  for (const auto& vals : values) {
    s = wa.appendBlank();
    for (size_t c = 0; s.ok() && c < vals.size(); ++c) s = wa.put(idx[c], vals[c]);
    if (s.ok()) s = wa.commit();
    if (s.ok()) s = wa.unlock();
    if (!s.ok()) return fail(s);
  }
  s = wa.close();
  if (!s.ok()) return fail(s);
  std::fprintf(stderr, "%zu records appended\n", values.size());
  return 0;
}

int cmdDump(const std::string& file, bool with_deleted) {
  WorkArea wa;
  // Must be set before the walk, because goTop and skip decide which records the loop sees; the
  // "_deleted" column then tells the two kinds apart.
  wa.setShowDeleted(with_deleted);
  Status s = wa.open(file, {}, rt::table::Share::kShared);
  if (!s.ok()) return fail(s);
  std::vector<std::string> head;
  if (with_deleted) head.push_back("_deleted");
  for (int i = 0; i < wa.fieldCount(); ++i) head.push_back(wa.field(i).name);
  std::string out = csvRow(head);
  // The loop ends at the end of the table or on a bad status, and the test of s after it tells
  // which.
  for (s = wa.goTop(); s.ok() && !wa.eof(); s = wa.skip(1)) {
    std::vector<std::string> row;
    if (with_deleted) row.push_back(wa.deleted() ? "*" : "");
    for (int i = 0; i < wa.fieldCount(); ++i) {
      auto v = wa.get(i);
      if (!v.ok()) return fail(v.status().context("record " + std::to_string(wa.recno())));
      row.push_back(valueToText(wa.field(i), *v));
    }
    out += csvRow(row);
    // Text goes out whenever it passes 1 MiB (1 << 20 bytes), so the dump of a large table is
    // never held whole. An error further on can thus follow output that has already been written.
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  if (!s.ok()) return fail(s);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int cmdStruct(const std::string& file) {
  WorkArea wa;
  Status s = wa.open(file);
  if (!s.ok()) return fail(s);
  auto* t = wa.table();
  std::printf("file %s\nversion 0x%02X, %u records, header %d bytes, record %d bytes\n",
              t->path().c_str(), t->version(), wa.lastRec(), wa.headerLen(), wa.recordLen());
  std::printf("%-10s %s %5s %3s\n", "field", "T", "len", "dec");
  for (int i = 0; i < wa.fieldCount(); ++i) {
    const auto& f = wa.field(i);
    std::printf("%-10s %c %5d %3d\n", f.name.c_str(), static_cast<char>(f.type), f.len, f.dec);
  }
  std::printf("%s\n", rt::toUtf8(wa.structureText("")).c_str());
  return 0;
}

int cmdIndex(const std::string& dbf, const std::string& ntx, const std::string& key) {
  WorkArea wa;
  Status s = wa.open(dbf);
  if (!s.ok()) return fail(s);
  // The key expression is converted from UTF-8 like the field list in cmdCreate, so that letters
  // outside ASCII reach the engine in its own encoding.
  s = wa.orderCreate(ntx, rt::fromUtf8(key));
  if (s.ok()) s = wa.close();
  if (!s.ok()) return fail(s);
  return 0;
}

int cmdKeys(const std::string& ntx) {
  auto f = rt::table::NtxFile::open(rt::io::Fs::real(), ntx, false);
  if (!f.ok()) return fail(f.status());
  std::string out;
  Status s = (*f)->walk([&](std::string_view key, uint32_t recno) {
    out += printableKey(key);
    out += '\t';
    out += std::to_string(recno);
    out += '\n';
    // The same piecewise output as in cmdDump, done inside the callback; returning true lets the
    // walk go on to the next key.
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    return true;
  });
  // Written before the status is looked at, so when the walk breaks off the keys gathered up to
  // that point are still shown, followed by the error.
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!s.ok()) return fail(s);
  return 0;
}

int cmdSeek(const std::string& dbf, const std::string& ntx, const std::string& key) {
  WorkArea wa;
  Status s = wa.open(dbf);
  if (s.ok()) s = wa.orderAdd(ntx);
  // The index must be the controlling order before the seek, which searches the order in force.
  // Its key expression also goes to seekValue with the operator's text to make the value searched
  // for.
  if (s.ok()) s = wa.setOrder(1);
  if (!s.ok()) return fail(s);
  auto v = seekValue(wa.orderKey(1), key);
  if (!v.ok()) return fail(v.status());
  s = wa.seek(*v);
  if (!s.ok()) return fail(s);
  // A missing key returns 1 just as an error does; the difference is that this answer goes to
  // stdout and errors go to stderr.
  if (!wa.found()) {
    std::printf("not found\n");
    return 1;
  }
  std::vector<std::string> head{"_recno"}, row{std::to_string(wa.recno())};
  for (int i = 0; i < wa.fieldCount(); ++i) {
    head.push_back(wa.field(i).name);
    auto fv = wa.get(i);
    if (!fv.ok()) return fail(fv.status());
    row.push_back(valueToText(wa.field(i), *fv));
  }
  std::printf("%s%s", csvRow(head).c_str(), csvRow(row).c_str());
  return 0;
}

int cmdCheck(const std::string& dbf, const std::vector<std::string>& ntxs) {
  WorkArea wa;
  Status s = wa.open(dbf);
  if (!s.ok()) return fail(s);
  int bad = 0;
  for (const auto& n : ntxs) {
    // The page structure first: a damaged file cannot be attached at all.
    auto f = rt::table::NtxFile::open(rt::io::Fs::real(), n, false);
    Status fs = f.ok() ? (*f)->check() : f.status();
    // Only a file whose pages passed is attached. The loop carries on after a bad one, so a single
    // run reports on every index named.
    if (fs.ok()) fs = wa.orderAdd(n);
    if (!fs.ok()) {
      std::printf("%s: %s\n", n.c_str(), rt::toUtf8(fs.message()).c_str());
      ++bad;
    }
  }
  // Keys are compared with the records only when all the files were attached. With two indexes of
  // which one is damaged, that one is named, the comparison is left out and the result is 1.
  if (bad == 0) {
    s = wa.checkOrders();
    if (!s.ok()) {
      std::printf("%s\n", rt::toUtf8(s.message()).c_str());
      ++bad;
    }
  }
  if (bad) {
    std::printf("the index needs a rebuild\n");
    return 1;
  }
  std::printf("ok: %u records, %zu index file(s) agree\n", wa.lastRec(), ntxs.size());
  return 0;
}

// The repair routine needs the table to itself and writes nothing it cannot
// finish; here it only reports. Exit 0 means the table opens and kept every
// whole record.
int cmdRepair(const std::string& file) {
  const std::string name = rt::table::withExtension(file, ".dbf");
  auto rep = rt::table::repairDbf(rt::io::Fs::real(), name);
  if (!rep.ok()) return fail(rep.status());
  if (rep->faults.empty()) {
    std::printf("%s: nothing to repair (%u records)\n", name.c_str(), rep->records);
    return 0;
  }
  for (const std::string& f : rep->faults) std::printf("%s: %s\n", name.c_str(), f.c_str());
  std::printf("repaired: %u records kept, the original is in %s\n", rep->records,
              rep->backup.c_str());
  // The path is set only when the repair put aside the bytes of an incomplete record.
  if (!rep->partial.empty())
    std::printf("the bytes of the record cut short are in %s\n", rep->partial.c_str());
  return 0;
}

int cmdMem(const std::string& file) {
  auto vars = loadMemFile(file);
  if (!vars.ok()) return fail(vars.status());
  // loadMemFile has already read all the variables into memory, so the text is built in one piece
  // without the flushing used for tables.
  std::string out = csvRow({"name", "type", "value"});
  for (const auto& [name, v] : *vars)
    out += csvRow({name, std::string(1, static_cast<char>(v.type())), memValueText(v)});
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

// Expects argv to start at the command word: for "sklad db dump tw.dbf" argv[0] is "dump" and argc
// is 2.
int dbCommand(int argc, char** argv) {
  std::vector<std::string> a(argv, argv + argc);
  // The count includes the command word, so need(3) asks for two operands. A command with too few
  // matches none of the tests below and ends at the usage text with 2, like an unknown one; this
  // also keeps each a[n] within range.
  auto need = [&](size_t n) { return a.size() >= n; };
  if (a.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& cmd = a[0];
  if (cmd == "create" && need(3)) return cmdCreate(a[1], a[2]);
  if (cmd == "import" && need(2)) return cmdImport(a[1]);
  // The option is recognised only straight after the file name; any other word there is ignored.
  if (cmd == "dump" && need(2)) return cmdDump(a[1], a.size() > 2 && a[2] == "--deleted");
  if (cmd == "struct" && need(2)) return cmdStruct(a[1]);
  if (cmd == "index" && need(4)) return cmdIndex(a[1], a[2], a[3]);
  if (cmd == "keys" && need(2)) return cmdKeys(a[1]);
  if (cmd == "seek" && need(4)) return cmdSeek(a[1], a[2], a[3]);
  // Everything after the table name is an index file, and need(3) guarantees at least one.
  if (cmd == "check" && need(3)) return cmdCheck(a[1], {a.begin() + 2, a.end()});
  if (cmd == "repair" && need(2)) return cmdRepair(a[1]);
  if (cmd == "mem" && need(2)) return cmdMem(a[1]);
  // Without a SIZE the demo gets 1; a word that is not a number arrives as 0.
  if (cmd == "demo" && need(2))
    return demoCommand(a[1], a.size() > 2 ? std::atoi(a[2].c_str()) : 1);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace tools
