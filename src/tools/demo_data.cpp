/*
 * Fills an empty directory with a made-up trading company: the company table, the period
 * directory, registers of goods and parties, documents with their lines, and open items.
 * demoCommand opens a session on a headless terminal, and makeDemo hands it to Generator::run.
 * That first builds items, parties and documents in memory, then writes the tables one after
 * another. The order matters because making documents also changes item stock and party turnover,
 * so those registers can only be written afterwards. Rows refer to one another by index or pointer
 * into the generator's vectors. The tax and account numbers come from seeded helpers, with
 * matching validators beside them.
 */
#include "tools/demo_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"
#include "store/firma.h"
#include "store/views.h"

namespace tools {

namespace {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;
namespace firma = store::firma;
namespace as = store::as;
namespace zo = store::zo;
namespace slow = store::slow;
namespace dow = store::dow;
namespace dowod = store::dowod;
namespace fa_n = store::fa_n;

using rt::pl;

// Upper case of the Polish text as the "!" masks of the registers store it.
std::string upperPl(std::string_view utf8) { return rt::upperPolish(pl(utf8)); }

// ASCII letters of a name for a party code ("Wiśniewski" -> "WISNIEWS").
std::string asciiCode(std::string_view utf8, size_t n) {
  // Both cases fold to a capital. A character that is neither here nor an ASCII letter or digit is
  // dropped, so spaces, dots and quotes never reach a code.
  static const std::map<char32_t, char> fold = {
      {U'ą', 'A'}, {U'ć', 'C'}, {U'ę', 'E'}, {U'ł', 'L'}, {U'ń', 'N'}, {U'ó', 'O'},
      {U'ś', 'S'}, {U'ź', 'Z'}, {U'ż', 'Z'}, {U'Ą', 'A'}, {U'Ć', 'C'}, {U'Ę', 'E'},
      {U'Ł', 'L'}, {U'Ń', 'N'}, {U'Ó', 'O'}, {U'Ś', 'S'}, {U'Ź', 'Z'}, {U'Ż', 'Z'}};
  std::string out;
  size_t pos = 0;
  // The limit counts letters written, not bytes read: "Wiśniewski" with n = 4 gives "WISN",
  // although ś takes two bytes in UTF-8.
  while (pos < utf8.size() && out.size() < n) {
    const char32_t c = rt::nextUtf8(utf8, pos);
    if (auto f = fold.find(c); f != fold.end())
      out += f->second;
    else if (c >= U'a' && c <= U'z')
      out += static_cast<char>(c - U'a' + 'A');
    else if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
      out += static_cast<char>(c);
  }
  return out;
}

// Pads with zeros but never cuts: num(7, 3) is "007", while num(123, 2) stays "123". A caller that
// needs a fixed length must keep the number within the width.
std::string num(int n, int width) {
  char b[32];
  std::snprintf(b, sizeof b, "%0*d", width, n);
  return b;
}

double round2(double x) { return shell::NEWROUND(x, 2); }

// Does nothing once st has failed, so a caller can list many fields in a row and check the status
// once at the end; the first error is the one kept.
void put(WorkArea& a, std::string_view field, const Value& v, Status& st) {
  if (!st.ok()) return;
  const int i = a.fieldIndex(field);
  if (i < 0) return;  // a field the installation's markers left out
  // Text longer than the field is cut to the field's length before it is stored. Other values go
  // through unchanged.
  if (v.isText() && static_cast<int>(v.text().size()) > a.field(i).len)
    st = a.put(i, Value(v.text().substr(0, static_cast<size_t>(a.field(i).len))));
  else
    st = a.put(i, v);
}

// One catalogue entry, from which makeItems derives many items by adding a brand. Prices and names
// here are starting points, not what is stored.
struct Product {
  const char* group;
  const char* name;  // UTF-8
  const char* unit;
  double price;  // purchase, net
  // Only a letter: makeItems turns it into the rate text held in the session's variables, so the
  // percentages used are those of the session.
  char rate;     // letter of the fiscal rates: A 23, B 8, D 5
  const char* pkwiu;
};

// The order counts: makeItems walks the table from the top, so a small demo holds only the first
// groups. There are 40 products, and with six brands they give 240 different names before a number
// has to be added.
const Product kProducts[] = {
    {"NAB", "Mleko UHT 3,2% 1l", "szt", 2.35, 'D', "10.51.11.0"},
    {"NAB", "Masło ekstra 82% 200g", "szt", 5.10, 'D', "10.51.30.0"},
    {"NAB", "Ser żółty gouda", "kg", 21.40, 'D', "10.51.40.0"},
    {"NAB", "Jogurt naturalny 400g", "szt", 2.05, 'D', "10.51.52.0"},
    {"NAB", "Śmietana 18% 400g", "szt", 3.15, 'D', "10.51.52.0"},
    {"NAB", "Twaróg półtłusty 250g", "szt", 3.60, 'D', "10.51.40.0"},
    {"NAB", "Kefir 1l", "szt", 2.70, 'D', "10.51.52.0"},
    {"SPO", "Mąka pszenna typ 650 1kg", "szt", 2.20, 'D', "10.61.21.0"},
    {"SPO", "Cukier biały 1kg", "szt", 3.05, 'D', "10.81.12.0"},
    {"SPO", "Ryż długoziarnisty 1kg", "szt", 4.80, 'D', "10.61.12.0"},
    {"SPO", "Makaron świderki 500g", "szt", 3.40, 'D', "10.73.11.0"},
    {"SPO", "Kasza gryczana 500g", "szt", 3.90, 'D', "10.61.32.0"},
    {"SPO", "Olej rzepakowy 1l", "szt", 6.70, 'D', "10.41.24.0"},
    {"SPO", "Sól kuchenna 1kg", "szt", 1.10, 'D', "10.84.30.0"},
    {"SPO", "Płatki owsiane 500g", "szt", 2.60, 'D', "10.61.33.0"},
    {"SPO", "Groch łuskany 500g", "szt", 2.90, 'D', "01.11.75.0"},
    {"SPO", "Fasola biała 500g", "szt", 5.30, 'D', "01.11.71.0"},
    {"NAP", "Woda mineralna 1,5l", "szt", 1.05, 'A', "11.07.11.0"},
    {"NAP", "Sok jabłkowy 1l", "szt", 3.20, 'A', "10.32.17.0"},
    {"NAP", "Napój pomarańczowy 2l", "szt", 3.70, 'A', "11.07.19.0"},
    {"NAP", "Nektar wiśniowy 1l", "szt", 3.45, 'A', "10.32.19.0"},
    {"KAW", "Kawa mielona 250g", "szt", 9.80, 'A', "10.83.11.0"},
    {"KAW", "Kawa ziarnista 1kg", "szt", 38.50, 'A', "10.83.11.0"},
    {"KAW", "Herbata czarna 100 tor.", "opk", 7.40, 'A', "10.83.13.0"},
    {"KAW", "Herbata zielona 20 tor.", "opk", 4.10, 'A', "10.83.13.0"},
    {"KAW", "Kakao 150g", "szt", 5.60, 'A', "10.82.14.0"},
    {"SLO", "Czekolada mleczna 100g", "szt", 2.90, 'B', "10.82.22.0"},
    {"SLO", "Wafelki orzechowe 50g", "szt", 1.15, 'B', "10.72.12.0"},
    {"SLO", "Cukierki krówki", "kg", 17.80, 'B', "10.82.23.0"},
    {"SLO", "Herbatniki maślane 200g", "szt", 2.45, 'B', "10.72.12.0"},
    {"SLO", "Pierniki toruńskie 200g", "szt", 4.95, 'B', "10.72.12.0"},
    {"CHE", "Płyn do naczyń 1l", "szt", 4.30, 'A', "20.41.32.0"},
    {"CHE", "Proszek do prania 2kg", "szt", 17.90, 'A', "20.41.32.0"},
    {"CHE", "Mydło w kostce 100g", "szt", 1.60, 'A', "20.41.31.0"},
    {"CHE", "Papier toaletowy 8 rolek", "opk", 8.20, 'A', "17.22.11.0"},
    {"CHE", "Ręczniki papierowe 2 rolki", "opk", 4.70, 'A', "17.22.11.0"},
    {"CHE", "Pasta do zębów 75ml", "szt", 3.80, 'A', "20.42.18.0"},
    {"MIE", "Kiełbasa śląska", "kg", 16.40, 'D', "10.13.14.0"},
    {"MIE", "Szynka wiejska", "kg", 27.90, 'D', "10.13.11.0"},
    {"MIE", "Boczek wędzony", "kg", 19.60, 'D', "10.13.11.0"},
};

// Used for item names as well as for supplier names and codes. Changing the number of brands also
// shifts the price steps in makeItems.
const char* const kBrands[] = {"Mazury", "Podlasie", "Kaszuby", "Tatry", "Warmia", "Kujawy"};

const char* const kSurnames[] = {
    "Kowalski",  "Nowak",      "Wiśniewski", "Wójcik",     "Kowalczyk", "Kamiński",  "Lewandowski",
    "Zieliński", "Szymański",  "Woźniak",    "Dąbrowski",  "Kozłowski", "Jankowski", "Mazur",
    "Krawczyk",  "Piotrowski", "Grabowski",  "Nowakowski", "Pawłowski", "Michalski", "Król",
    "Wieczorek", "Jabłoński",  "Wróbel",     "Majewski",   "Olszewski", "Stępień",   "Jaworski"};
// Each name must begin with an ASCII letter, because customer names take the first byte as the
// initial.
const char* const kFirstNames[] = {"Jan", "Anna",  "Piotr",     "Katarzyna", "Tomasz",
                                   "Ewa", "Marek", "Agnieszka", "Paweł",     "Małgorzata"};
const char* const kShops[] = {"Sklep spożywczy", "Delikatesy",  "Market",    "Piekarnia",
                              "Restauracja",     "Bar mleczny", "Kawiarnia", "Sklep wielobranżowy"};
const char* const kMakers[] = {"Zakłady Mleczarskie", "Przetwórnia Owoców",  "Młyn Zbożowy",
                               "Zakłady Mięsne",      "Hurtownia Spożywcza", "Palarnia Kawy",
                               "Wytwórnia Słodyczy",  "Zakłady Chemiczne"};

// Streets are kept with their town so that an address fits together; makeParties picks one of the
// three by the party's position.
struct Town {
  const char* code;
  const char* name;
  const char* streets[3];
};
const Town kTowns[] = {
    {"00-950", "Warszawa", {"Marszałkowska", "Puławska", "Grójecka"}},
    {"30-001", "Kraków", {"Długa", "Karmelicka", "Wielicka"}},
    {"80-831", "Gdańsk", {"Długa", "Grunwaldzka", "Kartuska"}},
    {"60-101", "Poznań", {"Głogowska", "Dąbrowskiego", "Grunwaldzka"}},
    {"50-001", "Wrocław", {"Legnicka", "Świdnicka", "Ślężna"}},
    {"90-001", "Łódź", {"Piotrkowska", "Zgierska", "Rzgowska"}},
    {"20-001", "Lublin", {"Krakowskie Przedmieście", "Zana", "Lipowa"}},
    {"15-001", "Białystok", {"Lipowa", "Sienkiewicza", "Mickiewicza"}},
    {"10-001", "Olsztyn", {"Warszawska", "Pieniężnego", "Kościuszki"}},
    {"35-001", "Rzeszów", {"3 Maja", "Piłsudskiego", "Lwowska"}},
};

// One row of goods in one warehouse. Stock on hand is opening + received - issued; makeItems sets
// the opening and makeDocuments moves the other two.
struct Item {
  std::string mag, indeks, name;
  // Points into the static product table, so copies of an item can share it.
  const Product* p;
  double cost, net, gross, rate;
  std::string vat;
  double opening, received = 0, issued = 0;
};

// Texts here are already in the form the registers store, so the writers put them without
// converting.
struct Party {
  std::string code, name, name1, street, postal, town, nip, bank, account, phone;
  // Only documents not paid in cash are counted here, as gross amounts: sales in debit, purchases
  // in credit.
  double debit = 0, credit = 0;  // turnover of the period
  double opening = 0;            // BOWN
};

// The party's code, names, address and tax number, as the registers and
// the document headers both keep them.
void putParty(WorkArea& a, const Party& p, Status& st) {
  // The field names are those of the customer register, yet the same call serves the document
  // headers. That works because put looks fields up by name and skips those a table lacks.
  put(a, zo::ODB, Value(p.code), st);
  put(a, zo::NODB, Value(p.name), st);
  put(a, zo::NODB1, Value(p.name1), st);
  put(a, zo::UODB, Value(p.street), st);
  put(a, zo::KODB, Value(p.postal), st);
  put(a, zo::MODB, Value(p.town), st);
  // The country prefix goes with a tax number; employees are made without one and get neither.
  put(a, zo::NIP_KRAJ, Value(p.nip.empty() ? "" : "PL"), st);
  put(a, zo::REGON, Value(p.nip), st);
}

// Meant for a single run: items, documents and counters pile up in the members and are not reset.
class Generator {
 public:
  // The seed is fixed, so the draws follow one set sequence. An extra pick anywhere shifts the
  // values drawn after it.
  Generator(shell::Session& s, const DemoSize& z) : s_(s), z_(z), rnd_(20140305) {}

  Status run();

 private:
  // Gives 0 to n - 1. n must be above zero, as the remainder by zero is undefined; callers guard
  // against empty lists first.
  int pick(int n) { return static_cast<int>(rnd_() % static_cast<unsigned>(n)); }
  Status create(std::string_view table);
  template <class Fill>
  Status fill(std::string_view table, size_t n, Fill row);
  Status index(std::string_view table);
  void makeItems();
  std::vector<Party> makeParties(int n, int kind);
  void makeDocuments();
  Status writeParties(std::string_view table, const std::vector<Party>& ps, bool customer);

  shell::Session& s_;
  DemoSize z_;
  std::mt19937 rnd_;
  // The first day of the current month and today; document dates fall between them, both included.
  rt::Date first_, last_;
  // Documents refer to items and parties by position, so these vectors must not be reordered or
  // shortened once makeDocuments has run.
  std::vector<Item> items_;
  std::vector<Party> customers_, suppliers_;
  struct Line {
    size_t item;
    double qty;
  };
  struct Doc {
    // rd keeps its trailing space ("FV "), and that exact text is also the key in counters_.
    std::string rd, nrd, r_p, s_z, kto, spz;
    int tez;
    rt::Date date;
    // An index into suppliers_ when kto is "D", otherwise into customers_.
    size_t party;
    std::vector<Line> lines;
    double net = 0, vat = 0, cost = 0;
  };
  std::vector<Doc> docs_;
  // The last number given out for each kind of document. It is stored in the table of kinds at the
  // end, so it must match the documents kept.
  std::map<std::string, int> counters_;
};

Status Generator::create(std::string_view table) {
  if (!store::createTable(s_, table))
    return Status::Io("cannot create table " + std::string(table));
  return Status::Ok();
}

template <class Fill>
Status Generator::fill(std::string_view table, size_t n, Fill row) {
  // Creates the table, appends n blank rows and lets row fill each one. With n = 0 the result is
  // an empty table.
  Status st = create(table);
  if (!st.ok()) return st;
  WorkArea a(s_.fs());
  st = a.open(s_.path(store::tablePath(s_, table) + ".dbf"), {}, rt::table::Share::kExclusive);
  // row reports through st, so a failed put ends the loop before another row is appended.
  for (size_t i = 0; st.ok() && i < n; ++i) {
    st = a.appendBlank();
    if (st.ok()) row(a, i, st);
  }
  if (st.ok()) st = a.commit();
  // Closed even after a failure, so that the exclusive hold on the table ends here. The result of
  // closing is returned only when nothing went wrong earlier; otherwise the earlier error is
  // reported.
  Status closed = a.close();
  if (!st.ok()) return Status::Io(std::string(table) + ": " + st.message());
  return closed;
}

Status Generator::index(std::string_view table) {
  // With indexes switched off this counts as success, so callers need no test of their own.
  if (!z_.indexes) return Status::Ok();
  const store::TableEntry* e = store::findTable(table);
  if (!e) return Status::NotFound(std::string(table));
  // The table is opened through the session's own work areas this time, so the selected one is
  // noted and selected again at the end.
  const int before = s_.areas().selected();
  Status st = s_.areas().select(e->area);
  if (st.ok())
    st = s_.areas().use(s_.path(store::tablePath(s_, table) + ".dbf"), e->alias,
                        rt::table::Share::kExclusive);
  if (st.ok()) st = store::buildIndexes(s_, table);
  // The close stands in the initialiser and therefore runs either way; the condition only decides
  // whether its result replaces a good status.
  if (const Status closed = s_.areas().current().close(); st.ok()) st = closed;
  (void)s_.areas().select(before);
  if (!st.ok()) return Status::Io(std::string(table) + " indexes: " + st.message());
  return Status::Ok();
}

void Generator::makeItems() {
  const shell::Vars& v = s_.vars();
  const std::string rates[] = {v.get("J_PTUA").text(), v.get("J_PTUB").text(),
                               v.get("J_PTUC").text(), v.get("J_PTUD").text()};
  const size_t np = std::size(kProducts), nb = std::size(kBrands);
  std::map<std::string, int> per_group;
  // Counts rows while k counts products: a product kept in two warehouses adds two rows, so k runs
  // behind the number of items.
  for (size_t k = 0; static_cast<int>(items_.size()) < z_.items; ++k) {
    const Product& p = kProducts[k % np];
    // Each full pass over the products moves on to the next brand: k = 40 is the first product
    // again, now with the second brand.
    const size_t round = k / np;
    std::string name = std::string(p.name) + " " + kBrands[round % nb];
    // After all brands are used the name needs a number to stay distinct: k = 240 gives round 6,
    // so the first brand again with 6 / 6 + 1 = 2 behind it.
    if (round >= nb) name += " " + std::to_string(round / nb + 1);
    Item it;
    it.p = &p;
    // Numbered within the group: the first product gets "NAB00001". Both warehouse rows share the
    // code, so only warehouse and code together identify a row.
    it.indeks = std::string(p.group) + num(++per_group[p.group], 5);
    // Stored as the item form stores it ("!" mask): the searches rely on it.
    it.name = rt::upperPolish(pl(name));
    it.vat = rates[p.rate == 'A' ? 0 : p.rate == 'B' ? 1 : p.rate == 'C' ? 2 : 3];
    // Text that does not start with a number reads as 0, which makes gross equal to net.
    it.rate = std::atof(rt::trimAll(it.vat).c_str());
    // Brands differ in price by a few per cent around the product's price.
    it.cost = round2(p.price * (0.9 + 0.04 * static_cast<double>(round % nb)));
    // The markup runs from 18 to 26 per cent by k. Butter, k = 1: cost 5.10 * 0.9 = 4.59, net 4.59
    // * 1.20 = 5.508, stored as 5.51, and at a rate of 5 gross is 5.79.
    it.net = round2(it.cost * (1.18 + 0.02 * static_cast<double>(k % 5)));
    it.gross = round2(it.net * (1 + it.rate / 100));
    it.opening = 20 + pick(180);
    it.mag = "1";
    items_.push_back(it);
    // Every third product is kept in the second warehouse as well.
    if (k % 3 == 0 && static_cast<int>(items_.size()) < z_.items) {
      // The first row is already stored as a copy, so the same object can be altered for the
      // second: same code and prices, but its own warehouse and a smaller opening of 5 to 44.
      it.mag = "2";
      it.opening = 5 + pick(40);
      items_.push_back(it);
    }
  }
}

// Names, towns, tax numbers and accounts follow from i and kind alone; only house numbers and
// phones use the shared random sequence. The width of the code also depends on n.
std::vector<Party> Generator::makeParties(int n, int kind) {
  std::vector<Party> out;
  std::map<std::string, int> used;
  const size_t ns = std::size(kSurnames), nf = std::size(kFirstNames), nt = std::size(kTowns);
  for (int i = 0; i < n; ++i) {
    const char* surname = kSurnames[static_cast<size_t>(i) % ns];
    // Steps of 7 here and 3 for towns share no factor with the ten entries of each list, so each
    // entry is reached before one repeats.
    const char* first = kFirstNames[static_cast<size_t>(i * 7 + kind) % nf];
    const Town& town = kTowns[static_cast<size_t>(i * 3 + kind) % nt];
    Party p;
    std::string name, stem;
    switch (kind) {
      case 0:  // customers
        name = std::string(kShops[static_cast<size_t>(i) % std::size(kShops)]) + " " +
               std::string(first).substr(0, 1) + ". " + surname;
        stem = surname;
        break;
      // Eight makers and six brands give 24 different names, after which they repeat; the running
      // number still keeps the codes apart.
      case 1:  // suppliers
        name = std::string(kMakers[static_cast<size_t>(i) % std::size(kMakers)]) + " \"" +
               kBrands[static_cast<size_t>(i) % std::size(kBrands)] + "\" Sp. z o.o.";
        stem = kBrands[static_cast<size_t>(i) % std::size(kBrands)];
        break;
      case 2:  // employees
        name = std::string(first) + " " + surname;
        stem = surname;
        break;
      default: {
        static const char* const others[] = {"Urząd Skarbowy",
                                             "Zakład Ubezpieczeń Społecznych",
                                             "Przedsiębiorstwo Energetyczne",
                                             "Operator telekomunikacyjny",
                                             "Wodociągi Miejskie",
                                             "Urząd Miasta"};
        name = std::string(others[static_cast<size_t>(i) % std::size(others)]) + " " + town.name;
        stem = others[static_cast<size_t>(i) % std::size(others)];
      }
    }
    // Short registers keep more of the name in the code.
    const int w = n < 100 ? 2 : n < 10000 ? 4 : 6;
    // Letters and number share eight places: below 100 parties it is six and two, below 10000 four
    // and four. A counter cannot pass n, so it fits its width.
    std::string code = asciiCode(stem, static_cast<size_t>(8 - w));
    // Counted by the shortened letters, not the full stem. In a list of 100 or more, Kowalski and
    // Kowalczyk both shorten to "KOWA" and become KOWA0001 and KOWA0002.
    code += num(++used[code], w);
    p.code = code;
    const std::string upper = upperPl(name);
    // The 50-character cut is made on the converted text, not on the UTF-8 source, where it could
    // split a letter.
    p.name = upper.substr(0, std::min<size_t>(upper.size(), 50));
    if (kind == 0 && i % 4 == 1) p.name1 = pl("ODDZIAŁ ") + upperPl(town.name);
    p.street = pl(town.streets[static_cast<size_t>(i) % 3]) + " " + std::to_string(1 + pick(120));
    p.street = rt::upperPolish(p.street);
    p.postal = town.code;
    p.town = upperPl(town.name);
    // Each party has its own seed, so its tax number and account do not change when picks are
    // added elsewhere.
    const unsigned seed = static_cast<unsigned>(kind * 100003 + i * 7919 + 17);
    if (kind != 2) p.nip = demoNip(seed);
    p.bank = kind == 2 ? "" : upperPl(i % 2 ? "PKO Bank Polski" : "Bank Pekao S.A.");
    p.account = demoAccount(seed + 1);
    p.phone = (i % 3 ? "22 " : "601 ") + num(100 + pick(899), 3) + " " + num(pick(100), 2) + " " +
              num(pick(100), 2);
    out.push_back(p);
  }
  return out;
}

void Generator::makeDocuments() {
  // The picks below need at least one customer and one item. Missing suppliers are no obstacle:
  // each document is then a sale.
  if (customers_.empty() || items_.empty()) return;
  const int days = last_ - first_ + 1;
  for (int d = 0; d < z_.documents; ++d) {
    Doc doc;
    // Four of five are sales invoices, the fifth a goods received note.
    const bool purchase = d % 5 == 4 && !suppliers_.empty();
    doc.rd = purchase ? "PZ " : "FV ";
    doc.r_p = purchase ? "P" : "R";
    doc.s_z = purchase ? "Z" : "S";
    doc.kto = purchase ? "D" : "O";
    doc.nrd = rt::padLeft(std::to_string(++counters_[doc.rd]), 8);
    // Spreads the documents evenly and in order over the period, so dates rise with the numbers.
    // With 30 documents in 14 days, d = 29 gives 29 * 14 / 30 = 13, which is the last day.
    doc.date = first_ + d * days / std::max(1, z_.documents);
    doc.party =
        static_cast<size_t>(pick(static_cast<int>((purchase ? suppliers_ : customers_).size())));
    // Every fourth document is paid in cash and has no days to pay; the others get 14 days, or 30
    // when d divides by three.
    doc.spz = d % 4 == 3 ? "G" : "P";
    doc.tez = doc.spz == "G" ? 0 : (d % 3 ? 14 : 30);
    const int n = 1 + pick(std::max(1, z_.max_lines));
    for (int l = 0; l < n; ++l) {
      const size_t i = static_cast<size_t>(pick(static_cast<int>(items_.size())));
      Item& it = items_[i];
      double qty;
      if (purchase) {
        qty = 10 + pick(50);
        // Goods received here can be sold by later documents in the loop, so the documents must be
        // made in date order.
        it.received += qty;
      } else {
        const double left = it.opening + it.received - it.issued;
        // Sells whole units, at most a quarter of what is left and at most 12, so stock cannot go
        // below zero. With 30 left and a draw of 12, min(7.5, 12) gives 7; with 3 left it gives 0
        // and the line is dropped.
        qty = std::floor(std::min(left / 4, 1.0 + pick(12)));
        if (qty <= 0) continue;
        it.issued += qty;
      }
      doc.lines.push_back({i, qty});
      // Rounded line by line before summing. The line table repeats the same calculation, so its
      // rows add up to the header's totals.
      const double value = round2(qty * (purchase ? it.cost : it.net));
      doc.net += value;
      doc.vat += round2(value * it.rate / 100);
      doc.cost += round2(qty * it.cost);
    }
    if (doc.lines.empty()) {
      // Each line was dropped for lack of stock, so the number is handed back and the next
      // document of this kind takes it, leaving no gap.
      --counters_[doc.rd];
      continue;
    }
    // Cash documents leave no debt and do not touch the turnover. The same test picks the open
    // items in run, so the two must change together.
    if (doc.spz != "G") {
      Party& p = (purchase ? suppliers_ : customers_)[doc.party];
      (purchase ? p.credit : p.debit) += round2(doc.net + doc.vat);
    }
    docs_.push_back(std::move(doc));
  }
}

Status Generator::writeParties(std::string_view table, const std::vector<Party>& ps,
                               bool customer) {
  // The callback's own st hides the outer one; fill passes it in and reads it after each row.
  Status st = fill(table, ps.size(), [&](WorkArea& a, size_t i, Status& st) {
    const Party& p = ps[i];
    putParty(a, p, st);
    put(a, zo::BODB, Value(p.bank), st);
    put(a, zo::NRBO, Value(p.account), st);
    put(a, zo::TEL, Value(p.phone), st);
    put(a, zo::K_E, Value("K"), st);
    put(a, zo::BOWN, Value(p.opening), st);
    put(a, zo::OBWN, Value(round2(p.debit)), st);
    put(a, zo::OBMA, Value(round2(p.credit)), st);
    put(a, zo::NR_INI, Value("N"), st);
    put(a, zo::DATA_INI, Value(first_), st);
    // Trade terms are written for customers and the address book. Each fourth one pays in cash
    // with 0 days, the same pattern of "G" and 0 that documents use.
    if (customer) {
      put(a, zo::SPZ, Value(i % 4 == 3 ? "G" : "P"), st);
      put(a, zo::TEZ, Value(i % 4 == 3 ? 0 : 14), st);
      put(a, zo::RABAT, Value(i % 5 == 0 ? 3.0 : 0.0), st);
      put(a, zo::KREDYT, Value(i % 2 ? 5000 : 0), st);
      put(a, zo::KARENCJA, Value(i % 3 ? 7 : 0), st);
      put(a, zo::POZIOM, Value(1), st);
      put(a, zo::KOPIE, Value(2), st);
      put(a, zo::TRASA, Value(i % 2 ? "MIASTO" : "POWIAT"), st);
    } else {
      put(a, zo::SPZ, Value("P"), st);
      put(a, zo::TEZ, Value(21), st);
    }
  });
  // Indexing opens the table again exclusively, so it has to wait until fill has closed it.
  if (st.ok()) st = index(table);
  return st;
}

Status Generator::run() {
  const rt::Date today = s_.today();
  const std::string mm = num(today.month(), 2), rr = num(today.year() % 100, 2);
  first_ = rt::Date::fromYmd(today.year(), today.month(), 1);
  last_ = today;
  // The period as year and month: for the fourth month of 2031 it is 31\04. It is set in the
  // session before a table is created, and the period directory is derived from it.
  const std::string hh = rr + "\\" + mm;
  s_.vars().set(shell::HH, hh);

  // Checked before the first table is made, so a second run on the same directory stops here and
  // leaves its tables alone.
  if (s_.fs().exists(s_.path("firma.dbf")))
    return Status::Invalid("the directory already holds a company table (firma.dbf)");
  if (!store::TWORZ_FIRMA(s_)) return Status::Io("cannot create firma.dbf");
  {
    WorkArea f(s_.fs());
    Status st = f.open(s_.path("firma.dbf"), {}, rt::table::Share::kExclusive);
    if (st.ok()) st = f.appendBlank();
    put(f, firma::ODB, Value("DEMO"), st);
    // One name line: the main screen shows the company only when it has no second one.
    put(f, firma::NODB, Value(upperPl("Hurtownia \"Demo\" Sp. z o.o.")), st);
    put(f, firma::UODB, Value(upperPl("ul. Składowa 12")), st);
    put(f, firma::KODB, Value("00-950"), st);
    put(f, firma::MODB, Value("WARSZAWA"), st);
    put(f, firma::BODB, Value("PKO BANK POLSKI"), st);
    put(f, firma::NRBO, Value(demoAccount(1)), st);
    put(f, firma::NIP_KRAJ, Value("PL"), st);
    put(f, firma::REGON, Value(demoNip(1)), st);
    put(f, firma::TEL, Value("22 123 45 67"), st);
    put(f, firma::BMR, Value(mm + "." + rr), st);
    // As many zeros as the station number is wide, so a width of 2 gives "00".
    put(f, firma::ST, Value(std::string(static_cast<size_t>(store::stationWidth(s_)), '0')), st);
    if (st.ok()) st = f.commit();
    if (const Status closed = f.close(); st.ok()) st = closed;
    if (!st.ok()) return Status::Io("firma.dbf: " + st.message());
  }
  // Has to exist before the tables of the period are created further down.
  if (Status st = s_.fs().makeDirs(s_.paths().lower(hh)); !st.ok()) return st;
  if (!master::createPrawa(s_)) return Status::Io("cannot create prawa.dbf");

  makeItems();
  customers_ = makeParties(z_.customers, 0);
  suppliers_ = makeParties(z_.suppliers, 1);
  // A few customers start the year owing the firm.
  for (size_t i = 0; i < customers_.size(); i += 7)
    customers_[i].opening = 250 + 125.0 * static_cast<double>(i % 5);
  // The last step that changes items, parties or documents. Below, rows are written from them and
  // pointers into them are kept.
  makeDocuments();

  struct Kind {
    const char* rd;
    const char* opis;  // UTF-8
    const char *r_p, *s_z, *cuv, *kto, *nb;
  };
  static const Kind kinds[] = {
      {"FV ", "FAKTURA VAT", "R", "S", "U", "O", "N"},
      {"SD ", "PARAGON - SPRZEDAŻ DETALICZNA", "R", "S", "U", "O", "B"},
      {"KF ", "FAKTURA KORYGUJĄCA", "K", "S", "U", "O", "N"},
      {"PZ ", "PRZYJĘCIE ZEWNĘTRZNE", "P", "Z", "C", "D", ""},
      {"KZ ", "KOREKTA ZAKUPU", "K", "Z", "C", "D", ""},
      {"WZ ", "WYDANIE ZEWNĘTRZNE", "R", "D", "U", "O", ""},
      {"MM ", "PRZESUNIĘCIE MIĘDZYMAGAZYNOWE", "M", "D", "C", "O", ""},
      {"PW ", "PRZYJĘCIE WEWNĘTRZNE", "P", "D", "C", "F", ""},
      {"RW ", "ROZCHÓD WEWNĘTRZNY", "R", "D", "C", "F", ""},
      {"BO ", "BILANS OTWARCIA", "P", "D", "C", "F", ""},
  };
  Status st = fill("slow", std::size(kinds), [&](WorkArea& a, size_t i, Status& st) {
    const Kind& k = kinds[i];
    put(a, slow::RD, Value(k.rd), st);
    put(a, slow::OPIS, Value(pl(k.opis)), st);
    put(a, slow::R_P, Value(k.r_p), st);
    put(a, slow::S_Z, Value(k.s_z), st);
    put(a, slow::CUV, Value(k.cuv), st);
    put(a, slow::KTO, Value(k.kto), st);
    put(a, slow::MAG, Value("1"), st);
    put(a, slow::NB, Value(k.nb), st);
    // Looked up with the trailing space, as makeDocuments counted them. A kind without documents,
    // such as "SD ", gets 0 from the map.
    put(a, slow::NRD, Value(counters_[k.rd]), st);
  });
  if (st.ok()) st = index("slow");
  if (!st.ok()) return st;

  st = fill("as", items_.size(), [&](WorkArea& a, size_t i, Status& st) {
    const Item& it = items_[i];
    put(a, as::MAG, Value(it.mag), st);
    put(a, as::INDEKS, Value(it.indeks), st);
    put(a, as::NAZWA, Value(it.name), st);
    put(a, as::JM, Value(rt::upperPolish(it.p->unit)), st);
    put(a, as::PKWIU, Value(it.p->pkwiu), st);
    put(a, as::PODATEK0, Value(it.vat), st);
    put(a, as::CENA_01, Value(it.cost), st);
    put(a, as::CENA0, Value(it.cost), st);
    put(a, as::CENA_PZ, Value(it.cost), st);
    put(a, as::CENA, Value(it.net), st);
    put(a, as::CENA2, Value(it.gross), st);
    put(a, as::CENAM, Value(round2(it.net * 0.95)), st);
    // Gross is worked out from the already rounded net: 5.51 * 0.95 is stored as 5.23, and at a
    // rate of 5 that gives 5.49.
    put(a, as::CENA2M, Value(round2(round2(it.net * 0.95) * (1 + it.rate / 100))), st);
    put(a, as::N_BO_I, Value(it.opening), st);
    put(a, as::B_BO_I, Value(it.opening), st);
    put(a, as::B_BO_W, Value(round2(it.opening * it.cost)), st);
    put(a, as::N_BO_W, Value(round2(it.opening * it.cost)), st);
    put(a, as::B_P_I, Value(it.received), st);
    put(a, as::N_P_I, Value(it.received), st);
    put(a, as::B_R_I, Value(it.issued), st);
    put(a, as::N_R_I, Value(it.issued), st);
    // Opening plus movements, so the stock agrees with the document lines written later.
    put(a, as::ILOSC, Value(it.opening + it.received - it.issued), st);
    put(a, as::T_W_O_K, Value(it.p->group), st);
    put(a, as::PMIN, Value(10), st);
    put(a, as::DATA_INI, Value(first_), st);
  });
  if (st.ok()) st = index("as");
  if (!st.ok()) return st;

  // Customers and suppliers carry the turnover left by makeDocuments. The other lists are made on
  // the spot and show none.
  if (!(st = writeParties("zo", customers_, true)).ok()) return st;
  if (!(st = writeParties("zd", suppliers_, false)).ok()) return st;
  if (!(st = writeParties("zp", makeParties(z_.employees, 2), false)).ok()) return st;
  if (!(st = writeParties("zf", makeParties(z_.others, 3), false)).ok()) return st;
  // The address book lives beside the company table, not in the period.
  if (!s_.fs().exists(s_.path(store::tablePath(s_, "zn") + ".dbf")) &&
      !(st = writeParties("zn", makeParties(z_.notes, 0), false)).ok())
    return st;

  // Returns a reference into the party vectors, and the open items keep its address, so neither
  // vector may grow from here on.
  auto party = [&](const Doc& d) -> const Party& {
    return (d.kto == "D" ? suppliers_ : customers_)[d.party];
  };
  st = fill("dowod", docs_.size(), [&](WorkArea& a, size_t i, Status& st) {
    const Doc& d = docs_[i];
    const Party& p = party(d);
    const double gross = round2(d.net + d.vat);
    put(a, dowod::R_P, Value(d.r_p), st);
    put(a, dowod::S_Z, Value(d.s_z), st);
    put(a, dowod::RD, Value(d.rd), st);
    put(a, dowod::NRD, Value(d.nrd), st);
    put(a, dowod::DATA, Value(d.date), st);
    put(a, dowod::DATA_WYD, Value(d.date), st);
    put(a, dowod::MAG, Value("1"), st);
    put(a, dowod::KTO, Value(d.kto), st);
    putParty(a, p, st);
    put(a, dowod::WARTOSC0, Value(round2(d.cost)), st);
    put(a, dowod::NETTO, Value(round2(d.net)), st);
    put(a, dowod::VAT, Value(round2(d.vat)), st);
    put(a, dowod::SPZ, Value(d.spz), st);
    put(a, dowod::TEZ, Value(d.tez), st);
    // A cash document counts as paid in full at once; the others show nothing paid and appear
    // among the open items instead.
    put(a, dowod::KWOTA, Value(d.spz == "G" ? gross : 0.0), st);
    put(a, dowod::OPERATOR, Value("0"), st);
    if (d.kto == "D") put(a, dowod::DATA_FA, Value(d.date), st);
  });
  if (st.ok()) st = index("dowod");
  if (!st.ok()) return st;

  // Flattens the nested lines so that fill can work with one row count. If the first document has
  // three lines, row 3 is the pair (1, 0), the first line of the second.
  std::vector<std::pair<size_t, size_t>> lines;  // document, line
  for (size_t i = 0; i < docs_.size(); ++i)
    for (size_t l = 0; l < docs_[i].lines.size(); ++l) lines.emplace_back(i, l);
  st = fill("dow", lines.size(), [&](WorkArea& a, size_t i, Status& st) {
    const Doc& d = docs_[lines[i].first];
    const Line& ln = d.lines[lines[i].second];
    const Item& it = items_[ln.item];
    const bool purchase = d.kto == "D";
    const double price = purchase ? it.cost : it.net;
    // Must keep the price choice and rounding of makeDocuments, or the lines no longer add up to
    // the header.
    const double value = round2(ln.qty * price);
    put(a, dow::R_P, Value(d.r_p), st);
    put(a, dow::S_Z, Value(d.s_z), st);
    put(a, dow::RD, Value(d.rd), st);
    put(a, dow::NRD, Value(d.nrd), st);
    put(a, dow::DATA, Value(d.date), st);
    // The line names the warehouse the item is kept in, whereas the header is written with "1"
    // throughout.
    put(a, dow::MAG, Value(it.mag), st);
    // Numbered from 1 within each document. Lines dropped for lack of stock were never stored, so
    // there are no gaps.
    put(a, dow::LP, Value(rt::padLeft(std::to_string(lines[i].second + 1), 3)), st);
    put(a, dow::KTO, Value(d.kto), st);
    put(a, dow::ODB, Value(party(d).code), st);
    put(a, dow::INDEKS, Value(it.indeks), st);
    put(a, dow::NAZWA, Value(it.name), st);
    put(a, dow::JM, Value(rt::upperPolish(it.p->unit)), st);
    put(a, dow::CENA0, Value(it.cost), st);
    put(a, dow::CENA, Value(price), st);
    put(a, dow::NB, Value("N"), st);
    put(a, dow::ILOSC, Value(ln.qty), st);
    put(a, dow::WARTOSC, Value(value), st);
    put(a, dow::PODATEK0, Value(it.vat), st);
    put(a, dow::PODATEK, Value(round2(value * it.rate / 100)), st);
    put(a, dow::PKWIU, Value(it.p->pkwiu), st);
    put(a, dow::CENA_N, Value(price), st);
    put(a, dow::CENA_B, Value(round2(price * (1 + it.rate / 100))), st);
  });
  if (st.ok()) st = index("dow");
  if (!st.ok()) return st;

  // Open items: every document not paid in cash, and the opening debts.
  struct Open {
    // Null marks an opening debt, which has no document behind it and is written in its own branch
    // below.
    const Doc* doc;
    const Party* party;
  };
  std::vector<Open> open;
  for (const Party& p : customers_)
    if (p.opening > 0) open.push_back({nullptr, &p});
  for (const Doc& d : docs_)
    if (d.spz != "G") open.push_back({&d, &party(d)});
  st = fill("fa_n", open.size(), [&](WorkArea& a, size_t i, Status& st) {
    const Open& o = open[i];
    if (!o.doc) {
      put(a, fa_n::R_P, Value("R"), st);
      put(a, fa_n::RD, Value("BO "), st);
      put(a, fa_n::NRD, Value(rt::padLeft("1", 8)), st);
      put(a, fa_n::DATA, Value(first_), st);
      put(a, fa_n::MAG, Value("0"), st);
      put(a, fa_n::TRESC, Value(pl("Bilans otw.")), st);
      put(a, fa_n::KTO, Value("O"), st);
      put(a, fa_n::ODB, Value(o.party->code), st);
      put(a, fa_n::OBWN, Value(o.party->opening), st);
      put(a, fa_n::TERMIN, Value(first_), st);
      put(a, fa_n::SPZ, Value("P"), st);
      return;
    }
    const Doc& d = *o.doc;
    put(a, fa_n::R_P, Value(d.r_p), st);
    put(a, fa_n::RD, Value(d.rd), st);
    put(a, fa_n::NRD, Value(d.nrd), st);
    put(a, fa_n::DATA, Value(d.date), st);
    put(a, fa_n::MAG, Value("1"), st);
    put(a, fa_n::KTO, Value(d.kto), st);
    put(a, fa_n::ODB, Value(o.party->code), st);
    // What the firm owes a supplier goes on one side and what a customer owes on the other,
    // matching the credit and debit totals in the party registers.
    put(a, d.kto == "D" ? fa_n::OBMA : fa_n::OBWN, Value(round2(d.net + d.vat)), st);
    // Due date is the document date plus the days to pay: issued on the 3rd with 14 days, it falls
    // due on the 17th.
    put(a, fa_n::TERMIN, Value(d.date + d.tez), st);
    put(a, fa_n::SPZ, Value(d.spz), st);
    put(a, fa_n::TEZ, Value(d.tez), st);
  });
  if (st.ok()) st = index("fa_n");
  if (!st.ok()) return st;

  // These two stay empty, but they are created and indexed like the rest.
  for (const char* t : {"fa_nx", "pk"}) {
    if (!(st = create(t)).ok()) return st;
    if (!(st = index(t)).ok()) return st;
  }
  return Status::Ok();
}

// The digits of a text, in order.
std::string digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

}  // namespace

// A size of 1 or less keeps the defaults. Above that it is the number of item rows and the rest
// follows in proportion, with minimums: 5000 gives 500 customers, 125 suppliers and 1000
// documents. Fields not set here keep their defaults.
DemoSize demoSize(int size) {
  DemoSize z;
  if (size <= 1) return z;
  z.items = size;
  z.customers = std::max(40, size / 10);
  z.suppliers = std::max(15, size / 40);
  z.employees = std::max(5, size / 1000);
  z.others = std::max(4, size / 1000);
  z.documents = std::max(30, size / 5);
  return z;
}

// Draws nine digits and appends the weighted sum's remainder by 11 as the tenth. For 123456321 the
// sum is 118 and 118 % 11 = 8, giving 123-456-32-18. The same seed gives the same number.
std::string demoNip(unsigned seed) {
  static const int w[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  std::mt19937 r(seed);
  for (;;) {
    std::string d;
    // Tax office codes never begin with 0.
    d += static_cast<char>('1' + r() % 9);
    for (int i = 1; i < 9; ++i) d += static_cast<char>('0' + r() % 10);
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (d[static_cast<size_t>(i)] - '0') * w[i];
    // A remainder of 10 does not fit in one digit, so such a number cannot exist and a new one is
    // drawn.
    if (sum % 11 == 10) continue;
    d += static_cast<char>('0' + sum % 11);
    return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 2) + "-" + d.substr(8, 2);
  }
}

// Only the digits are looked at, so dashes and spaces may stand anywhere; there must be exactly
// ten.
bool nipValid(std::string_view text) {
  static const int w[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  const std::string d = digits(text);
  if (d.size() != 10) return false;
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (d[static_cast<size_t>(i)] - '0') * w[i];
  return sum % 11 != 10 && sum % 11 == d[9] - '0';
}

namespace {
// The remainder of the number "digits + PL00"-style text by 97, digit by digit.
int mod97(std::string_view digits_text) {
  // The number has 30 digits, too many for an integer type. Taking the remainder at each step
  // keeps the value below 970. The text must hold digits only.
  int m = 0;
  for (char c : digits_text) m = (m * 10 + (c - '0')) % 97;
  return m;
}
}  // namespace

std::string demoAccount(unsigned seed) {
  static const char* const banks[] = {"10201026", "12401037", "10501445", "11402004"};
  std::mt19937 r(seed);
  std::string bban = banks[r() % std::size(banks)];
  for (int i = 0; i < 16; ++i) bban += static_cast<char>('0' + r() % 10);
  // IBAN check digits: the account, then "PL" as 25 21, then 00.
  const int check = 98 - mod97(bban + "252100");
  const std::string nrb = num(check, 2) + bban;
  std::string out = nrb.substr(0, 2);
  // After the two check digits, the other 24 are split into six groups of four.
  for (size_t i = 2; i < nrb.size(); i += 4) out += " " + nrb.substr(i, 4);
  return out;
}

bool accountValid(std::string_view text) {
  const std::string d = digits(text);
  if (d.size() != 26) return false;
  // Moves the check digits to the end, behind the country code. They replace the 00 used in
  // demoAccount, so remainder r becomes r + 98 - r = 98, which leaves 1 by 97.
  return mod97(d.substr(2) + "2521" + d.substr(0, 2)) == 1;
}

// The tables it creates are logged in "DOWOD.LOG" under its own name.
rt::Status makeDemo(shell::Session& s, const DemoSize& z, std::source_location from) {
  // A named local, so it lasts until run has returned and covers the whole generation.
  const store::RoutineFrame frame("DEMO", from);
  return Generator(s, z).run();
}

// Returns 0 on success, 1 when the directory or the data cannot be made, and 2 for a bad size. A
// size of 1 asks for the default set.
int demoCommand(const std::string& dir, int size) {
  if (size < 1) {
    std::fprintf(stderr, "sklad db demo: the size must be 1 or more\n");
    return 2;
  }
  if (Status st = rt::io::Fs::real().makeDirs(dir); !st.ok()) {
    std::fprintf(stderr, "sklad db demo: %s\n", st.message().c_str());
    return 1;
  }
  // Declared before the session, which holds a pointer to it, so that it is destroyed after the
  // session.
  rt::term::HeadlessTerminal term;
  shell::Session s({.root = dir, .term = &term});
  const Status st = makeDemo(s, demoSize(size));
  // Runs before the status is looked at, so the session's tables are closed on failure too.
  s.areas().closeAll();
  if (!st.ok()) {
    std::fprintf(stderr, "sklad db demo: %s\n", rt::toUtf8(st.message()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace tools
