/*
 * Keeps one city's weather as a picture for the engine. A fetch fills the texts of a settings
 * copy, applySettings stores that copy and draws it, and currentImage hands out the drawn image
 * when the dirty flag is up. The constructor, the hourly timer and the loader reach the service
 * through refreshWeather, which waits for the answer while events keep running, so the item can be
 * deleted in the middle of a fetch. Only the image and the flag cross threads.
 */
#include "media/weathermediaitem.h"

#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/weatherfetch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kRefreshMs = 3600000;
// No weather image is wider or taller than this, whatever the service sent.
constexpr int kMaxSide = 4096;

// A weather canvas: cleared, filled with the background in source mode (the
// background's alpha reaches the image), pen and font set.
void prepare(const _WeatherInfo& s, int width, int height, QImage& image, QPainter& painter)
{
    // The size is forced into 1 to 4096: a width of 0 gives 1 and 5000 gives 4096. A zero side
    // would make a null image that cannot be painted on. The painter is still open on return, and
    // the caller must end it.
    image = QImage(qBound(1, width, kMaxSide), qBound(1, height, kMaxSide), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), s._bkgColor);
    painter.setPen(s._color);
    painter.setFont(s.font);
}

// Copies of the item's record type, whatever the record factory made.
std::shared_ptr<st_WeatherMediaStru> typedRecord(std::shared_ptr<st_MediaInfoStru>& info)
{
    // When the cast fails, the base part is copied and info is pointed at the new record, so
    // m_info and m_record are one object and a write through either is seen through the other.
    // info must not be null.
    auto typed = std::dynamic_pointer_cast<st_WeatherMediaStru>(info);
    if (!typed) {
        typed = std::make_shared<st_WeatherMediaStru>();
        static_cast<st_MediaInfoStru&>(*typed) = *info;
        info = typed;
    }
    return typed;
}

}  // namespace

VWeatherMediaItem::VWeatherMediaItem(const QString& resourceId, bool fetchNow)
    : VCoreImageMediaItemBase(kMediaType, resourceId, tr("天气"))
{
    m_record = typedRecord(m_info);
    m_settings = _WeatherInfo();
    m_mimeType = QStringLiteral("vmedia/weather");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_weather.png");
    m_kindColor = QColor(162, 113, 170, 255);
    m_info->duration = 60000;
    m_defaultPlayProperty.llPlayTime = 60000;

    const _WeatherInfo defaults = _WeatherInfo::itemDefaults();
    m_settings.font = defaults.font;
    m_settings._strPlace = defaults._strPlace;
    m_settings._color = defaults._color;
    m_settings._bkgColor = defaults._bkgColor;

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &VWeatherMediaItem::UpdateWeather);
    m_refreshTimer->start(kRefreshMs);

    if (fetchNow)
        refreshWeather();
    else
        applySettings(m_settings);
    m_record->info = m_settings;
}

VWeatherMediaItem::FetchResult VWeatherMediaItem::fetchWeather(_WeatherInfo& settings, QObject* fetcherParent,
                                                               QString* error)
{
    const QString key = cityKeyOf(settings._strPlace);
    QPointer<VParseWeatherData> fetcher = new VParseWeatherData(fetcherParent, key, settings._strPlace);
    const bool answered = fetcher->waitDone(kFetchWaitMs);
    if (!fetcher) {
        // Its parent went while the wait ran the thread's events.
        if (error)
            *error = QStringLiteral("the weather fetch was cancelled");
        return Failed;
    }
    FetchResult result = Fetched;
    QString reason;
    if (!answered) {
        result = TimedOut;
        reason = QStringLiteral("the weather service did not answer within %1 ms").arg(kFetchWaitMs);
    } else {
        // fillRecord runs ahead of the outcome test, so also for a refused fetch; a time-out never
        // gets here, which keeps the texts as given.
        fetcher->fillRecord(settings);
        if (fetcher->outcome() != VParseWeatherData::Answered) {
            result = Failed;
            reason = fetcher->errorText();
        } else if (settings._strTemp.isEmpty()) {
            // An empty temperature counts as a failure even in a good answer, since
            // drawWeatherImage shows its failure notice in exactly that case.
            result = Failed;
            reason = QStringLiteral("the weather service's answer held no temperature");
        }
    }
    delete fetcher.data();
    if (error)
        *error = reason;
    return result;
}

VWeatherMediaItem::FetchResult VWeatherMediaItem::fetchAndApply(const _WeatherInfo& given)
{
    QPointer<VWeatherMediaItem> self(this);
    // A copy, because refreshWeather passes m_settings itself: the fetch must not write into the
    // member, and given would dangle if the item were deleted during the wait.
    _WeatherInfo settings = given;
    QString error;
    const FetchResult result = fetchWeather(settings, this, &error);
    if (!self)
        return Failed;
    // The visual settings apply whatever the service did; a time-out leaves
    // the texts as they were.
    applySettings(settings);
    loadThumbnail();
    m_lastFetch = result;
    m_lastFetchError = error;
    if (result != Fetched)
        qWarning().noquote() << "weather" << settings._strPlace << ":" << error;
    // Emitted last, with result held in a local, so nothing here reads a member after a slot has
    // deleted the item.
    emit fetchFinished(result, error);
    return result;
}

VWeatherMediaItem::FetchResult VWeatherMediaItem::refreshWeather()
{
    return fetchAndApply(m_settings);
}

void VWeatherMediaItem::UpdateWeather()
{
    // While this is set, applySettings replaces the image without calling notifyUsers, and the
    // engine picks it up through m_dirty. The reset goes through self because the item may be gone
    // when the fetch returns.
    m_updating = true;
    QPointer<VWeatherMediaItem> self(this);
    refreshWeather();
    if (self)
        m_updating = false;
}

void VWeatherMediaItem::applySettings(const _WeatherInfo& settings)
{
    m_settings = settings;
    m_info->duration = m_settings.displayDuration;
    m_defaultPlayProperty.llPlayTime = m_settings.displayDuration;
    QImage image;
    // Drawing comes before the size is recorded, because drawWeatherImage works out _iWidth and
    // _iHeight and writes them into m_settings.
    drawWeatherImage(m_settings, image);
    m_info->width = m_settings._iWidth;
    m_info->height = m_settings._iHeight;
    {
        std::lock_guard<std::mutex> locker(m_imageMutex);
        m_image = image;
    }
    // Raised after the image is stored: set earlier, the engine could clear the flag while taking
    // the old image and then miss the new one.
    m_dirty.store(true);
    if (!m_updating)
        notifyUsers(false);
}

void VWeatherMediaItem::drawWeatherImage(_WeatherInfo& s, QImage& result)
{
    const QFontMetrics fm(s.font);
    auto width = [&fm](const QString& text) { return fm.horizontalAdvance(text); };
    const QString colon = tr("："), degree = tr("℃"), blank = tr(" "), none = tr("暂无");
    QPainter painter;

    if (s._strTemp.isEmpty()) {
        s._iWidth = 1862;
        s._iHeight = 528;
        QImage image;
        prepare(s, s._iWidth, s._iHeight, image, painter);
        painter.drawText(image.rect(), Qt::AlignCenter, tr("获取天气数据失败，请检测网络设置"));
        // The painter is declared before the image and so destroyed after it; it has to be
        // detached here, while the image still exists.
        painter.end();
        result = image.convertToFormat(QImage::Format_ARGB32);
        return;
    }
    // A row is the font height plus 20 pixels: a font height of 30 gives rows of 50, and four rows
    // a height of 200.
    const int lineHeight = fm.height() + 20;
    const QString pm25 = s._strPM25.isEmpty() ? none : s._strPM25;
    const QString placeText = s._strPlace + colon + s._strWeather;
    const QString tempText = s._preTemp + s._strTemp + degree;
    const QString windText = s._preWind + s._strWind;
    const QString humidityText = s._preHumidity + s._strHumidity;
    const QString pmText = s._prePM25 + pm25;
    const QString wearText = s._preWear + s._strWear;

    if (s._bMultiLine) {
        int w = 0;
        if (s._bWearShow) {
            w = width(wearText) + 30;
        } else {
            // All five lines are measured, hidden ones too, so turning one of these rows off
            // changes the height and leaves the width alone.
            for (const QString& line : {blank + placeText, blank + windText, blank + tempText, blank + humidityText,
                                        blank + s._prePM25 + QStringLiteral("20")})
                w = qMax(w, width(line));
            w += 30;
        }
        QStringList rows;
        if (s._bPlaceShow)
            rows << blank + placeText;
        if (s._bTempShow)
            rows << blank + tempText;
        if (s._bWindShow)
            rows << blank + windText;
        if (s._bHumidityShow)
            rows << blank + humidityText;
        if (s._bPM25Show)
            rows << blank + pmText;
        if (s._bWearShow)
            rows << blank + wearText;
        s._iWidth = qMin(w, kMaxSide);
        s._iHeight = qMin(lineHeight * int(rows.size()), kMaxSide);
        if (rows.isEmpty()) {
            // Nothing shown: no image, and the engine gets no picture.
            result = QImage();
            return;
        }
        QImage image;
        prepare(s, s._iWidth, s._iHeight, image, painter);
        for (int r = 0; r < rows.size(); ++r)
            painter.drawText(QRect(0, r * lineHeight, s._iWidth, lineHeight), Qt::AlignLeft | Qt::AlignTop, rows.at(r));
        painter.end();
        result = image.convertToFormat(QImage::Format_ARGB32);
        return;
    }

    const QString gap = blank + blank;
    QString line;
    if (s._bPlaceShow)
        line += placeText + gap;
    if (s._bTempShow)
        line += tempText + gap;
    if (s._bWindShow)
        line += windText + gap;
    if (s._bHumidityShow)
        line += humidityText + gap;
    if (s._bPM25Show)
        line += pmText + gap;
    if (s._bWearShow)
        line += wearText;
    // The 20 extra pixels leave 10 on each side of the centred text, and keep the canvas paintable
    // when line is empty.
    s._iWidth = qMin(width(line) + 20, kMaxSide);
    s._iHeight = qMin(fm.height() + 20, kMaxSide);
    QImage image;
        prepare(s, s._iWidth, s._iHeight, image, painter);
    painter.drawText(image.rect(), Qt::AlignCenter, line);
    painter.end();
    result = image.convertToFormat(QImage::Format_ARGB32);
}

QImage VWeatherMediaItem::currentImage(bool force) const
{
    // exchange runs before force is looked at, so a forced call also clears the flag. Without
    // force, an unchanged image gives a null QImage.
    if (!m_dirty.exchange(false) && !force)
        return QImage();
    // A copy of its own: nothing of it is shared with the image the main thread replaces.
    std::lock_guard<std::mutex> locker(m_imageMutex);
    return m_image.copy();
}

void VWeatherMediaItem::save(VDataPack node)
{
    // applySettings leaves the record alone, so later changes reach it here, before the base class
    // saves.
    m_record->info = m_settings;
    VMediaItemBase::save(node);
}

VMediaItemBase* createWeatherMediaItem(VDataPack node)
{
    st_WeatherMediaStru record;
    record.load(node);
    // No fetch in the constructor, which would ask for the default place. The saved settings are
    // applied before the refresh below, so a time-out there leaves the saved texts drawn.
    auto* item = new VWeatherMediaItem(record.resourceid, false);
    _WeatherInfo loaded = record.info;
    loaded.displayDuration = 60000;
    item->applySettings(loaded);
    // A name the operator gave the item stays through save and load.
    if (!record.name.isEmpty())
        item->rename(record.name, false);
    item->refreshWeather();
    return item;
}

void registerWeatherKind()
{
    registerMediaKind({.type = VWeatherMediaItem::kMediaType,
                       .makeInfo = createWeatherMediaInfo,
                       .createItem = createWeatherMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "天气"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_weather.png",
                       .generatesPicture = true});
}
