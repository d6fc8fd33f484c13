/*
 * Keeps a table as bytes together with the picture rendered from them, and hands that picture to
 * the engine on request. New bytes, from setTableData or from the project's serialization map, are
 * rendered through a hook first and stored only when a picture comes out. Bytes and picture are
 * then replaced together under one mutex, because the engine's thread reads the picture while the
 * main thread renders. The hook has to be filled before a table is created, or that table starts
 * without a picture.
 */
#include "media/table/tablemediaitem.h"

#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QPixmap>
#include <QThread>
#include <QVariant>

// The local static is built on the first call, so the hook group below can reach it whatever the
// order of static initialisation.
VTableMediaServices& tableMediaServices()
{
    static VTableMediaServices services;
    return services;
}

void registerTableKind()
{
    registerMediaKind({.type = VTableMediaItem::kMediaType,
                       .createItem = createTableMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "表格"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_table.png",
                       .generatesPicture = true});
}

namespace {

const VHookGroup kTableMediaHooks("media.tables", []() -> decltype(auto) { return tableMediaServices(); },
                                  OST_HOOK(VTableMediaServices, renderTable));

}  // namespace

VTableMediaItem::VTableMediaItem(const QString& guid)
    : VCoreImageMediaItemBase(kMediaType, guid, QCoreApplication::translate("VTableMediaItem", "表格"))
{
    m_mimeType = QStringLiteral("vmedia/table");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_table.png");
    m_kindColor = QColor(122, 122, 244, 255);
    m_info->duration = 60000;
    m_defaultPlayProperty.llPlayTime = 60000;
    // A new table shows the editor's default table.
    const QImage picture = render(QByteArray());
    // A null picture is taken as well: the item then exists with a size of 0 by 0 until
    // setTableData succeeds.
    take(QByteArray(), picture);
    if (!picture.isNull())
        setThumbnail(QPixmap::fromImage(picture), false);
    setInitState(InitReady);
    VMsgEngine::instance()->subscribe(this, MsgId::SerializationOut);
    VMsgEngine::instance()->subscribe(this, MsgId::SerializationIn);
}

VTableMediaItem::~VTableMediaItem()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

QImage VTableMediaItem::render(const QByteArray& data)
{
    const auto& renderTable = tableMediaServices().renderTable;
    // Calling an empty std::function would throw, so an unfilled hook yields a null picture; the
    // static flag limits the warning to one for all tables.
    if (!renderTable) {
        static bool logged = false;
        if (!std::exchange(logged, true))
            qWarning() << "VTableMediaItem: no table renderer is connected; tables show no picture";
        return {};
    }
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qWarning() << "VTableMediaItem: a table is rendered on the main thread only";
        return {};
    }
    return renderTable(data);
}

void VTableMediaItem::take(const QByteArray& data, const QImage& picture)
{
    {
        // Both values are implicitly shared, so the lock is held only for two cheap assignments
        // and hardly delays the engine's thread.
        std::lock_guard<std::mutex> locker(m_mutex);
        m_data = data;
        m_rendered = picture;
    }
    m_info->width = picture.width();
    m_info->height = picture.height();
}

bool VTableMediaItem::setTableData(const QByteArray& data)
{
    // Checked before rendering, so oversized data never reaches the renderer; exactly 16777216
    // bytes still pass.
    if (data.size() > kMaxTableDataBytes) {
        qWarning() << "VTableMediaItem: table data of" << data.size() << "bytes for" << guid()
                   << "is refused; a table holds at most" << kMaxTableDataBytes;
        return false;
    }
    const QImage picture = render(data);
    if (picture.isNull()) {
        qWarning() << "VTableMediaItem: the table data for" << guid() << "does not read as a table; it is refused";
        return false;
    }
    take(data, picture);
    // Comes after take, so users that look at the item now find the new size and picture.
    notifyUsers(false);
    return true;
}

QByteArray VTableMediaItem::tableData() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_data;
}

QImage VTableMediaItem::renderedImage() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_rendered;
}

QImage VTableMediaItem::currentImage(bool force) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // A change inside the interval is delayed, not lost: with a hand-out at 0 ms and new data at
    // 40 ms, a request at 60 ms gets a null image, and one at 100 ms finds the difference and gets
    // the picture. A forced request skips both tests but still restarts the interval.
    if (!force) {
        // Inside the interval the request is answered at once with nothing new.
        if (m_handedOnce && now - m_lastHandOut < kHandOutInterval)
            return QImage();
        // Pixel comparison; a picture that shares its pixels compares at once.
        if (m_rendered == m_handedOut)
            return QImage();
    }
    m_handedOut = m_rendered;
    m_lastHandOut = now;
    m_handedOnce = true;
    return m_rendered;
}

void VTableMediaItem::customEvent(QEvent* event)
{
    const int type = int(event->type());
    if (type == MsgId::SerializationOut || type == MsgId::SerializationIn) {
        QVariantMap* map = type == MsgId::SerializationOut ? VMsgEngine::dataOf(MsgId::SerializationOut, event)
                                                           : VMsgEngine::dataOf(MsgId::SerializationIn, event);
        if (map && type == MsgId::SerializationOut) {
            map->insert(guid(), tableData());
        } else if (map) {
            // A project without data for this table gives the default table.
            const QByteArray data = map->value(guid()).toByteArray();
            // Refused bytes are replaced by empty ones, so the table of the previous project does
            // not stay under this guid.
            if (!setTableData(data))
                setTableData(QByteArray());
        }
    }
    VCoreImageMediaItemBase::customEvent(event);
}

VMediaItemBase* createTableMediaItem(VDataPack node)
{
    auto* item = new VTableMediaItem(node.attribute(QStringLiteral("resourceid")).toString());
    // The operator's name for the table is kept (a new table's default otherwise).
    const QString name = node.attribute(QStringLiteral("name")).toString();
    // The trimming only decides whether there is a name; a name with outer spaces is stored with
    // them.
    if (!name.trimmed().isEmpty())
        item->rename(name, false);
    return item;
}
