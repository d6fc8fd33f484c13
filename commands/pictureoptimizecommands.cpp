/*
 * Implements the picture commands, whose constructors pack their arguments into m_arguments and
 * whose VDataPack constructors unpack them in the same order, so redo() works from the same values
 * on issuer and peer. A run over the library hands a task to runPictureOptimize(), which picks the
 * progress page or a background run. A single picture goes to the page or to startCopy(), which
 * makes the copy on a pool thread and applies it back on the application's thread. The page is a
 * hook in a shared services struct, so an empty one has to be expected.
 */
#include "commands/pictureoptimizecommands.h"

#include "commands/operationnotes.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/imagemediaitem.h"
#include "media/mediamanager.h"
#include "media/pictureoptimize.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

// The struct is built on the first call, which lets the static hook group below and other static
// initialisers use it whatever their order. Callers get the one shared instance, so a page
// assigned through this reference is seen by every later command.
VPictureOptimizeServices& pictureOptimizeServices()
{
    static VPictureOptimizeServices services;
    return services;
}

namespace {

// decltype(auto) keeps the reference returned by pictureOptimizeServices(); with a plain deduced
// return type the lambda would hand out a copy of the struct.
const VHookGroup kCommandsPictureOptimizeHooks(
    "commands.pictureOptimize", []() -> decltype(auto) { return pictureOptimizeServices(); },
    OST_HOOK(VPictureOptimizeServices, progressPage));

}  // namespace

namespace CmdImpl::Media {

void runPictureOptimize(const st_PictureOptimizeStru& task, bool local)
{
    const auto& page = pictureOptimizeServices().progressPage;
    // An empty std::function tests false, and calling it would throw, so a local run without a
    // connected page also goes to the background.
    if (local && page)
        page(task);
    else
        VPictureOptimizeRun::runInBackground(task);
}

// ---- OptimizeOneImage ------------------------------------------------------------

OptimizeOneImage::OptimizeOneImage(const QString& mediaGuid, bool optimize, int width, int height, bool showProgress)
    : m_mediaGuid(mediaGuid), m_optimize(optimize), m_width(width), m_height(height), m_showProgress(showProgress)
{
    VDataPack::packArgs(m_arguments, mediaGuid, optimize, width, height, showProgress);
}

OptimizeOneImage::OptimizeOneImage(VDataPack pack) : VCommand(std::move(pack))
{
    // The base class has taken over the pack by now, so the values are read from m_arguments and
    // not from the moved-from parameter.
    VDataPack::unpackArgs(m_arguments, m_mediaGuid, m_optimize, m_width, m_height, m_showProgress);
}

// True means only that the job was queued. A copy that fails later is logged and leaves the
// picture as it was.
bool OptimizeOneImage::startCopy(VImageMediaItem* item, int width, int height)
{
    if (!item || item->sourceState() != SourcePresent)
        return false;
    const QSize target = VPictureOptimize::instance()->targetSize();
    // Each side falls back to the stored target by itself: with a target of 1920 x 1080, a request
    // of 0 x 720 gives limits of 1920 x 720.
    const QSize limits(width > 0 ? width : target.width(), height > 0 ? height : target.height());
    // The task holds what it needs by value; the item is found again by its
    // guid once the copy is written.
    const QString guid = item->guid();
    const QString source = item->filePath();
    const QString resourceId = item->info().resourceid;
    QObject* home = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([guid, source, resourceId, limits, home] {
        const VPictureCopy copy = VPictureOptimize::makeCopy(source, resourceId, limits);
        // The application object serves as context, so the inner lambda is queued to its thread,
        // and the item is looked up and changed there and not on the worker.
        QMetaObject::invokeMethod(
            home,
            [guid, copy] {
                auto* picture = VSafeObjectRegistry::instance().findAs<VImageMediaItem>(guid);
                if (!copy.ok) {
                    qCWarning(lcCmdImpl) << "OptimizeOneImage:" << guid << "keeps its picture:" << copy.error;
                    return;
                }
                // The item may have been removed, or its file lost, while the copy was being made,
                // so both are tested again before the switch.
                if (picture && picture->sourceState() == SourcePresent)
                    VPictureOptimize::applyCopy(picture, copy);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void OptimizeOneImage::redo()
{
    qCDebug(lcCmdImpl) << "OptimizeOneImage" << m_mediaGuid << m_optimize << m_width << m_height;
    auto* picture = VSafeObjectRegistry::instance().findAs<VImageMediaItem>(m_mediaGuid);
    // Going back to the source file needs neither a worker nor the page, so this case is settled
    // first and ignores the size and the progress flag.
    if (!m_optimize) {
        if (picture)
            picture->setPictureOptimized(false);
        return;
    }
    if (isLocal() && m_showProgress && pictureOptimizeServices().progressPage) {
        // The page opens even for a guid that names no picture: it then has
        // nothing to do and closes itself.
        st_PictureOptimizeStru task;
        task.all = false;
        task.width = m_width;
        task.height = m_height;
        task.item = picture;
        // The page is called directly and not through runPictureOptimize(), because without a page
        // a single picture has its own way, the startCopy() below.
        pictureOptimizeServices().progressPage(task);
        return;
    }
    if (!picture)
        return;
    // The item is given the requested size as it came, zeros included; startCopy() replaces zeros
    // only in its own limits.
    picture->setOptimizeSize(m_width, m_height);
    startCopy(picture, m_width, m_height);
}

// ---- OptimizeAllImage ------------------------------------------------------------

OptimizeAllImage::OptimizeAllImage(int width, int height) : m_width(width), m_height(height)
{
    VDataPack::packArgs(m_arguments, width, height);
}

OptimizeAllImage::OptimizeAllImage(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_width, m_height);
}

void OptimizeAllImage::redo()
{
    qCDebug(lcCmdImpl) << "OptimizeAllImage" << m_width << m_height;
    // The task below is given no size, so the target must be stored before the run starts.
    VPictureOptimize::instance()->setTargetSize(m_width, m_height);
    // The pictures chosen are those larger than 1920 x 1080, whatever the
    // target; each is reduced to the target.
    st_PictureOptimizeStru task;
    runPictureOptimize(task, isLocal());
}

// ---- CancelImageOptimize ---------------------------------------------------------

CancelImageOptimize::CancelImageOptimize() = default;

// The command has no arguments, so there is nothing to unpack and its layout is empty.
CancelImageOptimize::CancelImageOptimize(VDataPack pack) : VCommand(std::move(pack)) {}

void CancelImageOptimize::redo()
{
    qCDebug(lcCmdImpl) << "CancelImageOptimize";
    st_PictureOptimizeStru task;
    // This flag turns the same library-wide run into one that switches pictures back.
    task.optimise = false;
    runPictureOptimize(task, isLocal());
}

// ---- SetImageAutoOptimize --------------------------------------------------------

SetImageAutoOptimize::SetImageAutoOptimize(bool on, int width, int height)
    : m_on(on), m_width(width), m_height(height)
{
    VDataPack::packArgs(m_arguments, on, width, height);
}

SetImageAutoOptimize::SetImageAutoOptimize(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_on, m_width, m_height);
}

void SetImageAutoOptimize::redo()
{
    qCDebug(lcCmdImpl) << "SetImageAutoOptimize" << m_on << m_width << m_height;
    // Switching off leaves the stored target untouched, whatever size came with the command.
    if (m_on)
        VPictureOptimize::instance()->setTargetSize(m_width, m_height);
    // The setting is stored before the message is posted, so a receiver that reads it finds the
    // new value.
    VConfiger::instance()->setValue(QStringLiteral("ImageOptimize"), m_on);
    if (!isLocal())
        VMsgEngine::instance()->postAny(MsgId::ImageOptimizeChanged, m_on, false);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote OptimizeOneImage::operationNote() const
{
    const auto* picture = VSafeObjectRegistry::instance().findAs<VImageMediaItem>(m_mediaGuid);
    if (!picture)
        return {};
    // The size is named only when optimising, since redo() does not use it on the way back.
    return note(NoteMedia, m_optimize ? noteText("优化图片：%1（%2×%3）").arg(mediaText(picture)).arg(m_width).arg(m_height)
                                      : noteText("取消图片优化：%1").arg(mediaText(picture)));
}

VCMD::VOperationNote OptimizeAllImage::operationNote() const
{
    return note(NoteMedia, noteText("优化所有图片（%1×%2）").arg(m_width).arg(m_height));
}

VCMD::VOperationNote CancelImageOptimize::operationNote() const
{
    return note(NoteMedia, noteText("取消图片优化"));
}

VCMD::VOperationNote SetImageAutoOptimize::operationNote() const
{
    return note(NoteMedia, m_on ? noteText("开启图片自动优化（%1×%2）").arg(m_width).arg(m_height)
                                : noteText("关闭图片自动优化"));
}

// ---- installation ----------------------------------------------------------------

void installPictureOptimizeServices()
{
    // The current services are read, one hook is replaced and the whole set is written back, so
    // hooks filled in elsewhere are kept.
    VImageItemServices services = imageItemServices();
    // The last argument turns progress off: an optimisation asked for by an item runs without the
    // page even on the issuer.
    services.optimizeOneImage = [](const QString& guid, int width, int height) {
        VCMD::runCommand(std::make_shared<OptimizeOneImage>(guid, true, width, height, false));
    };
    setImageItemServices(services);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPictureOptimizeCommands()
{
    registerCommand<OptimizeOneImage>();
    registerCommand<OptimizeAllImage>();
    registerCommand<CancelImageOptimize>();
    registerCommand<SetImageAutoOptimize>();
}

}  // namespace CmdImpl::Media
