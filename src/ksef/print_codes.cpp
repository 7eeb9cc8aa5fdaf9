/*
 * Finds an invoice's entry in the KSeF queue and turns it into the code and label pairs that a
 * print can draw. fillKsefServices hands this lookup to the invoice print as a hook in the
 * session, and KSEF_KODY uses the same lookup to print the codes alone on one page.
 */
#include "ksef/print_codes.h"

#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "ksef/queue.h"
#include "rt/core/xtext.h"
#include "shell/base/globals.h"
#include "store/store_hooks.h"

namespace ksef {

std::optional<documents::KsefCodes> invoiceCodes(shell::Session& s, const std::string& hh,
                                                 const std::string& rd, const std::string& nrd) {
  auto queue = readQueue(s);
  if (!queue.ok()) {
    store::showMessage(s, queue.status().message(), 2);
    return std::nullopt;
  }
  // Callers may pass padded fields such as "       1", while entries are compared as stored, so
  // the padding has to go first.
  const std::string h = rt::trimAll(hh), r = rt::trimAll(rd), n = rt::trimAll(nrd);
  // The newest entry of the document: a refused one may have been queued again.
  for (auto e = queue->rbegin(); e != queue->rend(); ++e) {
    if (e->hh != h || e->rd != r || e->nrd != n) continue;
    const bool numbered = e->state == kAccepted && !e->ksef.empty() && e->ksef != "OFF";
    // The first match decides: a refused newest entry ends the search even if an older one was
    // accepted. Accepted with the number "OFF" counts only when the entry is also offline.
    if (e->state == kRefused || !(numbered || e->offline)) return std::nullopt;
    auto c = codes(s, *e);
    if (!c.ok()) {
      store::showMessage(s, "Brak kodu KSeF na wydruku: " + c.status().message(), 3);
      return std::nullopt;
    }
    return documents::KsefCodes{c->kod1, c->label1, c->kod2, c->label2};
  }
  return std::nullopt;
}

void fillKsefServices(shell::Session& s) { documents::invoiceKsefHooks(s).codes = invoiceCodes; }

bool KSEF_KODY(shell::Session& s, const std::string& hh, const std::string& rd,
               const std::string& nrd) {
  const auto codes = invoiceCodes(s, hh, rd, nrd);
  if (!codes) {
    store::showMessage(s, "Brak kodu KSeF dla " + rt::trimAll(rd) + " " + rt::trimAll(nrd), 3);
    return false;
  }
  return print::VIEW_DRUK(
      s,
      [&](shell::Session& s) {
        documents::PrintContext c;
        c.s = &s;
        c.doc.rd = rd;
        c.doc.nrd = nrd;
        print::out(s).line(rt::trimAll(rd) + " " + rt::trimAll(nrd));
        documents::printCodes(c, *codes);
        print::out(s).write(print::kPageEject);
      },
      shell::printFile(s));
}

}  // namespace ksef
