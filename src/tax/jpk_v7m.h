// The monthly tax file JPK_V7M with its declaration: version (2) for the
// periods up to January 2026, version (3), whose every row carries its
// KSeF number or OFF, BFK or DI, from February 2026. Built from the same
// rows as JPK_VAT(1); the declaration's fields in whole zloty are summed
// from the rows. A file is offered only after the schema passed it.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "rt/core/status.h"
#include "shell/base/session.h"
#include "tax/jpk_rows.h"
#include "tax/jpk_validate.h"

namespace tax {

// The form of a month: (3) from 02.2026, (2) from 01.2022 (older months
// have no JPK_V7M; 0 then).
int v7mVersion(int year, int month);

struct V7mOptions {
  int year = 0, month = 0;
  int cel = 1;         // 1 a new file, 2 a correction
  double surplus = 0;  // P_39: the surplus carried over from the previous declaration
};

// The declaration's fields by number (P_10 ... P_62) in whole zloty.
std::map<int, double> declaration(const std::vector<JpkRow>& rows, double surplus);

// Whether a row's amounts count in the declaration and the control sums
// (an invoice to a receipt is listed only: the receipts already hold it).
bool counted(const JpkRow& r);

// The KSeF element of a row: "NrKSeF" with the stored number, or the
// marker OFF, BFK or DI, chosen by rule when nothing is stored: DI for
// documents that are not invoices (receipts, internal), BFK otherwise.
std::pair<std::string, std::string> ksefElement(const JpkRow& r);
// Whether the row's marker is the rule's choice, not yet confirmed by the
// operator: nothing usable stored and nothing chosen in the list.
bool ksefUnconfirmed(const JpkRow& r);

// The XML text (UTF-8, CR LF).
std::string v7mXml(const Company& c, const std::vector<JpkRow>& rows, const V7mOptions& o,
                   std::time_t now);

struct JpkFile {
  std::string path;  // the file written (under its "BLEDNY" name when invalid)
  bool valid = false;
  std::string message;  // the schema's words when invalid
  int sales = 0, purchases = 0;
  std::map<int, double> p;
};

// Collects the month's documents, writes the file to `out` (empty:
// "JPK_XML\JPK_V7M_yyyy-mm.xml" under the data root) and checks it. An
// invalid file is renamed to end in "_bledny.xml" and its messages are
// written beside it ("_bledny.txt"); the result says so.
rt::Result<JpkFile> writeV7m(shell::Session& s, const V7mOptions& o, const std::string& out = "");

// The same from rows already collected (and edited in the list): rows
// left out are not written and not counted.
rt::Result<JpkFile> writeV7mRows(shell::Session& s, const V7mOptions& o,
                                 const std::vector<JpkRow>& rows, const std::string& out = "");
// "JPK_V7M_yyyy-mm.xml"
std::string v7mName(const V7mOptions& o);

// Writes `text` to `path` and checks it against the schema of `form`;
// the invalid file is kept as described above.
rt::Result<JpkFile> writeChecked(shell::Session& s, JpkForm form, const std::string& path,
                                 const std::string& text);

}  // namespace tax
