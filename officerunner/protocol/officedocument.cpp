#include "officerunner/protocol/officedocument.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace OfficeDocument {

namespace {

constexpr qint64 kHeadBytes = 64 * 1024;
constexpr qint64 kMaxCentralDirectory = 16 * 1024 * 1024;
constexpr int kMaxZipEntries = 100000;
constexpr qint64 kMaxInflated = 1024 * 1024;
constexpr int kMaxDirectorySectors = 64;

quint16 u16(const QByteArray& bytes, qint64 at)
{
    return at >= 0 && at + 2 <= bytes.size() ? qFromLittleEndian<quint16>(bytes.constData() + at) : 0;
}

quint32 u32(const QByteArray& bytes, qint64 at)
{
    return at >= 0 && at + 4 <= bytes.size() ? qFromLittleEndian<quint32>(bytes.constData() + at) : 0;
}

QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0 || offset >= file.size() || !file.seek(offset))
        return {};
    return file.read(std::min(length, file.size() - offset));
}

// ---- ZIP -------------------------------------------------------------------

struct ZipEntry
{
    quint16 method = 0;
    quint32 compressed = 0;
    quint32 size = 0;
    quint32 localOffset = 0;
};

// The central directory's entries by name; empty when the file is no whole ZIP.
QHash<QString, ZipEntry> zipEntries(QFile& file)
{
    QHash<QString, ZipEntry> entries;
    const qint64 tailLength = std::min<qint64>(file.size(), 22 + 65535);
    const QByteArray tail = readAt(file, file.size() - tailLength, tailLength);
    qint64 end = -1;
    for (qint64 at = tail.size() - 22; at >= 0; --at) {
        if (u32(tail, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return entries;
    const quint16 count = u16(tail, end + 10);
    const quint32 directorySize = u32(tail, end + 12);
    const quint32 directoryOffset = u32(tail, end + 16);
    if (directorySize > kMaxCentralDirectory || count > kMaxZipEntries ||
        qint64(directoryOffset) + directorySize > file.size())
        return entries;
    const QByteArray directory = readAt(file, directoryOffset, directorySize);
    qint64 at = 0;
    for (int i = 0; i < count; ++i) {
        if (u32(directory, at) != 0x02014b50)
            break;
        ZipEntry entry;
        entry.method = u16(directory, at + 10);
        entry.compressed = u32(directory, at + 20);
        entry.size = u32(directory, at + 24);
        const quint16 nameLength = u16(directory, at + 28);
        const quint16 extraLength = u16(directory, at + 30);
        const quint16 commentLength = u16(directory, at + 32);
        entry.localOffset = u32(directory, at + 42);
        if (at + 46 + nameLength > directory.size())
            break;
        entries.insert(QString::fromUtf8(directory.constData() + at + 46, nameLength), entry);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

// An entry's bytes, stored or deflated, at most kMaxInflated of them.
QByteArray zipData(QFile& file, const ZipEntry& entry)
{
    const QByteArray local = readAt(file, entry.localOffset, 30);
    if (u32(local, 0) != 0x04034b50 || entry.compressed > kMaxCentralDirectory)
        return {};
    const qint64 start = qint64(entry.localOffset) + 30 + u16(local, 26) + u16(local, 28);
    const QByteArray packed = readAt(file, start, entry.compressed);
    if (entry.method == 0)
        return packed.left(kMaxInflated);
    if (entry.method != 8)
        return {};
    QByteArray out(int(std::min<qint64>(entry.size, kMaxInflated)), Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const qint64 produced = qint64(out.size()) - stream.avail_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK)
        return {};
    out.truncate(int(produced));
    return out;
}

int firstNumber(const QByteArray& xml, const char* pattern)
{
    const QRegularExpression expression(QString::fromLatin1(pattern));
    const QRegularExpressionMatch match = expression.match(QString::fromUtf8(xml));
    return match.hasMatch() ? std::clamp(match.captured(1).toInt(), 0, 1000000) : 0;
}

void inspectZip(QFile& file, Facts& facts)
{
    const QHash<QString, ZipEntry> entries = zipEntries(file);
    if (entries.isEmpty())
        return;
    facts.container = Container::Zip;
    if (entries.contains(QStringLiteral("mimetype"))) {
        const QByteArray mime = zipData(file, entries.value(QStringLiteral("mimetype"))).trimmed();
        struct Kind {
            const char* mime;
            Content content;
            const char* filter;
        };
        static const Kind kinds[] = {
            {"application/vnd.oasis.opendocument.text", Content::Text, "writer8"},
            {"application/vnd.oasis.opendocument.text-template", Content::Text, ""},
            {"application/vnd.oasis.opendocument.spreadsheet", Content::Spreadsheet, "calc8"},
            {"application/vnd.oasis.opendocument.spreadsheet-template", Content::Spreadsheet, ""},
            {"application/vnd.oasis.opendocument.presentation", Content::Presentation, "impress8"},
            {"application/vnd.oasis.opendocument.presentation-template", Content::Presentation, ""},
        };
        for (const Kind& kind : kinds) {
            if (mime == kind.mime) {
                facts.content = kind.content;
                facts.importFilter = QString::fromLatin1(kind.filter);
            }
        }
        if (facts.content == Content::Unknown)
            return;
        const QByteArray meta = zipData(file, entries.value(QStringLiteral("meta.xml")));
        facts.pages = firstNumber(meta, facts.content == Content::Spreadsheet ? "meta:table-count=\"(\\d+)\""
                                                                               : "meta:page-count=\"(\\d+)\"");
        return;
    }
    if (!entries.contains(QStringLiteral("[Content_Types].xml")))
        return;
    const QByteArray types = zipData(file, entries.value(QStringLiteral("[Content_Types].xml")));
    const QByteArray app = zipData(file, entries.value(QStringLiteral("docProps/app.xml")));
    // The main part and its content type name the document; the plain types
    // get their filter, templates and macro documents the suite's detection.
    if (entries.contains(QStringLiteral("word/document.xml"))) {
        facts.content = Content::Text;
        if (types.contains("wordprocessingml.document.main+xml"))
            facts.importFilter = QStringLiteral("MS Word 2007 XML");
        facts.pages = firstNumber(app, "<Pages>(\\d+)</Pages>");
    } else if (entries.contains(QStringLiteral("xl/workbook.xml")) || entries.contains(QStringLiteral("xl/workbook.bin"))) {
        facts.content = Content::Spreadsheet;
        if (types.contains("spreadsheetml.sheet.main+xml"))
            facts.importFilter = QStringLiteral("Calc MS Excel 2007 XML");
        const QByteArray workbook = zipData(file, entries.value(QStringLiteral("xl/workbook.xml")));
        facts.pages = int(workbook.count("<sheet "));
    } else if (entries.contains(QStringLiteral("ppt/presentation.xml"))) {
        facts.content = Content::Presentation;
        if (types.contains("presentationml.presentation.main+xml"))
            facts.importFilter = QStringLiteral("Impress MS PowerPoint 2007 XML");
        facts.pages = firstNumber(app, "<Slides>(\\d+)</Slides>");
    }
}

// ---- compound file ------------------------------------------------------------

void inspectCompound(QFile& file, Facts& facts)
{
    const QByteArray header = readAt(file, 0, 512);
    const int shift = u16(header, 0x1E);
    if (header.size() < 512 || (shift != 9 && shift != 12))
        return;
    facts.container = Container::Compound;
    const qint64 sectorSize = qint64(1) << shift;
    const auto sectorOffset = [sectorSize](quint32 sector) { return (qint64(sector) + 1) * sectorSize; };
    // The allocation table's sectors named in the header (enough for the
    // directory of any document of this size class).
    QList<quint32> tableSectors;
    for (int i = 0; i < 109; ++i) {
        const quint32 sector = u32(header, 0x4C + 4 * i);
        if (sector >= 0xFFFFFFFA)
            break;
        tableSectors.append(sector);
    }
    const auto nextSector = [&](quint32 sector) -> quint32 {
        const qint64 perSector = sectorSize / 4;
        const qint64 tableIndex = sector / perSector;
        if (tableIndex >= tableSectors.size())
            return 0xFFFFFFFE;
        const QByteArray entry = readAt(file, sectorOffset(tableSectors.at(int(tableIndex))) + 4 * (sector % perSector), 4);
        return entry.size() == 4 ? u32(entry, 0) : 0xFFFFFFFE;
    };
    quint32 sector = u32(header, 0x30);
    QSet<quint32> seen;
    for (int n = 0; n < kMaxDirectorySectors && sector < 0xFFFFFFFA && !seen.contains(sector); ++n) {
        seen.insert(sector);
        const QByteArray directory = readAt(file, sectorOffset(sector), sectorSize);
        for (qint64 at = 0; at + 128 <= directory.size(); at += 128) {
            const int nameBytes = u16(directory, at + 64);
            if (nameBytes < 4 || nameBytes > 64 || directory.at(int(at + 66)) != 2)
                continue;
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.constData() + at), nameBytes / 2 - 1);
            if (name == QLatin1String("WordDocument")) {
                facts.content = Content::Text;
                facts.importFilter = QStringLiteral("MS Word 97");
            } else if (name == QLatin1String("Workbook")) {
                facts.content = Content::Spreadsheet;
                facts.importFilter = QStringLiteral("MS Excel 97");
            } else if (name == QLatin1String("Book")) {
                facts.content = Content::Spreadsheet;
            } else if (name == QLatin1String("PowerPoint Document")) {
                facts.content = Content::Presentation;
                facts.importFilter = QStringLiteral("MS PowerPoint 97");
            }
            if (facts.content != Content::Unknown)
                return;
        }
        sector = nextSector(sector);
    }
}

// ---- one-file formats ---------------------------------------------------------

bool isWhiteSpace(const QByteArray& head)
{
    return std::all_of(head.begin(), head.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Plain text: no NUL byte and hardly a control character in the head (any
// 8-bit encoding passes, random bytes do not).
bool looksLikeText(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true;
    int controls = 0;
    for (char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0)
            return false;
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B)
            ++controls;
    }
    return controls * 50 <= head.size();
}

void inspectOneFile(const QByteArray& head, Facts& facts)
{
    QByteArray start = head.left(4096);
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    const QByteArray trimmed = start.trimmed();
    const QByteArray lower = trimmed.toLower();
    if (trimmed.startsWith("{\\rtf")) {
        facts.container = Container::Rtf;
        facts.content = Content::Text;
    } else if (lower.startsWith("<!doctype html") || lower.startsWith("<html") || (lower.startsWith("<") && lower.contains("<html"))) {
        facts.container = Container::Html;
        facts.content = Content::Text;
    } else if (lower.startsWith("<?xml")) {
        if (start.contains("opendocument.text") || start.contains("w:wordDocument")) {
            facts.container = Container::FlatXml;
            facts.content = Content::Text;
        } else if (start.contains("opendocument.spreadsheet") || start.contains("office:spreadsheet")) {
            facts.container = Container::FlatXml;
            facts.content = Content::Spreadsheet;
        } else if (start.contains("opendocument.presentation")) {
            facts.container = Container::FlatXml;
            facts.content = Content::Presentation;
        } else {
            facts.container = Container::Unknown;
        }
    } else if (looksLikeText(head)) {
        facts.container = Container::Text;
    } else {
        facts.container = Container::Unknown;
    }
}

QString suffixOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

}  // namespace

Facts inspect(const QString& path)
{
    Facts facts;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return facts;
    facts.bytes = file.size();
    const QByteArray head = file.read(kHeadBytes);
    if (head.isEmpty() || isWhiteSpace(head)) {
        facts.container = facts.bytes <= head.size() ? Container::Empty : Container::Text;
        return facts;
    }
    facts.container = Container::Unknown;
    if (head.startsWith("PK\x03\x04")) {
        inspectZip(file, facts);
        return facts;
    }
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        inspectCompound(file, facts);
        return facts;
    }
    // A PDF is no office document (and no plain text either).
    if (head.startsWith("%PDF-"))
        return facts;
    inspectOneFile(head, facts);
    return facts;
}

Verdict judge(const Facts& facts, int kind, const QString& path)
{
    const Content wanted = kind == 0 ? Content::Text : kind == 1 ? Content::Spreadsheet : Content::Presentation;
    switch (facts.container) {
    case Container::Empty:
        return Verdict::Empty;
    case Container::Missing:
    case Container::Unknown:
        return Verdict::Unreadable;
    case Container::Text: {
        // Plain text is a document of its own only under a name that says so;
        // a ".docx" the suite would have to read as text is no document.
        const QString suffix = suffixOf(path);
        if (kind == 0 && (suffix == QLatin1String("txt") || suffix == QLatin1String("text")))
            return Verdict::Convert;
        if (kind == 1 && (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")))
            return Verdict::Convert;
        return Verdict::Unreadable;
    }
    case Container::Html:
        // Word and spreadsheet programs both save tables as web pages.
        return kind == 0 || kind == 1 ? Verdict::Convert : Verdict::Unreadable;
    default:
        return facts.content == wanted ? Verdict::Convert : Verdict::Unreadable;
    }
}

QString importFilterFor(const Facts& facts, int kind)
{
    if (facts.container == Container::Html)
        return kind == 1 ? QStringLiteral("HTML (StarCalc)") : QStringLiteral("HTML (StarWriter)");
    if (facts.container == Container::Text && kind == 1)
        return QStringLiteral("Text - txt - csv (StarCalc)");
    return facts.importFilter;
}

}  // namespace OfficeDocument
