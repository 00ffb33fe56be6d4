#pragma once
// The upload of what the punch journal holds undelivered to the service's push route, for
// punches terminals pushed: whole days, every journaled punch of the day, marked delivered when
// the service took them. Call it in the push cycle's turn (push_cycle_mutex() held).
#include <functional>
#include <string>

#include "platform/json/JsonText.h"

namespace journal {
class PunchJournal;
}

void upload_journal_now(journal::PunchJournal& journal, const jsontext::Json& record,
                        const std::function<void(const std::string&)>& log);
