// The queue of invoices for KSeF, kept in the side table `ksef` of the
// working directory (one record a document: period, kind, number, state,
// offline flag and deadline, KSeF number, UPO file, the last error) with
// the FA(3) files and UPOs under "ksef\". An invoice is queued only once
// its file passed the schema; sending takes every queued one, stores its
// KSeF number on the queue and in the header's NR_KSEF, and its UPO. When
// KSeF cannot be reached the invoices stay queued as issued offline, "OFF"
// in NR_KSEF until their number comes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ksef/http.h"
#include "rt/core/date.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace ksef {

// STAN: K to send, P accepted, O refused by KSeF.
inline constexpr char kQueued = 'K', kAccepted = 'P', kRefused = 'O';

struct QueueEntry {
  uint32_t recno = 0;
  std::string hh{}, rd{}, nrd{};
  rt::Date date{}, deadline{};
  char state = kQueued;
  bool offline = false;
  std::string ksef{}, upo{}, file{}, error{};
};

// Whether a day is a public holiday in Poland: the fixed days, Easter
// Sunday and Monday, Pentecost, Corpus Christi, and 24 December from 2025.
bool publicHoliday(rt::Date d);
// The last day an invoice issued offline on `issued` may reach KSeF: the
// next working day (Saturdays, Sundays and public holidays skipped).
rt::Date offlineDeadline(rt::Date issued);

// Makes the document's FA(3) file, checks it and queues it; a document
// already queued and not refused is left as it is. kInvalid with the
// schema's reason when the file cannot be made; nothing is queued then.
rt::Status enqueue(shell::Session& s, const std::string& hh, const std::string& rd,
                   const std::string& nrd);

// Every sale invoice of the period (R_P "R" or "K", S_Z "S", kinds that
// are not receipts, pro formas or internal) queued as above; the ones
// whose file cannot be made are named in the result, one a line.
struct PeriodResult {
  int queued = 0;
  std::vector<std::string> refused{};
};
rt::Result<PeriodResult> enqueuePeriod(shell::Session& s, const std::string& hh);

// What posting calls for a new sale invoice: queued, then sent at once
// unless the firm issues offline; KSeF out of reach leaves it offline.
rt::Status issue(shell::Session& s, const std::string& hh, const std::string& rd,
                 const std::string& nrd);

rt::Result<std::vector<QueueEntry>> readQueue(shell::Session& s);

struct SendReport {
  int sent = 0, refused = 0, left = 0;
  bool unreachable = false;
  std::string message{};  // the reason when not all went
  bool complete() const { return !unreachable && refused == 0 && left == 0 && message.empty(); }
};

// Sends every queued invoice in one session. An unreachable KSeF leaves
// them queued, marked offline; a refusal is kept on its entry.
rt::Result<SendReport> sendQueue(shell::Session& s, Transport& http,
                                 std::function<void(int)> sleep = {});
// The transport of the settings (TLS verified).
rt::Result<SendReport> sendQueue(shell::Session& s);

// Puts a refused entry back in the queue with its file made anew from
// the document as it is now.
rt::Status resend(shell::Session& s, uint32_t recno);

// KOD I of a queued invoice: the link for its stored file.
rt::Result<std::string> kod1(shell::Session& s, const QueueEntry& e);

// The codes of a queued invoice: KOD I with the KSeF number under it, or
// OFFLINE while it has none, and KOD II with "CERTYFIKAT" for an invoice
// issued offline when the firm has an offline certificate.
struct Codes {
  std::string kod1, label1, kod2, label2;
};
rt::Result<Codes> codes(shell::Session& s, const QueueEntry& e);
// The invoice's KOD I on a PDF page ("ksef\qr\<file>.pdf"), the KSeF
// number under it, or OFFLINE while it has none; the page's path.
rt::Result<std::string> qrPage(shell::Session& s, const QueueEntry& e);

}  // namespace ksef
