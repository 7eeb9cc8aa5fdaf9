/*
 * Runs the user's three parameter pages and keeps the rules that tie the values to each other and
 * to the open tables. PARAMETRY_PROGRAMU sets the flow: defaults, cash counters from the company
 * record, the parameter file, the pages, corrections, then the saves. The pages work on the
 * session's variables, so the corrections and saves pick up their values from there, and Opening
 * holds the few needed for comparison with the state before editing. The counters sit in a record
 * shared with other stations, so they are read under its lock and the screen writes back only
 * those it changed. registerParams makes the routines callable by name.
 */
#include "shell/params/parametry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "rt/core/xtext.h"
#include "rt/term/color.h"
#include "shell/base/boss.h"
#include "shell/base/cfg.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/params.h"
#include "shell/base/session.h"
#include "shell/params/page.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"

namespace shell {

namespace {

using params::Check;
using params::oneOf;
using params::Page;
using params::promptOf;
using params::tn;

// The counters are given the longer wait; the drive letter may go unwritten without a word when
// its shorter wait runs out.
constexpr double kFirmaLockWait = 30, kNapedLockWait = 15;

// The box character that marks "no consignment warehouse".
constexpr char kNoWarehouse[] = "\xB3";

// Ties a numeric field of the company record to the variable that holds it during the run.
struct Counter {
  const char* field;
  Var<'N'> var;
};
// The position in this table is also the index into Opening::counters and into the selection
// passed to writeCounters. JF_WE has no field on the pages, so editing them leaves it alone.
constexpr Counter kCounters[] = {{"KP", JF_KP}, {"KW", JF_KW},       {"NO", JF_NO},
                                 {"WE", JF_WE}, {"KP_KW", JF_KP_KW}, {"KP_", JF_KP_}};

// The field of the stock table (area 2); null when the table is closed or
// lacks it.
const rt::table::FieldDef* stockField(Session& s, std::string_view name) {
  // Callers read null as "the stock table cannot support this" and turn the parameter down. The
  // pointer refers to the area's own definition, so use it while the table is open.
  rt::table::WorkArea& as = s.areas().area(store::kAsArea);
  if (!as.used()) return nullptr;
  const int i = as.fieldIndex(name);
  return i < 0 ? nullptr : &as.field(i);
}

// Selects area `n` for the duration of a step and puts the old one back.
struct SelectArea {
  // REC_LOCK is given no area and so depends on the selected one. The destructor puts the old
  // selection back on early returns too.
  SelectArea(Session& s, int n) : s_(s), old_(s.areas().selected()) { (void)s.areas().select(n); }
  ~SelectArea() { (void)s_.areas().select(old_); }
  Session& s_;
  int old_;
};

std::string rateText(double value, int width, int dec) { return rt::strNum(value, width, dec); }

// Both limits are allowed: 0 and 200 pass a check for 0 to 200.
bool numberWithin(const rt::Value& v, double lo, double hi) {
  return v.num() >= lo && v.num() <= hi;
}

// The prefix is copied into the check, which lives on in the form after the view passed here may
// be gone.
Check beginsWith(std::string_view prefix) {
  return [p = std::string(prefix)](rt::Value& x) { return rt::beginsEq(x.text(), p); };
}

// Looks at the first character only and does not test for capitals; those come from the "!" in the
// field's picture.
Check upperNotZeroOrBlank() {
  return [](rt::Value& x) {
    const std::string& t = x.text();
    return !t.empty() && t[0] != '0' && t[0] != ' ';
  };
}

// Refuses a zero in any position but lets blanks through: "U " passes, "U0" does not.
Check withoutZero() {
  return [](rt::Value& x) { return x.text().find('0') == std::string::npos; };
}

// Remembered when the screen opens, compared when it ends.
struct Opening {
  // Indexed like kCounters; a difference from the variable after the pages marks that counter for
  // writing.
  double counters[std::size(kCounters)] = {};
  // Tells a switch to "3" made on this visit from one that was already in force.
  std::string i3;
  // The value HASLO_MIN puts back when consent is refused.
  double min_marz = 0;
};

// Lays out the first page in two halves divided by the line in column 49. Several checks do more
// than accept or refuse: they may show a message or put another value into the field.
void page1(Session& s, const Opening&) {
  Vars& v = s.vars();
  rt::term::Terminal& t = s.term();
  const rt::term::Attr standard = rt::term::attrOr(params::kFormColors, t.colors().standard);
  t.screen().vline(49, 0, 24, 0xB3, standard);
  Page p(s);
  // The literal is split after \x88 because the next letter, "a", is a hexadecimal digit and would
  // be read as part of the escape.
  std::string df_prompt =
      "Co wysy\x88"
      "ac do FISKALNEJ ?";
  // The S number is the visible width, and longer text scrolls inside it. Prompt and width are
  // balanced: 25 characters, a blank and 22 here, or 22, a blank and 25 below, both end in column
  // 47, short of the dividing line.
  std::string df_picture = "@!S22";
  if (rt::beginsEq(v[J_DF_NAZWA], "FP")) {
    df_prompt =
        "Co wysy\x88"
        "ac do FP-600 ?";
    df_picture = "@!S25";
  } else if (rt::beginsEq(v[J_DF_NAZWA], "OR")) {
    df_prompt =
        "Co wysy\x88"
        "ac do ORHMETa ";
    df_picture = "@!S25";
  }
  p.ask(0, 0, df_prompt, J_DF.id, df_picture);
  p.ask(1, 0, J_UPUST.id, "!", tn());
  // An empty field counts as a blank and is refused, so a letter from A to Z is needed. writeNaped
  // later copies it to the company record.
  p.ask(2, 0, J_NAPED.id, "!", [](rt::Value& x) {
    const char c = x.text().empty() ? ' ' : x.text()[0];
    return c >= 'A' && c <= 'Z';
  });
  p.ask(3, 0, J_NOWE_STA.id, "!", tn());
  p.ask(4, 0, J_DRUK_IND.id, "!", tn());
  p.ask(5, 0, J_INF_UJEM.id, "!", tn());
  p.ask(6, 0, J_DOP_UJEM.id, "!", tn());
  p.ask(7, 0, J_SD_RAZEM.id, "!", tn());
  p.ask(8, 0, J_SD_Z1MAG.id, "!", tn());
  p.ask(9, 0, J_BOGATY_R.id, "!", tn());
  p.ask(10, 0, J_MAG_K.id, "!", upperNotZeroOrBlank());
  p.ask(11, 0, J_MAG_U.id, "@!", withoutZero());
  p.ask(12, 0, J_RD.id, "@!", [&s](rt::Value& x) { return JEST_RD(s, x.text()); });
  // JEST_RD shows its own message when it refuses, so the check adds none.
  p.ask(13, 0, J_SD.id, "@!", [&s](rt::Value& x) { return JEST_RD(s, x.text()); });
  p.ask(14, 0, J_FILTR.id, "!", tn());
  p.ask(15, 0, J_REJ_NETT.id, "!", tn());
  p.ask(16, 0, J_DOW1_MAG.id, "!", tn());
  p.ask(17, 0, J_OPA.id, "@!", [](rt::Value& x) { return !rt::trimAll(x.text()).empty(); });
  p.ask(18, 0, J_MOD_OPA.id, "!", tn());
  p.ask(19, 0, J_CENA_SR.id, "!", tn());
  p.ask(20, 0, J_CENA_BRU.id, "!", tn());
  p.ask(21, 0, J_PAPIER.id, "99");
  p.ask(22, 0, J_ATEST.id, "!", tn());
  p.ask(23, 0, J_ATEST_DR.id, "!", tn());
  p.ask(24, 0, J_OPA_DRUK.id, "!", tn());

  p.ask(0, 51, J_FV_SYMBO.id, "@!");
  p.ask(1, 51, J_ORYGINAL.id, "!", oneOf("TNX"));
  // Only the prompt depends on the company name containing "O/"; the field is J_FF2 in both cases.
  p.ask(2, 51,
        v[J_NAZWA].find("O/") != std::string::npos ? "DANE oddz. w katalogu(np. O):"
                                                   : promptOf(J_FF2.id),
        J_FF2.id, "@!");
  p.ask(4, 51, J_MAG_UU.id, "@!", withoutZero());
  p.ask(5, 51, J_AUTO_ZAP.id, "!", tn());
  p.ask(6, 51, J_FOLDER.id, "@!");
  p.ask(7, 51, J_NEC_M1.id, "999");
  p.at(7, 77, J_NEC_M2.id, "999");
  p.ask(8, 51, J_SPECYFIK.id, "!", tn());
  p.ask(9, 51, J_FA_SORT.id, "!");
  // Zero is accepted here but becomes 1 after the pages, and a level above 1 also falls back to 1
  // when the stock table offers no CENAM.
  p.ask(10, 51, J_POZIOM.id, "99", [](rt::Value& x) { return numberWithin(x, 0, 10); });
  p.ask(11, 51, J_ZLE_UZGO.id, "!", oneOf("TNKR"));
  p.ask(12, 51, J_MAG_GLOW.id, "!", upperNotZeroOrBlank());
  const bool vat_13_5 = marker(s, Marker::kVat13_5);
  p.ask(13, 51, vat_13_5 ? "VAT domyslny           :" : promptOf(J_VAT.id), J_VAT.id,
        vat_13_5 ? "@!" : "!!", [&s](rt::Value& x) {
          // Works on J_VAT in the variables, not on `x`, and the result is then copied into the
          // field. The value is never refused, only replaced. Passing false also repaints it on
          // row 13, the row of this field.
          VAT_DOMYSLNY(s, false);
          x = s.vars()[J_VAT];
          return true;
        });
  p.ask(14, 51, J_DRU_RABA.id, "!", tn());
  // A "3" chosen here can still be turned back to "2" after the pages, depending on the decimals
  // of the stock quantity.
  p.ask(15, 51, J_I3.id, "!", oneOf("23"));
  p.ask(16, 51, J_EJECT.id, "!", tn());
  p.ask(17, 51, J_1_KOMPUT.id, "!", tn());
  p.ask(18, 51, J_TOCZ_KAS.id, "!", tn());
  p.ask(19, 51, J_PZ.id, "!", oneOf("TNE"));

  // The cash-document block: six places for five counters and two kinds.
  if (marker(s, Marker::kKp) && s.areas().area(store::kFirmaArea).used() &&
      s.areas().area(store::kFirmaArea).fieldIndex("KP_") >= 0) {
    // This layout puts both document kinds on one row to make room for the KP_ counter, which is
    // offered only when the company table has that field.
    p.ask(20, 51, "Dowod KW oznaczono", J_XKW.id, "@!", beginsWith("KW"));
    p.ask(20, 73, ",KP", J_XKP.id, "@!", beginsWith("KP"));
    p.ask(21, 51, "Licznik KP:", JF_KP.id, "999999");
    p.ask(21, 70, "KW:", JF_KW.id, "999999");
    p.ask(22, 51, "Licznik dowodow NO   :", JF_NO.id, "999999");
    p.ask(23, 51, "Licznik dowodow KP_KW:", JF_KP_KW.id, "999999");
    p.ask(24, 51, "Licznik dowodow KP_  :", JF_KP_.id, "999999");
  } else {
    // Without the KP_ field the two kinds get a row each and JF_KP_ is not offered, so it stays as
    // it was.
    p.ask(20, 51, J_XKW.id, "@!", beginsWith("KW"));
    p.ask(21, 51, J_XKP.id, "@!", beginsWith("KP"));
    p.ask(22, 51, "Licznik KP:", JF_KP.id, "999999");
    p.ask(22, 70, "KW:", JF_KW.id, "999999");
    p.ask(23, 51, "Licznik dowodow NO   :", JF_NO.id, "999999");
    p.ask(24, 51, "Licznik dowodow KP_KW:", JF_KP_KW.id, "999999");
  }
  // Whether the page ended with Esc is not looked at: the next page opens all the same, and the
  // saving at the end still takes place.
  p.read(true);
}

// Two columns of settings fill rows 0 to 16; below the line the long texts and the rates use the
// full width.
void page2(Session& s) {
  rt::term::Terminal& t = s.term();
  const rt::term::Attr standard = rt::term::attrOr(params::kFormColors, t.colors().standard);
  t.screen().clearAll(rt::term::attrOr("W+/N"));
  t.screen().vline(45, 0, 16, 0xB3, standard);
  t.screen().hline(17, 0, 79, 0xC4, standard);
  Page p(s);
  p.ask(0, 0, J_RAP2SK.id, "!", tn());
  p.ask(1, 0, J_RAB_POZ.id, "!", tn());
  p.ask(2, 0, J_GETNIP.id, "!", tn());
  p.ask(3, 0, J_RK_CZYST.id, "!", tn());
  p.ask(4, 0, J_ZER_NRD.id, "!", tn());
  p.ask(5, 0, J_WIELE_W.id, "!", tn());
  p.ask(6, 0, J_MAG_DRUK.id, "!", tn());
  p.ask(7, 0, J_WW1.id, "99");
  p.ask(7, 33, J_WW2.id, "99");
  p.ask(8, 0, J_STRASZYC.id, "!", tn());
  p.ask(9, 0, J_MAG1DYSK.id, "!", oneOf("TNX"));
  p.ask(10, 0, J_KOD13_F5.id, "@!");
  p.ask(11, 0, J_LEN_P.id, "9");
  p.ask(12, 0, J_SPOWOLNI.id, "9");
  p.ask(13, 0, J_OPA_DF.id, "!", tn());
  p.ask(14, 0, J_ZPCHR.id, "!", tn());
  p.ask(15, 0, J_ODCH.id, "!", tn());
  p.ask(16, 0, J_GET_C_N.id, "!", oneOf("TNX"));

  // Without right 1 the value is shown as plain text in the same place, so it can be read but not
  // changed.
  if (hooks(s).PRAWA(s, 1))
    p.ask(0, 47, J_SD_RABAT.id, "XX");
  else
    p.say(0, 47, promptOf(J_SD_RABAT.id) + " " + s.vars()[J_SD_RABAT]);
  p.ask(1, 47, J_SD_SCAL.id, "!", tn());
  p.ask(2, 47, J_MIN_MAX.id, "!", tn());
  p.ask(3, 47, J_TEN_SAM.id, "!", tn());
  p.ask(4, 47, J_ATEST_ZA.id, "!", tn());
  p.ask(5, 47, J_DUPLIKAT.id, "!", tn());
  p.ask(6, 47, J_PKWIU.id, "!", oneOf("TNX-"));
  p.ask(7, 47, J_SPZ.id, "!", oneOf("GTPFKBCH"));
  p.ask(8, 47, J_TEZ.id, "999", [](rt::Value& x) { return x.num() >= 0; });
  p.ask(9, 47, J_BRYK.id, "!", tn());
  p.ask(10, 47, J_KOD13W.id, "@!");
  p.ask(11, 47, J_MAG00.id, "@!");
  p.ask(12, 47, J_INDEKS00.id, "@!");
  p.ask(13, 47, J_KP_R.id, "@!");
  p.ask(14, 47, J_FAKTORIN.id, "@!");
  p.ask(15, 47, J_PP_PLIK.id, "@!");
  p.ask(16, 47, J_MARZA_PZ.id, "!", tn());

  p.ask(18, 0, J_REKLAMA1.id, "");
  p.ask(19, 0, J_REKLAMA2.id, "");
  // These two texts are too wide to share a row with their prompt, so it stands alone above them.
  p.say(20, 0, promptOf(J_ST_TEKST.id));
  p.at(21, 0, J_ST_TEKST.id, "");
  p.at(22, 0, J_ST_TEKS1.id, "");
  p.say(23, 58, "DF-300, FP-600, ORHMET");
  p.ask(23, 0, J_DF_NAZWA.id, "@!");
  p.say(24, 0, promptOf(J_PTUA.id));
  // Never refuses; it brings the typed rate to its aligned form. For J_PTUE and J_PTUF this
  // matters most, since VAT_DOMYSLNY compares them with J_VAT without reformatting them.
  const Check ptu = [](rt::Value& x) {
    std::string r = x.text();
    SPR_PTU(r);
    x = rt::Value(r);
    return true;
  };
  const VarId rates[] = {J_PTUA.id, J_PTUB.id, J_PTUC.id, J_PTUD.id, J_PTUE.id, J_PTUF.id};
  // The fields stand eight columns apart, from column 14 to column 54.
  for (int i = 0; i < 6; ++i) p.at(24, 14 + 8 * i, rates[i], "@!", ptu);
  p.read(true);
}

// Which fields appear depends on right 1 and on the markers. `o` is needed while the page is being
// read, because the margin check refers to it.
void page3(Session& s, const Opening& o) {
  Vars& v = s.vars();
  s.term().screen().clearAll(rt::term::attrOr("W+/N"));
  Page p(s);
  const bool boss = hooks(s).PRAWA(s, 1);
  if (boss) p.ask(0, 0, J_SD_POPRA.id, "!", tn());
  for (const auto& [row, id] : {std::pair{6, J_TANGO.id}, {8, J_WZ_PRZEN.id}, {9, J_SZUFLADA.id}})
    p.after(p.ask(row, 0, id, "!", tn()), "   ( daj moze N )");
  p.ask(10, 0, J_PZ_METKA.id, "!", tn());
  p.ask(12, 0, J_WAL.id, "@!");
  // As with J_SD_RABAT on the second page, an operator without the right sees the setting but gets
  // no field for it.
  if (boss)
    p.ask(13, 0, J_WAL_AUTO.id, "!", tn());
  else
    p.say(13, 0, promptOf(J_WAL_AUTO.id) + " " + v[J_WAL_AUTO]);
  if (marker(s, Marker::kDysk15)) {
    p.ask(15, 0, J_PATH.id, "@!");
    p.say(16, 0, "           np. F:\\FIRMA\\VAT     ");
  }
  if (marker(s, Marker::kMarzaMin)) {
    // The range is tested first, so no consent is asked for a margin outside 0 to 200. The field
    // is then filled from J_MIN_MARZ again, because HASLO_MIN may have put the opening value back.
    rt::ui::Field& marza = p.ask(17, 0, J_MIN_MARZ.id, "999", [&s, &o](rt::Value& x) {
      if (!numberWithin(x, 0, 200)) return false;
      HASLO_MIN(s, o.min_marz);
      x = rt::Value(s.vars()[J_MIN_MARZ]);
      return true;
    });
    p.after(marza, " %");
  }
  const std::pair<VarId, const char*> tail[] = {{J_RABAT_AS.id, "   ( daj T )"},
                                                {J_FV_SALDO.id, "   ( daj N )"},
                                                {J_DATA_WAZ.id, "   ( daj N )"},
                                                {J_ED_NIP.id, nullptr},
                                                {J_BLOKUJ_N.id, nullptr}};
  // Five entries fill rows 18 to 22. Row 23 belongs to J_FZ, so another entry in the list would
  // run into it.
  int row = 18;
  for (const auto& [id, hint] : tail) {
    rt::ui::Field& f = p.ask(row, 0, id, "!", tn());
    if (hint) p.after(f, hint);
    ++row;
  }
  p.ask(23, 0, J_FZ.id, "@!", beginsWith("F"));
  // "No consignment warehouse" is kept as a character that is no warehouse
  // letter; the operator sees it as nothing typed, and the normalisation
  // after the pages puts it back when the field stays empty.
  if (rt::trimAll(v[J_MAG_KOMI]).empty() || v[J_MAG_KOMI].starts_with(kNoWarehouse))
    v.set(J_MAG_KOMI, std::string(10, ' '));
  p.ask(24, 0, J_MAG_KOMI.id, "@!");
  p.read(true);
}

// The company field AB takes the drive letter; the parameters are saved
// whether or not the record could be locked.
void writeNaped(Session& s) {
  // Nothing is written, and nothing said, when the company table is closed, has no AB field or
  // stands past its last record.
  rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (!firma.used() || firma.fieldIndex("AB") < 0) return;
  if (firma.eof()) return;
  store::Edit e(s, kNapedLockWait);
  e.record(firma, firma.recno()).set("AB", s.vars()[J_NAPED]);
  // Busy elsewhere the drive is left as it was, as it always has been.
  if (const rt::Status st = e.write(); !st.ok() && st.code() != rt::Code::kLocked)
    u_OKNO_(s, "Nie zapisano napedu w pliku firma", 2);
}

}  // namespace

// Overwrites the listed parameters whatever they held, so it has to run before the parameter file
// is read, not after. Parameters outside the list keep their values.
bool PARAMETRY_DOMYSLNE(Session& s) {
  Vars& v = s.vars();
  // Texts carry their trailing blanks on purpose: "FV " and "SD " fill the three characters
  // JEST_RD compares, and J_PATH gets 30 blanks to type in.
  const std::pair<VarId, rt::Value> fixed[] = {{J_ORYGINAL.id, "T"},
                                               {J_PKWIU.id, "T"},
                                               {J_SREDNIA_.id, "N"},
                                               {J_KOREKTA_.id, "N"},
                                               {J_UPUST.id, "N"},
                                               {J_PODATEK.id, "N"},
                                               {J_DRUKARKA.id, "N"},
                                               {J_CENA_BRU.id, "N"},
                                               {J_DOP_UJEM.id, "N"},
                                               {J_BEZ_VIEW.id, "N"},
                                               {J_FA_SORT.id, "N"},
                                               {J_1_KOMPUT.id, "N"},
                                               {J_PZ.id, "N"},
                                               {J_OPA_DRUK.id, "N"},
                                               {J_ATEST_DR.id, "N"},
                                               {J_ATEST.id, "N"},
                                               {J_PATH.id, std::string(30, ' ')},
                                               {J_POZIOM.id, 1},
                                               {J_OPA.id, "OPA"},
                                               {J_DRU_RABA.id, "N"},
                                               {J_ZM_INDEK.id, "N"},
                                               {J_MAG_GLOW.id, "1"},
                                               {J_TOCZ_KAS.id, "T"},
                                               {J_CENA_SR.id, "T"},
                                               {J_PAPIER.id, 10},
                                               {J_OPA_OPA.id, "T"},
                                               {J_REJ_NETT.id, "N"},
                                               {J_FILTR.id, "N"},
                                               {J_RD.id, "FV "},
                                               {J_BOGATY_R.id, "T"},
                                               {J_SD_RAZEM.id, "T"},
                                               {J_SD_Z1MAG.id, "T"},
                                               {J_INF_UJEM.id, "T"},
                                               {J_PP.id, 1},
                                               {J_ZAKUPU.id, "T"},
                                               {J_MAG_K.id, "K"},
                                               {J_MAG_U.id, "U "},
                                               {J_RABAT_AS.id, "T"},
                                               {J_WAL_AUTO.id, "N"},
                                               {J_SD.id, "SD "}};
  for (const auto& [id, value] : fixed) v.set(id, value);
  return true;
}

// Brings a rate to two characters with a single digit on the right, so that equal rates compare
// equal as text. Anything else, such as "23", "ZW" or "--", stays unchanged. The result comes back
// through `rate`; the return value is always true.
bool SPR_PTU(std::string& rate) {
  // Two blanks count as a rate of zero here, whereas VAT_DOMYSLNY leaves a text without digits
  // alone.
  if (rate == "00" || rate == "  " || rate == "0 ") {
    rate = " 0";
  } else if (rate.size() == 2 && std::isdigit(static_cast<unsigned char>(rate[0])) &&
             rate[1] == ' ') {
    // "8 " becomes " 8"; the branch below does the same for "08".
    rate = std::string(" ") + rate[0];
  } else if (rate.size() == 2 && rate[0] == '0' &&
             std::isdigit(static_cast<unsigned char>(rate[1]))) {
    rate = std::string(" ") + rate[1];
  }
  return true;
}

// Brings J_VAT and the first four printer rates to a common form, makes J_VAT one of the six rates
// and limits it. It always returns true, so it corrects a value but cannot reject one.
bool VAT_DOMYSLNY(Session& s, bool only_normalise) {
  Vars& v = s.vars();
  const bool vat_13_5 = marker(s, Marker::kVat13_5);
  // "ZW" and "NP" are texts, not numbers; with either of them the whole normalisation is skipped,
  // including that of the printer rates.
  const std::string stored = rt::trimLeft(v[J_VAT]);
  if (!rt::beginsEq(stored, "ZW") && !rt::beginsEq(stored, "NP")) {
    // A letter that holds no number ("--" for a rate the printer does not
    // use, or nothing) is left as it is: read as 0 it would become a rate
    // of 0 % and could no longer be told from one.
    auto whole = [](const std::string& t) {
      if (t.find_first_of("0123456789") == std::string::npos) return t;
      // Rounds to a whole number two characters wide: "7.6" becomes " 8".
      return rateText(rt::roundHalfAway(std::atof(rt::trimAll(t).c_str()), 0), 2, 0);
    };
    // J_VAT has to be rounded along with the rates before they are compared. Under the kVat13_5
    // marker it is stored as "23.0", which would otherwise not match a rate of "23".
    for (Var<'C'> r : {J_VAT, J_PTUA, J_PTUB, J_PTUC, J_PTUD}) v.set(r, whole(v[r]));
    bool known = false;
    for (Var<'C'> r : {J_PTUA, J_PTUB, J_PTUC, J_PTUD, J_PTUE, J_PTUF})
      known = known || rt::exactEq(v[J_VAT], v[r]);
    // A rate that is none of the six is replaced by the first one, J_PTUA.
    if (!known) v.set(J_VAT, v[J_PTUA]);
    double rate = std::atof(rt::trimAll(v[J_VAT]).c_str());
    // Unless the kNorwegia marker is set, 23 is the ceiling: 25 becomes 23.
    if (rate > 23 && !marker(s, Marker::kNorwegia)) rate = 23;
    v.set(J_VAT, vat_13_5 ? rateText(rate, 4, 1) : rateText(rate, 2, 0));
  }
  // The starting column follows the width, four characters from 76 or two from 78, so both end in
  // column 79.
  if (!only_normalise) s.term().say(13, vat_13_5 ? 76 : 78, v[J_VAT], rt::term::attrOr("W+/N"));
  return true;
}

// Looks for a document code by reading the table from the top, comparing three characters. A
// closed or empty table accepts any code, so the parameters can be set before it is filled.
bool JEST_RD(Session& s, std::string_view code) {
  rt::table::WorkArea& slow = s.areas().area(store::kSlowArea);
  if (!slow.used()) return true;
  // The scan moves the record pointer, so the position is noted here and restored before either
  // result is returned.
  const uint32_t at = slow.recno();
  const std::string want = rt::padRight(code, 3);
  bool empty = true, found = false;
  if (slow.goTop().ok())
    while (!slow.eof() && !found) {
      empty = false;
      auto rd = slow.get("RD");
      found = rd.ok() && rt::exactEq(rt::padRight(rd->text(), 3), want);
      // Also steps on after a match; that does no harm because the position is restored below. A
      // failed step ends the search with what was found so far.
      if (!slow.skip().ok()) break;
    }
  (void)slow.goTo(at);
  // `empty` stays true as well when the table could not be moved to its top, and the code is then
  // accepted.
  if (found || empty) return true;
  s.term().bell();
  u_OKNO_(s, "BRAK " + std::string(code) + " W S\x9DOWNIKU !");
  s.term().bell();
  return false;
}

// Lets a changed minimum margin stand only with consent. If the page opened with 10, 15 is typed
// and consent is refused, J_MIN_MARZ is 10 again. The result is true either way, so a caller must
// read the variable to learn the outcome.
bool HASLO_MIN(Session& s, double before) {
  Vars& v = s.vars();
  if (v[J_MIN_MARZ] == before) return true;
  // Operator 0's consent, once given, holds for the run as everywhere else.
  if (!HASLO_BOSS0(s)) v.set(J_MIN_MARZ, before);
  return true;
}

// Copies the cash counters from the company record to their variables while holding its lock, so
// another station cannot lock and change it halfway through. A closed table counts as success and
// leaves the variables alone; false means the lock was not obtained.
bool CZYT_KP_KW(Session& s) {
  rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (!firma.used()) return true;
  SelectArea sel(s, store::kFirmaArea);
  if (!store::REC_LOCK(s, kFirmaLockWait)) {
    u_OKNO_(s, "Nie odczytano licznikow dowodow kasowych", 2);
    return false;
  }
  for (const Counter& c : kCounters) {
    auto value = firma.get(c.field);
    // A field the table lacks, or one that is not numeric, is passed over and its variable keeps
    // the earlier value.
    if (value.ok() && value->isNum()) s.vars().set(c.var, *value);
  }
  // Failure to unlock is only logged, because the counters have been read by then.
  store::logFailure(s, firma.unlock(), "firma");
  return true;
}

namespace {

// Writes the counters `which` selects; the others keep what other stations
// may have counted meanwhile.
bool writeCounters(Session& s, const bool (&which)[std::size(kCounters)]) {
  rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
  // A closed table, or one standing past its last record, is no failure: there is nothing to write
  // to.
  if (!firma.used()) return true;
  if (firma.eof()) return true;
  store::Edit e(s, kFirmaLockWait);
  // The chosen counters are gathered in one edit of one record and go out with a single write.
  store::Edit::Part& r = e.record(firma, firma.recno());
  for (size_t i = 0; i < std::size(kCounters); ++i)
    if (which[i]) r.set(kCounters[i].field, s.vars()[kCounters[i].var]);
  const bool ok = e.write().ok();
  if (!ok) u_OKNO_(s, "Nie zapisano licznikow dowodow kasowych", 2);
  return ok;
}

}  // namespace

// Writes all six counters from the variables, including those unchanged since they were read. The
// parameter screen instead calls writeCounters with its own selection.
bool PISZ_KP_KW(Session& s) {
  bool all[std::size(kCounters)];
  std::fill(std::begin(all), std::end(all), true);
  return writeCounters(s, all);
}

// Drives the whole screen from defaults to saving; its second parameter is not used. Reading must
// come before Opening is filled, and the corrections after the pages must come before the save, or
// uncorrected values would be stored.
bool PARAMETRY_PROGRAMU(Session& s, int) {
  Vars& v = s.vars();
  rt::term::Terminal& t = s.term();
  // Comes first so that values read afterwards replace the defaults.
  PARAMETRY_DOMYSLNE(s);
  CZYT_KP_KW(s);
  Opening o;
  // Taken even when CZYT_KP_KW failed. A counter the operator does not touch then still equals its
  // copy and is not written over the record.
  for (size_t i = 0; i < std::size(kCounters); ++i) o.counters[i] = v[kCounters[i].var];
  (void)CZYTAJ_PARAMETRY(s);

  v.set(J_ZAOKRAGL, "N");
  o.i3 = v[J_I3];
  o.min_marz = v[J_MIN_MARZ];
  v.set(J_MAG00, rt::padRight(v[J_MAG00], 6));
  v.set(J_FV_SYMBO, rt::padRight(v[J_FV_SYMBO], 4));
  v.set(J_MAG_U, rt::padRight(v[J_MAG_U], 2));
  v.set(J_MAG_UU, rt::padRight(v[J_MAG_UU], 2));
  // Makes room for typing: a text of 10 characters grows to 25 and one of 25 to 40, while one of
  // 26 or more is left alone.
  if (v[J_DF].size() <= 25) v.set(J_DF, v[J_DF] + std::string(15, ' '));

  t.screen().clearAll(rt::term::attrOr("W+/N"));
  t.screen().setCursorVisible(true);
  page1(s, o);
  page2(s);
  page3(s, o);

  std::string komis;
  // Blanks and zeros are dropped, so "K 0M" becomes "KM" and is padded to ten characters. If
  // nothing remains, the "no warehouse" character that page3 hid from the operator is put back.
  for (char c : v[J_MAG_KOMI])
    if (c != ' ' && c != '0') komis += c;
  v.set(J_MAG_KOMI, komis.empty() ? std::string(kNoWarehouse) : rt::padRight(komis, 10));
  if (rt::trimAll(v[J_KOD13W]).empty()) v.set(J_KOD13W, "XX");
  // Applies only when "3" was newly chosen and ILOSC has two decimals; a "3" already in force at
  // opening is kept.
  if (const auto* ilosc = stockField(s, "ILOSC");
      v[J_I3] == "3" && o.i3 != "3" && ilosc && ilosc->dec == 2)
    v.set(J_I3, "2");
  const std::string& druk = v[M_DRUKARKA];
  // True when the printer's name contains "COM" or J_DF is not blank.
  v.set(JEST_DF_300, druk.find("COM") != std::string::npos || !rt::trimAll(v[J_DF]).empty());
  v.set(J_ZM_INDEK, "N");
  if (v[J_POZIOM] == 0) v.set(J_POZIOM, 1);
  // stockField also gives null for a closed stock table, so in that case too the level drops to 1.
  // J_ATEST below is handled the same way.
  if (v[J_POZIOM] > 1 && !stockField(s, "CENAM")) v.set(J_POZIOM, 1);
  if (rt::beginsEq(v[J_ATEST], "T") && !stockField(s, "ATEST")) v.set(J_ATEST, "N");
  bool changed[std::size(kCounters)];
  bool any = false;
  // The assignment to changed[i] must stay on the left of ||. On the right it would be skipped
  // once `any` is true, and the later entries would be left unset.
  for (size_t i = 0; i < std::size(kCounters); ++i)
    any = (changed[i] = v[kCounters[i].var] != o.counters[i]) || any;
  // The result is not used: if the counters cannot be written the operator has been told, and the
  // parameters are still saved.
  if (any) writeCounters(s, changed);
  VAT_DOMYSLNY(s, true);
  ZAPISZ_PARAMETRY(s);
  writeNaped(s);
  // Set after ZAPISZ_PARAMETRY, so that save still saw the earlier value while the session goes on
  // with "T".
  v.set(J_ZAKUPU, "T");
  t.screen().setCursorVisible(false);
  VAT_DOMYSLNY(s, true);
  ZAPISZ_PARAMETR_TXT(s);
  return true;
}

}  // namespace shell

namespace shell {

namespace {}  // namespace

// Registers the routines under their names and converts the arguments, which arrive as general
// values, to the types each one takes.
void registerParams(Routines& r) {
  r.add("PARAMETRY_PROGRAMU", [](Session& s, Args a) {
    return rt::Value(PARAMETRY_PROGRAMU(s, static_cast<int>(arg(a, 0).num())));
  });
  r.add("INST_HURT", [](Session& s, Args) { return rt::Value(INST_HURT(s)); });
  r.add("STRONY", [](Session& s, Args a) {
    // Without a numeric second argument STRONY gets no starting number and so asks the operator.
    if (a.size() < 2 || !a[1].isNum()) return rt::Value(STRONY(s, arg(a, 0).text()));
    double lines = a[1].num();
    return rt::Value(STRONY(s, arg(a, 0).text(), &lines));
  });
  // The argument's value is not looked at: passing anything, even false, selects normalising
  // without repainting.
  r.add("VAT_DOMYSLNY", [](Session& s, Args a) { return rt::Value(VAT_DOMYSLNY(s, !a.empty())); });
  r.add("JEST_RD", [](Session& s, Args a) { return rt::Value(JEST_RD(s, arg(a, 0).text())); });
  r.add("SPR_PTU", [](Session&, Args a) {
    std::string rate = arg(a, 0).text();
    return rt::Value(SPR_PTU(rate));
  });
  r.add("HASLO_MIN", [](Session& s, Args a) { return rt::Value(HASLO_MIN(s, arg(a, 0).num())); });
  r.add("CZYT_KP_KW", [](Session& s, Args) { return rt::Value(CZYT_KP_KW(s)); });
  r.add("PISZ_KP_KW", [](Session& s, Args) { return rt::Value(PISZ_KP_KW(s)); });
  // An absent third or second argument is passed on as an empty text, here and in SETCFGVALUE
  // below.
  r.add("GETCFGVALUE", [](Session& s, Args a) {
    return GETCFGVALUE(s, arg(a, 0).text(), arg(a, 1).isNil() ? "" : arg(a, 1).text());
  });
  r.add("SETCFGVALUE", [](Session& s, Args a) {
    return rt::Value(
        SETCFGVALUE(s, arg(a, 0).text(), arg(a, 1), arg(a, 2).isNil() ? "" : arg(a, 2).text()));
  });
}

}  // namespace shell
