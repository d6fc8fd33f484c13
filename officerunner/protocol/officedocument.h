#pragma once
// What an office document is, told from its content before the office suite
// opens it: its container (the ZIP of the Office Open XML and OpenDocument
// formats, the older compound file, RTF, HTML, flat XML, plain text), the
// kind of document the content holds, the suite's import filter that reads
// exactly that content, and how many pages the document's own statistics give.
//
// The runner refuses a document whose content is no office document of its
// kind (random bytes named ".docx", a workbook named ".pptx") or that is
// empty, before the suite could read it as plain text; with the import filter
// named, a damaged document of a known format fails in the suite instead of
// being read as text. The server and the runner scale their time limits with
// the document's size and pages (officelimits.h).
//
// Reading is bounded: a few kilobytes of the head, the ZIP's central
// directory (at most 16 MiB) and one statistics entry (at most 1 MiB
// inflated), the compound file's directory (at most 64 sectors). The runner
// also reads the document's content through (Scan::Content): every XML part
// of a package inflated and checked against its checksum, and a one-file
// document, for how deeply its elements (or an RTF file's groups) nest,
// at most kMaxScannedBytes of it.

#include <QString>
#include <QtGlobal>

namespace OfficeDocument {

enum class Container {
    Missing,   // no such file, or it cannot be read
    Empty,     // 0 bytes, or white space only
    Zip,       // Office Open XML or OpenDocument
    Compound,  // the older binary formats (a compound file)
    Rtf,
    Html,
    FlatXml,   // one XML file: flat OpenDocument, or the 2003 XML formats
    Text,      // plain text (any 8-bit encoding or UTF-16 with its mark)
    Unknown,   // none of these: not an office document
};

enum class Content { Unknown, Text, Spreadsheet, Presentation };

// What is broken in a container whose kind the head tells.
enum class Damage {
    None,
    Truncated,   // a ZIP without its central directory (cut short), or a directory out of bounds
    BadEntry,    // a part that does not inflate, or not to its checksum
    NoMainPart,  // a package of a document kind without the part that holds the document
};

// Deeper than this many nested elements (groups of an RTF file) a document
// is refused: no office document nests so deeply, and the office suite's
// layout of a deep nesting (tables in tables) runs for minutes or overflows
// its stack.
inline constexpr int kMaxNesting = 256;
// The content scan reads at most this much of a document (inflated).
inline constexpr qint64 kMaxScannedBytes = 256ll * 1024 * 1024;

struct Facts
{
    qint64 bytes = 0;
    Container container = Container::Missing;
    Content content = Content::Unknown;
    // The suite's import filter for exactly this content; empty where the
    // suite's own detection is left to choose (a format it cannot take for
    // plain text).
    QString importFilter;
    // Pages (slides, sheets) as the document's statistics give them; 0 when
    // it gives none.
    int pages = 0;
    Damage damage = Damage::None;
    // The deepest nesting the content scan met (it stops past kMaxNesting);
    // 0 without the scan.
    int nesting = 0;
};

enum class Scan { Head, Content };
Facts inspect(const QString& path, Scan scan = Scan::Head);

// The runner's document kinds: 0 text document, 1 workbook, 2 to 4 presentation.
enum class Verdict {
    Convert,     // a document of the kind: convert it
    Empty,       // nothing in it
    Unreadable,  // not a document of the kind (or none at all), damaged, or nested too deeply
};
Verdict judge(const Facts& facts, int kind, const QString& path);

// Why a document is not converted as the kind.
enum class Problem {
    None,
    Missing,       // no such file, or it cannot be read
    Empty,
    NotADocument,  // no office document at all (random bytes, a PDF, plain text under a document's name)
    OtherKind,     // an office document of another kind (a workbook named ".pptx"); facts.content says which
    Damaged,       // facts.damage says how
    TooDeep,       // nested deeper than kMaxNesting
};
Problem problemOf(const Facts& facts, int kind, const QString& path);

// The suite's import filter for the document converted as the kind; empty
// leaves the choice to the suite's detection.
QString importFilterFor(const Facts& facts, int kind);

}  // namespace OfficeDocument
