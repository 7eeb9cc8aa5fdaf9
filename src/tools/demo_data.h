// The demo data directory and the large data sets of the benchmarks, made
// by one generator: the company record, operator "0" without a password,
// the standard document kinds, stock items in two warehouses with Polish
// names, prices and VAT rates of the installation, the five party
// registers with valid tax and bank account numbers, and, when asked, the
// documents of the period with their lines, settlement items and the
// turnover they leave on the parties and the stock. Every table comes from
// the table catalogue, so the directory is what the program itself would
// have created, and its indexes are built from the same catalogue.
#pragma once

#include <source_location>
#include <string>

#include "rt/core/status.h"

namespace shell {
class Session;
}

namespace tools {

struct DemoSize {
  int items = 320;      // stock records (warehouses "1" and "2")
  int customers = 40;   // zo
  int suppliers = 15;   // zd
  int employees = 5;    // zp
  int others = 4;       // zf
  int notes = 6;        // zn (working directory)
  int documents = 30;   // invoices and goods received notes of the period
  int max_lines = 6;    // lines per document, 1 to max_lines
  bool indexes = true;  // build every index (else the first start re-indexes)
};

// Size 1 is the demo; a larger size n gives n stock items with parties and
// documents in proportion (n / 10 customers, n / 5 documents).
DemoSize demoSize(int size);

// Fills the data root of `s` (which must hold no company table yet) for
// the period of today's date: BMR "mm.rr", tables in "rr\mm". Leaves no
// table open and HH set to the period.
rt::Status makeDemo(shell::Session& s, const DemoSize& z,
                    std::source_location from = std::source_location::current());

// A Polish tax number (NIP) with its check digit, "123-456-32-18".
std::string demoNip(unsigned seed);
// Whether the ten digits of a NIP carry a valid check digit.
bool nipValid(std::string_view text);
// A Polish bank account number (NRB, 26 digits in groups) with valid
// check digits.
std::string demoAccount(unsigned seed);
bool accountValid(std::string_view text);

// `sklad db demo DIR [SIZE]`: the exit code.
int demoCommand(const std::string& dir, int size);

}  // namespace tools
