/*
 * Turns the words after "ksef" into one queue or purchase operation and its outcome into an exit
 * code. Help is answered first; the other verbs share a Session on the current directory with a
 * headless terminal. Verb and argument count are tested together, and the first branch that fits
 * does its work and returns. Errors of the called functions leave through fail() with code 1,
 * while a bad period, a bad date range or unknown words print the usage and give 2.
 */
#include "ksef/ksef_command.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "ksef/config.h"
#include "ksef/purchases.h"
#include "ksef/queue.h"
#include "rt/core/xtext.h"
#include "rt/term/headless.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/session.h"

namespace ksef {

namespace {

constexpr const char* kUsage =
    "Usage: sklad ksef send                 send the queued invoices to KSeF\n"
    "       sklad ksef list                 the queue: state, deadline, KSeF number, error\n"
    "       sklad ksef add MM.RR [KIND NUMBER]  check an invoice's FA(3) file and queue it\n"
    "                                       (no KIND: every sale invoice of the month)\n"
    "       sklad ksef token                store the KSeF token read from stdin (owner-only)\n"
    "       sklad ksef fetch DD.MM.YYYY DD.MM.YYYY [--przypisz]\n"
    "                                       purchase invoices received in KSeF, kept in "
    "ksef/zakupy,\n"
    "                                       each with its purchase document (\"PZ 1\", \"PZ 1 ?\"\n"
    "                                       proposed); --przypisz takes the proposals into them\n"
    "  Settings in ksef/ksef.cfg of the data tree: srodowisko=test|demo|prod, api=, qr=,\n"
    "  nip=, zwolnienie=, ca=, offline=T. Exit code 0 only when the work fully succeeded.\n";

// Converts the message to UTF-8 for the terminal and returns 1, so that a caller can end with
// "return fail(...)".
int fail(const std::string& why) {
  std::fprintf(stderr, "sklad ksef: %s\n", rt::toUtf8(why).c_str());
  return 1;
}

}  // namespace

int ksefCommand(int argc, char** argv) {
  const std::string verb = argc >= 1 ? argv[0] : "";
  if (verb == "--help" || verb == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Declared before the session, which holds its address, and so destroyed after it.
  rt::term::HeadlessTerminal term;
  shell::Session s({.root = ".", .term = &term});
  if (verb == "send" && argc == 1) {
    auto r = sendQueue(s);
    if (!r.ok()) return fail(r.status().message());
    std::printf("wyslane: %d, odrzucone: %d, w kolejce: %d\n", r->sent, r->refused, r->left);
    // Tested before complete(), so that an unreachable KSeF gets its own message. The counts are
    // already printed by then, whatever the exit code.
    if (r->unreachable)
      return fail("KSeF niedostepny, faktury czekaja w trybie offline: " + r->message);
    if (!r->complete())
      return fail(r->refused ? "KSeF odrzucil faktury (sklad ksef list)" : r->message);
    return 0;
  }
  if (verb == "list" && argc == 1) {
    auto q = readQueue(s);
    if (!q.ok()) return fail(q.status().message());
    for (const QueueEntry& e : *q)
      std::printf("%c %s %-3s %-8s %s %s %s %s\n", e.state, e.hh.c_str(), e.rd.c_str(),
                  e.nrd.c_str(), e.date.dtoc().c_str(),
                  e.offline && e.state == kQueued ? ("do " + e.deadline.dtoc()).c_str() : "",
                  e.ksef.c_str(), rt::toUtf8(e.error).c_str());
    return 0;
  }
  if (verb == "add" && argc == 2) {
    const std::string period = argv[1];
    if (!shell::isMonthPeriod(period)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    // "01.27" becomes "27\01". The period has to be checked first, because substr(3, 2) throws on
    // a text shorter than three characters.
    auto r = enqueuePeriod(s, period.substr(3, 2) + "\\" + period.substr(0, 2));
    if (!r.ok()) return fail(r.status().message());
    std::printf("w kolejce: %d\n", r->queued);
    for (const std::string& m : r->refused) std::fprintf(stderr, "%s\n", rt::toUtf8(m).c_str());
    // One refused invoice is enough for code 1, even when others of the month were queued.
    return r->refused.empty() ? 0 : 1;
  }
  if (verb == "add" && argc == 4) {
    const std::string period = argv[1];
    if (!shell::isMonthPeriod(period)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const std::string hh = period.substr(3, 2) + "\\" + period.substr(0, 2);
    std::string rd = argv[2];
    // Brings the words to the stored widths: "FV" is filled on the right to "FV ", and "1" on the
    // left to eight characters. A longer number passes unchanged.
    rd.resize(3, ' ');
    std::string nrd = argv[3];
    if (nrd.size() < 8) nrd = std::string(8 - nrd.size(), ' ') + nrd;
    if (rt::Status st = enqueue(s, hh, rd, nrd); !st.ok()) return fail(st.message());
    return 0;
  }
  // A fourth word other than --przypisz matches no branch and ends in the usage.
  const bool assign = verb == "fetch" && argc == 4 && std::string(argv[3]) == "--przypisz";
  if (verb == "fetch" && (argc == 3 || assign)) {
    const rt::Date from = rt::Date::fromDtoc(argv[1]), to = rt::Date::fromDtoc(argv[2]);
    // Equal dates are accepted and ask for a single day.
    if (from.empty() || to.empty() || to < from) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    auto list = fetchPurchases(s, from, to);
    if (!list.ok()) return fail(list.status().message());
    PurchaseBook book(s);
    for (const ReceivedInvoice& i : *list) {
      auto booked = book.find(i);
      if (!booked.ok()) return fail(booked.status().message());
      std::string doc;
      // The question mark shows that the document found does not carry this invoice's KSeF number,
      // so the match is only a proposal.
      if (*booked)
        doc = "  -> " + rt::trimAll((*booked)->rd) + " " + rt::trimAll((*booked)->nrd) +
              ((*booked)->ksef == i.ksef_number ? "" : " ?");
      std::printf("%s %s %s %s %.2f %s %s%s\n", i.ksef_number.c_str(), i.issue_date.c_str(),
                  i.seller_nip.c_str(), i.number.c_str(), i.gross, i.currency.c_str(),
                  i.seller_name.c_str(), doc.c_str());
    }
    // Runs after the listing, so the lines above still show the proposals as they stood before
    // being taken.
    if (assign) {
      auto taken = assignPurchases(s, *list);
      if (!taken.ok()) return fail(taken.status().message());
      std::printf("przypisane: %d\n", *taken);
    }
    return 0;
  }
  if (verb == "token" && argc == 1) {
    std::string token;
    // getline drops the line end, so an empty line and an empty input both leave the token empty
    // and are refused.
    std::getline(std::cin, token);
    if (token.empty()) return fail("pusty token");
    if (rt::Status st = storeToken(s, token); !st.ok()) return fail(st.message());
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace ksef
