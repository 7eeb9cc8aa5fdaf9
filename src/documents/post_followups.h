// The follow-up documents a posted document asks for by its kind and the
// markers: "SD-" cancelling the retail sale an invoice was made for, "WO "
// issuing the returnable packaging of a delivery, "M-+" moving the goods
// to another warehouse, "ZB " closing the stock an opening balance
// replaces. Each is a Document of its own, built in the working table and
// posted as one locked, journalled step; the original is never touched.
#pragma once

#include "documents/document.h"
#include "documents/post.h"
#include "shell/base/session.h"

namespace documents {

// Posts the follow-ups of the document just stored as `p`; a follow-up
// that cannot be posted is told, the original stays stored.
void postFollowUps(shell::Session& s, const Document& d, const Kind& k, const Posted& p);

}  // namespace documents
