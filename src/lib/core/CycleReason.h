#pragma once
// Why a push cycle ended as it did, in the operator's words: the line beside the push page's
// coloured headline and in the tray's tooltip.
#include <string>

#include "lib/core/PushCycleResult.h"

// e.g. "Every terminal read; the service accepted 840 day records", "Not read: 127.0.0.3 (no reply
// to ping); what was read went up", "The upload did not reach the service; nothing is lost, the
// punches go with the next push".
std::string cycle_reason(const PushCycleResult& result);
