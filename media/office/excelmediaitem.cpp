#include "media/office/excelmediaitem.h"

#include "media/mediafilecache.h"
#include "media/office/officeclient.h"
#include "media/office/officeserver.h"

#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>

namespace {

constexpr int kWorkbookConversion = 1;

using SheetPtr = std::shared_ptr<const st_ExcelSheetStru>;

QVector<SheetPtr> shareSheets(QVector<st_ExcelSheetStru> sheets)
{
    QVector<SheetPtr> shared;
    shared.reserve(sheets.size());
    for (st_ExcelSheetStru& sheet : sheets)
        shared.append(std::make_shared<const st_ExcelSheetStru>(std::move(sheet)));
    return shared;
}

}  // namespace

// Sheets, pages and the shown page are read by the engine's thread
// (currentImage) and replaced on the GUI thread or the office server's worker
// thread: all of them only under the mutex. A page producer holds its sheet,
// so a page handed out keeps its picture even when the sheets are replaced.
struct VExcelMediaItem::Private
{
    mutable QMutex mutex;
    int lastShownPage = -1;
    QVector<SheetPtr> sheets;
    st_ExcelClipStru clip;
    QVector<VExcelPageProducer> pages;
    QSharedPointer<VOfficeClient> client;
    QImage pageImage;

    // The conversion's answer (on the office server's worker thread).
    static bool onReply(VExcelMediaItem* item, bool success, const QString& reason, const QString& cacheFile);
    // Shares the sheets with the pages and cuts them.
    static void takeSheets(VExcelMediaItem* item, QVector<st_ExcelSheetStru> sheets);
};

VExcelMediaItem::VExcelMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VOfficeMedia(kMediaType, resourceId, path, autoPlay, intervalMs), d(std::make_unique<Private>())
{
    m_mimeType = QStringLiteral("vmedia/excel");
}

VExcelMediaItem::~VExcelMediaItem()
{
    // A conversion still running is left to end by itself; its answer no
    // longer reaches this item.
    if (d->client)
        d->client->clearCallbacks();
}

bool VExcelMediaItem::openDocument()
{
    if (!VOfficeMedia::openDocument())
        return false;
    const QString document = info().path;
    VMediaFileCache* cache = mediaFileCache();

    // An unchanged workbook (same size and MD5) is read from its cached sheets.
    QVector<st_ExcelSheetStru> cached;
    const bool found = cache->readCached(
        document, [&cached](QDataStream& stream) { cached = readSheetCache(stream); }, true);
    if (found && !cached.isEmpty()) {
        Private::takeSheets(this, std::move(cached));
        onConvertDone(clipSettings().pageSize);
        notifyUsers(false);
        return true;
    }

    QString cacheFile;
    cache->update(
        document,
        [&cacheFile](const QString& path) {
            cacheFile = path;
            return true;
        },
        true, QStringLiteral("dat"));
    if (cacheFile.isEmpty())
        return onConvertFailed(tr("打不开缓存文件"));

    auto client = QSharedPointer<VOfficeClient>::create(
        [this, cacheFile](bool success, const QString& reason) {
            return Private::onReply(this, success, reason, cacheFile);
        });
    QSharedPointer<VOfficeClient> previous;
    {
        QMutexLocker lock(&d->mutex);
        previous = d->client;
        d->client = client;
    }
    // A late answer of an earlier conversion is not wanted any more.
    if (previous)
        previous->clearCallbacks();
    VOfficeServer::instance()->requestConversion(client, kWorkbookConversion, document, cacheFile);
    return true;
}

bool VExcelMediaItem::Private::onReply(VExcelMediaItem* item, bool success, const QString& reason,
                                       const QString& cacheFile)
{
    if (!success)
        return item->onConvertFailed(reason);
    QFile file(cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return item->onConvertFailed(tr("打不开缓存文件"));
    QDataStream stream(&file);
    QVector<st_ExcelSheetStru> sheets = readSheetCache(stream);
    file.close();
    if (sheets.isEmpty()) {
        // The failed item shows nothing; its old pages go with its old sheets.
        takeSheets(item, {});
        return item->onConvertFailed(QStringLiteral("没有工作表"));
    }
    takeSheets(item, std::move(sheets));
    item->onConvertDone(item->clipSettings().pageSize);
    item->notifyUsers(false);
    return true;
}

void VExcelMediaItem::Private::takeSheets(VExcelMediaItem* item, QVector<st_ExcelSheetStru> sheets)
{
    QVector<SheetPtr> shared = shareSheets(std::move(sheets));
    {
        QMutexLocker lock(&item->d->mutex);
        item->d->sheets.swap(shared);
    }
    item->rebuildPages();
    // The old sheets (and pages) go here, outside the lock.
}

void VExcelMediaItem::readExtra(QDataStream& stream)
{
    st_ExcelClipStru clip = clipSettings();
    if (readClipSettings(stream, clip)) {
        QMutexLocker lock(&d->mutex);
        d->clip = clip;
    }
}

void VExcelMediaItem::writeExtra(QDataStream& stream)
{
    writeClipSettings(stream, clipSettings());
}

int VExcelMediaItem::pageCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->pages.size();
}

void VExcelMediaItem::showSettings(QWidget* parent)
{
    if (initState() != InitReady)
        return;
    if (const auto& show = officeMediaServices().showExcelSettings)
        show(this, parent);
}

QImage VExcelMediaItem::currentImage(bool force) const
{
    VExcelPageProducer producer;
    int page = 0;
    {
        QMutexLocker lock(&d->mutex);
        if (d->pages.isEmpty())
            return {};
        page = m_page;
        if (page == d->lastShownPage && !force)
            return {};
        d->lastShownPage = page;
        if (page < 0 || page >= d->pages.size())
            return {};
        producer = d->pages.at(page);
    }
    // Drawn outside the lock: the producer holds its own sheet.
    QImage image = producer();
    {
        QMutexLocker lock(&d->mutex);
        if (d->lastShownPage == page)
            d->pageImage = image;
    }
    const QSize size = image.size();
    if (!image.isNull() && size != QSize(info().width, info().height)) {
        // The record and the users belong to the GUI thread; this runs on the engine's.
        auto* self = const_cast<VExcelMediaItem*>(this);
        QMetaObject::invokeMethod(
            self,
            [self, size] {
                if (size == QSize(self->info().width, self->info().height))
                    return;
                self->info().width = size.width();
                self->info().height = size.height();
                self->notifyUsers(false);
            },
            Qt::QueuedConnection);
    }
    return image;
}

void VExcelMediaItem::setClipSettings(const st_ExcelClipStru& clip)
{
    {
        QMutexLocker lock(&d->mutex);
        d->clip = clip;
    }
    rebuildPages();
}

st_ExcelClipStru VExcelMediaItem::clipSettings() const
{
    QMutexLocker lock(&d->mutex);
    return d->clip;
}

QVector<st_ExcelSheetStru> VExcelMediaItem::sheets() const
{
    QVector<SheetPtr> shared;
    {
        QMutexLocker lock(&d->mutex);
        shared = d->sheets;
    }
    QVector<st_ExcelSheetStru> copies;
    copies.reserve(shared.size());
    for (const SheetPtr& sheet : shared)
        copies.append(*sheet);
    return copies;
}

void VExcelMediaItem::rebuildPages()
{
    QVector<SheetPtr> sheets;
    st_ExcelClipStru clip;
    {
        QMutexLocker lock(&d->mutex);
        sheets = d->sheets;
        clip = d->clip;
    }
    QVector<VExcelPageProducer> pages;
    for (const SheetPtr& sheet : sheets)
        pages += cutSheetPages(sheet, clip);
    QMutexLocker lock(&d->mutex);
    // Settings or sheets that changed while cutting are cut again by their own call.
    if (d->sheets != sheets || !(d->clip == clip))
        return;
    d->pages.swap(pages);
    d->lastShownPage = -1;
    d->pageImage = QImage();
    m_page = 0;
}
