#include "media/office/excelmediaitem.h"

#include "media/mediafilecache.h"
#include "media/office/officeclient.h"
#include "media/office/officeserver.h"

#include <QFile>
#include <QMetaObject>

#include <mutex>

#include <optional>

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
    mutable std::mutex mutex;
    int lastShownPage = -1;
    QVector<SheetPtr> sheets;
    st_ExcelClipStru clip;
    QVector<VExcelPageProducer> pages;
    QSharedPointer<VOfficeClient> client;
    QImage pageImage;
    // The size of the page last handed to the engine.
    QSize shownSize;

    // The conversion's answer, on the main thread, with the sheets the server's
    // thread read from the cache file (empty when it could not be read).
    static void onReply(VExcelMediaItem* item, bool success, const QString& reason,
                        const std::optional<QVector<st_ExcelSheetStru>>& sheets);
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

    // The sheets are read where the answer arrives (the server's thread: a
    // large workbook's pictures take a while to decode); what is done with
    // them happens on the main thread.
    auto sheets = std::make_shared<std::optional<QVector<st_ExcelSheetStru>>>();
    VOfficeClient::ReplyCallback onMain = newRequest([this, sheets](bool success, const QString& reason) {
        Private::onReply(this, success, reason, *sheets);
    });
    auto client = QSharedPointer<VOfficeClient>::create(
        [cacheFile, sheets, onMain](bool success, const QString& reason) {
            if (success) {
                QFile file(cacheFile);
                if (file.open(QIODevice::ReadOnly)) {
                    QDataStream stream(&file);
                    *sheets = readSheetCache(stream);
                }
            }
            return onMain(success, reason);
        });
    QSharedPointer<VOfficeClient> previous;
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        previous = d->client;
        d->client = client;
    }
    // A late answer of an earlier conversion is not wanted any more.
    if (previous)
        previous->clearCallbacks();
    officeServer()->requestConversion(client, kWorkbookConversion, document, cacheFile);
    return true;
}

void VExcelMediaItem::Private::onReply(VExcelMediaItem* item, bool success, const QString& reason,
                                       const std::optional<QVector<st_ExcelSheetStru>>& sheets)
{
    if (!success) {
        item->conversionFailed(reason);
        return;
    }
    if (!sheets) {
        item->onConvertFailed(tr("打不开缓存文件"));
        return;
    }
    if (sheets->isEmpty()) {
        // The failed item shows nothing; its old pages go with its old sheets.
        takeSheets(item, {});
        item->onConvertFailed(QStringLiteral("没有工作表"));
        return;
    }
    takeSheets(item, *sheets);
    item->onConvertDone(item->clipSettings().pageSize);
    item->notifyUsers(false);
}

void VExcelMediaItem::Private::takeSheets(VExcelMediaItem* item, QVector<st_ExcelSheetStru> sheets)
{
    QVector<SheetPtr> shared = shareSheets(std::move(sheets));
    {
        std::unique_lock<std::mutex> lock(item->d->mutex);
        item->d->sheets.swap(shared);
    }
    item->rebuildPages();
    // The old sheets (and pages) go here, outside the lock.
}

void VExcelMediaItem::readExtra(QDataStream& stream)
{
    st_ExcelClipStru clip = clipSettings();
    if (readClipSettings(stream, clip)) {
        std::unique_lock<std::mutex> lock(d->mutex);
        d->clip = clip;
    }
}

void VExcelMediaItem::writeExtra(QDataStream& stream)
{
    writeClipSettings(stream, clipSettings());
}

int VExcelMediaItem::pageCount() const
{
    std::unique_lock<std::mutex> lock(d->mutex);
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
        std::unique_lock<std::mutex> lock(d->mutex);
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
        std::unique_lock<std::mutex> lock(d->mutex);
        if (d->lastShownPage == page)
            d->pageImage = image;
    }
    bool resized = false;
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        resized = !image.isNull() && image.size() != d->shownSize;
        if (resized)
            d->shownSize = image.size();
    }
    // The record and the users belong to the main thread; this runs on the engine's.
    if (resized)
        const_cast<VExcelMediaItem*>(this)->announcePageSize(image.size());
    return image;
}

void VExcelMediaItem::setClipSettings(const st_ExcelClipStru& clip)
{
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        d->clip = clip;
    }
    rebuildPages();
}

st_ExcelClipStru VExcelMediaItem::clipSettings() const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->clip;
}

QVector<st_ExcelSheetStru> VExcelMediaItem::sheets() const
{
    QVector<SheetPtr> shared;
    {
        std::unique_lock<std::mutex> lock(d->mutex);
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
        std::unique_lock<std::mutex> lock(d->mutex);
        sheets = d->sheets;
        clip = d->clip;
    }
    QVector<VExcelPageProducer> pages;
    for (const SheetPtr& sheet : sheets)
        pages += cutSheetPages(sheet, clip);
    std::unique_lock<std::mutex> lock(d->mutex);
    // Settings or sheets that changed while cutting are cut again by their own call.
    if (d->sheets != sheets || !(d->clip == clip))
        return;
    d->pages.swap(pages);
    d->lastShownPage = -1;
    d->pageImage = QImage();
    m_page = 0;
}
