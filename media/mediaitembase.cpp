/*
 * Implements the library's media item: its description record, its answers to engine events, its
 * saved node and its still or moving thumbnail. Engine events arrive in onCoreEvent, which turns
 * them into the init state, the picture size and, after a failed open, an error text that a worker
 * thread looks up and the main thread stores. File kinds make and destroy their engine objects in
 * createCore and closeCore, and a failed open there comes back as an event. The service hooks and
 * the path transform are shared by the items, each behind its own mutex.
 */
#include "media/mediaitembase.h"

#include "core/hookledger.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/corebases.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediaproblem.h"
#include "media/splitlist.h"
#include "media/thumbnails.h"

#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QTimer>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Guards g_pathTransform and stays locked while the transform runs. QMutex is not recursive, so a
// transform that called setMediaPathTransform or transformSavedPath would deadlock.
QMutex g_transformMutex;
std::function<void(QString&, QString&)> g_pathTransform;

QMutex g_servicesMutex;
VMediaItemServices g_services;

// Returns a copy, so callers run a hook with the mutex already free and a hook may itself read or
// replace the services.
VMediaItemServices services()
{
    QMutexLocker locker(&g_servicesMutex);
    return g_services;
}

} // namespace

void runSetAlwaysOpen(const QString& guid, bool on)
{
    // Testing and calling the same copy means that a replacement made in between cannot leave an
    // empty function to call.
    if (const auto setAlwaysOpen = services().setAlwaysOpen)
        setAlwaysOpen(guid, on);
    else
        qWarning() << "VMediaItemBase: no always-open command installed;" << guid << "keeps its open state";
}

VMediaItemServices mediaItemServices()
{
    return services();
}

// Replaces the whole set. To change one hook, take mediaItemServices(), alter that member and pass
// the result back; a fresh struct would clear the other hook.
void setMediaItemServices(VMediaItemServices s)
{
    QMutexLocker locker(&g_servicesMutex);
    g_services = std::move(s);
}

QPixmap VMediaItemBase::statusPixmap() const
{
    // The three pictures are loaded at the first call and kept. QPixmap needs the GUI application,
    // so the first call must come after that exists.
    static const QPixmap lost(QStringLiteral(":/mediaitem/Resources/mediaItem/icon_tools_lossfile.png"));
    static const QPixmap failed(QStringLiteral(":/mediaitem/Resources/mediaItem/icon_fail_num.png"));
    static const QPixmap fallback = [] {
        QPixmap p(QStringLiteral(":/groupnavi/Resources/GroupNavi/icon_morenshiping.png"));
        // A resource that did not load is returned as it is, because scaling a null pixmap only
        // adds a Qt warning.
        return p.isNull() ? p : p.scaled(48, 28, Qt::IgnoreAspectRatio);
    }();
    // Asked before the init state, so an item whose source has gone shows the lost-file picture
    // even while it still counts as ready or failed.
    if (sourceState() == SourceMissing)
        return lost;
    if (initState() == InitReady)
        return m_thumbnail.isNull() ? fallback : m_thumbnail;
    if (initState() == InitFailed)
        return failed;
    return QPixmap();
}

// The record is made in the initializer list because the body and setGuid write into it. Inside
// this constructor setGuid runs this class's version, not an override of a derived kind.
VMediaItemBase::VMediaItemBase(int type, const QString& guid, const QString& name)
    : VMediaListNodeItem(ItemNode), m_info(createMediaInfo(type))
{
    m_info->name = name;
    m_info->type = type;
    setGuid(guid);
}

VMediaItemBase::~VMediaItemBase()
{
    qDebug() << "VMediaItemBase destruct!";
    invalidate();
}

VMediaGroup* VMediaItemBase::rootGroup() const
{
    return m_group ? m_group->rootGroup() : nullptr;
}

// Keeps the object's guid and the record's resource id equal. Loading looks items up by the saved
// resource id, so changing one without the other would break that link.
void VMediaItemBase::setGuid(const QString& guid)
{
    VSafeObject::setGuid(guid);
    m_info->resourceid = guid;
}

// Passing an empty function turns the rewriting off; save() then writes the paths as the record
// holds them.
void VMediaItemBase::setMediaPathTransform(std::function<void(QString&, QString&)> transform)
{
    QMutexLocker locker(&g_transformMutex);
    g_pathTransform = std::move(transform);
}

void VMediaItemBase::transformSavedPath(QString& path, QString& referPath)
{
    QMutexLocker locker(&g_transformMutex);
    if (g_pathTransform)
        g_pathTransform(path, referPath);
}

void VMediaItemBase::onCoreEvent(VEngineObject* core, int code)
{
    auto* engine = VMediaEngine::current();
    switch (code) {
    case pellumar::kStatusOpened: {
        // A split child's size comes from setRegion. The engine would report the whole picture of
        // the source here and overwrite the part's size.
        if (!m_splitChild) {
            int width = 0, height = 0;
            // Starts from the stored ratio, so that without an engine or a core the record keeps
            // it.
            float aspect = m_info->aspect;
            if (engine && core)
                engine->videoInfo(core, width, height, aspect);
            // A ratio below 0.001, such as 0, is stored as 1.0, so this event never puts a zero or
            // negative ratio into the record.
            m_info->aspect = aspect < 0.001f ? 1.0f : aspect;
            // Only a changed size is reported. From a stored 0 x 0, opening at 1920 x 1080
            // notifies with first true, opening again at that size is silent, and a later 1280 x
            // 720 notifies with first false.
            if (width != m_info->width || height != m_info->height) {
                m_info->width = width;
                m_info->height = height;
                notifyUsers(m_firstSizeReport);
                m_firstSizeReport = false;
            }
        }
        // A network screen that had failed (its sender stopped) is back: the
        // operation log, which said it failed, says so.
        if (m_info->type == MediaType::Ndi && initState() == InitFailed)
            VLogMsgManage::instance()->logInfo(
                4, QCoreApplication::translate("VMediaProblem", "网络屏幕已恢复：%1").arg(name()));
        // Must follow the recovery check above, which needs the old failed state. The office kinds
        // (0x40, 0x2000 and 0x8000, together 0xa040) do not become ready through this event.
        if (!(m_info->type & MediaType::OfficeKinds))
            setInitState(InitReady);
        break;
    }
    case pellumar::kStatusOpenFailed: {
        // Play lists holding this item fail with it.
        const VMediaItemServices s = services();
        if (s.playlistsHolding)
            for (VMediaItemBase* playlist : s.playlistsHolding(this))
                if (playlist && playlist->type() == MediaType::PlayList)
                    playlist->setInitState(InitFailed);
        // Read before the state changes, so that further failure events of an item already failed
        // start no second search and write no second log entry.
        const bool newlyFailed = initState() != InitFailed;
        setInitState(InitFailed);
        if (newlyFailed)
            explainOpenFailure();
        break;
    }
    case pellumar::kStatusStopped:
        // A stopped capture card stops being kept open.
        if (m_info->type == MediaType::CaptureCard && isSingleCore())
            runSetAlwaysOpen(guid(), false);
        break;
    default:
        break;
    }
}

// Network screens get a fixed reason at once. Of the others, the kinds in kExplained that have a
// path are probed on a pool thread; until the answer comes, the error text says that the reason is
// being looked for.
void VMediaItemBase::explainOpenFailure()
{
    // Files and network streams: the engine opens the medium once more off the
    // main thread and says why it fails; the error page shows that reason.
    constexpr int kExplained = MediaType::Video | MediaType::Audio | MediaType::Picture | MediaType::NetworkStream;
    if (m_info->type == MediaType::Ndi) {
        // A network screen cannot be probed like a file: the engine opens one
        // by its name on the LAN, and it fails when no sender answers there.
        m_info->excp = QCoreApplication::translate("VMediaProblem", "网络屏幕没有应答：发送端已停止发送，或不在本网络中");
        VLogMsgManage::instance()->logError(
            4, QCoreApplication::translate("VMediaProblem", "网络屏幕无法打开：%1（%2）").arg(name(), m_info->excp));
        return;
    }
    if (!(m_info->type & kExplained) || m_info->path.isEmpty() || m_explaining)
        return;
    // Allows one probe at a time for an item; the answer handler below clears it.
    m_explaining = true;
    const bool stream = m_info->type == MediaType::NetworkStream;
    m_info->excp = stream ? QCoreApplication::translate("VMediaProblem", "网络媒体无法打开，正在查找原因…")
                          : QCoreApplication::translate("VMediaProblem", "无法打开，正在查找原因…");
    // The worker gets copies of the path and the kind and does not touch the item. It only hands
    // the QPointer on, which is tested once the answer is back on the main thread.
    const QString input = m_info->path;
    const QPointer<VMediaItemBase> self(this);
    (void)QtConcurrent::run([self, input, stream] {
        const VMediaProblem problem = findMediaProblem(input, stream ? 8000 : 10000);
        // Back on the main thread; the item may be gone by then.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, problem, stream] {
            if (!self)
                return;
            // Cleared before the state is tested; otherwise an item that recovered during the
            // probe could never have a later failure explained.
            self->m_explaining = false;
            // An item that opened while the probe ran gets neither the reason nor the log entry.
            if (self->initState() != InitFailed)
                return;
            // The medium opens now: the engine's failure was of the moment.
            self->m_info->excp = problem.usable()
                                     ? QCoreApplication::translate("VMediaProblem", "播放时无法打开，请重新加载后再试")
                                     : problem.text();
            qInfo().noquote() << "media item" << self->guid() << "failed to open:" << problem.detail;
            VLogMsgManage::instance()->logError(
                4, (stream ? QCoreApplication::translate("VMediaProblem", "网络媒体无法打开：%1（%2）")
                           : QCoreApplication::translate("VMediaProblem", "素材无法打开：%1（%2）"))
                       .arg(self->name(), self->m_info->excp));
            // Storing the text emits nothing by itself, so the change is announced here.
            VMsgEngine::instance()->postDataFiltered(self.data(), MsgId::MediaItemChanged, self.data(), true);
        }, Qt::QueuedConnection);
    });
}

// Goes core by core, so a user attached to two cores of the item is told twice.
void VMediaItemBase::notifyUsers(bool first)
{
    for (VEngineObject* core : cores())
        for (VCoreMediaUser* user : usersOfCore(core))
            user->onMediaSizeChanged(this, first);
}

// The item does not delete itself here; it only sends its pointer along with the request.
void VMediaItemBase::requestDeletion()
{
    VMsgEngine::instance()->postAny(MsgId::DeleteWhenUnused, static_cast<VMediaItemBase*>(this), true);
}

// An item that observes another takes over its state: a split child becomes ready or failed with
// its source. The source state below follows in the same way.
void VMediaItemBase::onInitStateChanged(VCoreMediaCreator* creator, int state)
{
    Q_UNUSED(creator);
    setInitState(state);
}

void VMediaItemBase::onSourceStateChanged(VCoreMediaCreator* creator, int state)
{
    Q_UNUSED(creator);
    setSourceState(state);
}

// Writes the item as the "file" node that the library loader looks for. Split children are written
// inside their parent's node.
void VMediaItemBase::save(VDataPack node)
{
    node.setName(QStringLiteral("file"));
    // The record's flag is brought up to date from the live switch just before the record is
    // written.
    m_info->bAlwaysOpen = isAlwaysOpen();
    m_info->save(node);
    // The transform works on copies, so saving changes the written paths while the running item
    // keeps its own. They are set after the record has been saved, so these values are the ones
    // that stay.
    QString path = m_info->path;
    QString referPath = m_info->referPath;
    if (m_info->type & MediaType::FileKinds) {
        {
            QMutexLocker locker(&g_transformMutex);
            if (g_pathTransform)
                g_pathTransform(path, referPath);
        }
        node.setAttribute(QStringLiteral("path"), path);
        node.setAttribute(QStringLiteral("referPath"), referPath);
    }
    QString split;
    // Children are found among the observers, which can include users that are not items at all.
    // The parent test leaves out items that observe this one for another reason.
    for (VCoreMediaUser* observer : observers()) {
        auto* child = dynamic_cast<VMediaItemBase*>(observer);
        if (!child || child->splitParent() != this)
            continue;
        // Corners become origin and size: left-top (100, 50) and right-bottom (740, 410) are
        // written as 100, 50, 640, 360. loadSplitChildren builds the region again from these four
        // numbers.
        const PointRect r = child->region();
        split += splitEntryText({r.ltx, r.lty, r.rbx - r.ltx, r.rby - r.lty, child->guid(), child->info().name});
    }
    // Without children no node is written, since the loader acts on a "split" node even when its
    // list is empty: it would keep a single-core source open and start its live preview.
    if (!split.isEmpty()) {
        VDataPack child;
        child.setName(QStringLiteral("split"));
        child.setAttribute(QStringLiteral("value"), split);
        node.appendChild(child);
    }
}

void VMediaItemBase::setThumbnail(const QPixmap& pixmap, bool notify)
{
    m_thumbnail = pixmap;
    if (notify)
        emit thumbnailChangedSignal();
}

void VMediaItemBase::loadThumbnail()
{
    VThumbnailGetter::instance()->request(this);
}

// Call this before setLivePreview, since a tick does nothing while the buffer is empty. Without a
// core or an engine the size and buffer are still set; only the engine is not told.
void VMediaItemBase::setLivePreviewSize(int width, int height)
{
    const QList<VEngineObject*> held = cores();
    if (!held.isEmpty())
        if (VMediaEngine* engine = VMediaEngine::current())
            engine->setRealThumbnailSize(held.first(), width, height);
    m_livePreviewWidth = qMax(0, width);
    m_livePreviewHeight = qMax(0, height);
    // Four bytes a pixel: 240 x 112 gives 107520 bytes. A zero or negative side gives an empty
    // buffer.
    m_livePreviewBuffer = QByteArray(m_livePreviewWidth * m_livePreviewHeight * 4, '\0');
}

void VMediaItemBase::setLivePreview(bool on, int intervalMs)
{
    const QList<VEngineObject*> held = cores();
    if (held.isEmpty())
        return;
    if (on && !m_livePreviewTimer) {
        // Made at the first switching on and kept after that, so the signal is connected once and
        // the black picture is not shown again later. The item owns the timer as its parent.
        m_livePreviewTimer = new QTimer(this);
        QImage black(qMax(1, m_livePreviewWidth), qMax(1, m_livePreviewWidth), QImage::Format_RGBA8888);
        black.fill(Qt::black);
        setThumbnail(QPixmap::fromImage(black), true);
        connect(m_livePreviewTimer, &QTimer::timeout, this, &VMediaItemBase::refreshLivePreview);
    }
    if (VMediaEngine* engine = VMediaEngine::current())
        engine->enableRealThumbnail(held.first(), on);
    if (!m_livePreviewTimer)
        return;
    // Starting a running timer restarts it with the new interval. At least 1 ms is used, because a
    // QTimer of 0 fires on each pass of the event loop.
    if (on)
        m_livePreviewTimer->start(qMax(1, intervalMs));
    else
        m_livePreviewTimer->stop();
}

bool VMediaItemBase::isLivePreviewOn() const
{
    return m_livePreviewTimer && m_livePreviewTimer->isActive();
}

void VMediaItemBase::refreshLivePreview()
{
    const QList<VEngineObject*> held = cores();
    VMediaEngine* engine = VMediaEngine::current();
    if (held.isEmpty() || !engine || m_livePreviewBuffer.isEmpty())
        return;
    // Cleared first, so that nothing of the last tick's picture shows where the engine writes no
    // pixels.
    m_livePreviewBuffer.fill('\0');
    if (!engine->takeRealThumbnail(held.first(), reinterpret_cast<uchar*>(m_livePreviewBuffer.data()),
                                   m_livePreviewBuffer.size()))
        return;
    // This image only wraps the buffer, so its width and height must be those the buffer was made
    // for. copy() below gives the thumbnail its own pixels before the next tick clears the buffer.
    const QImage picture(reinterpret_cast<const uchar*>(m_livePreviewBuffer.constData()), m_livePreviewWidth,
                         m_livePreviewHeight, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return;
    // The item's own tile moves with it; its visible split children cut their
    // parts out of it.
    setThumbnail(QPixmap::fromImage(picture.copy()), true);
    for (VCoreMediaUser* observer : observers()) {
        auto* child = dynamic_cast<VMediaItemBase*>(observer);
        if (child && child->isSplit() && child->isVisible())
            emit child->thumbnailChangedSignal();
    }
}

// Width is the length of the top edge and height that of the left edge, so a turned region is
// measured along its sides. A top edge from (0, 0) to (300, 400) gives 500; fractions are cut off.
void VMediaItemBase::setRegion(const PointRect& region)
{
    m_info->width = int(QLineF(region.ltx, region.lty, region.rtx, region.rty).length());
    m_info->height = int(QLineF(region.ltx, region.lty, region.lbx, region.lby).length());
    m_info->region = region;
}

// Keeps the first 128 characters (UTF-16 units), and users receive the shortened name. The loader
// passes notify false because the item is not registered yet.
void VMediaItemBase::rename(const QString& name, bool notify)
{
    m_info->name = name.left(128);
    for (VCoreMediaUser* user : allUsers())
        user->onMediaRenamed(this, m_info->name);
    if (notify)
        VMsgEngine::instance()->postDataFiltered(this, MsgId::MediaItemChanged, this, true);
}

// A null parent is ignored, so an item cannot be detached here. connectCreator makes the item an
// observer of its parent, which is how save() finds it; the parent's flag stays set from then on.
void VMediaItemBase::setSplitParent(VMediaItemBase* parent)
{
    if (!parent)
        return;
    m_splitParent = parent;
    m_info->splitParentId = parent->guid();
    connectCreator(parent);
    parent->m_hasSplitChildren = true;
    emit splitParentChanged();
}

// The new value is stored before the signal, so slots that ask the item already see it.
void VMediaItemBase::setVisible(bool on)
{
    m_visible = on;
    emit visibleChanged(on);
}

void VMediaItemBase::setEnabled(bool on)
{
    m_enabled = on;
    emit enableChanged(on);
}

QString VMediaItemBase::mediaTypeDisplayText() const
{
    static const QHash<int, const char*> texts = {
        {0, "无效文件"},          {1, "视频文件"},         {2, "音频文件"},     {4, "图片文件"},
        {8, "截屏"},              {16, "字幕文件"},        {32, "采集设备"},    {64, "PPT文件"},
        {128, "网络资源"},        {256, "节目"},           {512, "显示器"},     {1024, "播放列表"},
        {2048, "数字时钟"},       {4096, "浏览器"},        {8192, "word文件"},  {0x4000, "PDF文件"},
        {0x8000, "excel文件"},    {0x10000, "资源快捷入口"}, {0x20000, "播放预案"}, {0x40000, "倒计时"},
        {0x400000, "正计时"},     {0x80000, "小表格"},     {0x1000000, "抽奖"}, {0x100000, "天气"},
        {0x200000, "模拟时钟"},   {0x4000000, ""},
    };
    // The type must equal a key exactly; a mask of several kinds, such as 3, gets the text for an
    // unknown type.
    auto it = texts.find(m_info->type);
    return tr(it == texts.end() ? "未知类型" : it.value());
}

// ---- file-kind cores -------------------------------------------------------------

VEngineObject* VCoreFileMediaItemBase::createCore()
{
    auto* engine = VMediaEngine::current();
    VEngineObject* core = engine ? engine->createFile() : nullptr;
    if (!core) {
        // A capture card counts as ready even when no engine object could be made; the other kinds
        // fail.
        setInitState(m_info->type == MediaType::CaptureCard ? InitReady : InitFailed);
        return nullptr;
    }
    engine->pause(core, 0);
    if (openCore(core) < 0) {
        // The failure reaches this item as an Open Failed event; the core
        // stays with the caller.
        VMsgEngine::instance()->sendAnyTo(MsgId::EngineMediaEvent,
                                          _PlayEventCode_Stru{core, pellumar::kStatusOpenFailed, 0}, this, true);
    }
    // Returned after a failed open too, so null means only that no object was made. The caller
    // still has to hand a failed core to closeCore.
    return core;
}

// Returns false and touches nothing for a null core, a missing engine or a core that the engine
// does not know as a file.
bool VCoreFileMediaItemBase::closeCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!core || !engine || !engine->isFile(core))
        return false;
    // Release comes last because the two calls before it still use the object. The caller must
    // drop its pointer after a true result.
    engine->closeFile(core);
    engine->removeFile(core);
    engine->release(core);
    return true;
}


// The hooks above, in the hook ledger.
namespace {

// The ledger gets a function rather than a copy, so it can read the set as it stands when it asks.
// A hook added to VMediaItemServices needs its own entry here.
const VHookGroup kMediaItemsHooks(
    "media.items",
    [] { return mediaItemServices(); },
    OST_HOOK(VMediaItemServices, playlistsHolding),
    OST_HOOK(VMediaItemServices, setAlwaysOpen));

}  // namespace
