// The project file on disk: a pack tree as XML, the thumbnail companion and
// the write through a temporary file.
#include "model/projectmanager.h"

#include "core/appfolders.h"
#include "core/configloader.h"
#include "platform/filemodes.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Added to the full file name, so the temporary file shares the target's folder, and rename works
// only within one file system. The project and its companion get different temporary names.
const char kTemporarySuffix[] = "_4AEC4E9C-8650-43D1-A106-938808557780_tmp";

// Characters an XML 1.0 document may hold.
bool isXmlChar(char32_t c)
{
    // The gaps between the ranges leave out the surrogates D800 to DFFF and the values FFFE and
    // FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without the characters XML cannot carry (control characters,
// unpaired surrogates), which would make the whole file unreadable.
QString xmlSafe(const QString& text)
{
    // The first loop looks for the first unit that needs a closer look; text without one, the
    // usual case, is returned as it is without building a new string.
    const QChar* data = text.constData();
    const int n = text.size();
    int i = 0;
    for (; i < n; ++i) {
        const ushort u = data[i].unicode();
        if (u >= 0x20 && u < 0xD800)
            continue;
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0xE000 && u <= 0xFFFD))
            continue;
        // A surrogate stops the loop too, even in a valid pair; the second loop decides whether it
        // stays.
        break;
    }
    if (i == n)
        return text;
    QString out;
    out.reserve(n);
    out.append(data, i);
    for (; i < n; ++i) {
        const QChar c = data[i];
        // A pair is kept whole and both units are consumed. For the units 41, D83D, DE00, 01, 42
        // the result is 41, D83D, DE00, 42: the pair survives and the control character goes.
        if (c.isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(data[++i]);
            continue;
        }
        if (!c.isSurrogate() && isXmlChar(c.unicode()))
            out.append(c);
    }
    return out;
}

QString readerMessage(const QString& path, const QXmlStreamReader& reader)
{
    return QObject::tr("%1 is no readable project file: %2 (line %3, column %4)")
        .arg(QDir::toNativeSeparators(path), reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// VProjectManager::saveFailureReason finds the cause by searching the error text for these same
// strerror words, so they must go into the message unaltered.
QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Makes a rename in the folder of path survive a power loss.
void syncFolderOf(const QString& path)
{
    // The new name is an entry of the folder, so the folder itself has to be flushed. A failure
    // here is ignored: the file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}


// A scan of a project file's bytes ahead of the XML reader: the reader builds
// a whole element, all its attributes and their values, before it hands it
// over, so attribute counts and lengths are checked here, on the bytes, with
// no more memory than the scan's state. The scan knows only as much XML as it
// needs to tell markup from values; whatever else is wrong is left to the
// reader.
class ByteScan
{
public:
    // The limits are held by reference, so they must outlive the scan.
    explicit ByteScan(const VProjectReadLimits& limits) : m_limits(limits) {}

    // False once a limit is passed; error() then says which.
    bool feed(const char* data, qint64 size)
    {
        // All progress is kept in members, so a tag or value may be split between two calls at any
        // byte.
        for (qint64 i = 0; i < size; ++i) {
            if (!step(data[i]))
                return false;
            // The offset moves on only after a byte is accepted, so an error names the offending
            // byte, counted from 0.
            ++m_offset;
        }
        return true;
    }
    QString error() const { return m_error; }

private:
    enum class State { Text, Open, Bang, Comment, CData, Instruction, EndTag, StartTag, Value };

    bool fail(const QString& what)
    {
        m_error = QObject::tr("%1 (at byte %2)").arg(what).arg(m_offset);
        return false;
    }
    bool longRun()
    {
        // The byte is counted before the comparison: with a limit of 4, four bytes pass and the
        // fifth fails. Bytes count as written in the file, so "&amp;" counts as five.
        if (++m_run <= m_limits.maxValueBytes)
            return true;
        return fail(QObject::tr("a value, text or comment longer than %1 bytes").arg(m_limits.maxValueBytes));
    }
    bool longName()
    {
        if (++m_name <= m_limits.maxNameBytes)
            return true;
        return fail(QObject::tr("a name longer than %1 bytes").arg(m_limits.maxNameBytes));
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Whether the last bytes read (this one included) are the two or three of tail.
    bool endsWith(const char* tail) const
    {
        // The tail must be two or three characters long, as only the last three bytes are
        // remembered.
        const size_t n = std::strlen(tail);
        if (n == 2)
            return m_before1 == tail[0] && m_current == tail[1];
        return m_before2 == tail[0] && m_before1 == tail[1] && m_current == tail[2];
    }
    void remember(char c)
    {
        m_before2 = m_before1;
        m_before1 = m_current;
        m_current = c;
    }

    // Takes one byte through the state machine and returns false only when a limit or rule is
    // broken. For <a b="x>y"> the '<' leads to Open, 'a' to StartTag and the first quote to Value,
    // where '>' is mere content; the second quote leads back to StartTag and the last '>' to Text.
    bool step(char c)
    {
        // A NUL byte is no character of a UTF-8 document; other encodings
        // (which would hide markup from this scan) always hold one.
        if (c == '\0')
            return fail(QObject::tr("a NUL byte; project files are UTF-8 text"));
        // Has to come before the switch, since endsWith() counts this byte as the last of the
        // tail.
        remember(c);
        switch (m_state) {
        case State::Text:
            if (c == '<') {
                m_state = State::Open;
                // Starts the count afresh for a comment, CDATA section or instruction; the states
                // in between add nothing to it.
                m_run = 0;
                return true;
            }
            return longRun();
        case State::Open:
            if (c == '!') {
                m_state = State::Bang;
                m_bang.clear();
            } else if (c == '?') {
                m_state = State::Instruction;
            } else if (c == '/') {
                m_state = State::EndTag;
                m_name = 0;
            } else {
                m_state = State::StartTag;
                m_attributes = 0;
                // The byte that showed this to be a start tag is already the first of the
                // element's name, so counting starts at 1; for an end tag the '/' is not part of
                // the name and it starts at 0.
                m_name = 1;
                m_inName = !isSpace(c);
            }
            return true;
        case State::Bang: {
            // Collects the bytes after "<!" until they spell a known opening. The buffer stays
            // within seven bytes, because the first byte that fits neither opening ends the scan:
            // "<!D" fails at the D.
            m_bang.append(c);
            static const QByteArray comment("--");
            static const QByteArray cdata("[CDATA[");
            if (m_bang == comment) {
                m_state = State::Comment;
                return true;
            }
            if (m_bang == cdata) {
                m_state = State::CData;
                return true;
            }
            if (comment.startsWith(m_bang) || cdata.startsWith(m_bang))
                return true;
            return fail(QObject::tr("project files hold no document type declaration"));
        }
        case State::Comment:
            if (endsWith("-->")) {
                m_state = State::Text;
                m_run = 0;
                return true;
            }
            return longRun();
        case State::CData:
            if (endsWith("]]>")) {
                m_state = State::Text;
                m_run = 0;
                return true;
            }
            return longRun();
        case State::Instruction:
            if (endsWith("?>")) {
                m_state = State::Text;
                m_run = 0;
                return true;
            }
            return longRun();
        case State::EndTag:
            // Every byte up to '>' counts towards the name, white space included.
            if (c == '>') {
                m_state = State::Text;
                m_run = 0;
                return true;
            }
            return longName();
        case State::StartTag:
            if (c == '"' || c == '\'') {
                // XML values are always quoted, so each opening quote stands for one attribute.
                // Exactly maxAttributes are allowed; the next one fails.
                if (++m_attributes > m_limits.maxAttributes)
                    return fail(QObject::tr("an element with more than %1 attributes").arg(m_limits.maxAttributes));
                m_quote = c;
                m_state = State::Value;
                m_run = 0;
                m_inName = false;
                return true;
            }
            if (c == '>') {
                m_state = State::Text;
                m_run = 0;
                return true;
            }
            // These bytes end a name. The '/' of "<a/>" needs no state of its own, because the
            // scan keeps no track of nesting.
            if (isSpace(c) || c == '=' || c == '/') {
                m_inName = false;
                return true;
            }
            // The first byte of an attribute name resets the count, so each name is measured by
            // itself.
            if (!m_inName) {
                m_inName = true;
                m_name = 0;
            }
            return longName();
        case State::Value:
            // Only the kind of quote that opened the value closes it, so a double quote inside
            // single quotes is content.
            if (c == m_quote) {
                m_state = State::StartTag;
                return true;
            }
            return longRun();
        }
        return true;
    }

    const VProjectReadLimits& m_limits;
    State m_state = State::Text;
    qint64 m_offset = 0;
    // Length of the current text, value, comment, CDATA section or instruction.
    qint64 m_run = 0;
    int m_name = 0;
    bool m_inName = false;
    int m_attributes = 0;
    char m_quote = '"';
    QByteArray m_bang;
    char m_before2 = 0;
    char m_before1 = 0;
    char m_current = 0;
    QString m_error;
};

// Shared by the whole recursion, so the element count covers the document, while the depth is
// passed down level by level.
struct ReadState
{
    const VProjectReadLimits& limits;
    qint64 elements = 0;
};

// Fills pack from the start element the reader stands on and consumes everything up to its end
// tag. The pack comes by value and is still filled for the caller, which relies on copies of a
// VDataPack sharing one node.
bool readElement(VDataPack pack, QXmlStreamReader& reader, ReadState& state, int depth)
{
    // The root has depth 0, so a maxDepth of 2 admits three levels. The check also bounds the
    // recursion and with it the stack. Raising the error on the reader lets the caller report it
    // with its line and column.
    if (depth > state.limits.maxDepth) {
        reader.raiseError(QObject::tr("elements are nested deeper than %1 levels").arg(state.limits.maxDepth));
        return false;
    }
    if (++state.elements > state.limits.maxElements) {
        reader.raiseError(QObject::tr("more than %1 elements").arg(state.limits.maxElements));
        return false;
    }
    pack.setName(reader.name().toString());
    const QXmlStreamAttributes attributes = reader.attributes();
    if (attributes.size() > state.limits.maxAttributes) {
        reader.raiseError(QObject::tr("an element with more than %1 attributes").arg(state.limits.maxAttributes));
        return false;
    }
    VOrderedVariantMap& map = pack.attributes();
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QString key = attribute.name().toString();
        // name() leaves out a namespace prefix, so a:x and b:x meet under the key x; the later
        // value wins and keeps the place of the first.
        if (map.contains(key)) {
            map.valueRef(key) = attribute.value().toString();
            continue;
        }
        map.items.emplace_back(key, QVariant(attribute.value().toString()));
        // The index holds an iterator to the list entry, so every entry appended to the list must
        // be indexed with it.
        map.index.insert(key, std::prev(map.items.end()));
    }
    // Each child consumes its own end tag, so an end tag seen here belongs to this element. Text
    // and comments between elements are skipped, not stored.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            return true;
        if (token == QXmlStreamReader::StartElement) {
            VDataPack child;
            if (!readElement(child, reader, state, depth + 1))
                return false;
            pack.appendChild(child);
        }
    }
    // Reached when the document stops before the end tag; a truncated file leaves an error on the
    // reader and is refused.
    return !reader.hasError();
}

}  // namespace

QString replaceSuffix(const QString& path, const QString& suffix)
{
    // Only a dot in the file name counts; a name without one gets the suffix added.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // "a.b/proj" has its last dot before the slash and becomes "a.b/proj.vdat", while "a/proj.x"
    // becomes "a/proj.vdat". With neither dot nor slash both are -1 and the suffix is added.
    if (dot <= slash)
        return path + QLatin1Char('.') + suffix;
    return path.left(dot + 1) + suffix;
}

// Writes the bytes to the temporary file, flushes it and renames it over path. Up to the rename
// the target is not touched, so each failure leaves the old file. Both paths must lie on one file
// system.
bool writeFileAtomically(const QString& path, const QString& temporary, const QByteArray& bytes, QString* error)
{
    const QByteArray tmpName = QFile::encodeName(temporary);
    const QByteArray targetName = QFile::encodeName(path);
    // The error code is passed in rather than read inside, because the unlink may change errno.
    auto fail = [&](const QString& what, int code) {
        ::unlink(tmpName.constData());
        setError(error, QObject::tr("%1 could not be written (%2: %3); the file there was left as it was")
                            .arg(QDir::toNativeSeparators(path), what, systemError(code)));
        return false;
    };
    // O_TRUNC lets a temporary file left by an interrupted save be used again.
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        // Nothing was opened, so this path reports by itself instead of going through fail, which
        // would unlink.
        setError(error, QObject::tr("%1 could not be written (temporary file %2: %3); the file there was left as it was")
                            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(temporary),
                                 systemError(code)));
        return false;
    }
    // The operator's project, its thumbnails and backups are readable as the
    // user's other files are; what lies in the program's own data stays private.
    if (!isInsideAppData(path) && ::fchmod(fd, OstPlatform::usualFileMode()) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(QObject::tr("setting its permissions"), code);
    }
    // write may take fewer bytes than offered: if 4096 of 10000 are taken, the next call offers
    // the remaining 5904. An interrupted call is repeated, and empty input gives an empty file.
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so it is reported as a full disk. The code is saved
            // first because close may overwrite it.
            const int code = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(QObject::tr("writing"), code);
        }
        done += n;
    }
    // Must precede the rename: otherwise a power loss could leave the new name on a file whose
    // contents never reached the disk.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(QObject::tr("flushing to disk"), code);
    }
    // close can still report a delayed write error, so it is checked before the old file is given
    // up.
    if (::close(fd) != 0)
        return fail(QObject::tr("closing"), errno);
    // rename(2) puts the new file in place of the old one in one step, so a
    // complete copy of the project exists at every moment.
    if (::rename(tmpName.constData(), targetName.constData()) != 0)
        return fail(QObject::tr("renaming"), errno);
    syncFolderOf(path);
    return true;
}

// checkCrashRecovery uses the same function to find what an interrupted save left behind, so the
// name must follow from the path alone.
QString VProjectManager::temporaryPath(const QString& path) { return path + QLatin1String(kTemporarySuffix); }

void VProjectManager::writeXmlElement(const VDataPack& pack, QXmlStreamWriter& writer)
{
    writer.writeStartElement(pack.name());
    // Attributes go before the children, as the writer accepts them only right after the start
    // tag. Values are stored as text, so a number 5 is read back as the string "5".
    for (const auto& [key, value] : pack.attributes())
        writer.writeAttribute(key, xmlSafe(value.toString()));
    for (const VDataPack& child : pack.node()->children)
        writeXmlElement(child, writer);
    writer.writeEndElement();
}

bool VProjectManager::writeThumbnailFile(const QString& path, const QMap<QString, QImage>& thumbnails,
                                         QString* error)
{
    QByteArray bytes;
    {
        // The map is serialised in memory first, so a stream error leaves the file on disk alone.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << thumbnails;
        if (stream.status() != QDataStream::Ok) {
            setError(error, tr("The thumbnails of %1 could not be stored").arg(QDir::toNativeSeparators(path)));
            return false;
        }
    }
    return writeFileAtomically(path, temporaryPath(path), bytes, error);
}

bool VProjectManager::writeProjectFile(const QString& path, const VDataPack& pack, QString* error)
{
    // Collected locally so that the reason reaches m_lastSaveError even when the caller passes no
    // error string.
    QString why;
    if (writeProjectFileTo(path, pack, &why)) {
        m_lastSaveError.clear();
        return true;
    }
    // The save counted the pack as written before it ran: a file that was not
    // written must not look saved, or closing would drop the changes unasked.
    if (sameProjectPath(path, m_projectPath))
        m_lastSavedPack = VDataPack(std::shared_ptr<_Package>());
    if (sameProjectPath(path, m_backupPath))
        m_lastBackupPack = VDataPack(std::shared_ptr<_Package>());
    // askSaveProject and keepUnsavedForRecovery take a false result with an empty m_lastSaveError
    // as no failure, so it must be set on each failure and cleared on success.
    m_lastSaveError = why;
    setError(error, why);
    return false;
}

// Writes the project, then the recent-project list, then the thumbnail companion. The save counts
// as done only when both project and companion are written.
bool VProjectManager::writeProjectFileTo(const QString& path, const VDataPack& pack, QString* error)
{
    if (path.isEmpty() || !pack.isValid()) {
        setError(error, tr("No project file was written: %1").arg(path.isEmpty() ? tr("no path") : tr("no project")));
        return false;
    }
    QByteArray xml;
    {
        QXmlStreamWriter writer(&xml);
        // The line breaks and indentation this adds are harmless, because readElement skips text
        // between elements.
        writer.setAutoFormatting(true);
        writer.writeStartDocument();
        writeXmlElement(pack, writer);
        writer.writeEndDocument();
        if (writer.hasError()) {
            setError(error, tr("%1 could not be written: the project could not be put into XML")
                                .arg(QDir::toNativeSeparators(path)));
            return false;
        }
    }
    if (!writeFileAtomically(path, temporaryPath(path), xml, error))
        return false;
    // A failure here is only logged, as the project itself is already on disk.
    if (!VConfigLoader::instance()->save())
        qWarning() << "VProjectManager: the recent-project list could not be saved";
    // On failure the new project file stays in place, yet the result is false and writeProjectFile
    // marks the pack as unsaved.
    if (!writeThumbnailFile(replaceSuffix(path, QStringLiteral("vdat")), m_thumbnails, error))
        return false;
    if (sameProjectPath(path, m_projectPath))
        m_lastSavedPack = pack;
    if (sameProjectPath(path, m_backupPath))
        m_lastBackupPack = pack;
    return true;
}

bool VProjectManager::readXmlElement(VDataPack pack, QXmlStreamReader& reader, const VProjectReadLimits& limits)
{
    // A new state for each call, so the element count starts at 0. The reader must already stand
    // on a start element.
    ReadState state{limits};
    return readElement(pack, reader, state, 0);
}

// Reads the device from its current position to its end and returns an empty string when the scan
// passes, otherwise the reason.
QString VProjectManager::scanProjectBytes(QIODevice* device, const VProjectReadLimits& limits)
{
    ByteScan scan(limits);
    const qint64 size = device->size();
    // Between 4096 bytes and 1 MiB: a size of 100 gives 4096, 10000 gives 10001 and 5 MiB gives
    // 1048576. Large files are thus scanned piece by piece.
    QByteArray chunk(int(qBound<qint64>(4096, size + 1, 1 << 20)), Qt::Uninitialized);
    for (;;) {
        const qint64 n = device->read(chunk.data(), chunk.size());
        if (n < 0)
            return device->errorString();
        if (n == 0)
            return QString();
        if (!scan.feed(chunk.constData(), n))
            return scan.error();
    }
}

VDataPack VProjectManager::readProjectXml(const QString& path, QString* error, const VProjectReadLimits& limits)
{
    const VDataPack none{std::shared_ptr<_Package>()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, tr("%1 could not be opened: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return none;
    }
    return readProjectXml(&file, path, error, limits);
}

VDataPack VProjectManager::readProjectXml(QIODevice* device, const QString& path, QString* error,
                                          const VProjectReadLimits& limits)
{
    const VDataPack none{std::shared_ptr<_Package>()};
    // Checked before the first read, so an oversized file costs no memory; a file of exactly
    // maxFileBytes passes.
    if (device->size() > limits.maxFileBytes) {
        setError(error, tr("%1 is no project file: it is larger than %2 bytes")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(limits.maxFileBytes));
        return none;
    }
    const QString scanned = scanProjectBytes(device, limits);
    if (!scanned.isEmpty()) {
        setError(error, tr("%1 is no readable project file: %2").arg(QDir::toNativeSeparators(path), scanned));
        return none;
    }
    // The scan has used up the device, so it must be one that can go back to its start for the
    // reader.
    if (!device->seek(0)) {
        setError(error, tr("%1 could not be read again after its check").arg(QDir::toNativeSeparators(path)));
        return none;
    }
    QXmlStreamReader reader(device);
    // Moves past the XML declaration and any comments to the root element, where readXmlElement
    // has to begin.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            reader.raiseError(tr("project files hold no document type declaration"));
            break;
        }
        if (token == QXmlStreamReader::StartElement)
            break;
    }
    // A premature end is let through here so that an empty file gets the clearer message below
    // that it holds no element.
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        setError(error, readerMessage(path, reader));
        return none;
    }
    if (!reader.isStartElement()) {
        setError(error, tr("%1 is no project file: it holds no element").arg(QDir::toNativeSeparators(path)));
        return none;
    }
    VDataPack root;
    // Anything after the root element is not read.
    if (!readXmlElement(root, reader, limits) || reader.hasError()) {
        setError(error, readerMessage(path, reader));
        return none;
    }
    return root;
}
