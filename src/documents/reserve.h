// Stock reservations of the lines being entered (REZERWA0 of the item
// register, seen by every station as reduced availability). Each line of
// the working table records in REZ_ILOSC the quantity it holds, and every
// change moves the item's REZERWA0 by exactly the difference, in one edit
// with the line: the item record under its lock and the line together, all
// or none. So an edit releases exactly what the line held, abandoning and
// posting release exactly what is left, and a station killed while it held
// reservations finds them recorded in its working table at its next start.
#pragma once

#include <string>
#include <string_view>

#include "documents/document.h"
#include "rt/core/status.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

// Seconds a reservation waits for the item record held elsewhere.
inline constexpr double kReservationWait = 20;

// ILOSC - REZERWA - REZERWA0 of the record the stock area stands on.
double available(const rt::table::WorkArea& as);
// The stock area on the item (its order 1, warehouse + code); kNotFound
// when the item is not stored.
[[nodiscard]] rt::Status standOnItem(shell::Session& s, std::string_view mag,
                                     std::string_view indeks);
// The availability of an item as stored now; the stock area is left on it.
rt::Result<double> availableOf(shell::Session& s, std::string_view mag, std::string_view indeks);
// What the working table's current line holds reserved.
double held(const rt::table::WorkArea& dd);

// Whether the lines of this document reserve at all: issue, transfer and
// sale-correction kinds, not orders, not sales when J_FVZMIENI is "N", not
// a sale invoice filled from goods issue notes (already out of stock).
bool documentReserves(shell::Session& s, const Document& d);

// Sets what the current line of the working table holds on its item to
// `quantity`: REZERWA0 moves by the difference (never below 0) and the
// line records it, in one edit. kLocked when the item's lock could not be
// had within `wait`, kNotFound without the item; nothing changes then.
[[nodiscard]] rt::Status holdOnLine(shell::Session& s, double quantity,
                                    double wait = kReservationWait);

// REZ_ZW: the current line releases what it holds.
[[nodiscard]] rt::Status REZ_ZW(shell::Session& s, double wait = kReservationWait);
// REZ_RE: the current line reserves its quantity ILOSC when it reserves
// (positive, the document reserves, the item's subgroup is not "W"/"U");
// otherwise it releases what it holds.
[[nodiscard]] rt::Status REZ_RE(shell::Session& s, const Document& d,
                                double wait = kReservationWait);
// REZ_ZW0: every line of the working table releases what it holds; a line
// whose item stays locked keeps its record and the first failure is
// returned after the others were released.
[[nodiscard]] rt::Status REZ_ZW0(shell::Session& s, double wait = kReservationWait);

// ZW_REZ_WYJSCIE: a document left without posting gives back what every
// line holds (exactly that: another station's reservations of the same
// items are never touched, also for a recalled parked document), and on
// issue and transfer kinds outside viewing mode a minimum price above the
// sale price of an item it sold (not of subgroups "W   ", "U   ") is
// cleared.
[[nodiscard]] rt::Status ZW_REZ_WYJSCIE(shell::Session& s, const Document& d,
                                        double wait = kReservationWait);

// The posting's one call once the document's stock is written: every line
// gives back what it still holds (the posted quantity leaves the stock
// itself). The same as REZ_ZW0, named for the caller.
[[nodiscard]] rt::Status settledByPosting(shell::Session& s, double wait = kReservationWait);

// Before the station's working table is recreated (at start, after a run
// killed in the middle of a document): releases exactly what its lines
// still hold. The working table need not be open; it is opened and closed
// here. Tells the operator when some could not be released.
[[nodiscard]] rt::Status releaseLeftOver(shell::Session& s);

// The start's step before the working table is recreated: releases what
// its lines hold, unless a posting of this station was cut short. Then the
// posting's repair settles them: a posting it completes releases them
// itself, and lines it gives back to the working table still hold them.
void releaseBeforeNewDd(shell::Session& s);

}  // namespace documents
