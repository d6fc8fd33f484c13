#pragma once
// Why a document could not be shown, in words an operator can act on. The
// runner's own failure texts ("无法打开ppt:%1", "打不开文件:%1", ...) stay
// first; the reason follows them: what the document's content told before
// the office suite saw it (no document of the kind, damaged, nested too
// deeply), or what became of the suite's attempt (it could not read the
// file, it ran out of time, it ended).

#include "officerunner/protocol/officedocument.h"

#include <QString>

namespace OfficeConversion {

// The kind's name: 0 "Word文档", 1 "Excel工作簿", 2 to 4 "PowerPoint演示文稿".
QString kindName(int kind);

// Why the document is not converted as the kind, from what its content told;
// empty when nothing is wrong with it.
QString documentReason(const OfficeDocument::Facts& facts, int kind, const QString& path);

// Why the office suite did not read or export the document, from the error
// its session or run gave (the runner's log keeps the error as it was).
QString suiteReason(const QString& error, bool timedOut = false);

// The text with the reason beside it ("text：reason"); the text alone when
// there is no reason.
QString withReason(const QString& text, const QString& reason);

}  // namespace OfficeConversion
