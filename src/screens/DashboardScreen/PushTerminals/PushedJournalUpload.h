#pragma once
// The upload of what the punch journal holds undelivered, started by punches terminals pushed:
// the push cycle's own journal upload (whole days, batches, marks of delivery), run on its own.
// Call it in the push cycle's turn (ClientTurns::push_cycle() held). What the service does not take
// waits in the journal for the next upload (the next pushed batch or the next cycle).
#include <functional>
#include <string>

#include "platform/json/JsonText.h"

namespace journal {
class PunchJournal;
}

void upload_journal_now(journal::PunchJournal& journal, const jsontext::Json& record,
                        const std::function<void(const std::string&)>& log);
