/*
 * Finds out what kind of office document a file is from its bytes, and judges whether it can be
 * converted as the kind wanted. inspect() looks at the first bytes, sends the file to the ZIP,
 * compound-file or one-file branch, and collects the outcome in one Facts record. When asked to
 * scan the content, it also measures how deeply XML elements or RTF groups nest, piece by piece
 * and within a byte budget. problemOf(), judge() and importFilterFor() do not open the file; they
 * work from the record and the wanted kind, problemOf() also from the path's suffix.
 */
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
// Also the limit for the packed bytes of an entry that zipData reads into memory.
constexpr qint64 kMaxCentralDirectory = 16 * 1024 * 1024;
constexpr int kMaxZipEntries = 100000;
// zipData gives back no more than this, so whatever is searched for in a part has to stand within
// its first MiB.
constexpr qint64 kMaxInflated = 1024 * 1024;
constexpr int kMaxDirectorySectors = 64;

// A read outside the bytes gives 0 instead of failing. The parsers below rely on it: a signature
// looked for past the end simply does not match.
quint16 u16(const QByteArray& bytes, qint64 at)
{
    return at >= 0 && at + 2 <= bytes.size() ? qFromLittleEndian<quint16>(bytes.constData() + at) : 0;
}

quint32 u32(const QByteArray& bytes, qint64 at)
{
    return at >= 0 && at + 4 <= bytes.size() ? qFromLittleEndian<quint32>(bytes.constData() + at) : 0;
}

// Gives fewer bytes than asked for near the file's end, and none for a bad offset or a length of
// 0, so callers have to check what they got.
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
    quint32 crc = 0;
    quint32 compressed = 0;
    quint32 size = 0;
    quint32 localOffset = 0;
};

// The central directory's entries by name; empty when the file is no whole ZIP.
QHash<QString, ZipEntry> zipEntries(QFile& file)
{
    QHash<QString, ZipEntry> entries;
    // The end record is 22 bytes long and may be followed by a comment of up to 65535 bytes, so it
    // has to begin within this tail.
    const qint64 tailLength = std::min<qint64>(file.size(), 22 + 65535);
    const QByteArray tail = readAt(file, file.size() - tailLength, tailLength);
    qint64 end = -1;
    // Searched from the back, so the last signature in the file counts. Without a comment the
    // first try, 22 bytes before the end, finds it.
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
    // Checked before the directory is read, so that its stated size never leads to a larger read
    // than allowed. The sum is made in 64 bits, as two 32-bit values could wrap round.
    if (directorySize > kMaxCentralDirectory || count > kMaxZipEntries ||
        qint64(directoryOffset) + directorySize > file.size())
        return entries;
    const QByteArray directory = readAt(file, directoryOffset, directorySize);
    qint64 at = 0;
    for (int i = 0; i < count; ++i) {
        // Stops at the first record without the signature and keeps the entries read up to there,
        // whatever count said.
        if (u32(directory, at) != 0x02014b50)
            break;
        ZipEntry entry;
        entry.method = u16(directory, at + 10);
        entry.crc = u32(directory, at + 16);
        entry.compressed = u32(directory, at + 20);
        entry.size = u32(directory, at + 24);
        const quint16 nameLength = u16(directory, at + 28);
        const quint16 extraLength = u16(directory, at + 30);
        const quint16 commentLength = u16(directory, at + 32);
        entry.localOffset = u32(directory, at + 42);
        if (at + 46 + nameLength > directory.size())
            break;
        entries.insert(QString::fromUtf8(directory.constData() + at + 46, nameLength), entry);
        // A record has 46 fixed bytes and three variable fields. For "[Content_Types].xml", with
        // 19 characters and no extra field or comment, the next record starts 65 bytes further on.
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
    // The lengths come from the local header, since its extra field may differ from the one in the
    // central directory. The packed size comes from the directory entry.
    const qint64 start = qint64(entry.localOffset) + 30 + u16(local, 26) + u16(local, 28);
    const QByteArray packed = readAt(file, start, entry.compressed);
    if (entry.method == 0)
        return packed.left(kMaxInflated);
    if (entry.method != 8)
        return {};
    // Sized by the smaller of the stated size and the cap, so the stated size alone cannot cause a
    // large allocation.
    QByteArray out(int(std::min<qint64>(entry.size, kMaxInflated)), Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw deflate, the form ZIP entries have; with the usual value
    // zlib would expect a header of its own.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const qint64 produced = qint64(out.size()) - stream.avail_out;
    inflateEnd(&stream);
    // A buffer too small for the whole entry ends in Z_BUF_ERROR or Z_OK instead of Z_STREAM_END.
    // That is normal for a capped read, and the part produced is used.
    if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK)
        return {};
    out.truncate(int(produced));
    return out;
}

// How deeply the elements of an XML text nest, read a piece at a time: tags,
// end tags and empty-element tags are told apart (quoted attribute values,
// comments, character data sections, processing instructions and
// declarations may hold '>' and count for nothing).
class XmlNesting
{
public:
    // May be called for one piece after another: all that is known lies in the members, so a tag
    // or terminator may be split between two pieces.
    void feed(const char* data, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i)
            step(data[i]);
    }
    int deepest() const { return m_deepest; }

private:
    enum class State { Text, Open, Tag, Quoted, EndTag, MarkupStart, Comment, Data, Instruction, Declaration };

    void step(char c)
    {
        switch (m_state) {
        case State::Text:
            if (c == '<')
                m_state = State::Open;
            return;
        case State::Open:
            if (c == '/') {
                m_state = State::EndTag;
            } else if (c == '?') {
                m_state = State::Instruction;
                m_last = 0;
            } else if (c == '!') {
                m_state = State::MarkupStart;
                m_markup.clear();
            } else {
                m_state = State::Tag;
                m_last = c;
            }
            return;
        case State::Tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '>') {
                // A '/' as the last character before '>' marks an empty element, which does not
                // count: "<a><b/></a>" has a depth of 1.
                if (m_last != '/') {
                    ++m_depth;
                    m_deepest = std::max(m_deepest, m_depth);
                }
                m_state = State::Text;
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                // Blanks do not replace the remembered character, so "<a / >" is still taken as an
                // empty element.
                m_last = c;
            }
            return;
        case State::Quoted:
            if (c == m_quote) {
                m_state = State::Tag;
                m_last = c;
            }
            return;
        case State::EndTag:
            if (c == '>') {
                // Held at 0, so surplus end tags cannot lower the count for the elements after
                // them.
                m_depth = std::max(0, m_depth - 1);
                m_state = State::Text;
            }
            return;
        case State::MarkupStart:
            // Collects characters after "<!" for as long as they could still become "--" or
            // "[CDATA[". The first one that fits neither makes it a declaration such as DOCTYPE.
            m_markup.append(c);
            if (m_markup == "--") {
                m_state = State::Comment;
                // Starts empty, so the dashes that open the comment are not taken for part of its
                // end.
                m_tail.clear();
            } else if (m_markup == "[CDATA[") {
                m_state = State::Data;
                m_tail.clear();
            } else if (!QByteArray("--").startsWith(m_markup) && !QByteArray("[CDATA[").startsWith(m_markup)) {
                m_state = State::Declaration;
                m_brackets = 0;
                // The current character already belongs to the declaration and may be a bracket or
                // its end, so it must not be lost.
                declaration(c);
            }
            return;
        case State::Comment:
            if (ends(c, "-->"))
                m_state = State::Text;
            return;
        case State::Data:
            if (ends(c, "]]>"))
                m_state = State::Text;
            return;
        case State::Instruction:
            // m_last was set to 0 on entry, so the '?' that opened the instruction cannot close
            // it: "<?>" is still open.
            if (c == '>' && m_last == '?')
                m_state = State::Text;
            m_last = c;
            return;
        case State::Declaration:
            declaration(c);
            return;
        }
    }

    // Brackets enclose a DOCTYPE's inner declarations, each with a '>' of its own. In "<!DOCTYPE a
    // [<!ENTITY b "c">]>" only the last '>' stands outside them and ends it.
    void declaration(char c)
    {
        if (c == '[')
            ++m_brackets;
        else if (c == ']')
            m_brackets = std::max(0, m_brackets - 1);
        else if (c == '>' && m_brackets == 0)
            m_state = State::Text;
    }

    // Compares the last three characters seen. Both terminators in use are three long; a longer
    // one would need a wider window.
    bool ends(char c, const char* terminator)
    {
        m_tail.append(c);
        if (m_tail.size() > 3)
            m_tail.remove(0, m_tail.size() - 3);
        return m_tail == terminator;
    }

    State m_state = State::Text;
    char m_last = 0;
    char m_quote = 0;
    int m_brackets = 0;
    int m_depth = 0;
    int m_deepest = 0;
    QByteArray m_markup;
    QByteArray m_tail;
};

// How deeply the groups of an RTF text nest ("\{" and "\}" are characters).
class RtfNesting
{
public:
    void feed(const char* data, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            // Kept as a member so that a backslash at the end of one piece still covers the first
            // character of the next. In "{\{{}}" the second brace is skipped and the deepest level
            // is 2.
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '{') {
                m_deepest = std::max(m_deepest, ++m_depth);
            } else if (c == '}') {
                m_depth = std::max(0, m_depth - 1);
            }
        }
    }
    int deepest() const { return m_deepest; }

private:
    bool m_escaped = false;
    int m_depth = 0;
    int m_deepest = 0;
};

// Used for the packed pieces read from the file as well as for the buffer they are inflated into.
constexpr qint64 kScanChunk = 64 * 1024;

// Inflates an entry a piece at a time into nesting, within the budget of
// bytes still to be scanned; false when it does not inflate, or (read to its
// end) not to its size and checksum. An entry the scan stops in (the budget
// spent, the nesting too deep) counts as whole.
bool scanZipEntry(QFile& file, const ZipEntry& entry, XmlNesting& nesting, qint64& budget)
{
    const QByteArray local = readAt(file, entry.localOffset, 30);
    if (u32(local, 0) != 0x04034b50)
        return false;
    qint64 at = qint64(entry.localOffset) + 30 + u16(local, 26) + u16(local, 28);
    qint64 left = entry.compressed;
    // An entry reaching past the file's end cannot be whole, which is known without reading any of
    // it.
    if (at + left > file.size())
        return false;
    uLong crc = crc32(0, nullptr, 0);
    qint64 produced = 0;
    bool stopped = false;
    // Each piece of unpacked bytes goes through here, so checksum, nesting, budget and size always
    // cover the same bytes. The budget is tested afterwards and can end below 0 by less than one
    // chunk.
    const auto take = [&](const char* bytes, qint64 size) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(size));
        nesting.feed(bytes, size);
        budget -= size;
        produced += size;
        stopped = budget <= 0 || nesting.deepest() > kMaxNesting;
    };
    if (entry.method == 0) {
        while (left > 0 && !stopped) {
            const QByteArray piece = readAt(file, at, std::min(kScanChunk, left));
            if (piece.isEmpty())
                return false;
            at += piece.size();
            left -= piece.size();
            take(piece.constData(), piece.size());
        }
        return stopped || (crc == entry.crc && quint64(produced) == entry.size);
    }
    if (entry.method != 8)
        return true;  // compressed some other way: not looked into
    z_stream stream{};
    // That zlib could not start says nothing about the file, so the entry is not reported as
    // damaged.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return true;
    QByteArray out(int(kScanChunk), Qt::Uninitialized);
    int result = Z_OK;
    while (left > 0 && result != Z_STREAM_END && !stopped) {
        QByteArray piece = readAt(file, at, std::min(kScanChunk, left));
        if (piece.isEmpty())
            break;
        at += piece.size();
        left -= piece.size();
        stream.next_in = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_in = uInt(piece.size());
        // One packed piece may unpack to many buffers, so this repeats while the output came out
        // full or input is left.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress is possible with the present input. It ends
            // the inner loop, and the outer one brings the next piece.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                inflateEnd(&stream);
                return false;
            }
            take(out.constData(), out.size() - stream.avail_out);
        } while (!stopped && result != Z_STREAM_END && (stream.avail_out == 0 || stream.avail_in > 0) &&
                 result != Z_BUF_ERROR);
    }
    inflateEnd(&stream);
    if (stopped)
        return true;
    // Reached only when the scan was not stopped. Input that ran out before the stream's end
    // leaves another result and counts as damage, as does a wrong checksum or length.
    return result == Z_STREAM_END && crc == entry.crc && quint64(produced) == entry.size;
}

// The pattern needs one capture group holding digits. No match, or a number too large for an int,
// gives 0; others are cut to 1000000.
int firstNumber(const QByteArray& xml, const char* pattern)
{
    const QRegularExpression expression(QString::fromLatin1(pattern));
    const QRegularExpressionMatch match = expression.match(QString::fromUtf8(xml));
    return match.hasMatch() ? std::clamp(match.captured(1).toInt(), 0, 1000000) : 0;
}

void inspectZip(QFile& file, Facts& facts)
{
    const QHash<QString, ZipEntry> entries = zipEntries(file);
    facts.container = Container::Zip;
    if (entries.isEmpty()) {
        // It begins as a ZIP does and has no directory to read: cut short
        // (a copy that did not finish), or its end overwritten.
        facts.damage = Damage::Truncated;
        return;
    }
    if (entries.contains(QStringLiteral("mimetype"))) {
        // Trimmed because the table below is compared for equality, and a line break after the
        // type would spoil the match.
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
        // A package with a mimetype entry is judged by it alone; an unlisted type is not tried as
        // the other package family below.
        if (facts.content == Content::Unknown)
            return;
        if (!entries.contains(QStringLiteral("content.xml")))
            facts.damage = Damage::NoMainPart;
        // If meta.xml is absent, value() returns a default entry whose packed length is 0. zipData
        // then gives no bytes and the page count becomes 0.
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
        // The blank after "sheet" keeps the enclosing "<sheets>" element out of the count. A
        // workbook with only xl/workbook.bin has no such text and gets 0.
        facts.pages = int(workbook.count("<sheet "));
    } else if (entries.contains(QStringLiteral("ppt/presentation.xml"))) {
        facts.content = Content::Presentation;
        if (types.contains("presentationml.presentation.main+xml"))
            facts.importFilter = QStringLiteral("Impress MS PowerPoint 2007 XML");
        facts.pages = firstNumber(app, "<Slides>(\\d+)</Slides>");
    } else {
        // The package names a document kind it holds no part of.
        if (types.contains("wordprocessingml.document") || types.contains("ms-word.document"))
            facts.content = Content::Text;
        else if (types.contains("spreadsheetml.sheet") || types.contains("ms-excel.sheet"))
            facts.content = Content::Spreadsheet;
        else if (types.contains("presentationml.") || types.contains("ms-powerpoint."))
            facts.content = Content::Presentation;
        if (facts.content != Content::Unknown)
            facts.damage = Damage::NoMainPart;
    }
}

// Every XML part of the package through the nesting scan, within the bytes
// the scan may read.
void scanZip(QFile& file, Facts& facts)
{
    const QHash<QString, ZipEntry> entries = zipEntries(file);
    XmlNesting deepest;
    // One budget for all parts together: scanZipEntry takes it by reference and lowers it by the
    // bytes it unpacks.
    qint64 budget = kMaxScannedBytes;
    for (auto it = entries.constBegin(); it != entries.constEnd() && budget > 0; ++it) {
        const QString name = it.key().toLower();
        // Relationship parts are XML too, despite their suffix. Pictures and other binary parts
        // are passed over and not checked for damage here.
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels")))
            continue;
        // Each part nests on its own.
        XmlNesting part;
        if (!scanZipEntry(file, it.value(), part, budget)) {
            facts.damage = Damage::BadEntry;
            return;
        }
        facts.nesting = std::max(facts.nesting, part.deepest());
        // One part beyond the limit settles the verdict. As that scan stopped early, the number is
        // a lower bound and not the true depth.
        if (facts.nesting > kMaxNesting)
            return;
    }
}

// A one-file document through the nesting scan.
template <class Nesting>
void scanOneFile(QFile& file, Facts& facts)
{
    Nesting nesting;
    // inspect() has already read the head, so the scan has to go back to the start or it would
    // miss the outer levels.
    if (!file.seek(0))
        return;
    qint64 read = 0;
    while (read < kMaxScannedBytes && nesting.deepest() <= kMaxNesting) {
        const QByteArray piece = file.read(kScanChunk);
        if (piece.isEmpty())
            break;
        nesting.feed(piece.constData(), piece.size());
        read += piece.size();
    }
    facts.nesting = nesting.deepest();
}

// ---- compound file ------------------------------------------------------------

void inspectCompound(QFile& file, Facts& facts)
{
    const QByteArray header = readAt(file, 0, 512);
    const int shift = u16(header, 0x1E);
    // The shift gives sectors of 512 or 4096 bytes. With another value the container stays as
    // inspect() set it, Unknown, and problemOf finds no document.
    if (header.size() < 512 || (shift != 9 && shift != 12))
        return;
    facts.container = Container::Compound;
    const qint64 sectorSize = qint64(1) << shift;
    // The header takes the place of the first sector, hence the + 1: with 512-byte sectors, sector
    // 3 begins at byte 2048.
    const auto sectorOffset = [sectorSize](quint32 sector) { return (qint64(sector) + 1) * sectorSize; };
    // The allocation table's sectors named in the header (enough for the
    // directory of any document of this size class).
    QList<quint32> tableSectors;
    // The 109 numbers fill the header exactly: the last begins at 76 + 4 * 108 = 508. Values from
    // 0xFFFFFFFA up are marks, not sectors, and end the list.
    for (int i = 0; i < 109; ++i) {
        const quint32 sector = u32(header, 0x4C + 4 * i);
        if (sector >= 0xFFFFFFFA)
            break;
        tableSectors.append(sector);
    }
    // The table holds, for each sector, the number of the one after it. With 128 numbers in a
    // 512-byte sector, sector 300 is found in table sector 2 at place 44, byte 176. A sector the
    // list does not reach ends the chain.
    const auto nextSector = [&](quint32 sector) -> quint32 {
        const qint64 perSector = sectorSize / 4;
        const qint64 tableIndex = sector / perSector;
        if (tableIndex >= tableSectors.size())
            return 0xFFFFFFFE;
        const QByteArray entry = readAt(file, sectorOffset(tableSectors.at(int(tableIndex))) + 4 * (sector % perSector), 4);
        return entry.size() == 4 ? u32(entry, 0) : 0xFFFFFFFE;
    };
    quint32 sector = u32(header, 0x30);
    // A chain that leads back to an earlier sector would go round until the sector limit;
    // remembering the visited ones ends it at the first repeat.
    QSet<quint32> seen;
    for (int n = 0; n < kMaxDirectorySectors && sector < 0xFFFFFFFA && !seen.contains(sector); ++n) {
        seen.insert(sector);
        const QByteArray directory = readAt(file, sectorOffset(sector), sectorSize);
        for (qint64 at = 0; at + 128 <= directory.size(); at += 128) {
            // The length is in bytes and includes the closing NUL, so 4 is one character and 64
            // fills the field. Type 2 is a stream; storages with the same names are passed over.
            const int nameBytes = u16(directory, at + 64);
            if (nameBytes < 4 || nameBytes > 64 || directory.at(int(at + 66)) != 2)
                continue;
            // "WordDocument" is stored with 26 bytes, and 26 / 2 - 1 gives its 12 characters
            // without the NUL.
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
            // The first known stream name in directory order decides, and the rest of the chain is
            // not read.
            if (facts.content != Content::Unknown)
                return;
        }
        sector = nextSector(sector);
    }
}

// ---- one-file formats ---------------------------------------------------------

bool isWhiteSpace(const QByteArray& head)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    // Empty input counts as white space.
    return std::all_of(head.begin(), head.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Plain text: no NUL byte and hardly a control character in the head (any
// 8-bit encoding passes, random bytes do not).
bool looksLikeText(const QByteArray& head)
{
    // UTF-16 text is told by its byte order mark before the NUL test, which it would fail: its
    // Latin letters each have a zero byte.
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
    // At most one byte in 50 may be a control character: 20 in a head of 1000 bytes, none in one
    // of 40.
    return controls * 50 <= head.size();
}

// The order of the tests matters: a web page may open with an XML declaration, so HTML is looked
// for before XML, and plain text comes last because the others would pass as text too.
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
        // The kind is found by searching the first 4096 bytes for a type or namespace name. XML
        // without one of them is Unknown and not plain text.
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

Facts inspect(const QString& path, Scan scan)
{
    Facts facts;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return facts;
    facts.bytes = file.size();
    const QByteArray head = file.read(kHeadBytes);
    if (head.isEmpty() || isWhiteSpace(head)) {
        // Blank throughout is Empty only if the head was the whole file. Where more bytes follow
        // the blank head, the file counts as text.
        facts.container = facts.bytes <= head.size() ? Container::Empty : Container::Text;
        return facts;
    }
    // Set before the branches, so a branch that returns without recognising the file leaves it as
    // no document.
    facts.container = Container::Unknown;
    if (head.startsWith("PK\x03\x04")) {
        inspectZip(file, facts);
        // The scan is the costly part, so it is run only when asked for and only on a package that
        // could still be accepted.
        if (scan == Scan::Content && facts.damage == Damage::None && facts.content != Content::Unknown)
            scanZip(file, facts);
        return facts;
    }
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        inspectCompound(file, facts);
        return facts;
    }
    // A PDF is no office document (and no plain text either).
    if (head.startsWith("%PDF-"))
        return facts;
    // Only flat XML and RTF are scanned among the one-file formats; web pages and plain text keep
    // the nesting value they started with.
    inspectOneFile(head, facts);
    if (scan == Scan::Content && facts.container == Container::FlatXml)
        scanOneFile<XmlNesting>(file, facts);
    else if (scan == Scan::Content && facts.container == Container::Rtf)
        scanOneFile<RtfNesting>(file, facts);
    return facts;
}

// kind is 0 for text and 1 for a spreadsheet; any other value is taken as a presentation.
Problem problemOf(const Facts& facts, int kind, const QString& path)
{
    const Content wanted = kind == 0 ? Content::Text : kind == 1 ? Content::Spreadsheet : Content::Presentation;
    switch (facts.container) {
    case Container::Empty:
        return Problem::Empty;
    case Container::Missing:
        return Problem::Missing;
    case Container::Unknown:
        return Problem::NotADocument;
    case Container::Text: {
        // Plain text is a document of its own only under a name that says so;
        // a ".docx" the suite would have to read as text is no document.
        const QString suffix = suffixOf(path);
        if (kind == 0 && (suffix == QLatin1String("txt") || suffix == QLatin1String("text")))
            return Problem::None;
        if (kind == 1 && (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")))
            return Problem::None;
        return Problem::NotADocument;
    }
    case Container::Html:
        // Word and spreadsheet programs both save tables as web pages.
        return kind == 0 || kind == 1 ? Problem::None : Problem::OtherKind;
    default:
        // Damage is asked about before the content, because a package cut short has no known
        // content and would otherwise be reported as no document at all.
        if (facts.damage != Damage::None)
            return Problem::Damaged;
        if (facts.content == Content::Unknown)
            return Problem::NotADocument;
        if (facts.content != wanted)
            return Problem::OtherKind;
        return facts.nesting > kMaxNesting ? Problem::TooDeep : Problem::None;
    }
}

// Only an empty file keeps a verdict of its own. A wrong kind, damage and too deep nesting all
// become Unreadable, so a caller that needs the reason has to ask problemOf.
Verdict judge(const Facts& facts, int kind, const QString& path)
{
    switch (problemOf(facts, kind, path)) {
    case Problem::None:
        return Verdict::Convert;
    case Problem::Empty:
        return Verdict::Empty;
    default:
        return Verdict::Unreadable;
    }
}

// Meant for a file problemOf has accepted: a web page gets the text filter for every kind but 1,
// though for presentations it is refused there.
QString importFilterFor(const Facts& facts, int kind)
{
    if (facts.container == Container::Html)
        return kind == 1 ? QStringLiteral("HTML (StarCalc)") : QStringLiteral("HTML (StarWriter)");
    if (facts.container == Container::Text && kind == 1)
        return QStringLiteral("Text - txt - csv (StarCalc)");
    // Stays empty for the template types, for example, and the choice is then left to the suite's
    // own detection.
    return facts.importFilter;
}

}  // namespace OfficeDocument
