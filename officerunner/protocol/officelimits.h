#pragma once
// Time limits of office conversions that follow the machine and the document.
// On a machine busy with other work a runner takes longer to start and the
// office suite longer to export, so every limit is its idle-machine value
// times the machine's load factor (platform/machineload.h); a conversion's
// limit also grows with the document's size and pages. The server's wait for an answer stays above the
// runner's own limit for the export, so that a slow conversion ends with the
// runner's reason rather than a bare time-out.

#include "officerunner/protocol/officedocument.h"

namespace OfficeLimits {

// The office suite's export of one document: 50 s and the document's
// allowance on an idle machine (kept below 30 min).
int exportLimitMs(const OfficeDocument::Facts& facts, double factor);
// The server's wait from Open to the answer: baseMs and the document's
// allowance on an idle machine (kept below 40 min, above the longest export).
int answerLimitMs(int baseMs, const OfficeDocument::Facts& facts, double factor);

// What a document adds on an idle machine: 4 s per MiB and 1 s per page.
int documentAllowanceMs(const OfficeDocument::Facts& facts);

}  // namespace OfficeLimits
