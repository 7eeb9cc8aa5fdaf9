// An FA(3) invoice of 200 lines: making its XML, checking it against the
// schema, and the floor of any check, libxml2 only parsing the same bytes.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include "ksef/fa3.h"
#include "ksef/qr.h"

namespace {

// Times XML making, schema validation, bare parsing and link making on one fixed 200-line invoice.
// Apart from BM_Fa3Make, the benchmarks make the XML once before their loops, so its cost stays
// out of their figures.
const std::string kRoot = std::string(SKLAD_SOURCE_DIR) + "/schemas";

ksef::Invoice invoice() {
  ksef::Invoice inv;
  inv.number = "FV/1";
  inv.issued = rt::Date::fromYmd(2027, 1, 2);
  inv.seller = {.name = "Hurt", .street = "Dluga 5", .nip = "5260001246"};
  inv.buyer = {.name = "Odbiorca", .street = "Polna 1", .nip = "5250000007"};
  // Every third line, from 0, has rate " 8". The amounts agree: 3 x 10.5 = 31.5, with tax 7.245
  // rounded to 7.25 at 23, or 2.52 at 8.
  for (int i = 0; i < 200; ++i)
    inv.lines.push_back({.name = "TOWAR " + std::to_string(i),
                         .unit = "szt",
                         .rate = i % 3 ? "23" : " 8",
                         .qty = 3,
                         .price = 10.5,
                         .value = 31.5,
                         .vat = i % 3 ? 7.25 : 2.52});
  return inv;
}

void BM_Fa3Make(benchmark::State& st) {
  const ksef::Invoice inv = invoice();
  for (auto _ : st) benchmark::DoNotOptimize(ksef::fa3Xml(inv, 1798966800));
}
BENCHMARK(BM_Fa3Make);

void BM_Fa3Validate(benchmark::State& st) {
  const std::string xml = ksef::fa3Xml(invoice(), 1798966800);
  // After SkipWithError the loop below runs no iterations, so no return is needed.
  if (!ksef::validateFa3(kRoot, xml).ok()) st.SkipWithError("invalid");
  for (auto _ : st) benchmark::DoNotOptimize(ksef::validateFa3(kRoot, xml).ok());
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * xml.size()));
}
BENCHMARK(BM_Fa3Validate);

// The floor: the parse alone, no schema.
void BM_ParseOnly(benchmark::State& st) {
  const std::string xml = ksef::fa3Xml(invoice(), 1798966800);
  for (auto _ : st) {
    // "f.xml" only labels the document, as the bytes come from memory; NONET forbids network
    // fetches.
    xmlDocPtr d =
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "f.xml", nullptr, XML_PARSE_NONET);
    // Freed inside the loop, so the floor includes releasing the tree and memory does not grow
    // with the iterations.
    xmlFreeDoc(d);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * xml.size()));
}
BENCHMARK(BM_ParseOnly);

void BM_Kod1(benchmark::State& st) {
  const std::string xml = ksef::fa3Xml(invoice(), 1798966800);
  for (auto _ : st)
    benchmark::DoNotOptimize(ksef::kod1Link("https://qr.ksef.mf.gov.pl", "5260001246",
                                            rt::Date::fromYmd(2027, 1, 2), xml));
}
BENCHMARK(BM_Kod1);

}  // namespace
