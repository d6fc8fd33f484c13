/*
 * Sets the process's creation mask to 077 while remembering the one it started with, and derives
 * from the remembered one the modes for what the operator saves or starts. keepNewFilesPrivate has
 * to run before the files it is meant to cover are created, since a mask does not touch existing
 * ones; makeTreePrivate handles those by walking a folder.
 */
#include "platform/filemodes.h"

#include "platform/childprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <ftw.h>
#include <sys/stat.h>

namespace OstPlatform {

namespace {

std::once_flag g_maskOnce;
std::atomic<bool> g_maskKept{false};
// Stored before g_maskKept turns true, so a thread that sees the flag also sees the mask.
std::atomic<mode_t> g_startMask{0};

constexpr mode_t kPrivateMask = 077;

// The mask now, read without changing it for longer than the two calls.
mode_t currentMask()
{
    // umask() can only be read by setting it. With the strict mask in between, a file another
    // thread makes at that moment comes out private, not open.
    const mode_t mask = ::umask(kPrivateMask);
    ::umask(mask);
    return mask;
}

// nftw() passes no user data to its callback, hence a flag at file scope.
std::atomic<bool> g_treeFailed{false};

int makeEntryPrivate(const char* path, const struct stat* info, int kind, FTW*)
{
    if (kind == FTW_SL || kind == FTW_SLN)
        return 0;
    // An entry that could not be examined, or a folder that could not be read, counts as a
    // failure, but returning 0 lets the walk go on to the rest.
    if (kind == FTW_NS || kind == FTW_DNR) {
        g_treeFailed = true;
        return 0;
    }
    // Worked modes: a 0644 file becomes 0600, a 0444 file 0400, a 0555 folder 0700.
    const mode_t mode = info->st_mode & 07777;
    const bool folder = S_ISDIR(info->st_mode);
    if (!folder && !S_ISREG(info->st_mode))
        return 0;
    // The owner keeps what it had (and may always enter its own folders).
    const mode_t wanted = (mode & ~kPrivateMask) | (folder ? S_IRWXU : 0);
    if (wanted != mode && ::chmod(path, wanted) != 0)
        g_treeFailed = true;
    return 0;
}

}  // namespace

void keepNewFilesPrivate()
{
    std::call_once(g_maskOnce, [] {
        g_startMask = ::umask(kPrivateMask);
        g_maskKept = true;
    });
    ::umask(kPrivateMask);
}

mode_t startMask()
{
    return g_maskKept ? g_startMask.load() : currentMask();
}

mode_t usualFileMode()
{
    // With a start mask of 022 this gives 0644, and usualFolderMode 0755.
    return 0666 & ~startMask();
}

mode_t usualFolderMode()
{
    return 0777 & ~startMask();
}

bool giveUsualMode(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (path.isEmpty() || ::lstat(name.constData(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return true;
    const mode_t wanted = S_ISDIR(info.st_mode) ? usualFolderMode() : usualFileMode();
    return (info.st_mode & 07777) == wanted || ::chmod(name.constData(), wanted) == 0;
}

bool makeUsualFolders(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The folders that are missing, outermost first.
    QStringList missing;
    // With only /a existing, /a/b/c yields /a/b, then /a/b/c. The root is its own parent, which
    // ends the loop.
    for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& folder : qAsConst(missing)) {
        const QByteArray name = QFile::encodeName(folder);
        // mkdir() applies the process's mask, so chmod() must follow to restore the usual bits. A
        // folder that appeared meanwhile (EEXIST) keeps its mode.
        if (::mkdir(name.constData(), usualFolderMode()) == 0)
            ::chmod(name.constData(), usualFolderMode());
        else if (errno != EEXIST)
            return false;
    }
    return QFileInfo(path).isDir();
}

bool makeTreePrivate(const QString& folder)
{
    // One walk at a time: the walk's callback reports through one flag.
    static std::mutex walking;
    std::lock_guard<std::mutex> lock(walking);
    g_treeFailed = false;
    const QByteArray name = QFile::encodeName(folder);
    // The callback returns 0 in every case, so a nonzero result means the walk itself failed.
    if (folder.isEmpty() || ::nftw(name.constData(), makeEntryPrivate, 16, FTW_PHYS) != 0)
        return false;
    return !g_treeFailed;
}

bool startDetachedWithUsualMask(const QString& program, const QStringList& arguments, QString* error)
{
    return startDetachedProgram(program, arguments, startMask(), error);
}

}  // namespace OstPlatform
