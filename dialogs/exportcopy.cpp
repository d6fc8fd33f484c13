/*
 * Copies media files, or a block of bytes, into an export folder so that a target's name is taken
 * only after its content was flushed to disk, tests the free space and removes such folders again.
 * copyExportFiles maps a source to its target, makes the parent folders and pushes blocks through
 * a PartFile; a failure adds a line to the result and the run goes on with the next source. The
 * run shares two atomics with its caller: it adds to the byte count and reads the cancel flag.
 * Removal recurses between removeExportFolder and removeEntries, and the space test gets its
 * figure from a replaceable function.
 */
#include "dialogs/exportcopy.h"

#include "core/appfolders.h"
#include "model/projectmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The free space an export leaves on the volume at least.
constexpr qint64 kSpareBytes = 104857600;
constexpr qint64 kBlockBytes = 4096;

// The reason is the source text marked with QT_TRANSLATE_NOOP at the call and is translated here,
// in the same context. With a detail the line reads path：reason（detail）; without one the brackets
// are left out.
QString failureLine(const QString& path, const char* reason, const QString& detail = QString())
{
    QString line = path + QStringLiteral("：") + QCoreApplication::translate("VExportCopy", reason);
    if (!detail.isEmpty())
        line += QStringLiteral("（") + detail + QStringLiteral("）");
    return line;
}

// A file written under a temporary name beside its target, every write
// unbuffered so that a full disk shows at the block that does not fit; it
// takes the target's name only once it is flushed to disk whole. (A buffered
// save can report success for a file the disk cut short.)
class PartFile
{
public:
    // The suffix is a random number in hex, so 255 would give "clip.mp4.~ff". Staying in the
    // target's folder keeps the later rename on one volume.
    explicit PartFile(const QString& target)
        : m_target(target),
          m_file(target + QStringLiteral(".~") + QString::number(QRandomGenerator::global()->generate(), 16))
    {
    }
    ~PartFile() { discard(); }

    bool open(QString* error)
    {
        // A new name of its own: no file of the export is overwritten on the way.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // The export is the operator's: readable as the user's other files are.
            giveOperatorsMode(m_file.fileName());
            return true;
        }
        // The name may belong to a file that was there before, so the object counts as done and
        // discard() will not delete it.
        m_done = true;
        *error = m_file.errorString();
        return false;
    }
    bool write(const char* data, qint64 size, QString* error)
    {
        // A write may take fewer bytes than asked: when 1000 of 4096 are accepted, the loop goes
        // on with the other 3096. Size 0 succeeds at once.
        while (size > 0) {
            const qint64 written = m_file.write(data, size);
            if (written <= 0) {
                *error = m_file.errorString();
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }
    bool finish(QString* error)
    {
        // fsync needs the open handle, so it comes before close(). It records no error in the
        // QFile, which is why errno supplies the text when the QFile has none.
        if (!m_file.flush() || ::fsync(m_file.handle()) != 0) {
            *error = m_file.error() != QFileDevice::NoError ? m_file.errorString()
                                                             : QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_file.close();
        if (m_file.error() != QFileDevice::NoError) {
            *error = m_file.errorString();
            return false;
        }
        // Whatever lies at the target's place goes; a link there is not followed.
        const QFileInfo there(m_target);
        // exists() follows links and is false for a dangling one, hence the second test.
        // QFile::rename refuses a name that is taken, so the old entry must go first; a failure
        // before this point leaves it untouched.
        if ((there.exists() || there.isSymLink()) && !QFile::remove(m_target)) {
            *error = QCoreApplication::translate("VExportCopy", "无法替换已有文件");
            return false;
        }
        if (!QFile::rename(m_file.fileName(), m_target)) {
            *error = m_file.errorString();
            return false;
        }
        m_done = true;
        return true;
    }
    // May be called repeatedly; the destructor relies on this for the early ways out. After a
    // successful finish() or a failed open() it does nothing, after a failed write() or finish()
    // it closes and deletes the temporary file.
    void discard()
    {
        if (m_done)
            return;
        m_file.close();
        QFile::remove(m_file.fileName());
        m_done = true;
    }

private:
    QString m_target;
    QFile m_file;
    bool m_done = false;
};

// Removes what the folder holds; false when anything stayed.
bool removeEntries(const QString& folder)
{
    bool removed = true;
    // An entry missing from this list would stay behind and make the later rmdir fail, so hidden
    // files and system entries are asked for as well.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!removeExportFolder(path))
                removed = false;
        } else if (!QFile::remove(path)) {
            qDebug().noquote() << "remove file" << path << "failed";
            removed = false;
        }
    }
    return removed;
}

}  // namespace

QString exportFolderPath(const QString& parentFolder, const QString& name)
{
    return QDir::cleanPath(parentFolder + QLatin1Char('/') + name);
}

QString exportTargetPath(const QString& exportFolder, const QString& mediaPath)
{
    const QString mirrored = VProjectManager::exportMirrorPath(mediaPath);
    if (mirrored.isEmpty())
        return QString();
    return QDir::cleanPath(exportFolder + QLatin1Char('/') + mirrored);
}

// Gives the static function object itself and not a copy, so an assignment through the reference
// changes the later space tests.
std::function<qint64(const QString& folder)>& exportFreeSpaceProbe()
{
    static std::function<qint64(const QString&)> probe = [](const QString& folder) -> qint64 {
        const QStorageInfo storage(folder);
        if (!storage.isValid() || !storage.isReady())
            return 0;
        return qMax<qint64>(0, storage.bytesFree());
    };
    return probe;
}

bool exportSpaceSuffices(const QString& folder, qint64 estimate)
{
    // An emptied probe counts as no free space. The comparison is strict: 300000000 free bytes
    // less an estimate of 200000000 leave 100000000, which is below 104857600, so the answer is
    // false.
    const auto& probe = exportFreeSpaceProbe();
    const qint64 free = probe ? probe(folder) : 0;
    return free - estimate > kSpareBytes;
}

bool removeExportFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // Links are tested first because exists() looks at what they point to: a dangling link would
    // otherwise count as gone already.
    if (info.isSymLink())
        return QFile::remove(folder);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return QFile::remove(folder);
    // A read-only folder keeps its entries; the export's own folders may be opened up.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Listing a folder needs the read right, deleting its entries the write and search rights.
    // Missing owner bits are added to the present ones; if that fails, the removals below show it
    // in the result.
    if ((info.permissions() & open) != open)
        QFile::setPermissions(folder, info.permissions() | open);
    bool removed = removeEntries(folder);
    if (!QDir().rmdir(folder)) {
        qDebug().noquote() << "remove dir" << QDir::toNativeSeparators(folder) << "failed";
        removed = false;
    }
    return removed;
}

QStringList copyExportFiles(const QString& exportFolder, const QStringList& sources, VExportCopyProgress& progress)
{
    QStringList failures;
    progress.copied.store(0);
    char block[kBlockBytes];
    for (const QString& source : sources) {
        if (progress.cancelled.load())
            return failures;
        const QString target = exportTargetPath(exportFolder, source);
        if (target.isEmpty()) {
            failures << failureLine(source, QT_TRANSLATE_NOOP("VExportCopy", "路径超出导出目录，未复制"));
            continue;
        }
        if (!makeOperatorsFolders(QFileInfo(target).absolutePath())) {
            failures << failureLine(source, QT_TRANSLATE_NOOP("VExportCopy", "无法创建目标目录"));
            continue;
        }
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            failures << failureLine(source, QT_TRANSLATE_NOOP("VExportCopy", "无法读取"), in.errorString());
            continue;
        }
        PartFile out(target);
        QString error;
        if (!out.open(&error)) {
            failures << failureLine(source, QT_TRANSLATE_NOOP("VExportCopy", "无法写入"), error);
            continue;
        }
        bool failed = false;
        for (;;) {
            // Leaving here keeps the lines of earlier failures and drops the temporary file at
            // once; files finished before stay in the folder for the caller to remove.
            if (progress.cancelled.load()) {
                out.discard();
                return failures;
            }
            const qint64 read = in.read(block, kBlockBytes);
            if (read < 0) {
                failures << failureLine(source, QT_TRANSLATE_NOOP("VExportCopy", "读取失败"), in.errorString());
                failed = true;
                break;
            }
            if (read == 0)
                break;
            // Counted before the write, so a file whose write fails has still added its blocks.
            progress.copied.fetch_add(read);
            if (!out.write(block, read, &error)) {
                failures << failureLine(source, QT_TRANSLATE_NOOP("VExportCopy", "写入失败"), error);
                failed = true;
                break;
            }
        }
        // Only a source read to its end reaches finish(). A failed one already has its line, and
        // the outer loop goes on with the next source.
        if (failed)
            out.discard();
        else if (!out.finish(&error))
            failures << failureLine(source, QT_TRANSLATE_NOOP("VExportCopy", "写入失败"), error);
    }
    return failures;
}

bool writeExportFile(const QString& path, const QByteArray& bytes, QString* error)
{
    PartFile out(path);
    QString why;
    // The chain stops at the first step that fails, with its reason in why. The discard() below
    // does nothing if open() was that step; the caller's error is set only on failure and may be
    // null.
    const bool written = out.open(&why) && out.write(bytes.constData(), bytes.size(), &why) && out.finish(&why);
    if (!written) {
        out.discard();
        if (error)
            *error = why;
    }
    return written;
}
