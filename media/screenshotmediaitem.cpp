#include "media/screenshotmediaitem.h"

#include "core/globalinitializer.h"
#include "core/hookledger.h"
#include "core/safeobject.h"
#include "media/mediaengine.h"

namespace {

constexpr int kScreenShotKind = 0x8;
constexpr int kCaptureFps = 10;

}  // namespace

VScreenShotServices& screenShotServices()
{
    static VScreenShotServices services;
    return services;
}

std::shared_ptr<st_MediaInfoStru> createScreenShotMediaInfo()
{
    return std::make_shared<st_ScreenShotMediaStru>();
}

QSize primaryScreenSize()
{
    const auto& size = screenShotServices().primaryScreenSize;
    const QSize s = size ? size() : QSize();
    return s.isValid() && !s.isEmpty() ? s : QSize(1920, 1080);
}

VScreenShotMediaItem::VScreenShotMediaItem(const QString& resourceId, int width, int height)
    : VCoreSingleCoreMediaItemBase(kScreenShotKind, resourceId, tr("截屏"))
{
    m_mimeType = QStringLiteral("vmedia/screenshoot");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_jietusucai.png");
    m_kindColor = QColor(189, 45, 14, 255);
    m_defaultPlayProperty.llPlayTime = 100000;
    m_info->duration = 100000;
    m_info->size = 0;
    st_ScreenShotMediaStru& r = record();
    r.window = 0;
    r.left = r.top = 0;
    r.captureWidth = width;
    r.captureHeight = height;
    r.width = width;
    r.height = height;
    if (const auto& watch = screenShotServices().watchScreenSize)
        watch(this, [this](int screen, int w, int h) { onScreenSizeChanged(screen, w, h); });
}

st_ScreenShotMediaStru& VScreenShotMediaItem::record() const
{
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
    const QList<VCoreMediaUser*> users = allUsers();
    for (VCoreMediaUser* user : users)
        for (VEngineObject* held : user->heldCores(this))
            user->releaseCore(this, held);
    st_ScreenShotMediaStru& r = record();
    r.left = r.top = 0;
    r.captureWidth = width;
    r.captureHeight = height;
    r.width = width;
    r.height = height;
    if (VEngineObject* c = core()) {
        if (auto* engine = VMediaEngine::current())
            engine->closeFile(c);
        openCore(c);
    }
    const auto& reacquired = screenShotServices().userReacquired;
    for (VCoreMediaUser* user : users) {
        VEngineObject* c = user->acquireCore(this);
        if (reacquired && c)
            reacquired(user, this, c, width, height);
    }
}

VMediaItemBase* createScreenShotMediaItem(VDataPack node)
{
    QString resourceId = node.attribute(QStringLiteral("resourceid")).toString();
    if (resourceId.isEmpty())
        resourceId = VSafeObjectRegistry::createGuid();
    const QSize size = primaryScreenSize();
    auto* item = new VScreenShotMediaItem(resourceId, size.width(), size.height());
    // A name the operator gave survives the reload.
    const QString name = node.attribute(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        item->rename(name, false);
    return item;
}

namespace {

const bool g_screenShotRegistered [[maybe_unused]] = [] {
    VGlobalInitializer::instance()->registerMediaInfoFactory(kScreenShotKind, createScreenShotMediaInfo);
    VGlobalInitializer::instance()->registerMediaItemCreator(kScreenShotKind, createScreenShotMediaItem);
    return true;
}();

const VHookGroup kScreenShotHooks("media.screenShot", []() -> decltype(auto) { return screenShotServices(); },
                                  OST_HOOK(VScreenShotServices, primaryScreenSize),
                                  OST_HOOK(VScreenShotServices, watchScreenSize),
                                  OST_HOOK(VScreenShotServices, userReacquired));

}  // namespace
