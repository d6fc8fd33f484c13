/*
 * Gives the library its still pictures, each shown from its source file or from a reduced copy. A
 * saved node is turned back into an item, with its optimisation flag, copy size and copy path
 * restored, and a lost copy is requested again through the installed service. The flag is atomic
 * and the copy path has its own mutex; the file handed to the engine is chosen from both at each
 * opening. Probing works on paths copied beforehand, and a second step writes its findings to the
 * item.
 */
#include "media/imagemediaitem.h"

#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/filemediaitem.h"
#include "media/mediaengine.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/mediaproblem.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include <memory>

namespace {

QMutex g_servicesMutex;
VImageItemServices g_services;

// What one probe of a picture found; applied on the main thread.
struct PictureProbe
{
    bool present = false;
    QSize size;
    QString format;
    // Stays default-made when the toolkit can read the size, so a default problem must count as
    // usable or timed out, or readable pictures would be marked unusable.
    VMediaProblem problem;
};

} // namespace

void setImageItemServices(VImageItemServices services)
{
    QMutexLocker locker(&g_servicesMutex);
    g_services = std::move(services);
}

VImageItemServices imageItemServices()
{
    // The caller gets a copy and runs the command after the lock is gone, so a command may itself
    // call these accessors without deadlock.
    QMutexLocker locker(&g_servicesMutex);
    return g_services;
}

// ---- record ----------------------------------------------------------------------

void st_ImageMediaStru::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    node.setAttribute(QStringLiteral("bPictureOpt"), bPictureOpt);
    node.setAttribute(QStringLiteral("pictureOptPath"), pictureOptPath);
}

void st_ImageMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    bPictureOpt = node.attribute(QStringLiteral("bPictureOpt")).toBool();
    pictureOptPath = resolveProjectRelativePath(node.attribute(QStringLiteral("pictureOptPath")).toString());
}

// ---- item ------------------------------------------------------------------------

VImageMediaItem::VImageMediaItem(const QString& guid, const QString& path)
    : VFileMediaItem(MediaType::Picture, guid, path),
      m_imageInfo(std::dynamic_pointer_cast<st_ImageMediaStru>(m_info))
{
    // The record comes from the factory registered for pictures; should none
    // be registered, the item still keeps its own.
    if (!m_imageInfo) {
        auto record = std::make_shared<st_ImageMediaStru>();
        // Copies the base part only; the two picture fields keep their defaults.
        static_cast<st_MediaInfoStru&>(*record) = *m_info;
        m_imageInfo = record;
        // Both pointers must share one record, or sizes written through m_info and the flag
        // written through m_imageInfo would end up in different objects.
        m_info = record;
    }
    m_imageInfo->bPictureOpt = false;
    setInitState(InitOpening);
}

void VImageMediaItem::setPictureOptFlag(bool on)
{
    // Pairs with the acquiring load in isPictureOptimized; the record's plain field only mirrors
    // the flag, and save() refreshes it.
    m_optimized.storeRelease(on ? 1 : 0);
    m_imageInfo->bPictureOpt = on;
}

QString VImageMediaItem::optimizedPath() const
{
    QMutexLocker locker(&m_pathMutex);
    return m_optimizedPath;
}

void VImageMediaItem::setOptimizedPath(const QString& path)
{
    QMutexLocker locker(&m_pathMutex);
    m_optimizedPath = path;
}

QString VImageMediaItem::shownFile() const
{
    // Read once, so the path that is tested is also the path returned, even if another thread sets
    // a new one meanwhile.
    const QString copy = optimizedPath();
    if (isPictureOptimized() && !copy.isEmpty() && QFileInfo::exists(copy))
        return copy;
    return filePath();
}

void VImageMediaItem::setPictureOptimized(bool on)
{
    // The flag changes before the users reload, because shownFile() must already choose the other
    // file when they reopen.
    setPictureOptFlag(on);
    if (!on) {
        const QSize size = QImageReader(filePath()).size();
        // A source that cannot be read gives an invalid size, and the record then keeps its old
        // one.
        if (size.isValid()) {
            m_info->width = size.width();
            m_info->height = size.height();
        }
    }
    VMsgEngine::instance()->postData(MsgId::WatchMediaFile, this, true);
    emit pitureOptChangeSignal(on);
    for (VCoreMediaUser* user : allUsers())
        user->reloadCreatorMedia(this);
}

int VImageMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    return engine->openFile(core, shownFile());
}

void VImageMediaItem::save(VDataPack node)
{
    const QString copy = optimizedPath();
    m_imageInfo->pictureOptPath = copy;
    m_imageInfo->bPictureOpt = isPictureOptimized();
    VFileMediaItem::save(node);
    if (!copy.isEmpty()) {
        QString saved = copy;
        QString unused;
        transformSavedPath(saved, unused);
        // Written after the base save so that the transformed path stands in the node, while the
        // record keeps the untransformed one.
        node.setAttribute(QStringLiteral("pictureOptPath"), saved);
    }
}

VCoreMediaCreator::ProbeFn VImageMediaItem::makeProbe()
{
    // Copies only: the probe must not reach into the item.
    const QString source = filePath();
    // Empty means probe the source; switching the flag later does not affect a probe already made.
    const QString copy = isPictureOptimized() ? optimizedPath() : QString();
    return [source, copy]() -> ApplyFn {
        // No pause before the probe: a project of hundreds of pictures would
        // wait that long for each of them (it is one header read).
        auto result = std::make_shared<PictureProbe>();
        const QString probed = !copy.isEmpty() && QFileInfo::exists(copy) ? copy : source;
        result->present = QFileInfo::exists(probed);
        if (result->present) {
            QImageReader reader(probed);
            result->size = reader.size();
            // The picture's coding, as the toolkit's reader names it ("png", "jpeg").
            result->format = QString::fromLatin1(reader.format());
        }
        // A picture the toolkit cannot read is asked of the engine, which says why it fails.
        if (result->present && !result->size.isValid())
            result->problem = findMediaProblem(probed, kProblemProbeMs);
        return [result](VCoreMediaCreator& creator) {
            auto& item = static_cast<VImageMediaItem&>(creator);
            if (!result->present) {
                item.setSourceState(SourceMissing);
                item.setInitState(InitFailed);
                return;
            }
            VMsgEngine::instance()->postData(MsgId::WatchMediaFile, &item, true);
            // A timeout proves nothing against the picture, so it still becomes ready, with the
            // size it had before.
            if (!result->problem.usable() && !result->problem.timedOut()) {
                markUnusable(item, result->problem);
                return;
            }
            st_MediaInfoStru& record = item.info();
            if (result->size.isValid()) {
                record.width = result->size.width();
                record.height = result->size.height();
                record.aspect = 1.0f;
            }
            if (!result->format.isEmpty())
                record.videoCodec = result->format;
            record.duration = 60000;
            item.setInitState(InitReady);
        };
    };
}

VMediaItemBase* createImageMediaItem(VDataPack node)
{
    st_ImageMediaStru saved;
    saved.load(node);
    auto* item = new VImageMediaItem(saved.resourceid, saved.path);
    item->info().width = saved.width;
    item->info().height = saved.height;
    if (!saved.bPictureOpt)
        return item;
    // Sets the flag without the message, signal and reloads of setPictureOptimized(), as the
    // copy's path is not set yet.
    item->setPictureOptFlag(true);
    // With a saved size of 800 by 600 and the copy gone, the service is asked for 800 by 600
    // again, and shownFile() returns the source until a copy path is set and exists.
    item->setOptimizeSize(saved.width, saved.height);
    const bool copyExists = !saved.pictureOptPath.isEmpty() && QFileInfo::exists(saved.pictureOptPath);
    if (copyExists) {
        item->setOptimizedPath(saved.pictureOptPath);
    } else if (QFileInfo::exists(saved.path)) {
        // The copy went; it is made again at the saved size.
        const VImageItemServices services = imageItemServices();
        if (services.optimizeOneImage)
            services.optimizeOneImage(item->guid(), saved.width, saved.height);
        else
            qWarning() << "createImageMediaItem: nothing makes reduced copies; showing" << saved.path;
    }
    return item;
}

void registerImageKind()
{
    // The constructor casts this record back to the picture type, so registration has to come
    // before the first item for its fallback record to stay unneeded.
    registerMediaKind({.type = MediaType::Picture,
                       .makeInfo = [] { return std::shared_ptr<st_MediaInfoStru>(std::make_shared<st_ImageMediaStru>()); },
                       .createItem = createImageMediaItem});
}

namespace {

// Takes a function instead of a copy, so a call made after the services are installed sees them.
const VHookGroup kImageItemHooks("media.imageItems", [] { return imageItemServices(); },
                                 OST_HOOK(VImageItemServices, optimizeOneImage));

} // namespace
