/*
 * Turns an embedded browser's page into a library picture. The engine's thread calls currentImage,
 * which queues a refreshFrame on the main thread and takes the last finished frame; refreshFrame
 * paints a new frame and swaps it into m_rendered under m_frameMutex. A difference in size between
 * that frame and the last delivered one tells that the view was resized. Load and icon signals
 * from the browser bound by setBrowser keep the thumbnail, name and icon up to date.
 */
#include "media/web/browsermediaitem.h"

#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/web/browserview.h"
#include "media/web/webaddress.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QThread>
#include <QTimer>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VBrowserMediaItem", text);
}

}  // namespace

void registerBrowserKind()
{
    registerMediaKind({.type = VBrowserMediaItem::kMediaType, .createItem = createBrowserMediaItem});
}

namespace {

// A frame of the size, transparent until the page is painted into it.
QImage blankFrame(const QSize& size)
{
    if (size.isEmpty())
        return QImage();
    QImage frame(size, QImage::Format_ARGB32);
    // QImage leaves new pixels uninitialised, so the fill is needed wherever the page paints
    // nothing.
    frame.fill(Qt::transparent);
    return frame;
}

QImage renderedPage(VBrowserView* browser, const QSize& size)
{
    QImage frame = blankFrame(size);
    if (!frame.isNull())
        browser->render(&frame);
    return frame;
}

// Whether a grid of the picture's points holds more than one colour.
bool painted(const QImage& picture)
{
    if (picture.isNull())
        return false;
    // The points run from edge to edge: at a width of 1920, i = 1 reads column 127 and i = 15
    // column 1919. Detail between the points is missed, and a page of one plain colour counts as
    // unpainted.
    constexpr int kSteps = 16;
    const QRgb first = picture.pixel(0, 0);
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j)
            if (picture.pixel(i * (picture.width() - 1) / (kSteps - 1), j * (picture.height() - 1) / (kSteps - 1))
                != first)
                return true;
    return false;
}

}  // namespace

VBrowserMediaItem::VBrowserMediaItem(const QString& resourceId, VBrowserView* browser)
    : VCoreImageMediaItemBase(kMediaType, resourceId, browser ? browser->title() : QString())
{
    m_mimeType = QStringLiteral("vmedia/browser");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_wangluoshipin.png");
    setBrowser(browser);
}

VBrowserMediaItem::~VBrowserMediaItem()
{
    // The browser is a window of the main thread: it goes there, after the
    // current event.
    if (m_browser)
        m_browser->browserObject()->deleteLater();
}

void VBrowserMediaItem::setBrowser(VBrowserView* browser)
{
    // Signals of a browser being replaced must not reach this item any more. Binding the same
    // browser again keeps its connections, and UniqueConnection below stops them from doubling.
    if (m_browser && m_browser != browser)
        QObject::disconnect(m_browser->browserObject(), nullptr, this, nullptr);
    m_browser = browser;
    if (!browser)
        return;
    setPageIcon(browser->icon());
    const QSize size = browser->viewSize();
    {
        std::lock_guard<std::mutex> locker(m_frameMutex);
        m_rendered = blankFrame(size);
        // Both frames get the new size together, so currentImage does not take the change for a
        // resize; the users are told here instead.
        m_delivered = m_rendered.copy();
    }
    const bool resized = size != QSize(m_info->width, m_info->height);
    m_info->width = size.width();
    m_info->height = size.height();
    // A browser put in place of another may have another size: the users take it.
    if (resized && hasUsers())
        notifyUsers(false);
    QObject* source = browser->browserObject();
    connect(source, SIGNAL(loadFinished(bool)), this, SLOT(onLoadFinished(bool)), Qt::UniqueConnection);
    connect(source, SIGNAL(iconChanged(QIcon)), this, SLOT(onIconChanged(QIcon)), Qt::UniqueConnection);
    updateThumbnail();
}

bool VBrowserMediaItem::updateThumbnail()
{
    if (!m_browser)
        return false;
    const QImage page = renderedPage(m_browser, QSize(m_info->width, m_info->height));
    setThumbnail(QPixmap::fromImage(page), true);
    return painted(page);
}

void VBrowserMediaItem::thumbnailUntilPainted()
{
    if (!m_thumbnailTimer) {
        m_thumbnailTimer = new QTimer(this);
        m_thumbnailTimer->setSingleShot(true);
        connect(m_thumbnailTimer, &QTimer::timeout, this, &VBrowserMediaItem::thumbnailUntilPainted);
    }
    // The try count rises only while the page looks unpainted. With 20 tries and 500 ms between
    // them it gives up after 19 waits, about 9.5 seconds, and resets the count.
    if (updateThumbnail() || ++m_thumbnailTries >= kThumbnailTries) {
        m_thumbnailTries = 0;
        return;
    }
    m_thumbnailTimer->start(kThumbnailRetryMs);
}

QString VBrowserMediaItem::pageName() const
{
    const QString title = m_browser ? m_browser->title().trimmed() : QString();
    return title.isEmpty() ? tr("Loading") : title;
}

void VBrowserMediaItem::save(VDataPack node)
{
    m_info->path = path();
    VMediaItemBase::save(node);
    const QByteArray state = m_browser ? m_browser->saveState() : QByteArray();
    node.setAttribute(QStringLiteral("browserStream"), QString::fromLatin1(state.toBase64()));
}

QString VBrowserMediaItem::path() const
{
    // Without a browser, the address last recorded in m_info is used.
    return m_browser ? WebAddress::withoutUserInfo(m_browser->url()) : m_info->path;
}

void VBrowserMediaItem::setPath(const QString& path)
{
    // fromUserInput completes typed text, so a bare host name gets the http scheme and passes the
    // check. A refused address leaves the current page open.
    const QUrl url = QUrl::fromUserInput(path);
    if (!WebAddress::isWebAddress(url)) {
        qWarning().noquote() << "web page" << guid() << ": address refused,"
                             << WebAddress::refusal(url.toString());
        return;
    }
    if (m_browser)
        m_browser->load(url);
}

QImage VBrowserMediaItem::currentImage(bool) const
{
    requestRefresh();
    QImage delivered;
    bool resized = false;
    {
        std::lock_guard<std::mutex> locker(m_frameMutex);
        // The sizes are compared before m_delivered is overwritten. When a view grows from 1280 x
        // 720 to 1920 x 1080, the first call that finds the larger frame posts the new size, and
        // later calls find both equal. Sharing the pixels is enough, as refreshFrame replaces
        // m_rendered whole and does not paint into it.
        resized = m_delivered.size() != m_rendered.size();
        m_delivered = m_rendered;
        delivered = m_delivered;
    }
    if (resized) {
        const QSize size = delivered.size();
        onMainThreadWhileAlive(this, false, [size](VBrowserMediaItem* item) { item->applyDeliveredSize(size); });
    }
    // Paces the engine's requests; the main thread renders meanwhile.
    QThread::msleep(kPaceMs);
    return delivered;
}

void VBrowserMediaItem::requestRefresh() const
{
    onMainThreadWhileAlive(this, true, [](VBrowserMediaItem* item) { item->refreshFrame(); });
}

void VBrowserMediaItem::applyDeliveredSize(const QSize& size)
{
    m_info->width = size.width();
    m_info->height = size.height();
    notifyUsers(false);
}

void VBrowserMediaItem::refreshFrame()
{
    if (!m_browser)
        return;
    // Painted outside the lock: the engine's thread only ever waits for the swap.
    QImage frame = renderedPage(m_browser, m_browser->viewSize());
    {
        std::lock_guard<std::mutex> locker(m_frameMutex);
        m_rendered = std::move(frame);
    }
    const QString name = pageName();
    // This runs again and again while the engine asks for pictures; without the test each frame
    // would rename the item.
    if (m_info->name != name)
        rename(name, true);
}

void VBrowserMediaItem::onLoadFinished(bool)
{
    // A new load starts the count afresh, even if a retry for the last one is still pending; both
    // use the same timer, so there is one retry loop at a time. A failed load is handled the same
    // way.
    m_thumbnailTries = 0;
    thumbnailUntilPainted();
    rename(pageName(), true);
}

void VBrowserMediaItem::onIconChanged(const QIcon& icon)
{
    setPageIcon(icon);
    VMediaItemBase* self = this;
    VMsgEngine::instance()->postDataFiltered(self, MsgId::MediaItemAppearanceChanged, self, true);
}

void VBrowserMediaItem::setPageIcon(const QIcon& icon)
{
    m_pageIcon = icon.pixmap(kIconSide, kIconSide, QIcon::Normal, QIcon::Off);
}

VMediaItemBase* createBrowserMediaItem(VDataPack node)
{
    const QString resourceId =
        node.attribute(QStringLiteral("resourceid"), VSafeObjectRegistry::createGuid()).toString();
    QString path = node.attribute(QStringLiteral("path")).toString();
    if (const QString refused = WebAddress::refusal(path); !refused.isEmpty()) {
        qWarning().noquote() << "web page" << resourceId << ": saved address not opened," << refused;
        // A refused address does not stop the load: the item is still built from its saved state,
        // with an empty address.
        path.clear();
    }
    path = WebAddress::withoutUserInfo(QUrl(path));
    const QString stream = node.attribute(QStringLiteral("browserStream")).toString();
    QByteArray state;
    if (stream.size() <= WebAddress::kMaxStateText)
        state = QByteArray::fromBase64(stream.toLatin1());
    // Text over the limit is not even decoded. The decoded size needs its own test because Base64
    // works in groups of four: kMaxStateText is 1398104 characters, which can decode to 1048578
    // bytes, 2 above kMaxStateBytes.
    if (stream.size() > WebAddress::kMaxStateText || state.size() > WebAddress::kMaxStateBytes) {
        qWarning() << "web page" << resourceId << ": saved browser state is larger than" << WebAddress::kMaxStateBytes
                   << "bytes; the default browser opens";
        state.clear();
    }
    const auto& fromState = webPageServices().fromState;
    if (!fromState) {
        qWarning() << "web page" << resourceId << "not loaded: no browser is connected";
        return nullptr;
    }
    VBrowserView* browser = fromState(state, path);
    if (!browser)
        return nullptr;
    auto* item = new VBrowserMediaItem(resourceId, browser);
    // The name the item was saved under stays until the page names it anew.
    const QString name = node.attribute(QStringLiteral("name")).toString();
    if (!name.trimmed().isEmpty())
        item->rename(name, false);
    return item;
}
