/*
 * Offers the desktop as a media item whose record holds the capture rectangle and whose single
 * core is opened as a screen capture. The rectangle comes from the primary display when the item
 * is created and again on each size change of the first screen. On such a change the users give up
 * the core, the record is updated, the core is reopened and the users acquire it again; that order
 * matters, because openCore reads the record. The display and the program model take part through
 * the hooks of screenShotServices.
 */
#include "media/screenshotmediaitem.h"

#include "core/globalinitializer.h"
#include "core/hookledger.h"
#include "core/safeobject.h"
#include "media/mediaengine.h"
#include "media/mediainstall.h"

namespace {

constexpr int kScreenShotKind = 0x8;
constexpr int kCaptureFps = 10;

}  // namespace

// Hands out the set itself, so hooks are installed by assigning to its members. There is no lock
// here.
VScreenShotServices& screenShotServices()
{
    static VScreenShotServices services;
    return services;
}

std::shared_ptr<st_MediaInfoStru> createScreenShotMediaInfo()
{
    return std::make_shared<st_ScreenShotMediaStru>();
}

QRect primaryScreenArea()
{
    const auto& area = screenShotServices().primaryScreenArea;
    const QRect r = area ? area() : QRect();
    // An unset hook and an empty or invalid rectangle both end in the fixed 1920 x 1080 area.
    return r.isValid() && !r.isEmpty() ? r : QRect(0, 0, 1920, 1080);
}

QSize primaryScreenSize()
{
    return primaryScreenArea().size();
}

VScreenShotMediaItem::VScreenShotMediaItem(const QString& resourceId, int width, int height)
    : VScreenShotMediaItem(resourceId, QRect(0, 0, width, height))
{
}

VScreenShotMediaItem::VScreenShotMediaItem(const QString& resourceId, const QRect& area)
    : VCoreSingleCoreMediaItemBase(kScreenShotKind, resourceId, tr("截屏"))
{
    const int width = area.width();
    const int height = area.height();
    m_mimeType = QStringLiteral("vmedia/screenshoot");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_jietusucai.png");
    m_kindColor = QColor(189, 45, 14, 255);
    m_defaultPlayProperty.llPlayTime = 100000;
    m_info->duration = 100000;
    m_info->size = 0;
    st_ScreenShotMediaStru& r = record();
    r.window = 0;
    r.left = area.left();
    r.top = area.top();
    r.captureWidth = width;
    r.captureHeight = height;
    r.width = width;
    r.height = height;
    // Looked up only here: the hook must be installed before the item is created, or the item
    // never follows a size change.
    if (const auto& watch = screenShotServices().watchScreenSize)
        watch(this, [this](int screen, int w, int h) { onScreenSizeChanged(screen, w, h); });
}

st_ScreenShotMediaStru& VScreenShotMediaItem::record() const
{
    // Unchecked cast: the factory registered for this kind must make st_ScreenShotMediaStru.
    return static_cast<st_ScreenShotMediaStru&>(*m_info);
}

QRect VScreenShotMediaItem::captureRect() const
{
    const st_ScreenShotMediaStru& r = record();
    return QRect(r.left, r.top, r.captureWidth, r.captureHeight);
}

int VScreenShotMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    // Without an engine, or with a core that is no engine file, opening fails with 1.
    if (!engine || !engine->isFile(core))
        return 1;
    const st_ScreenShotMediaStru& r = record();
    return engine->openScreenCapture(core, QStringLiteral("ScreenShot"), r.window,
                                     QRect(r.left, r.top, r.captureWidth, r.captureHeight), kCaptureFps);
}

void VScreenShotMediaItem::onScreenSizeChanged(int screen, int width, int height)
{
    if (screen != 0 || width <= 0 || height <= 0)
        return;
    // The list is taken before the release, so the same users can be served again at the end.
    const QList<VCoreMediaUser*> users = allUsers();
    // Users let go of the core before it is closed below, so none still holds it while it is
    // reopened.
    for (VCoreMediaUser* user : users)
        for (VEngineObject* held : user->heldCores(this))
            user->releaseCore(this, held);
    st_ScreenShotMediaStru& r = record();
    // The primary display of that size where it lies now; the desktop's
    // corner when the display detection tells another size.
    const QRect primary = primaryScreenArea();
    // If the primary display is 2560 x 1440 at (1920, 0) and the message says 2560 x 1440, the
    // capture starts at (1920, 0); if the detection still reports 1920 x 1080, it starts at (0,
    // 0).
    const QPoint at = primary.size() == QSize(width, height) ? primary.topLeft() : QPoint(0, 0);
    r.left = at.x();
    r.top = at.y();
    r.captureWidth = width;
    r.captureHeight = height;
    r.width = width;
    r.height = height;
    // The same core object is closed and opened again with the new rectangle. Without a core there
    // is nothing to reopen.
    if (VEngineObject* c = core()) {
        if (auto* engine = VMediaEngine::current())
            engine->closeFile(c);
        openCore(c);
    }
    const auto& reacquired = screenShotServices().userReacquired;
    for (VCoreMediaUser* user : users) {
        VEngineObject* c = user->acquireCore(this);
        // A user that got no core is not told of the new size.
        if (reacquired && c)
            reacquired(user, this, c, width, height);
    }
}

VMediaItemBase* createScreenShotMediaItem(VDataPack node)
{
    QString resourceId = node.attribute(QStringLiteral("resourceid")).toString();
    if (resourceId.isEmpty())
        resourceId = VSafeObjectRegistry::createGuid();
    // Any size in the node is ignored, since the display may have changed since the save.
    auto* item = new VScreenShotMediaItem(resourceId, primaryScreenArea());
    // A name the operator gave survives the reload.
    const QString name = node.attribute(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        item->rename(name, false);
    return item;
}

void registerScreenShotKind()
{
    // Both registrations belong together: the item made by the second relies on the record made by
    // the first.
    VGlobalInitializer::instance()->registerMediaInfoFactory(kScreenShotKind, createScreenShotMediaInfo);
    VGlobalInitializer::instance()->registerMediaItemCreator(kScreenShotKind, createScreenShotMediaItem);
}

namespace {

// decltype(auto) keeps the reference, so the ledger is given the live set and not a copy.
const VHookGroup kScreenShotHooks("media.screenShot", []() -> decltype(auto) { return screenShotServices(); },
                                  OST_HOOK(VScreenShotServices, primaryScreenArea),
                                  OST_HOOK(VScreenShotServices, watchScreenSize),
                                  OST_HOOK(VScreenShotServices, userReacquired));

}  // namespace
