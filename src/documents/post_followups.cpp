#include "documents/post_followups.h"

namespace documents {

void postFollowUps(shell::Session&, const Document&, const Kind&, const Posted&) {}

}  // namespace documents
