/*
 * Draws the date and time as a text picture and keeps the settings behind it as text attributes of
 * a node. The working settings are m_settings, guarded by a mutex because the engine's thread
 * draws from them too; each drawing takes a copy, builds the text, measures it and paints it. New
 * settings are stored first, then drawn once to find the size, and then the users are notified.
 * The copy in the record is brought up to date when the item is built and again when it is saved.
 */
#include "media/clockmediaitem.h"

#include "core/lunardate.h"
#include "media/analogclockpainter.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/simulateclockinfo.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QThread>

namespace {

// Gives code outside the item classes, such as the record's constructor, the translations filed
// under VClockMediaItem. Inside those classes the name finds QObject's member instead.
QString tr(const char* text)
{
    return QCoreApplication::translate("VClockMediaItem", text);
}

}  // namespace

// The record made here has the type that the VClockMediaItem constructor casts m_info to. The tile
// name is only marked for translation at this point and stays in the source language.
void registerNumClockKind()
{
    registerMediaKind({.type = VNumClockMediaItem::kMediaType,
                       .makeInfo = [] { return std::make_shared<st_ClockMediaStru>(); },
                       .createItem = createNumClockMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "数字时钟"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_clock2.png",
                       .generatesPicture = true});
}

namespace {

// 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded up.
constexpr int kDotsPerMeter96Dpi = 3780;

}  // namespace

// ---- value forms ---------------------------------------------------------------

namespace ClockValues {

QString colorText(const QColor& color)
{
    return QStringLiteral("%1,%2,%3,%4").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QColor colorOf(const QString& text)
{
    const VColorRecord record = colorFromText(text);
    if (!record.isValid())
        return QColor(0, 0, 0);
    return QColor(record.red, record.green, record.blue, record.alpha);
}

// Stricter for texts than QVariant's own conversion, which takes nearly any non-empty text as
// true. Here "TRUE" and " 1 " are true, while "0", "yes" and an empty text are false.
bool flagOf(const QVariant& value)
{
    if (value.type() == QVariant::String) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const int number = text.toInt(&ok);
        return ok && number != 0;
    }
    return value.toBool();
}

QImage textImage(int width, int height)
{
    // A picture larger than the engine takes (a giant font from a project or a
    // peer) is not made at all: the item then hands out no picture.
    if (width > kMaxTextImageSide || height > kMaxTextImageSide)
        return QImage();
    // At least one pixel each way, since an image with a zero side would be null.
    QImage image(qMax(1, width), qMax(1, height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDotsPerMeterX(kDotsPerMeter96Dpi);
    image.setDotsPerMeterY(kDotsPerMeter96Dpi);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    return image;
}

void paintText(QImage& image, const QColor& background, const QColor& textColor, const QFont& font,
               const QList<QPair<QRect, QString>>& texts)
{
    if (image.isNull())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), background.isValid() ? background : QColor(0, 0, 0, 0));
    // Back to blending before the text, so that the smoothed edges of the letters mix with the
    // background instead of replacing it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(textColor.isValid() ? textColor : QColor(Qt::black));
    painter.setFont(font);
    for (const auto& [rect, text] : texts)
        painter.drawText(rect, Qt::AlignCenter, text);
}

}  // namespace ClockValues

// ---- the record ----------------------------------------------------------------

st_ClockMediaStru::_ClockInfo::_ClockInfo()
    : _fmtOfDate(QStringLiteral("yyyy") + tr("年") + QStringLiteral("MM") + tr("月") + QStringLiteral("dd") + tr("日"))
{
}

st_ClockMediaStru::_ClockInfo st_ClockMediaStru::_ClockInfo::newClock()
{
    _ClockInfo info;
    info._bLunarDate = false;
    info._fmtOfDate = tr("yyyy年MM月dd日");
    // The leading blank adds to the separator that displayText puts after the date, so on one line
    // two blanks stand between date and time.
    info._fmtOfTime = QStringLiteral(" hh:mm:ss");
    info.font = QFont(tr("微软雅黑"), 40, 20, false);
    info._color = QColor(Qt::white);
    info._bkgColor = QColor(0, 0, 0, 0);
    return info;
}

// Compares the measured width and height too, so settings that differ only in their last drawn
// size are unequal. A new field has to be added here as well as in saveInfo and loadInfo.
bool st_ClockMediaStru::_ClockInfo::operator==(const _ClockInfo& o) const
{
    return _bDate == o._bDate && _bTime == o._bTime && _bLunarDate == o._bLunarDate && _bWeek == o._bWeek &&
           _bHalfDay == o._bHalfDay && _bMultiLine == o._bMultiLine && _fmtOfDate == o._fmtOfDate &&
           _fmtOfTime == o._fmtOfTime && _prefixStr == o._prefixStr && font == o.font && _color == o._color &&
           _bkgColor == o._bkgColor && _iWidth == o._iWidth && _iHeight == o._iHeight && _iDayDiff == o._iDayDiff &&
           _timeDiff == o._timeDiff && _bAdvance == o._bAdvance;
}

void st_ClockMediaStru::saveInfo(VDataPack node, const _ClockInfo& i)
{
    node.setAttribute(QStringLiteral("_bDate"), i._bDate);
    node.setAttribute(QStringLiteral("_bTime"), i._bTime);
    node.setAttribute(QStringLiteral("_bLunarDate"), i._bLunarDate);
    node.setAttribute(QStringLiteral("_bWeek"), i._bWeek);
    node.setAttribute(QStringLiteral("_bHalfDay"), i._bHalfDay);
    node.setAttribute(QStringLiteral("_bMultiLine"), i._bMultiLine);
    node.setAttribute(QStringLiteral("_fmtOfDate"), i._fmtOfDate);
    node.setAttribute(QStringLiteral("_fmtOfTime"), i._fmtOfTime);
    node.setAttribute(QStringLiteral("_prefixStr"), i._prefixStr);
    node.setAttribute(QStringLiteral("font"), fontToText(i.font));
    node.setAttribute(QStringLiteral("_color"), ClockValues::colorText(i._color));
    node.setAttribute(QStringLiteral("_bkgColor"), ClockValues::colorText(i._bkgColor));
    node.setAttribute(QStringLiteral("_iWidth"), i._iWidth);
    node.setAttribute(QStringLiteral("_iHeight"), i._iHeight);
    node.setAttribute(QStringLiteral("_iDayDiff"), i._iDayDiff);
    node.setAttribute(QStringLiteral("_timeDiff"), i._timeDiff.toString(QStringLiteral("hh:mm:ss")));
    node.setAttribute(QStringLiteral("_bAdvance"), i._bAdvance);
}

// Overwrites every field, so the defaults of _ClockInfo do not survive an empty value: a flag
// becomes false and a number 0.
void st_ClockMediaStru::loadInfo(const VDataPack& node, _ClockInfo& i)
{
    auto value = [&node](const char* key) { return node.attribute(QString::fromLatin1(key)); };
    i._bDate = ClockValues::flagOf(value("_bDate"));
    i._bTime = ClockValues::flagOf(value("_bTime"));
    i._bLunarDate = ClockValues::flagOf(value("_bLunarDate"));
    i._bWeek = ClockValues::flagOf(value("_bWeek"));
    i._bHalfDay = ClockValues::flagOf(value("_bHalfDay"));
    i._bMultiLine = ClockValues::flagOf(value("_bMultiLine"));
    i._fmtOfDate = value("_fmtOfDate").toString();
    i._fmtOfTime = value("_fmtOfTime").toString();
    i._prefixStr = value("_prefixStr").toString();
    i.font = fontFromText(value("font").toString());
    i._color = ClockValues::colorOf(value("_color").toString());
    i._bkgColor = ClockValues::colorOf(value("_bkgColor").toString());
    i._iWidth = value("_iWidth").toInt();
    i._iHeight = value("_iHeight").toInt();
    i._iDayDiff = value("_iDayDiff").toInt();
    // A text that does not parse gives an invalid time, which displayText treats as no shift.
    i._timeDiff = QTime::fromString(value("_timeDiff").toString(), QStringLiteral("hh:mm:ss"));
    i._bAdvance = ClockValues::flagOf(value("_bAdvance"));
}

void st_ClockMediaStru::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    saveInfo(node, info);
}

void st_ClockMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    loadInfo(node, info);
}

// ---- the item ------------------------------------------------------------------

VClockMediaItem::VClockMediaItem(int type, const QString& guid, const QString& name)
    : VCoreImageMediaItemBase(type, guid, name), m_record(std::dynamic_pointer_cast<st_ClockMediaStru>(m_info))
{
    if (!m_record) {
        // Without the registered record the settings still have a home.
        m_record = std::make_shared<st_ClockMediaStru>();
        m_record->name = m_info->name;
        m_record->type = type;
        m_record->resourceid = guid;
        // Both pointers must lead to the same record: applyDrawnSize writes the size through
        // m_info, while save fills the settings through m_record.
        m_info = m_record;
    }
}

// The copy lets a drawing work on one consistent set of settings without holding the lock while it
// paints.
st_ClockMediaStru::_ClockInfo VClockMediaItem::clockInfo() const
{
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    return m_settings;
}

QString VClockMediaItem::displayText(const st_ClockMediaStru::_ClockInfo& s, const QDateTime& now)
{
    // The time of day serves as a length: 01:30:00 becomes 5400 seconds. With one day as well,
    // noon on 2 May turns into 10:30 on 1 May when _bAdvance is set, and into 13:30 on 3 May when
    // it is not.
    const int diff = s._timeDiff.isValid() ? QTime(0, 0, 0).secsTo(s._timeDiff) : 0;
    QDateTime at = now;
    if (s._bAdvance)
        at = at.addDays(-s._iDayDiff).addSecs(-diff);
    else
        at = at.addDays(s._iDayDiff).addSecs(diff);
    // Follows each of the date, lunar and time parts, even when nothing comes after it, so a text
    // may end in a blank or a line break.
    const QString separator = s._bMultiLine ? QStringLiteral("\r\n") : QStringLiteral(" ");
    QString text = s._prefixStr;
    if (s._bDate)
        text += at.toString(s._fmtOfDate) + separator;
    if (s._bLunarDate) {
        // Taken from the shifted moment, so the lunar date agrees with the calendar date beside
        // it.
        const QDate d = at.date();
        text += VLunarDateConverter::yearText(d.year()) + VLunarDateConverter::lunarDateText(d.year(), d.month(), d.day()) +
                separator;
    }
    if (s._bTime)
        text += at.toString(s._fmtOfTime) + separator;
    if (s._bWeek) {
        // The program's language, not the system's locale (which "dddd" follows).
        text += weekdayName(at.date().dayOfWeek());
        if (s._bMultiLine)
            text += QStringLiteral("\r\n");
    }
    return text;
}

void VClockMediaItem::drawClock(QImage& out, const QDateTime& now) const
{
    const st_ClockMediaStru::_ClockInfo s = clockInfo();
    const QString text = displayText(s, now);
    // A one-pixel image gives the metrics the same 96 dpi as the final picture; measured for
    // another resolution, a font sized in points would not fit.
    QImage image = ClockValues::textImage(1, 1);
    const QFontMetrics metrics(s.font, &image);
    QString oneLine = text;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // The text is centred, so the extra 20 pixels leave 10 on the left and 10 on the right.
    // m_lastWidth starts at -1, which makes the first drawing count as a change of size.
    const int width = metrics.horizontalAdvance(oneLine) + 20;
    const int height = metrics.height() + 20;
    // A drawing as wide as the one before leaves the placements' size alone;
    // a wider or narrower one (a weekday ticked, a longer prefix) changes it.
    m_sizeChanged.store(width != m_lastWidth.exchange(width));
    image = ClockValues::textImage(width, height);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ClockValues::paintText(image, s._bkgColor, s._color, s.font, {{image.rect(), shown}});
    // Null when the text was too large for a picture; paintText has then done nothing, and
    // applyDrawnSize will keep the old size.
    out = image;
}

// Leaves the image as it came, so in a class without its own drawAt applySettings gets a null
// picture and the size stays.
void VClockMediaItem::drawAt(QImage&, const QDateTime&) const
{
}

// Blocks its caller for kPaceMs even when nothing is drawn, so a call from the user-interface
// thread would freeze it that long. A clock kind other than 1 gets a null image.
QImage VClockMediaItem::currentImage(bool) const
{
    QImage drawn;
    if (m_clockKind == 1)
        drawAt(drawn, QDateTime::currentDateTime());
    // Paces the engine's requests; the drawn picture is this call's own, so
    // nothing the main thread does meanwhile reaches it.
    QThread::msleep(kPaceMs);
    return drawn;
}

// Keeps the size in the record and in the working settings equal. It takes m_settingsMutex, so the
// caller must not hold it.
void VClockMediaItem::applyDrawnSize(const QImage& image)
{
    if (image.isNull())
        return;
    m_info->width = image.width();
    m_info->height = image.height();
    {
        std::lock_guard<std::mutex> locker(m_settingsMutex);
        m_settings._iWidth = image.width();
        m_settings._iHeight = image.height();
    }
}

void VClockMediaItem::applySettings(const st_ClockMediaStru::_ClockInfo& settings)
{
    {
        // The lock ends with this block because drawAt takes it again through clockInfo, and a
        // std::mutex locked twice by one thread would hang.
        std::lock_guard<std::mutex> locker(m_settingsMutex);
        m_settings = settings;
    }
    // Read before applyDrawnSize overwrites these fields; afterwards the comparison below would
    // find no difference.
    const QSize before(m_info->width, m_info->height);
    QImage image;
    drawAt(image, QDateTime::currentDateTime());
    applyDrawnSize(image);
    // The engine draws the clock on its own thread too, so the flag may already
    // have been cleared by a picture of the new size: a size other than the
    // record's also resizes the placements.
    const bool resized = !image.isNull() && image.size() != before;
    notifyUsers(m_sizeChanged.load() || resized);
}

void VClockMediaItem::onCoreEvent(VEngineObject* core, int code)
{
    if (code != pellumar::kStatusOpened) {
        VCoreImageMediaItemBase::onCoreEvent(core, code);
        return;
    }
    // The engine's size is that of the last picture it was handed, which
    // may have been drawn before the settings changed (the engine's thread
    // draws the clock too): taking it would shrink a box just widened.
    setInitState(InitReady);
}

void VClockMediaItem::save(VDataPack node)
{
    // applySettings leaves m_record->info alone, so the record has to catch up with the working
    // settings before the base class saves.
    m_record->info = clockInfo();
    VMediaItemBase::save(node);
}

VNumClockMediaItem::VNumClockMediaItem(const QString& guid) : VClockMediaItem(kMediaType, guid, tr("数字时钟"))
{
    // Set to 1 so that currentImage draws; with the initial 0 it would hand out null images.
    m_clockKind = 1;
    m_mimeType = QStringLiteral("vmedia/clock");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_clock2.png");
    m_kindColor = QColor(118, 188, 177, 255);
    {
        std::lock_guard<std::mutex> locker(m_settingsMutex);
        m_settings = st_ClockMediaStru::_ClockInfo::newClock();
    }
    QImage image;
    // The virtual call works here because this class's part is already under construction. In the
    // VClockMediaItem constructor it would reach the empty drawAt, and the new clock would have no
    // measured size.
    drawAt(image, QDateTime::currentDateTime());
    applyDrawnSize(image);
    m_record->info = clockInfo();
}

void VNumClockMediaItem::drawAt(QImage& out, const QDateTime& now) const
{
    drawClock(out, now);
}

VMediaItemBase* createNumClockMediaItem(VDataPack node)
{
    st_ClockMediaStru record;
    record.load(node);
    auto* item = new VNumClockMediaItem(record.resourceid);
    // Replaces the new-clock settings from the constructor. The saved width and height do not
    // last, because the text is measured again and the size of that drawing overwrites them.
    item->applySettings(record.info);
    // The operator's name for the clock is kept (a new clock's default otherwise).
    if (!record.name.trimmed().isEmpty())
        item->rename(record.name, false);
    return item;
}
