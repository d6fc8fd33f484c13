/*
 * Turns a time difference into text, draws that text into an image and hands the image to the
 * engine whenever it asks for a picture. The settings live twice: in the record that is saved and
 * loaded, and in a mutex-guarded working copy that drawing reads from the engine's thread.
 * Applying settings draws once to learn the picture size, and later requests advance a placement's
 * count state, draw again and pass a changed size back to the main thread. Locks nest in one
 * order: the item's lock, then the holder's lock, then the settings mutex.
 */
#include "media/countdownmediaitem.h"

#include "media/mediaengine.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/mediamanager.h"
#include "media/simulateclockinfo.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QThread>

namespace {

// Free function for the record's constructor below, which is outside the item class but needs the
// item's translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("VCountDownMediaItem", text);
}

}  // namespace

// Both kinds share one record type and one creator. The creator tells them apart by the saved
// _bCountDown flag, not by the type registered here.
void registerCountDownKinds()
{
    const auto makeInfo = [] { return std::make_shared<st_CountDownMediaStru>(); };
    // The count-up tile comes before the count-down one.
    registerMediaKind({.type = VCountDownMediaItem::kCountUpType,
                       .makeInfo = makeInfo,
                       .createItem = createCountDownMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "正计时"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_countdown2.png",
                       .generatesPicture = true});
    registerMediaKind({.type = VCountDownMediaItem::kCountDownType,
                       .makeInfo = makeInfo,
                       .createItem = createCountDownMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "倒计时"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_countdown.png",
                       .generatesPicture = true});
}

namespace {

// Used for writing and for reading the saved dates. Text in another form parses to an invalid
// date, which secondsBetween counts as 0.
const QString kDateForm = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QDateTime newYearOf(int year)
{
    return QDateTime::fromString(QString::number(year) + QStringLiteral("-01-01 00:00:00"), kDateForm);
}

// Pads to at least two digits and never cuts: 7 gives "07", 125 gives "125". Larger values occur
// when a bigger unit is hidden.
QString twoDigits(qint64 value)
{
    return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

// Negative when to lies before from. countText relies on this to notice that a count-down has run
// out.
qint64 secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return from.isValid() && to.isValid() ? from.secsTo(to) : 0;
}

}  // namespace

// ---- the record ----------------------------------------------------------------

st_CountDownMediaStru::_CountDownInfo::_CountDownInfo()
    : name(tr("倒计时1")),
      _prefixStr(tr("倒计时")),
      _strTargetDate(newYearOf(QDate::currentDate().year() + 1)),
      _strBeginDate(newYearOf(QDate::currentDate().year()))
{
}

// Compares all the settings except name, which belongs to the item. The drawn width and height
// take part, so two records with the same options but different picture sizes are unequal.
bool st_CountDownMediaStru::_CountDownInfo::operator==(const _CountDownInfo& o) const
{
    return _timingLength == o._timingLength && _prefixStr == o._prefixStr && font == o.font && _color == o._color &&
           _bkgColor == o._bkgColor && _iWidth == o._iWidth && _iHeight == o._iHeight && _bMultiLine == o._bMultiLine &&
           _bCountDown == o._bCountDown && _strTargetDate == o._strTargetDate && _strBeginDate == o._strBeginDate &&
           _bViewMode == o._bViewMode && _bRelative == o._bRelative && _iNum == o._iNum && _iUnit == o._iUnit &&
           _bDayShow == o._bDayShow && _bHourShow == o._bHourShow && _bMinuteShow == o._bMinuteShow &&
           _bSecShow == o._bSecShow;
}

// The attribute names must match those in loadInfo, or a setting falls back to its default on
// reload. The name is left out here. An invalid date is written as empty text and comes back
// invalid.
void st_CountDownMediaStru::saveInfo(VDataPack node, const _CountDownInfo& i)
{
    node.setAttribute(QStringLiteral("_timingLength"), i._timingLength);
    node.setAttribute(QStringLiteral("_prefixStr"), i._prefixStr);
    node.setAttribute(QStringLiteral("font"), fontToText(i.font));
    node.setAttribute(QStringLiteral("_color"), ClockValues::colorText(i._color));
    node.setAttribute(QStringLiteral("_bkgColor"), ClockValues::colorText(i._bkgColor));
    node.setAttribute(QStringLiteral("_iWidth"), i._iWidth);
    node.setAttribute(QStringLiteral("_iHeight"), i._iHeight);
    node.setAttribute(QStringLiteral("_bMultiLine"), i._bMultiLine);
    node.setAttribute(QStringLiteral("_bCountDown"), i._bCountDown);
    node.setAttribute(QStringLiteral("_strTargetDate"), i._strTargetDate.toString(kDateForm));
    node.setAttribute(QStringLiteral("_strBeginDate"), i._strBeginDate.toString(kDateForm));
    node.setAttribute(QStringLiteral("_bViewMode"), i._bViewMode);
    node.setAttribute(QStringLiteral("_bRelative"), i._bRelative);
    node.setAttribute(QStringLiteral("_iNum"), i._iNum);
    node.setAttribute(QStringLiteral("_iUnit"), i._iUnit);
    node.setAttribute(QStringLiteral("_bDayShow"), i._bDayShow);
    node.setAttribute(QStringLiteral("_bHourShow"), i._bHourShow);
    node.setAttribute(QStringLiteral("_bMinuteShow"), i._bMinuteShow);
    node.setAttribute(QStringLiteral("_bSecShow"), i._bSecShow);
}

// Works on a record that already holds its defaults, so the caller must pass a constructed one. A
// date key that is present but unreadable still replaces the default, with an invalid date.
void st_CountDownMediaStru::loadInfo(const VDataPack& node, _CountDownInfo& i)
{
    auto value = [&node](const char* key) { return node.attribute(QString::fromLatin1(key)); };
    auto has = [&node](const char* key) { return node.attributes().contains(QString::fromLatin1(key)); };
    // Keys a node lacks keep the values of a new record.
    if (has("_timingLength"))
        i._timingLength = value("_timingLength").toLongLong();
    if (has("_prefixStr"))
        i._prefixStr = value("_prefixStr").toString();
    if (has("font"))
        i.font = fontFromText(value("font").toString());
    if (has("_color"))
        i._color = ClockValues::colorOf(value("_color").toString());
    if (has("_bkgColor"))
        i._bkgColor = ClockValues::colorOf(value("_bkgColor").toString());
    if (has("_iWidth"))
        i._iWidth = value("_iWidth").toInt();
    if (has("_iHeight"))
        i._iHeight = value("_iHeight").toInt();
    // A new flag needs an entry here and a matching line in saveInfo.
    const std::pair<const char*, bool*> flags[] = {
        {"_bMultiLine", &i._bMultiLine}, {"_bCountDown", &i._bCountDown},   {"_bViewMode", &i._bViewMode},
        {"_bRelative", &i._bRelative},   {"_bDayShow", &i._bDayShow},       {"_bHourShow", &i._bHourShow},
        {"_bMinuteShow", &i._bMinuteShow}, {"_bSecShow", &i._bSecShow},
    };
    for (const auto& [key, field] : flags)
        if (has(key))
            *field = ClockValues::flagOf(value(key));
    if (has("_strTargetDate"))
        i._strTargetDate = QDateTime::fromString(value("_strTargetDate").toString(), kDateForm);
    if (has("_strBeginDate"))
        i._strBeginDate = QDateTime::fromString(value("_strBeginDate").toString(), kDateForm);
    if (has("_iNum"))
        i._iNum = value("_iNum").toInt();
    if (has("_iUnit"))
        i._iUnit = value("_iUnit").toInt();
}

void st_CountDownMediaStru::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    saveInfo(node, info);
}

void st_CountDownMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    loadInfo(node, info);
}

// ---- text and picture ----------------------------------------------------------

QString VCountDownMediaItem::countText(const st_CountDownMediaStru::_CountDownInfo& s, VCountState& c,
                                       const QDateTime& now)
{
    // secs is the number shown, while g only decides whether the zero text is used. They differ
    // just in a relative count-up that has passed its length.
    qint64 secs = 0;
    qint64 g = 0;
    if (s._bCountDown && s._bRelative) {
        // While running, the rest comes from the clock, not from counting pictures, so a late or
        // skipped picture causes no drift. With a reference time of 10:01:00 and now at 10:00:20,
        // secs is 40. The value is also held, so the text freezes there when running ends.
        if (c.running) {
            secs = secondsBetween(now, c.referenceTime);
            c.heldSeconds = secs;
        } else {
            secs = c.heldSeconds;
        }
        // A pending reset shows the full length but leaves heldSeconds as it was.
        if (c.resetPending && !c.running)
            secs = s._timingLength;
        g = secs;
    } else if (s._bCountDown) {
        // A count to a fixed date needs no state: pausing or resetting a placement does not change
        // it.
        secs = g = secondsBetween(now, s._strTargetDate);
    } else if (s._bRelative) {
        if (c.running) {
            g = secondsBetween(c.referenceTime, now);
            // The count-up stops at its length: with 60 set and 75 seconds passed, g is 75 and
            // secs stays 60.
            secs = qMin(g, s._timingLength);
            c.heldSeconds = secs;
        } else {
            secs = g = c.heldSeconds;
        }
        if (c.resetPending && !c.running)
            secs = g = 0;
    } else {
        secs = g = secondsBetween(s._strBeginDate, now);
    }

    // The comma is the separator drawCount splits on to fill its bands, so the two functions must
    // agree on it. In single-line mode it is empty and the text stays in one piece.
    const QString comma = s._bMultiLine ? QStringLiteral(",") : QString();
    QString text = s._prefixStr + comma;
    // Reached at zero and for negative values, so an overdue count-down stays at zero instead of
    // showing a minus sign. With hours, minutes and seconds shown and _bViewMode off, the text
    // ends in " 00:00:00".
    if (g < 1) {
        if (s._bDayShow)
            text += tr(" 0天") + comma;
        if (s._bHourShow)
            text += (s._bDayShow ? QString() : QStringLiteral(" ")) +
                    (s._bViewMode ? tr("00小时") : QStringLiteral("00:"));
        if (s._bMinuteShow)
            text += (s._bHourShow ? QString() : QStringLiteral(" ")) +
                    (s._bViewMode ? tr("00分钟") : QStringLiteral("00:"));
        if (s._bSecShow)
            text += (s._bMinuteShow ? QString() : QStringLiteral(" ")) +
                    (s._bViewMode ? tr("00秒") : QStringLiteral("00"));
        return text;
    }

    // A shown unit takes its share and passes on the remainder, so a hidden unit flows into the
    // next smaller one shown. For 90061 seconds with days hidden and the rest shown, this gives 25
    // hours, 1 minute and 1 second; with days shown it gives 1 day and 1 hour instead.
    qint64 rest = secs;
    qint64 days = 0, hours = 0, minutes = 0, seconds = 0;
    if (s._bDayShow) {
        days = rest / 86400;
        rest %= 86400;
    }
    if (s._bHourShow) {
        hours = rest / 3600;
        rest %= 3600;
    }
    if (s._bMinuteShow)
        minutes = rest / 60;
    // The minutes step does not reduce rest, so the modulo is needed when minutes are shown. When
    // they are hidden the seconds carry everything left: 125 is shown as 125, not 5.
    if (s._bSecShow)
        seconds = s._bMinuteShow ? rest % 60 : rest;

    if (s._bDayShow)
        text += QStringLiteral(" ") + QString::number(days) + tr("天") + comma;
    // _bViewMode picks unit words, otherwise colons are used: 3661 seconds with hours, minutes and
    // seconds shown ends in "01:01:01". A part gets a leading space when the next larger unit is
    // hidden, which sets the first part off from the prefix.
    if (s._bViewMode) {
        if (s._bHourShow)
            text += (s._bDayShow ? QString() : QStringLiteral(" ")) + QStringLiteral(" ") + twoDigits(hours) + tr("小时");
        if (s._bMinuteShow)
            text += (s._bHourShow ? QString() : QStringLiteral(" ")) + twoDigits(minutes) + tr("分钟");
        if (s._bSecShow)
            text += (s._bMinuteShow ? QString() : QStringLiteral(" ")) + twoDigits(seconds) + tr("秒");
    } else {
        if (s._bHourShow)
            text += (s._bDayShow ? QString() : QStringLiteral(" ")) + twoDigits(hours) + QStringLiteral(":");
        if (s._bMinuteShow)
            text += (s._bHourShow ? QString() : QStringLiteral(" ")) + twoDigits(minutes) + QStringLiteral(":");
        if (s._bSecShow)
            text += (s._bMinuteShow ? QString() : QStringLiteral(" ")) + twoDigits(seconds);
    }
    return text;
}

QImage VCountDownMediaItem::drawCount(const st_CountDownMediaStru::_CountDownInfo& s, const QString& text)
{
    // The 1x1 image only supplies a paint device, so the font is measured for the same kind of
    // image it is later painted on.
    QImage measure = ClockValues::textImage(1, 1);
    const QFontMetrics metrics(s.font, &measure);
    const int lineHeight = metrics.height();
    if (!s._bMultiLine) {
        // The 20 extra pixels in both directions leave a margin around the text.
        QImage image = ClockValues::textImage(metrics.horizontalAdvance(text) + 20, lineHeight + 20);
        ClockValues::paintText(image, s._bkgColor, s._color, s.font, {{image.rect(), text}});
        return image;
    }
    const QStringList sections = text.split(QLatin1Char(','));
    // The widest section decides the width, and starting at 1 keeps the image from having no
    // width.
    int width = 1;
    for (const QString& section : sections)
        width = qMax(width, metrics.horizontalAdvance(section) + 20);
    // The bands are the prefix, the days if shown, and the time. With a line height of 50 the
    // picture is 210 high for three bands or 140 for two, so a band is 70 either way, the line
    // height plus 20.
    const int bands = s._bDayShow ? 3 : 2;
    const int height = s._bDayShow ? 3 * lineHeight + 60 : 2 * lineHeight + 40;
    QImage image = ClockValues::textImage(width, height);
    const int band = height / bands;
    QList<QPair<QRect, QString>> parts;
    // The second condition keeps sections.at(i) in range for text with fewer commas than bands.
    for (int i = 0; i < bands && i < sections.size(); ++i)
        parts.append({QRect(0, i * band, width, band), sections.at(i)});
    ClockValues::paintText(image, s._bkgColor, s._color, s.font, parts);
    return image;
}

// ---- the item ------------------------------------------------------------------

QString VCountDownMediaItem::defaultCountName(int type)
{
    const bool down = type == kCountDownType;
    const QString word = down ? tr("倒计时") : tr("正计时");
    QList<VMediaItemBase*> items;
    if (VMediaManager::exists())
        VMediaManager::instance()->getMediaItemsByType(type, items);
    if (items.isEmpty())
        return down ? tr("倒计时1") : tr("正计时1");
    // The names of this kind's items are gathered first, so that gaps left by deleted or renamed
    // items can be reused: with 倒计时1 and 倒计时3 present the result is 倒计时2.
    QSet<QString> names;
    for (VMediaItemBase* item : items)
        if (item->type() == type)
            names.insert(item->name());
    // The loop ends because the set is finite: it needs at most one try more than there are names.
    for (int n = 1;; ++n) {
        const QString candidate = word + QString::number(n);
        if (!names.contains(candidate))
            return candidate;
    }
}

// m_record and m_info must point to the same object, so that the settings and the general item
// data are saved together. The body fills in the defaults of the kind and ends by drawing once.
VCountDownMediaItem::VCountDownMediaItem(const QString& guid, int kind, const QString& name)
    : VCoreFileMediaItemBase(kind == 1 ? kCountDownType : kCountUpType, guid, QString()),
      m_record(std::dynamic_pointer_cast<st_CountDownMediaStru>(m_info))
{
    const bool down = kind == 1;
    // If the base made a record of another type, it is replaced by one of the right type that
    // takes over the type and the id, both of which are needed below and on saving.
    if (!m_record) {
        m_record = std::make_shared<st_CountDownMediaStru>();
        m_record->type = m_info->type;
        m_record->resourceid = guid;
        m_info = m_record;
    }
    m_mimeType = down ? QStringLiteral("vmedia/countdown") : QStringLiteral("vmedia/positivetime");
    m_iconPath = down ? QStringLiteral(":/mediaitem/Resources/mediaItem/icon_countdown.png")
                      : QStringLiteral(":/mediaitem/Resources/mediaItem/icon_countdown2.png");
    m_kindColor = down ? QColor(150, 100, 100, 255) : QColor(74, 111, 111, 255);
    // A name of blanks counts as empty and gets a default; a longer one is cut to 128 characters.
    m_info->name = name.trimmed().isEmpty() ? defaultCountName(m_info->type) : name.left(128);
    m_info->duration = 60000;
    m_defaultPlayProperty.llPlayTime = 60000;

    st_CountDownMediaStru::_CountDownInfo settings;
    settings.name = m_info->name;
    settings._prefixStr = down ? tr("倒计时") : tr("正计时");
    settings._bCountDown = down;
    settings.font = QFont(QCoreApplication::translate("VClockMediaItem", "微软雅黑"), 40, 20, false);
    settings._color = QColor(Qt::white);
    // Alpha 0 makes the default background fully transparent.
    settings._bkgColor = QColor(0, 0, 0, 0);
    QImage measure = ClockValues::textImage(1, 1);
    settings._iHeight = QFontMetrics(settings.font, &measure).height() + 20;
    m_info->width = settings._iWidth;
    m_info->height = settings._iHeight;
    m_record->info = settings;
    // Replaces the provisional size set above with that of a picture really drawn, and fills
    // m_settings, from which all later drawing reads.
    applySettings(settings);
}

// The name in m_settings may be out of date after a rename, so it is replaced by the item's
// current one.
st_CountDownMediaStru::_CountDownInfo VCountDownMediaItem::countInfo() const
{
    st_CountDownMediaStru::_CountDownInfo copy = drawnSettings();
    copy.name = m_info->name;
    return copy;
}

// Returns a copy so that the mutex is not held during the slow drawing, and a picture never mixes
// old and new settings.
st_CountDownMediaStru::_CountDownInfo VCountDownMediaItem::drawnSettings() const
{
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    return m_settings;
}

// May change state, because countText stores the held seconds in it. Pass a copy if the
// placement's own count must stay untouched.
QImage VCountDownMediaItem::drawForState(VCountState& state) const
{
    const st_CountDownMediaStru::_CountDownInfo s = drawnSettings();
    return drawCount(s, countText(s, state, QDateTime::currentDateTime()));
}

// Writes m_info without a lock, so it belongs on the main thread. It does not rename the item: a
// name in settings is ignored by countInfo.
void VCountDownMediaItem::applySettings(const st_CountDownMediaStru::_CountDownInfo& settings)
{
    {
        // This lock must end before drawForState, which locks the same non-recursive mutex again.
        std::lock_guard<std::mutex> locker(m_settingsMutex);
        m_settings = settings;
    }
    // Stand-by state for an item without users. It runs but has an invalid reference time, so a
    // relative count is measured by its zero text.
    VCountState state;
    state.heldSeconds = 60;
    state.running = true;
    VCountStateHolder* first = nullptr;
    const QList<VCoreMediaUser*> users = allUsers();
    if (!users.isEmpty())
        first = dynamic_cast<VCountStateHolder*>(users.first());
    // Works on a copy of the first user's state, so measuring does not advance that user's count.
    if (first)
        state = first->countState();
    const QImage image = drawForState(state);
    if (!image.isNull()) {
        {
            std::lock_guard<std::mutex> locker(m_settingsMutex);
            m_settings._iWidth = image.width();
            m_settings._iHeight = image.height();
        }
        m_info->width = image.width();
        m_info->height = image.height();
    }
    notifyUsers(false);
}

VEngineObject* VCountDownMediaItem::acquireCore(VCoreMediaUser* user)
{
    VEngineObject* core = VCoreMediaCreator::acquireCore(user);
    if (!core)
        return nullptr;
    if (auto* holder = dynamic_cast<VCountStateHolder*>(user)) {
        const qint64 length = countInfo()._timingLength;
        const bool down = countsDown();
        // Starts the count afresh: with a length of 60 at 10:00:00, a count-down gets 10:01:00 as
        // its reference and holds 60, while a count-up gets 10:00:00 and holds 0. The running flag
        // is left as the holder set it.
        holder->updateCountState([&](VCountState& c) {
            const QDateTime now = QDateTime::currentDateTime();
            c.referenceTime = down ? now.addSecs(length) : now;
            c.heldSeconds = down ? length : 0;
        });
    }
    return core;
}

// The base goes first, since only afterwards does m_cores tell whether the object is gone. While
// it remains, its picture must stay because the engine may still read the pixels. From then on
// core serves only as a map key and is not dereferenced.
void VCountDownMediaItem::releaseCore(VCoreMediaUser* user, VEngineObject* core)
{
    VMediaItemBase::releaseCore(user, core);
    bool gone = false;
    {
        QReadLocker locker(&m_lock);
        gone = m_cores.find(core) == m_cores.end();
    }
    if (gone) {
        // The engine object is closed: its thread asks no more.
        std::lock_guard<std::mutex> locker(m_handedMutex);
        m_handed.erase(core);
    }
}

// Opens a memory image of the size last recorded, so applySettings must have run before; the
// constructor sees to that. Returns 1 if there is no engine or core is not a file object.
int VCountDownMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    return engine->openMemoryImage(core, m_info->name, m_info->width, m_info->height, 1, 0);
}

void VCountDownMediaItem::onCoreEvent(VEngineObject* core, int code)
{
    auto* engine = VMediaEngine::current();
    switch (code) {
    case pellumar::kStatusOpened: {
        // A split item keeps its own size and aspect, but still becomes ready below.
        if (!isSplit()) {
            int width = 0, height = 0;
            float aspect = m_info->aspect;
            if (engine && core)
                engine->videoInfo(core, width, height, aspect);
            // An aspect near zero counts as unknown and becomes 1.
            m_info->aspect = aspect < 0.001f ? 1.0f : aspect;
            // Without a report the sizes stay 0 and the old ones are kept. The placements are
            // refitted only after a real change.
            if (width > 0 && height > 0 && (width != m_info->width || height != m_info->height)) {
                m_info->width = width;
                m_info->height = height;
                refitUsers(false, core);
            }
        }
        setInitState(InitReady);
        break;
    }
    case pellumar::kStatusOpenFailed:
        setInitState(InitFailed);
        break;
    // Takes over the reported size as on opening, but without refitting the placements.
    case pellumar::kStatusPausing:
    case pellumar::kStatusPaused:
        if (!isSplit() && engine && core) {
            int width = 0, height = 0;
            float aspect = m_info->aspect;
            engine->videoInfo(core, width, height, aspect);
            if (width > 0 && height > 0) {
                m_info->width = width;
                m_info->height = height;
            }
            m_info->aspect = aspect < 0.001f ? 1.0f : aspect;
        }
        break;
    default:
        break;
    }
}

void VCountDownMediaItem::refitUsers(bool first, VEngineObject* core)
{
    for (VCoreMediaUser* user : usersOfCore(core))
        user->onMediaSizeChanged(this, first);
}

void VCountDownMediaItem::produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool)
{
    QImage image;
    {
        // Users leave only under the write lock: while this is held they live.
        QReadLocker locker(&m_lock);
        // The object may have been released since the engine asked. The request is then left
        // unfilled.
        const auto it = m_cores.find(core);
        if (it == m_cores.end() || it->second.isEmpty())
            return;
        auto* first = dynamic_cast<VCountStateHolder*>(it->second.first());
        if (!first)
            return;
        VCountState state;
        // Drawing happens under the holder's lock, so a start, pause or reset on the main thread
        // cannot fall between reading and storing the state. It takes m_settingsMutex inside, so
        // never call updateCountState while holding that mutex.
        first->updateCountState([&](VCountState& c) {
            image = drawForState(c);
            state = c;
        });
        // Further users of the same object see the same picture, so they take over the count it
        // was drawn from.
        for (VCoreMediaUser* user : it->second)
            if (auto* other = dynamic_cast<VCountStateHolder*>(user); other && other != first)
                other->updateCountState([&state](VCountState& c) { c = state; });
    }
    if (image.isNull())
        return;
    {
        std::lock_guard<std::mutex> locker(m_settingsMutex);
        m_settings._iWidth = image.width();
        m_settings._iHeight = image.height();
    }
    // The record and the placements follow a new size on the main thread.
    const QSize size = image.size();
    // m_info belongs to the main thread, so this thread does not write it. By the time the call
    // runs, core may be closed, which followDrawnSize checks.
    onMainThreadWhileAlive(this, false, [size, core](VCountDownMediaItem* item) { item->followDrawnSize(size, core); });
    {
        // Filled from the stored picture, since the local image ends with this call and the engine
        // copies the pixels later. Storing it drops the picture of this object's previous request.
        std::lock_guard<std::mutex> locker(m_handedMutex);
        QImage& handed = m_handed[core];
        handed = image;
        fillStillImageRequest(request, handed);
    }
    // Limits an object to about three pictures a second. It waits after the locks are released, so
    // releasing or editing is not held up.
    QThread::msleep(kPaceMs);
}

void VCountDownMediaItem::followDrawnSize(const QSize& size, VEngineObject* core)
{
    if (size.width() == m_info->width && size.height() == m_info->height)
        return;
    m_info->width = size.width();
    m_info->height = size.height();
    // core is only looked up here, never dereferenced, as it may have been released meanwhile. The
    // lock is given back before the users are called.
    QReadLocker locker(&m_lock);
    const bool held = m_cores.find(core) != m_cores.end();
    locker.unlock();
    if (held)
        refitUsers(false, core);
}

// The record's settings go stale while the item is edited and drawn, so they are refreshed before
// the base writes.
void VCountDownMediaItem::save(VDataPack node)
{
    m_record->info = countInfo();
    VMediaItemBase::save(node);
}

// The record here is temporary: it supplies the id, kind, name and settings for an item that makes
// its own. A node without _bCountDown becomes a count-down, the default of a new record.
VMediaItemBase* createCountDownMediaItem(VDataPack node)
{
    st_CountDownMediaStru record;
    record.load(node);
    // The operator's name survives the reload; a nameless node gets the next free default.
    auto* item = new VCountDownMediaItem(record.resourceid, record.info._bCountDown ? 1 : 0, record.name);
    // Replaces the constructor's defaults with the saved settings and measures the picture again.
    item->applySettings(record.info);
    return item;
}
