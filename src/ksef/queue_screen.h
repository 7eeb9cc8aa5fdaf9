// The operator's KSeF queue (KSEF_KOLEJKA): the queued, accepted and
// refused invoices with their state, deadline, KSeF number or error; F2
// sends the queue now, F3 puts a refused invoice back, F4 writes its KOD I
// page, F5 opens the purchase invoices received in KSeF, Enter shows the
// whole error. And the registration of the KSeF routines by name.
#pragma once

#include "shell/base/session.h"

namespace ksef {

void KSEF_KOLEJKA(shell::Session& s);

void registerKsef(shell::Routines& r);

}  // namespace ksef
