// The print channel's two costs an operator waits for: a 50-page report
// rendered into a PDF (target under 200 ms), and the report viewer's first
// screen on a 10 MB print file (target under 50 ms). Each beside its
// floor: cairo drawing the same lines already as UTF-8 in one font without
// any parsing, and reading the file's bytes. And an invoice page with and
// without its KSeF QR picture.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documents/print/image.h"
#include "documents/print/render.h"
#include "documents/print/viewer.h"
#include "rt/io/file.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/session.h"

namespace {

// One line of an invoice-like report, 160 columns with overstrike letters.
std::string reportLine(int i) {
  std::string l = "  " + std::to_string(i) + " Sposo\x08'b zapl\x08/aty: przelew " +
                  rt::fromUtf8("Żółć gęślą jaźń") + "  12 345,67 zl ";
  while (l.size() < 160) l += "x";
  return l.substr(0, 160);
}

std::string report(int pages, int lines) {
  std::string r = "\x1B&l0O\x1B(17U\x1B(s0P\x1B(s20H\x1B(s10V\x1B(s0S\x1B(s0B\x1B(s4101T\x1B(s2Q";
  for (int p = 0; p < pages; ++p) {
    r += "\x1B(s4BSTRONA " + std::to_string(p + 1) + "\x1B(s0B\r\n";
    for (int i = 1; i < lines; ++i) r += reportLine(i) + "\r\n";
    r += "\f";
  }
  return r;
}

void BM_RenderReport50Pages(benchmark::State& state) {
  const std::string r = report(50, 60);
  for (auto _ : state) {
    auto pdf = print::renderPdf(r);
    if (!pdf.ok()) state.SkipWithError(pdf.status().message().c_str());
    benchmark::DoNotOptimize(pdf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.size()));
}
BENCHMARK(BM_RenderReport50Pages)->Unit(benchmark::kMillisecond);

// An invoice page with its KOD I picture, beside the same page without it:
// the picture's own cost is the difference.
void BM_RenderInvoicePage(benchmark::State& state) {
  std::string page = report(1, 50);
  if (state.range(0) == 1) {
    auto qr = print::qrSequence(
        "https://qr.ksef.mf.gov.pl/invoice/5260001246/02-01-2027/"
        "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE",
        0, 0, 30);
    page.insert(page.size() - 1, *qr + "\r\n5260001246-20270102-0A1B2C3D4E5F-6A\r\n");
  }
  for (auto _ : state) {
    auto pdf = print::renderPdf(page);
    if (!pdf.ok()) state.SkipWithError(pdf.status().message().c_str());
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_RenderInvoicePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

cairo_status_t toString(void* c, const unsigned char* d, unsigned int n) {
  static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
  return CAIRO_STATUS_SUCCESS;
}

// The floor: the same 3000 lines as ready UTF-8, one font, one show_text each.
void BM_RenderFloorCairoOnly(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 1; i < 60; ++i) {
    std::string l = rt::toUtf8(reportLine(i));
    lines.push_back(l);
  }
  for (auto _ : state) {
    std::string out;
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(toString, &out, 595.276, 841.89);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 6);
    for (int p = 0; p < 50; ++p) {
      for (size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, 18, 30 + 12.0 * static_cast<double>(i));
        cairo_show_text(cr, lines[i].c_str());
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RenderFloorCairoOnly)->Unit(benchmark::kMillisecond);

struct BigFile {
  std::filesystem::path dir;
  std::string name = "rob/wydruk01.prn";
  BigFile() {
    char tmpl[] = "/tmp/sklad-print-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir / "rob");
    std::ofstream out(dir / name, std::ios::binary);
    const std::string r = report(1, 61);
    size_t written = 0;
    while (written < 10u * 1024 * 1024) {
      out << r;
      written += r.size();
    }
  }
  ~BigFile() { std::filesystem::remove_all(dir); }
};

void BM_ViewerFirstScreen10MB(benchmark::State& state) {
  BigFile f;
  rt::term::HeadlessTerminal term;
  shell::Session s({f.dir.string(), &term});
  for (auto _ : state) {
    term.pushKey(rt::term::K_ESC);
    print::READTEXT(s, "rob\\wydruk01.prn");
  }
}
BENCHMARK(BM_ViewerFirstScreen10MB)->Unit(benchmark::kMillisecond);

void BM_ViewerFloorReadBytes(benchmark::State& state) {
  BigFile f;
  for (auto _ : state) {
    auto b = rt::io::readWholeFile(rt::io::Fs::real(), (f.dir / f.name).string());
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_ViewerFloorReadBytes)->Unit(benchmark::kMillisecond);

}  // namespace
