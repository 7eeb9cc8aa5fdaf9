// Document kinds: a record of the kind table `slow` read into one value
// with its attributes and keywords, the prefix rule by which the program
// tests a kind's code, the codes the program gives a meaning of its own
// (reserved codes, the receipt kind, the fiscal list J_DF), the kinds the
// system adds itself, and the kind list HLP_RD. Every part of the
// documents reads a kind through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"
#include "store/kind_keywords.h"

namespace documents {

struct Kind {
  uint32_t recno = 0;  // in slow; 0 when the kind is not stored
  std::string RD = "   ";
  std::string OPIS, R_P, S_Z, CUV, KTO, MAG, NB, UZGODNIC, KOMU, GRUPA, BANK;
  double NRD = 0;
  double POZIOM = 0;
  store::KindKeywords kw;

  bool known() const { return recno != 0; }
  // The prefix rule: the code begins with `literal`, so "F" holds for every
  // invoice kind and "WZ" for "WZ " and "WZ-"; a literal of three
  // characters ("WZ ", "SD ") tests the code exactly.
  bool is(std::string_view literal) const { return rt::beginsEq(RD, literal); }
  bool has(store::Keyword k) const { return kw.has(k); }

  bool issue() const { return R_P == "R"; }
  bool receipt() const { return R_P == "P"; }
  bool transfer() const { return R_P == "M"; }
  bool correction() const { return R_P == "K"; }
  bool sale() const { return S_Z == "S"; }
  bool purchase() const { return S_Z == "Z"; }
  bool warehouse() const { return S_Z == "D"; }
  bool combined() const { return S_Z == "X" || S_Z == "Y"; }
  // R_P + S_Z: "RS" sales, "KS" sale corrections, "PZ" purchases, "KZ" ...
  std::string group() const { return R_P + S_Z; }
  // A warehouse document whose correction needs a password.
  bool lockedWarehouse() const;
  // The party register the kind's documents are tied to: zo, zd, zp, zf.
  std::string_view partyTable() const;
};

// The kind of the current record of `slow`.
Kind readKind(const rt::table::WorkArea& slow);
// A code as stored: upper case, leading blanks dropped, three characters.
std::string kindCode(std::string_view typed);
// The stored kind of that code (sought on the kind table of the period,
// area 9); nothing when there is none.
std::optional<Kind> findKind(shell::Session& s, std::string_view code);
// The kind read again from its record (its counter as stored now).
rt::Result<Kind> reread(shell::Session& s, const Kind& k);

// Codes that are no kind of document: the cash documents and the other
// registers use them ("KP", "KW", "PP", "NO", "BDW"); tested by the prefix
// rule, so "NOU" is one of them.
bool reservedCode(std::string_view code);
// "!!" typed as a kind recalls a parked document.
inline constexpr std::string_view kRecallCode = "!!";
// The retail receipt kind J_SD.
bool receiptKind(shell::Session& s, const Kind& k);
// Whether the kind is listed in J_DF. `exact`: the code, trailing blanks
// removed, is one of the comma-separated entries once every blank is
// removed (line screen, finishing); otherwise the code anywhere in the text
// (pricing, layouts, start-up).
bool fiscalListed(shell::Session& s, const Kind& k, bool exact);
// Net pricing: "N"; "B" gross; blank is net for every sale kind but the
// receipt kind.
bool pricedNet(shell::Session& s, const Kind& k);

// A kind the system adds itself when it is missing: its code, description
// and attributes. Added through the edit guard with counter 0.
struct KindDef {
  std::string_view rd, opis, r_p, s_z, cuv, kto, mag, nb;
};
// The kind of that code, added first when missing.
rt::Result<Kind> ensureKind(shell::Session& s, const KindDef& def);
// The invoice kind collective invoicing creates when missing (a blank
// warehouse is the main one, J_MAG_GLOW).
inline constexpr KindDef kInvoiceKind{"FV ", "FAKTURA VAT", "R", "S", "U", "O", "", "N"};

// The kind list: a browse of slow; Enter puts the highlighted code into
// `code` and returns true, Esc leaves it as it was and returns false.
bool HLP_RD(shell::Session& s, std::string& code);

}  // namespace documents
