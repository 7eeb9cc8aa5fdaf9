/*
 * Shows the KSeF queue as a table in the terminal and registers the KSeF routines that are called
 * by name. The screen works on a copy: the whole queue is read into a vector, and an in-memory
 * source over it gives the browser its rows, with the vector position plus one as the record
 * number. Columns and keys go back through that number to the entry under the cursor. Sending and
 * resending change the stored queue, so both read the copy again and return to the top row.
 */
#include "ksef/queue_screen.h"

#include <cstdio>

#include "ksef/print_codes.h"
#include "ksef/purchases_screen.h"
#include "ksef/queue.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/ui/browse.h"
#include "shell/base/register.h"
#include "store/store_hooks.h"

namespace ksef {

namespace {

using rt::Value;
using shell::Session;
namespace k = rt::term;

// The final states are tested before the offline flag, so an invoice accepted after waiting
// offline reads as accepted. Each text is nine characters long, trailing spaces included, to fill
// the Stan column.
std::string stateText(const QueueEntry& e) {
  if (e.state == kAccepted) return rt::pl("przyjęta ");
  if (e.state == kRefused) return "odrzucona";
  return e.offline ? "offline  " : rt::pl("do wysył.");
}

}  // namespace

void KSEF_KOLEJKA(Session& s) {
  k::Terminal& t = s.term();
  std::vector<QueueEntry> entries;
  rt::ui::MemorySource src;
  // Returns false after showing the reason when the queue cannot be read; the previous entries and
  // rows then stay as they were.
  auto load = [&]() -> bool {
    auto q = readQueue(s);
    if (!q.ok()) {
      store::showMessage(s, q.status().message(), 3);
      return false;
    }
    entries = std::move(*q);
    std::vector<rt::ui::MemorySource::Row> list;
    char key[24];
    for (size_t i = 0; i < entries.size(); ++i) {
      // Zero padding keeps the text order of the keys equal to the queue order: 00000009 sorts
      // before 00000010.
      std::snprintf(key, sizeof key, "%08zu", i);
      list.push_back({key, {}, i + 1});
    }
    // Assigned into the same object that the browser was built on and that row asks for its
    // position.
    src = rt::ui::MemorySource(std::move(list));
    return true;
  };
  if (!load()) return;
  rt::ui::BrowseOptions o;
  o.top = 1;
  o.bottom = 23;
  o.column_sep = "\xB3";
  rt::ui::Browser br(src, o);
  // Null when the queue is empty or the cursor has no entry. The pointer leads into entries, so it
  // must not be used after load has replaced them.
  auto row = [&]() -> QueueEntry* {
    return src.eof() || src.recno() > entries.size() ? nullptr : &entries[src.recno() - 1];
  };
  // Turns a getter on an entry into a column function. The getter is copied in because the column
  // outlives this call; a missing row gives empty text.
  auto col = [&](auto get) {
    return [&, get]() -> rt::Result<Value> {
      const QueueEntry* e = row();
      return e ? Value(get(*e)) : Value(std::string());
    };
  };
  br.addColumn({"Stan", col([](const QueueEntry& e) { return stateText(e); }), "", 9});
  br.addColumn({"Rej", col([](const QueueEntry& e) { return rt::padRight(e.rd, 3); }), "", 3});
  br.addColumn({"Nr_dok", col([](const QueueEntry& e) { return rt::padRight(e.nrd, 8); }), "", 8});
  br.addColumn({"Data", col([](const QueueEntry& e) { return e.date.dtoc(); }), "", 10});
  // A deadline matters only while an offline invoice still waits; otherwise ten spaces take the
  // place of the date.
  br.addColumn({"Termin", col([](const QueueEntry& e) {
                  return e.offline && e.state == kQueued ? e.deadline.dtoc() : std::string(10, ' ');
                }),
                "", 10});
  br.addColumn({"Numer KSeF / blad", col([](const QueueEntry& e) {
                  return rt::padRight(e.state == kRefused ? e.error : e.ksef, 34).substr(0, 34);
                }),
                "", 34});
  br.setFrame([&](k::Screen&) {
    t.screen().clear(0, 0, 0, 79, t.colors().standard);
    t.say(0, 0, "KSeF - kolejka faktur");
    t.say(0, 50, "pozycji:" + std::to_string(entries.size()));
    t.screen().clear(24, 0, 24, 79, t.colors().standard);
    t.say(24, 0, rt::pl("F2-wyślij  F3-ponownie  F4-kod QR  F5-zakupy  Enter-błąd  Esc-koniec"));
  });
  shell::KeyTable keys;
  keys.on(k::K_F2, [&] {
    store::showMessage(s, rt::pl("Wysyłam faktury do KSeF"), -1);
    auto r = sendQueue(s);
    // An unreachable KSeF is a successful result with a flag, not an error status, hence three
    // outcomes.
    if (!r.ok())
      store::showMessage(s, r.status().message(), 3);
    else if (r->unreachable)
      store::showMessage(s, "KSeF niedostepny - faktury czekaja (offline)", 3);
    else
      store::showMessage(
          s, "Wyslane: " + std::to_string(r->sent) + ", odrzucone: " + std::to_string(r->refused),
          3);
    // Read again whatever the outcome, since even a failed connection changes entries by marking
    // them offline.
    if (load()) {
      (void)br.goTop();
      (void)br.refreshAll();
    }
  });
  keys.on(k::K_F3, [&] {
    const QueueEntry* e = row();
    if (!e || e->state != kRefused) return;
    if (rt::Status st = resend(s, e->recno); !st.ok()) {
      store::showMessage(s, st.message(), 3);
      return;
    }
    if (load()) {
      (void)br.goTop();
      (void)br.refreshAll();
    }
  });
  keys.on(k::K_F4, [&] {
    const QueueEntry* e = row();
    if (!e) return;
    auto page = qrPage(s, *e);
    store::showMessage(s, page.ok() ? "Kod QR w pliku " + *page : page.status().message(), 3);
  });
  keys.on(k::K_F5, [&] { KSEF_ZAKUPY(s); });
  keys.on(k::K_ENTER, [&] {
    const QueueEntry* e = row();
    if (e && !e->error.empty()) store::showMessage(s, e->error, 5);
  });
  (void)br.goTop();
  (void)br.refreshAll();
  shell::RegisterLoop loop(s, br, keys);
  auto ended = loop.run();
  if (!ended.ok()) store::showMessage(s, ended.status().message(), 3);
}

void registerKsef(shell::Routines& r) {
  // Posting names a new sale invoice: KSEF_WYSTAW(hh, rd, nrd).
  r.add("KSEF_WYSTAW", [](Session& s, shell::Args a) {
    // A failure is shown and answered with false, so the caller learns of it without a status.
    rt::Status st =
        issue(s, shell::arg(a, 0).text(), shell::arg(a, 1).text(), shell::arg(a, 2).text());
    if (!st.ok()) store::showMessage(s, st.message(), 5);
    return Value(st.ok());
  });
  // The codes of an invoice on a page of their own: KSEF_KODY(hh, rd, nrd).
  r.add("KSEF_KODY", [](Session& s, shell::Args a) {
    return Value(
        KSEF_KODY(s, shell::arg(a, 0).text(), shell::arg(a, 1).text(), shell::arg(a, 2).text()));
  });
  r.add("KSEF_ZAKUPY", [](Session& s, shell::Args) {
    KSEF_ZAKUPY(s);
    return Value(true);
  });
  r.add("KSEF_KOLEJKA", [](Session& s, shell::Args) {
    KSEF_KOLEJKA(s);
    return Value(true);
  });
}

}  // namespace ksef
