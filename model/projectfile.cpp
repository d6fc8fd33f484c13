// The project file on disk: a pack tree as XML, the thumbnail companion and
// the write through a temporary file.
#include "model/projectmanager.h"

#include "core/configloader.h"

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
#include <unistd.h>

namespace {

const char kTemporarySuffix[] = "_4AEC4E9C-8650-43D1-A106-938808557780_tmp";

// Characters an XML 1.0 document may hold.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without the characters XML cannot carry (control characters,
// unpaired surrogates), which would make the whole file unreadable.
QString xmlSafe(const QString& text)
{
    const QChar* data = text.constData();
    const int n = text.size();
    int i = 0;
    for (; i < n; ++i) {
        const ushort u = data[i].unicode();
        if (u >= 0x20 && u < 0xD800)
            continue;
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0xE000 && u <= 0xFFFD))
            continue;
        break;
    }
    if (i == n)
        return text;
    QString out;
    out.reserve(n);
    out.append(data, i);
    for (; i < n; ++i) {
        const QChar c = data[i];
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

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Makes a rename in the folder of path survive a power loss.
void syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

struct ReadState
{
    const VProjectReadLimits& limits;
    qint64 elements = 0;
};

bool readElement(VDataPack pack, QXmlStreamReader& reader, ReadState& state, int depth)
{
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
        if (map.contains(key)) {
            map.valueRef(key) = attribute.value().toString();
            continue;
        }
        map.items.emplace_back(key, QVariant(attribute.value().toString()));
        map.index.insert(key, std::prev(map.items.end()));
    }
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
    return !reader.hasError();
}

}  // namespace

QString replaceSuffix(const QString& path, const QString& suffix)
{
    // Only a dot in the file name counts; a name without one gets the suffix added.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return path + QLatin1Char('.') + suffix;
    return path.left(dot + 1) + suffix;
}

bool writeFileAtomically(const QString& path, const QString& temporary, const QByteArray& bytes, QString* error)
{
    const QByteArray tmpName = QFile::encodeName(temporary);
    const QByteArray targetName = QFile::encodeName(path);
    auto fail = [&](const QString& what, int code) {
        ::unlink(tmpName.constData());
        setError(error, QObject::tr("%1 could not be written (%2: %3); the file there was left as it was")
                            .arg(QDir::toNativeSeparators(path), what, systemError(code)));
        return false;
    };
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        setError(error, QObject::tr("%1 could not be written (temporary file %2: %3); the file there was left as it was")
                            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(temporary),
                                 systemError(code)));
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(QObject::tr("writing"), code);
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(QObject::tr("flushing to disk"), code);
    }
    if (::close(fd) != 0)
        return fail(QObject::tr("closing"), errno);
    // rename(2) puts the new file in place of the old one in one step, so a
    // complete copy of the project exists at every moment.
    if (::rename(tmpName.constData(), targetName.constData()) != 0)
        return fail(QObject::tr("renaming"), errno);
    syncFolderOf(path);
    return true;
}

QString VProjectManager::temporaryPath(const QString& path) { return path + QLatin1String(kTemporarySuffix); }

void VProjectManager::writeXmlElement(const VDataPack& pack, QXmlStreamWriter& writer)
{
    writer.writeStartElement(pack.name());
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
    m_lastSaveError = why;
    setError(error, why);
    return false;
}

bool VProjectManager::writeProjectFileTo(const QString& path, const VDataPack& pack, QString* error)
{
    if (path.isEmpty() || !pack.isValid()) {
        setError(error, tr("No project file was written: %1").arg(path.isEmpty() ? tr("no path") : tr("no project")));
        return false;
    }
    QByteArray xml;
    {
        QXmlStreamWriter writer(&xml);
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
    if (!VConfigLoader::instance()->save())
        qWarning() << "VProjectManager: the recent-project list could not be saved";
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
    ReadState state{limits};
    return readElement(pack, reader, state, 0);
}

VDataPack VProjectManager::readProjectXml(const QString& path, QString* error, const VProjectReadLimits& limits)
{
    const VDataPack none{std::shared_ptr<_Package>()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, tr("%1 could not be opened: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return none;
    }
    if (file.size() > limits.maxFileBytes) {
        setError(error, tr("%1 is no project file: it is larger than %2 bytes")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(limits.maxFileBytes));
        return none;
    }
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            reader.raiseError(tr("project files hold no document type declaration"));
            break;
        }
        if (token == QXmlStreamReader::StartElement)
            break;
    }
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
