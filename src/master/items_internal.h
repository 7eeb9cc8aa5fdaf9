// What the files of the item register share: the stock table's area, field
// reads that tolerate a missing field, the orders found by their keys, the
// bar code look-ups and the item form.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "master/fields.h"
#include "rt/core/value.h"
#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "shell/base/session.h"
#include "store/names.h"

namespace rt::ui {
class Browser;
}

namespace master::items {

using rt::Value;
using rt::table::WorkArea;
using shell::Session;

using store::kAsArea;

WorkArea& area(Session& s);
double num(const WorkArea& a, std::string_view field);
using rt::pl;

// The orders of the register, by their keys (0 when there is none).
struct Orders {
  int code = 0, barcode = 0, name = 0, group = 0;
};
Orders findOrders(WorkArea& a);

// The item had movement in the period or has stock.
bool moved(const WorkArea& a);
// The aging marker of the lists: how long the stock has not sold.
std::string agingMark(Session& s, const WorkArea& a);
// The cost base of the item's margins.
double costBase(Session& s, const WorkArea& a);

// The key of a text field for the barcode order: DESCEND of the code.
std::string descend(std::string_view s);
// Record number of an item other than `except` carrying `code` as its bar
// code; 0 when none. Leaves the area's position and order as they were.
uint32_t barcodeOwner(Session& s, std::string_view code, uint32_t except);
// The first record carrying `code` as its bar code whose warehouse `take`
// accepts (further records with the code are tried); 0 when none. Position
// and order kept.
uint32_t barcodeOwnerIn(Session& s, std::string_view code,
                        const std::function<bool(std::string_view mag)>& take);
// The record number of mag+indeks, 0 when absent; position kept.
uint32_t findKey(Session& s, std::string_view mag, std::string_view indeks, uint32_t except = 0);
// A new item `rec` whose key another station added first (a record
// before it) is deleted again, the operator told, and the register stands
// on the earlier one; false when the key is its own.
bool withdrawnAsDouble(Session& s, std::string_view mag, std::string_view indeks, uint32_t rec);
// The scanned code as stored: leading zeros and scale digits dropped.
std::string normaliseScan(Session& s, std::string_view typed);
// Stores a bar code into record `recno` under its lock. False when the lock
// could not be had (the operator has been told).
bool storeBarcode(Session& s, uint32_t recno, std::string_view code);
// A free automatic bar code for the current record, "" when none is free.
std::string freeBarcode(Session& s);

// Whether the current period is the one the company works in.
bool pastPeriod(Session& s);

// The typing search of the item lists: true when the key was a search key.
// `text` is what was found so far in order `order`; *missed tells that the
// key gave no match (the list stays where it was).
bool typeSearch(Session& s, rt::ui::Browser& br, const Orders& o, int order, std::string& text,
                int key, bool* missed);

enum class FormMode { kShow, kEdit, kAdd, kCopy };
// The item form over rows 0-13 for the current record (kShow draws it and
// returns). kEdit, kAdd and kCopy run it; true when a record was written.
bool itemForm(Session& s, FormMode mode, bool prices_shown);

}  // namespace master::items
