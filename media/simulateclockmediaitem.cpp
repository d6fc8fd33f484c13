/*
 * Keeps the settings of one clock, paints its face on request and stores the settings in a project
 * node. Three things work on shared state: the timer raises m_dirty, currentImage takes it down
 * and paints, and applySettings replaces m_settings under the mutex. Painting and saving both work
 * on a copy from clockInfo, so neither holds the lock for long. A saved clock comes back through
 * createSimClockMediaItem, which hands the node's attributes to loadClockSettings.
 */
#include "media/simulateclockmediaitem.h"

#include "media/analogclockpainter.h"
#include "media/clockmediaitem.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

void registerSimClockKind()
{
    registerMediaKind({.type = VSimulateClockMediaItem::kMediaType,
                       .createItem = createSimClockMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "模拟时钟"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_clock.png",
                       .generatesPicture = true});
}

namespace {

// The 32 bits of the ARGB value are written as a signed decimal: opaque red, 0xffff0000, becomes
// "-65536". colorOfNumber relies on that sign.
QString colorNumber(const VColorRecord& color)
{
    return QString::number(qint32(clockColor(color).rgba()));
}

VColorRecord colorOfNumber(const QVariant& value)
{
    // toInt reads the signed form and the cast restores the bits, so "-65536" is 0xffff0000 again.
    // fromRgba is needed to keep the alpha byte. An empty text or one that is no int gives 0,
    // which is fully transparent black.
    return clockColorRecord(QColor::fromRgba(QRgb(quint32(value.toString().toInt()))));
}

}  // namespace

VSimulateClockMediaItem::VSimulateClockMediaItem(const QString& guid)
    : VCoreImageMediaItemBase(kMediaType, guid, QCoreApplication::translate("VSimulateClockMediaItem", "模拟时钟"))
{
    m_mimeType = QStringLiteral("vmedia/simulateClock");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_clock.png");
    m_kindColor = QColor(161, 153, 122, 255);
    // The announced size must match the picture currentImage paints, so both come from kFaceSide.
    m_info->width = kFaceSide;
    m_info->height = kFaceSide;
    // The item is the timer's parent, so the timer goes with it and cannot fire into a deleted
    // item.
    m_tick = new QTimer(this);
    connect(m_tick, &QTimer::timeout, this, &VSimulateClockMediaItem::onTick);
    m_tick->start(kTickMs);
}

void VSimulateClockMediaItem::onTick()
{
    // No painting happens here; ticks that pass without a picture request fold into one stale
    // mark.
    m_dirty.store(true);
}

st_SimulateClockMediaStru::_SimulateClockInfo VSimulateClockMediaItem::clockInfo() const
{
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    return m_settings;
}

void VSimulateClockMediaItem::applySettings(const st_SimulateClockMediaStru::_SimulateClockInfo& info)
{
    // The lock covers all the fields, so a painter never sees half old and half new settings.
    // m_dirty is not touched: a caller that wants the change before the next tick has to raise it,
    // as loadClockSettings does.
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    m_settings.font = info.font;
    m_settings.hourHandColor = info.hourHandColor;
    m_settings.minuteHandColor = info.minuteHandColor;
    m_settings.secondHandColor = info.secondHandColor;
    m_settings.secondPointColor = info.secondPointColor;
    m_settings.minutePointColor = info.minutePointColor;
    m_settings.fixedText = info.fixedText;
    m_settings.backColor = info.backColor;
    m_settings.fontColor = info.fontColor;
    m_settings.state = info.state;
}

QImage VSimulateClockMediaItem::currentImage(bool force) const
{
    // Only the request that takes the stale mark draws; the others hand out nothing.
    const bool stale = m_dirty.exchange(false);
    // A forced request also takes the mark above, so the next unforced one gets a null image until
    // m_dirty is raised again.
    if (!stale && !force)
        return QImage();
    QImage face = ClockValues::textImage(kFaceSide, kFaceSide);
    face.fill(0);
    // The copy is taken after the mark was cleared. Settings that arrive later are missing from
    // this face, but the next mark brings them in.
    const st_SimulateClockMediaStru::_SimulateClockInfo settings = clockInfo();
    QPainter painter(&face);
    paintAnalogClock(painter, settings);
    // Painting has to be finished before the image is handed out, since the painter still exists
    // when the return value is made.
    painter.end();
    return face;
}

void VSimulateClockMediaItem::save(VDataPack node)
{
    VMediaItemBase::save(node);
    const st_SimulateClockMediaStru::_SimulateClockInfo s = clockInfo();
    // One bit per style: 1 bold, 2 italic, 4 underline. A bold underlined font gives 5, which
    // loadClockSettings takes apart with the same bits.
    const int fontState = (s.font.bold() ? 1 : 0) | (s.font.italic() ? 2 : 0) | (s.font.underline() ? 4 : 0);
    node.setAttribute(QStringLiteral("s_family"), s.font.family());
    node.setAttribute(QStringLiteral("s_pointSize"), QString::number(s.font.pointSize()));
    node.setAttribute(QStringLiteral("s_fontState"), QString::number(fontState));
    node.setAttribute(QStringLiteral("s_fontColor"), colorNumber(s.fontColor));
    node.setAttribute(QStringLiteral("s_backColor"), colorNumber(s.backColor));
    node.setAttribute(QStringLiteral("s_fixedText"), s.fixedText);
    node.setAttribute(QStringLiteral("s_hourHandColor"), colorNumber(s.hourHandColor));
    node.setAttribute(QStringLiteral("s_minuteHandColor"), colorNumber(s.minuteHandColor));
    node.setAttribute(QStringLiteral("s_minutePointColor"), colorNumber(s.minutePointColor));
    node.setAttribute(QStringLiteral("s_secondHandColor"), colorNumber(s.secondHandColor));
    node.setAttribute(QStringLiteral("s_secondPointColor"), colorNumber(s.secondPointColor));
    node.setAttribute(QStringLiteral("s_state"), QString::number(s.state));
}

void VSimulateClockMediaItem::loadClockSettings(const QMap<QString, QVariant>& a)
{
    // Each field of this fresh record is overwritten below, so a missing key does not keep the
    // record's default: a colour is read as number 0 and state becomes 0. Only the point size has
    // a fallback.
    st_SimulateClockMediaStru::_SimulateClockInfo s;
    s.font.setFamily(a.value(QStringLiteral("s_family")).toString());
    const int pointSize = a.value(QStringLiteral("s_pointSize")).toString().toInt();
    // QFont refuses sizes of 0 or less, and pointSize() is -1 for a font set in pixels, so such a
    // saved value turns into 40.
    s.font.setPointSize(pointSize > 0 ? pointSize : 40);
    const int fontState = a.value(QStringLiteral("s_fontState")).toString().toInt();
    s.font.setBold(fontState & 1);
    s.font.setItalic(fontState & 2);
    s.font.setUnderline(fontState & 4);
    s.fontColor = colorOfNumber(a.value(QStringLiteral("s_fontColor")));
    s.backColor = colorOfNumber(a.value(QStringLiteral("s_backColor")));
    s.hourHandColor = colorOfNumber(a.value(QStringLiteral("s_hourHandColor")));
    s.minuteHandColor = colorOfNumber(a.value(QStringLiteral("s_minuteHandColor")));
    s.minutePointColor = colorOfNumber(a.value(QStringLiteral("s_minutePointColor")));
    s.secondHandColor = colorOfNumber(a.value(QStringLiteral("s_secondHandColor")));
    s.secondPointColor = colorOfNumber(a.value(QStringLiteral("s_secondPointColor")));
    s.fixedText = a.value(QStringLiteral("s_fixedText")).toString();
    s.state = a.value(QStringLiteral("s_state")).toString().toInt();
    applySettings(s);
    // The mark comes after the settings. Raised earlier, it could be used up by a request that
    // still paints the old ones.
    m_dirty.store(true);
}

VMediaItemBase* createSimClockMediaItem(VDataPack node)
{
    auto* item = new VSimulateClockMediaItem(node.attribute(QStringLiteral("resourceid")).toString());
    QMap<QString, QVariant> attributes;
    for (const auto& [key, value] : node.attributes())
        attributes.insert(key, value);
    item->loadClockSettings(attributes);
    // The operator's name for the clock is kept (a new clock's default otherwise).
    const QString name = node.attribute(QStringLiteral("name")).toString();
    // A name of blanks alone counts as no name; otherwise the name is passed on untrimmed.
    if (!name.trimmed().isEmpty())
        item->rename(name, false);
    return item;
}
