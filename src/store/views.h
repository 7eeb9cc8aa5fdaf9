// The fields of the busiest tables as named constants, and reads and writes
// typed by the field: `get(a, as::CENA)` is a number, `get(a, as::NAZWA)`
// the stored text. Each list below mirrors its table in tables.def, in the
// catalogue's order; a field missing, added or misspelt on either side does
// not build. A constant converts to the plain name, so it goes wherever a
// field name goes (`a.put`, `text`, `has`, `putFields`, `Edit::change`).
//
// The party registers zd, zp, zf and zn keep a part of zo's fields under
// zo's names, so code over any register names them as zo::ODB.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "rt/core/date.h"
#include "rt/core/status.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "store/names.h"

namespace store {

// A field name with the type tables.def gives it ('C', 'N', 'D').
template <char Type>
struct FieldName {
  std::string_view name;
  constexpr operator std::string_view() const { return name; }
  operator std::string() const { return std::string(name); }
};

// Reads of the current record as rt/table/fields.h reads them: a field the
// table lacks (an older table, a marker not set) and the end of the table
// read blank, zero or the empty date. Text comes as stored, blank-padded.
inline std::string get(const rt::table::WorkArea& a, FieldName<'C'> f) {
  return rt::table::text(a, f);
}
inline double get(const rt::table::WorkArea& a, FieldName<'N'> f) {
  return rt::table::number(a, f);
}
inline rt::Date get(const rt::table::WorkArea& a, FieldName<'D'> f) {
  return rt::table::date(a, f);
}

// Writes into the record buffer, as WorkArea::put: a field the table lacks
// is an error, never a write to another field.
[[nodiscard]] inline rt::Status put(rt::table::WorkArea& a, FieldName<'C'> f, std::string_view v) {
  return a.put(f, rt::Value(v));
}
[[nodiscard]] inline rt::Status put(rt::table::WorkArea& a, FieldName<'N'> f, double v) {
  return a.put(f, rt::Value(v));
}
[[nodiscard]] inline rt::Status put(rt::table::WorkArea& a, FieldName<'D'> f, rt::Date v) {
  return a.put(f, rt::Value(v));
}

namespace views_detail {

inline constexpr int kMaxFields = 160;

// The fields of one catalogue table, in order, with their types.
struct Fields {
  std::string_view name[kMaxFields];
  char type[kMaxFields] = {};
  int count = 0;

  consteval int at(std::string_view n) const {
    for (int i = 0; i < count; ++i)
      if (name[i] == n) return i;
    throw "no such field in this table of tables.def";
  }
};

// Adds the fields of `table` (up to `last` inclusive when given); "like"
// takes an earlier table's.
constexpr void collect(Fields& out, std::string_view table, std::string_view last, int depth) {
  if (depth > 4) throw "like nested too deeply in tables.def";
  bool inside = false;
  names_detail::eachLine([&](std::string_view line) {
    const names_detail::Words w = names_detail::words(line);
    if (w.count == 0) return false;
    if (w.w[0] == "table") {
      if (inside) return true;
      inside = w.w[1] == table;
      return false;
    }
    if (!inside || !names_detail::blank(line[0])) return false;
    if (w.w[0] == "like") {
      collect(out, w.w[1], w.count >= 5 ? w.w[4] : std::string_view(), depth + 1);
      return false;
    }
    if (w.count < 3) return false;
    if (out.count == kMaxFields) throw "more fields than views.h holds";
    out.name[out.count] = w.w[0];
    out.type[out.count] = w.w[1][0];
    ++out.count;
    return !last.empty() && w.w[0] == last;
  });
}

consteval Fields fieldsOf(std::string_view table) {
  const names_detail::Words w = names_detail::tableLine(table);
  if (w.count < 6) throw "no such table in tables.def";
  Fields out;
  collect(out, w.w[1], {}, 0);
  return out;
}

// The list names exactly the table's fields, in the catalogue's order.
consteval bool sameFields(const Fields& f, std::initializer_list<std::string_view> listed) {
  if (static_cast<int>(listed.size()) != f.count) return false;
  int i = 0;
  for (std::string_view n : listed)
    if (f.name[i++] != n) return false;
  return true;
}

}  // namespace views_detail

// clang-format off
#define SKLAD_VIEW_FIELD(n) inline constexpr FieldName<kFields.type[kFields.at(#n)]> n{#n};
#define SKLAD_VIEW_NAME(n) #n,
#define SKLAD_VIEW(table, list)                                                   \
  namespace table {                                                               \
  inline constexpr views_detail::Fields kFields = views_detail::fieldsOf(#table); \
  list(SKLAD_VIEW_FIELD)                                                          \
  static_assert(views_detail::sameFields(kFields, {list(SKLAD_VIEW_NAME)}),       \
                "the list of " #table " in views.h differs from tables.def");     \
  }

#define SKLAD_FIRMA_FIELDS(X) \
  X(ODB) X(NODB) X(NODB1) X(NODB2) X(NODB3) X(NODB4) X(UODB) X(KODB) X(MODB) X(BODB) X(NRBO) \
  X(BODB1) X(NRBO1) X(BODB2) X(NRBO2) X(BODB3) X(NRBO3) X(BODB4) X(NRBO4) X(NIP_KRAJ) X(REGON) \
  X(TEL) X(E_MAIL) X(E_UWAGI) X(SMTP) X(REGON0) X(KRS_NR) X(KRS_SAD) X(KAPITAL) X(OD_GODZ) \
  X(DO_GODZ) X(SOBOTA_OD) X(SOBOTA_DO) X(HASLO) X(AB) X(NR_RK) X(BMR) X(FK) X(KP) X(KW) X(NO) \
  X(KP_KW) X(KP_) X(WE) X(ST) X(ODDZIAL) X(DEKRET)

#define SKLAD_AS_FIELDS(X) \
  X(MAG) X(INDEKS) X(NAZWA) X(NAZWA1) X(JM) X(SWW) X(PKWIU) X(CENA_01) X(CENA0) X(CENA_PZ) \
  X(CENA_UZ) X(PODATEK0) X(UPUST0) X(ODB) X(N_BO_I) X(N_BO_W) X(N_P_I) X(N_R_I) X(B_BO_I) \
  X(B_BO_W) X(B_P_I) X(B_P_W) X(B_R_I) X(B_R_I_SD) X(B_R_W) X(CENA) X(CENA2) X(CENA3) X(WALUTA) \
  X(CENAM) X(CENA2M) X(ILOSC) X(REZERWA) X(REZERWA0) X(REZERWA9) X(OP) X(OPA_MAG1) X(OPA_ILO1) \
  X(OPA_MAG2) X(OPA_ILO2) X(OPA_MAG3) X(OPA_ILO3) X(T_W_O_K) X(PODGRUPA) X(OFERTA) X(PMIN) \
  X(PMAX) X(PZAM) X(S_Z_PZ) X(DATA_PZ) X(RD_PZ) X(NRD_PZ) X(TEZ_PZ) X(ILOSC_PZ) X(UBYTEK) \
  X(UBYTEK_D1) X(UBYTEK_D2) X(DATA_SD) X(ILOSC_SD) X(RABAT_SD) X(DATA_BO) X(DATA_ZB) X(TEZ) \
  X(ATEST) X(TOW_GRAM) X(TOW_JM) X(TOW_TARA) X(HEKTO) X(REFUN) X(PRODUCENT) X(KRAJ) X(KIER) \
  X(KOD_CN) X(WAR_OPAL) X(STA_AKCY) X(PARTIA) X(ILOSC_P) X(ILOSC_WYD) X(TPS_P) X(PARTIA2) \
  X(ILOSC_P2) X(ILOSC_WYD2) X(TPS_P2) X(PARTIA3) X(ILOSC_P3) X(ILOSC_WYD3) X(TPS_P3) X(PARTIA4) \
  X(ILOSC_P4) X(ILOSC_WYD4) X(TPS_P4) X(TPS) X(TPSS) X(PARTIA_X) X(PARTIA_XL) X(PARTIA_SL) \
  X(NR_SERII) X(NRPARTII) X(WAGA) X(WAGA_OPA) X(SUR) X(KOD13) X(KOD13DISP) X(NEW_INDEKS) \
  X(PROWIZJA) X(MAG1) X(INDEKS1) X(CENA_ZB) X(DATA_INI) X(DATA)

#define SKLAD_ZO_FIELDS(X) \
  X(ODB) X(NODB) X(NODB1) X(NODB2) X(UODB) X(KODB) X(MODB) X(BODB) X(NRBO) X(BOWN) X(BOMA) \
  X(OBNAWN) X(OBNAMA) X(OBWN) X(OBMA) X(POWN) X(POMA) X(NIP_KRAJ) X(REGON) X(NIP1) X(TRASA) \
  X(MIEJSCE) X(MIEJSCE2) X(TEL) X(NOTES) X(K_E) X(KIER) X(SPZ) X(TEZ) X(RABAT) X(RABAT2) \
  X(KREDYT) X(KARENCJA) X(TARGET) X(PLATNIK) X(REGION) X(KOMU) X(AUTO) X(POZIOM) X(S_BM) \
  X(R_BO) X(R_BM) X(X_BM) X(STOPA) X(KOPIE) X(RD) X(R_DATA) X(E_MAIL) X(E_UWAGI) X(ILOSC) \
  X(DATA_KON) X(DATA_KO2) X(NR_INI) X(DATA_INI)

#define SKLAD_SLOW_FIELDS(X) \
  X(RD) X(OPIS) X(R_P) X(S_Z) X(CUV) X(NRD) X(KTO) X(MAG) X(POZIOM) X(WN) X(MA) X(N_WN) X(N_MA) \
  X(V_WN) X(V_MA) X(N_RR_WN) X(N_RR_MA) X(KOMU) X(GRUPA) X(BANK) X(NB) X(UZGODNIC)

#define SKLAD_DOW_FIELDS(X) \
  X(R_P) X(S_Z) X(RD) X(NRD) X(DATA) X(MAG) X(LP) X(KTO) X(ODB) X(INDEKS) X(NAZWA) X(NAZWA_EX) \
  X(JM) X(UPUST0) X(CENA0) X(CENA) X(NB) X(ILOSC) X(WARTOSC) X(PODATEK0) X(PODATEK) X(KOMU) \
  X(AUTO) X(SWW) X(PKWIU) X(DOLAR_I) X(NR) X(PARTIA) X(TPS_P) X(WYDANO2) X(PARTIA2) X(TPS_P2) \
  X(KOD13) X(NR_SERII) X(NRPARTII) X(UWAGI) X(PROWIZJA) X(CENA_N) X(CENA_B)

#define SKLAD_DOWOD_FIELDS(X) \
  X(R_P) X(S_Z) X(RD) X(NRD) X(DATA) X(DATA_WYD) X(MAG) X(KTO) X(ODB) X(NIP_KRAJ) X(REGON) \
  X(NODB) X(NODB1) X(NODB2) X(UODB) X(KODB) X(MODB) X(ODBIORCA) X(ODBIORC_) X(ODBIOR__) \
  X(ODBIO___) X(ODBIORC1) X(WARTOSC0) X(NETTO) X(VAT) X(RESZTA) X(RESZTA0) X(RESZTA_P) X(SPZ) \
  X(TEZ) X(KWOTA) X(ZAP) X(OPERATOR) X(KIER) X(KOMU) X(AUTO) X(OPA) X(NR_BANKU) X(ADRES) \
  X(NR_ZAM) X(JEZYK) X(WALUTA_X) X(WALUTA) X(KURS) X(DOLAR) X(KURS_1) X(B100) X(B50) X(B20) \
  X(B10) X(B05) X(WAGA) X(R_BM) X(X_BM) X(Y_BM) X(DATA_FA) X(OPERATOR_Z) X(ZAM_DATA) X(ZAM_RD) \
  X(ZAM_NRD) X(N22) X(V22) X(N07) X(V07) X(R_RD) X(R_NRD) X(R_DATA) X(R_CZAS) X(NR_KSEF)

#define SKLAD_FA_N_FIELDS(X) \
  X(R_P) X(RD) X(NRD) X(DATA) X(MAG) X(TRESC) X(KTO) X(ODB) X(OBWN) X(OBMA) X(TERMIN) X(SPZ) \
  X(TEZ) X(WALUTA_X) X(WALUTA) X(KURS) X(DOLAR) X(KURS_1) X(ZAP)

// clang-format on

SKLAD_VIEW(firma, SKLAD_FIRMA_FIELDS)
SKLAD_VIEW(as, SKLAD_AS_FIELDS)
SKLAD_VIEW(zo, SKLAD_ZO_FIELDS)
SKLAD_VIEW(slow, SKLAD_SLOW_FIELDS)
SKLAD_VIEW(dow, SKLAD_DOW_FIELDS)
SKLAD_VIEW(dowod, SKLAD_DOWOD_FIELDS)
SKLAD_VIEW(fa_n, SKLAD_FA_N_FIELDS)

#undef SKLAD_VIEW
#undef SKLAD_VIEW_NAME
#undef SKLAD_VIEW_FIELD

}  // namespace store
