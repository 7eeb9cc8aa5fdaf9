// Document numbers: the one place where a counter is read, advanced and
// written. A number is proposed (the counter plus one, stepped past numbers
// already stored), taken under the counter record's lock in one step (two
// stations never receive one number), given back only while it is still
// the last one issued, checked once more against what is stored, and
// counters are reset at the turn of a month or a year. The counter and the
// register of stored numbers are parameters, so the cash documents number
// through here as the trade documents do.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "documents/document.h"
#include "documents/kinds.h"
#include "rt/core/status.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

// Seconds a proposal and a take wait for the counter record.
inline constexpr double kProposeWait = 20;
inline constexpr double kTakeWait = 30;
// How far past a taken number the free one is looked for.
inline constexpr double kFreeSearch = 90'000'000;

// The numeric field of one record that holds the last number issued.
struct Counter {
  rt::table::WorkArea* area = nullptr;
  uint32_t recno = 0;
  std::string field;
};

// The numbers already stored: whether one is, and (for the kinds whose
// documents also come from files) the highest stored at or above one.
struct NumberBook {
  std::function<rt::Result<bool>(const std::string& nrd)> taken;
  std::function<rt::Result<double>(const std::string& from)> last_from;
};

// "       1": STR(n, 8).
std::string formatNumber(double n);
// The value of a stored number (a number with "/" is 0).
double numberValue(std::string_view nrd);
// A typed number as stored: with "/" kept as typed (padded to 8), else cut
// at the first blank after a non-blank and right-aligned into 8.
std::string typedNumber(std::string_view typed);

// The counter as stored now.
rt::Result<double> counterValue(shell::Session& s, const Counter& c);

// The proposal for a new document: the counter plus one. A number already
// stored is stepped over when the counter still stands just below it (the
// counter is advanced past it under its lock); with `walk` (the "DYSK"
// kinds) the proposal is the highest stored number plus one and the counter
// is set below it. kChanged when the proposal stays taken: the counter must
// be set right by hand.
rt::Result<std::string> propose(shell::Session& s, const Counter& c, const NumberBook& book,
                                bool walk, double wait = kProposeWait);
// Takes the next number: under the counter's lock, counter + 1 is written
// and returned. Nothing is written when the lock cannot be had.
rt::Result<std::string> take(shell::Session& s, const Counter& c, double wait = kTakeWait);
// Raises the counter to `nrd` when it stands lower (a number printed before
// posting); never lowers it.
rt::Status raiseTo(shell::Session& s, const Counter& c, std::string_view nrd,
                   double wait = kTakeWait);
// Gives `nrd` back: the counter goes one down only while it still stands
// at that number (nobody took one after it). True when given back.
rt::Result<bool> giveBack(shell::Session& s, const Counter& c, std::string_view nrd,
                          double wait = kTakeWait);
// The first number at or above `nrd` not stored yet; the counter is raised
// to it when lower. A number with "/" is returned as it is when free.
rt::Result<std::string> firstFree(shell::Session& s, const Counter& c, const NumberBook& book,
                                  const std::string& nrd, double wait = kTakeWait);

// The counter of a document kind (slow->NRD) and the stored documents of
// the kind (dowod, key RD + NRD).
Counter kindCounter(shell::Session& s, const Kind& k);
NumberBook storedDocuments(shell::Session& s, const Kind& k);

// The proposal for a new document of the kind, with the system's message
// "PRZESTAW NUMERATOR DOWODOW" when it cannot be had.
rt::Result<std::string> proposeNumber(shell::Session& s, const Kind& k);

// The number a document is stored under: `nrd` when free, else the first
// free one above it, with the message for the operator: "D" a printed
// document being posted ("Wydrukowac jeszcze raz !!"), "2" a correction
// ("Zmieniłem numer !!"), otherwise "Sprawdz nr " + kind.
rt::Result<std::string> WOLNY_NRD(shell::Session& s, const Kind& k, const std::string& nrd,
                                  std::string_view mode = "");

// The number a document is printed or posted under: the counter taken under
// its lock, checked once more against what is stored (WOLNY_NRD with
// `mode`); a number taken before (a printed document) is kept and the
// counter raised to it. The document remembers it has its number.
rt::Result<std::string> fixNumber(shell::Session& s, Document& d, std::string_view mode = "");
// A printed document given up returns its number while it is still the
// last of its kind; true when it was given back.
rt::Result<bool> giveBackNumber(shell::Session& s, Document& d);

// Counters carried into a new period `bmr` ("mm.rr") by month closing: all
// to 0 in January; with J_ZER_NRD "T" every month except the goods issue
// kinds ("WZ", "WR ") when J_WZ_PRZEN is "T", "ZAM" and the advance
// invoice kinds; with the marker "ZERUJ1.NRD" only the kinds that name it.
// `slow` is the new period's kind table.
rt::Status resetCounters(shell::Session& s, rt::table::WorkArea& slow, std::string_view bmr);
// The month closing resets the next month's counters through resetCounters.
void fillClosing(shell::Session& s);

}  // namespace documents
