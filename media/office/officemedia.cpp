#include "media/office/officemedia.h"

#include "core/hookledger.h"
#include "core/logmsgmanage.h"
#include "core/invoker.h"
#include "core/logmsgmanage.h"
#include "core/safeobject.h"
#include "media/filemediaitem.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/office/excelmediaitem.h"
#include "media/office/officeserver.h"
#include "media/office/powerpointmediaitem.h"
#include "media/office/wordmediaitem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace {

// Auto play never turns pages faster than this (a saved node without
// "timeInterval" gives 0, which would turn pages on every event-loop pass).
constexpr int kMinimumAutoPlayMs = 1000;

// Hands answers and page sizes to the application's thread: an invoker of
// that thread of its own, on from its creation (answers are taken also
// before the program's start-up enables the main-thread invoker, and after
// its end disables it, as a queued call to the application was). Made once,
// on whichever thread asks first, and kept for the process's life.
InvokerHelper* mainThreadHandOver(QCoreApplication* app)
{
    static InvokerHelper* const invoker = [app] {
        auto* made = new InvokerHelper(app->thread());
        made->enable();
        return made;
    }();
    return invoker;
}

}  // namespace

void registerOfficeKinds()
{
    for (const int flag : {VExcelMediaItem::kMediaType, VPowerPointMediaItem::kMediaType,
                           VWordImageMediaItem::kMediaType}) {
        registerMediaKind({.type = flag,
                           .makeInfo = []() -> std::shared_ptr<st_MediaInfoStru> {
                               return std::make_shared<st_OfficeMediaStru>();
                           },
                           .createItem = createOfficeMediaItemFromNode});
    }
}

namespace {

const VHookGroup kOfficeMediaHooks("media.office", []() -> decltype(auto) { return officeMediaServices(); },
                                   OST_HOOK(VOfficeMediaServices, runPrevNext),
                                   OST_HOOK(VOfficeMediaServices, runChangePage),
                                   OST_HOOK(VOfficeMediaServices, showOfficeSettings),
                                   OST_HOOK(VOfficeMediaServices, showExcelSettings));

// The last component of a path; empty when it ends with a separator.
QString lastPathComponent(const QString& path)
{
    return path.split(QLatin1Char('/')).constLast();
}

}  // namespace

void st_OfficeMediaStru::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    node.setAttribute(QStringLiteral("autoPlay"), QVariant(autoPlay));
    node.setAttribute(QStringLiteral("timeInterval"), QVariant(timeInterval));
}

void st_OfficeMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    autoPlay = node.attribute(QStringLiteral("autoPlay"), QVariant()).toBool();
    timeInterval = node.attribute(QStringLiteral("timeInterval"), QVariant()).toInt();
}

VOfficeMediaServices& officeMediaServices()
{
    static VOfficeMediaServices services;
    return services;
}

VOfficeMedia::VOfficeMedia(int flag, const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VCoreImageMediaItemBase(flag, resourceId, QString())
{
    m_officeRecord = dynamic_cast<st_OfficeMediaStru*>(m_info.get());
    if (!m_officeRecord) {
        // The kinds' record factory is not registered in this process: the item
        // still gets the record it saves and loads.
        auto record = std::make_shared<st_OfficeMediaStru>();
        record->resourceid = m_info->resourceid;
        record->type = m_info->type;
        m_officeRecord = record.get();
        m_info = record;
    }
    m_officeRecord->autoPlay = autoPlay;
    m_officeRecord->timeInterval = intervalMs;

    // A saved relative path ("_…") belongs to the project folder, never to
    // the process's working folder; unresolved, it stays as it was and the
    // document counts as missing.
    QString documentPath = path;
    if (documentPath.startsWith(QLatin1Char('_'))) {
        const QString resolved = resolveProjectRelativePath(documentPath);
        if (!resolved.isEmpty())
            documentPath = resolved;
    }
    m_info->path = documentPath;
    m_info->name = lastPathComponent(path);

    m_kindColor = QColor(242, 99, 90);
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_ppt.png");
    m_defaultPlayProperty.llPlayTime = m_info->duration;

    m_autoPlay = autoPlay;
    m_autoPlayInterval = intervalMs;
    m_autoPlayTimer = new QTimer;
    connect(m_autoPlayTimer, &QTimer::timeout, this, &VOfficeMedia::autoPlayStep);
    setInitState(InitOpening);
}

VOfficeMedia::~VOfficeMedia()
{
    delete m_autoPlayTimer;
    m_officeRecord = nullptr;
}

bool VOfficeMedia::openDocument()
{
    const QString path = m_info->path;
    const QFileInfo file(path);
    if (!path.isEmpty() && file.isAbsolute() && file.isFile())
        return true;
    setSourceState(SourceMissing);
    return onConvertFailed(tr("文件不存在:%1").arg(path));
}

void VOfficeMedia::readExtra(QDataStream&) {}

void VOfficeMedia::writeExtra(QDataStream&) {}

bool VOfficeMedia::onConvertFailed(const QString& reason)
{
    // The operation log says it once per failure, not again while the
    // document stays failed for the same reason.
    const bool told = initState() == InitFailed && m_info->excp == reason;
    m_info->excp = reason;
    // The operation log says it too, with the item's name: the tile and its
    // 属性 page show the same reason.
    VLogMsgManage::instance()->logError(
        kMediaLogModule, QCoreApplication::translate("VMediaProblem", "素材无法使用：%1（%2）").arg(name(), reason));
    m_converted = false;
    setInitState(InitFailed);
    if (!told) {
        constexpr int kMediaLogModule = 4;
        VLogMsgManage::instance()->logError(kMediaLogModule, tr("文档无法打开：%1（%2）").arg(name(), reason));
    }
    return false;
}

bool VOfficeMedia::onConvertDone(const QSize& pageSize)
{
    m_info->width = pageSize.width();
    m_info->height = pageSize.height();
    // The first page size the document reports is its natural size: a file
    // item placed before it was known (at a stand-in size) takes the page's
    // size and aspect, as any medium's item takes its picture's.
    notifyUsers(m_firstSizeReport);
    m_firstSizeReport = false;
    m_converted = true;
    m_startRetried = false;
    setInitState(InitReady);
    return true;
}

QSize VOfficeMedia::documentResolution() const
{
    return QSize(m_info->width, m_info->height);
}

VOfficeServer* VOfficeMedia::officeServer() const
{
    return m_server ? m_server : VOfficeServer::instance();
}

void VOfficeMedia::setOfficeServer(VOfficeServer* server)
{
    m_server = server;
}

VOfficeClient::ReplyCallback VOfficeMedia::newRequest(AnswerHandler handler)
{
    const quint64 request = ++m_request;
    const VSafeObject* self = this;
    return [this, self, request, handler = std::move(handler)](bool success, const QString& reason) {
        postToMainThread([this, self, request, handler, success, reason] {
            if (!VSafeObjectRegistry::instance().isAlive(self) || m_request.load() != request)
                return;
            handler(success, reason);
        });
        return true;
    };
}

VOfficeClient::DisconnectCallback VOfficeMedia::onMainThreadForRequest(std::function<void()> handler)
{
    const quint64 request = m_request.load();
    const VSafeObject* self = this;
    return [this, self, request, handler = std::move(handler)] {
        postToMainThread([this, self, request, handler] {
            if (!VSafeObjectRegistry::instance().isAlive(self) || m_request.load() != request)
                return;
            handler();
        });
    };
}

void VOfficeMedia::conversionFailed(const QString& reason)
{
    if (reason == VOfficeServer::StartFailedText && !m_startRetried) {
        // The machine may just have been too busy for the runner: once more.
        m_startRetried = true;
        qInfo() << "VOfficeMedia:" << m_info->path << "- the runner did not start; asked once more";
        openDocument();
        return;
    }
    onConvertFailed(reason);
}

void VOfficeMedia::announcePageSize(QSize size)
{
    const VSafeObject* self = this;
    onMainThread([this, self, size] {
        if (!VSafeObjectRegistry::instance().isAlive(self) || size == QSize(m_info->width, m_info->height))
            return;
        m_info->width = size.width();
        m_info->height = size.height();
        notifyUsers(false);
    });
}

void VOfficeMedia::onMainThread(std::function<void()> action)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning() << "VOfficeMedia: no application to hand an answer to";
        return;
    }
    if (QThread::currentThread() == app->thread())
        action();
    else
        mainThreadHandOver(app)->invokeQueued(std::move(action));
}

void VOfficeMedia::postToMainThread(std::function<void()> action)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        mainThreadHandOver(app)->invokeQueued(std::move(action));
    else
        qWarning() << "VOfficeMedia: no application to hand an answer to";
}

void VOfficeMedia::retry()
{
    m_startRetried = false;
    m_converted = false;
    if (QFileInfo(m_info->path).isFile())
        setSourceState(SourcePresent);
    setInitState(InitOpening);
    openDocument();
}

void VOfficeMedia::setPage(int page)
{
    startPageTransition();
    const int count = pageCount();
    m_page.store(count <= 0 ? 0 : std::clamp(page, 0, count - 1));
    refreshImage(-1);
}

void VOfficeMedia::previousPage()
{
    startPageTransition();
    const int count = pageCount();
    if (count <= 0)
        return;
    m_page.store((m_page.load() + count - 1) % count);
    refreshImage(-1);
}

void VOfficeMedia::nextPage()
{
    startPageTransition();
    const int count = pageCount();
    if (count <= 0)
        return;
    m_page.store((m_page.load() + 1) % count);
    refreshImage(-1);
}

void VOfficeMedia::setShown(bool) {}

void VOfficeMedia::startPageTransition()
{
    m_transitionStart.start();
    m_transitionStartMs.store(m_transitionStart.msecsSinceReference());
    delete m_transitionTimer;
    m_transitionTimer = new QTimer(this);
    m_transitionTimer->setSingleShot(true);
    m_transitionTimer->setInterval(kTransitionMs);
    QTimer* timer = m_transitionTimer;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (m_transitionTimer == timer) {
            m_transitionTimer = nullptr;
            m_transitionStartMs.store(-1);
        }
    });
    timer->start();
}

qint64 VOfficeMedia::transitionElapsed() const
{
    // Read on the engine's thread: only the atomic start time is shared.
    const qint64 started = m_transitionStartMs.load();
    if (started < 0)
        return -1;
    QElapsedTimer now;
    now.start();
    const qint64 elapsed = now.msecsSinceReference() - started;
    return elapsed >= kTransitionMs ? -1 : std::max<qint64>(elapsed, 0);
}

bool VOfficeMedia::initialize()
{
    return true;
}

VCoreMediaCreator::ProbeFn VOfficeMedia::makeProbe()
{
    return [] { return ApplyFn(); };
}

VEngineObject* VOfficeMedia::acquireCore(VCoreMediaUser* user)
{
    if (cores().isEmpty())
        setShown(true);
    VEngineObject* core = VCoreImageMediaItemBase::acquireCore(user);
    if (m_autoPlay && !m_autoPlayTimer->isActive() && !cores().isEmpty())
        m_autoPlayTimer->start(std::max(m_autoPlayInterval, kMinimumAutoPlayMs));
    return core;
}

void VOfficeMedia::releaseCore(VCoreMediaUser* user, VEngineObject* core)
{
    VCoreImageMediaItemBase::releaseCore(user, core);
    if (cores().isEmpty()) {
        setShown(false);
        m_autoPlayTimer->stop();
    }
}

void VOfficeMedia::save(VDataPack node)
{
    m_officeRecord->autoPlay = m_autoPlay;
    m_officeRecord->timeInterval = m_autoPlayInterval;
    VCoreImageMediaItemBase::save(node);
    QByteArray extra;
    {
        QDataStream stream(&extra, QIODevice::WriteOnly);
        writeExtra(stream);
    }
    node.setAttribute(QStringLiteral("excelStream"), QString::fromLocal8Bit(extra.toBase64()));
}

void VOfficeMedia::setAutoPlay(bool on, int intervalMs)
{
    m_autoPlay = on;
    m_autoPlayInterval = intervalMs;
    if (!on)
        m_autoPlayTimer->stop();
    else if (!cores().isEmpty())
        m_autoPlayTimer->start(std::max(intervalMs, kMinimumAutoPlayMs));
}

bool VOfficeMedia::isAutoPlayRunning() const
{
    return m_autoPlayTimer->isActive();
}

void VOfficeMedia::refreshImage(int page)
{
    const int shown = page < 0 ? currentPage() : page;
    for (VCoreMediaUser* user : allUsers())
        if (auto* pageUser = dynamic_cast<VOfficePageUser*>(user))
            pageUser->setCurrentPage(shown + 1);
}

void VOfficeMedia::onFileChanged()
{
    if (initState() == InitOpening)
        return;
    const QFileInfo file(m_info->path);
    if (m_converted && !file.isFile()) {
        // The document went away: the pages already made stay on show.
        setInitState(InitReady);
        return;
    }
    // The document is back or was changed: opening again reuses the pages
    // while the cache says they are current and converts a changed document.
    m_converted = false;
    setInitState(InitOpening);
    openDocument();
}

void VOfficeMedia::autoPlayStep()
{
    // Only the host turns pages by itself; its peers follow the command.
    if (const auto& run = officeMediaServices().runPrevNext)
        run(this, false, true);
}

VOfficeMedia* createOfficeMediaItem(const QString& resourceId, int flag, const QString& path, bool autoPlay,
                                    int intervalMs, const QByteArray& extra)
{
    VOfficeMedia* item = nullptr;
    switch (flag) {
    case VWordImageMediaItem::kMediaType:
        item = new VWordImageMediaItem(resourceId, path, autoPlay, intervalMs);
        break;
    case VExcelMediaItem::kMediaType:
        item = new VExcelMediaItem(resourceId, path, autoPlay, intervalMs);
        break;
    case VPowerPointMediaItem::kMediaType:
        item = new VPowerPointMediaItem(resourceId, path, autoPlay, intervalMs);
        break;
    default:
        qWarning() << "createOfficeMediaItem: media type" << flag << "is no office document kind";
        return nullptr;
    }
    if (!extra.isEmpty()) {
        QDataStream stream(extra);
        item->readExtra(stream);
    }
    item->openDocument();
    return item;
}

VMediaItemBase* createOfficeMediaItemFromNode(VDataPack node)
{
    st_OfficeMediaStru record;
    record.load(node);
    const QString encoded = node.attribute(QStringLiteral("excelStream"), QVariant()).toString();
    const QByteArray extra = QByteArray::fromBase64(encoded.toLocal8Bit());
    VOfficeMedia* item =
        createOfficeMediaItem(record.resourceid, record.type, record.path, record.autoPlay, record.timeInterval, extra);
    if (item && !record.name.trimmed().isEmpty())
        item->rename(record.name, false);
    return item;
}
