#pragma once
// Names that come from outside the program (a tablet, a LAN peer) before
// they are shown or kept: characters that are not text are taken out, so a
// name cannot hide or reorder what is shown around it.

#include <QString>

// The text without control characters, format characters (among them the
// direction marks, embeddings, overrides and isolates such as U+202E, and
// the zero-width characters), line and paragraph separators, unpaired
// surrogates and non-characters. Blanks stay where they are.
QString plainOutsideName(const QString& text);
