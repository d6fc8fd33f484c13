/*
 * Builds the progress widgets of one file item and keeps them in step with the engine. The
 * constructor fills an info record from the file item and its medium, builds the widgets from it
 * and subscribes to the message bus. After that the timer reads positions, signals of the file
 * item and its medium bring play states and colours, and bus messages arrive in customEvent().
 * User input runs the other way: a click on a play button becomes a deferred command, a drag
 * becomes seekedSignal. followPlayback() and settle() choose the timer's pace, and m_settling
 * tells onTimeOut() whether it may stop the timer. m_current, set by drags and engine reports,
 * decides whether a click switches entries or toggles the current one.
 */
#include "panels/properties/playprogressrow.h"

#include "commands/programfileplayback.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/timergrid.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "engine/playrecords.h"
#include "media/coremedia.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/playlistengine.h"
#include "media/playlistmediaitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/renderrect.h"
#include "panels/properties/playprogresscontrol.h"

#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Video, picture, play list, web page: the kinds with a wide thumbnail.
constexpr int kWideThumbKinds = 0x1405;
// Video, audio, play list: the kinds whose position can be chosen.
constexpr int kSeekableKinds = 0x403;
// Compared for equality in fillFromFile(), while the sets around it are tested as bit masks. The
// same bit is part of both sets above.
constexpr int kPlayListKind = 0x400;
// Video, audio: the entry kinds whose position can be chosen.
constexpr int kSeekableEntryKinds = 0x3;

// Change codes of bus 1270 that the row follows.
constexpr int kPlayModeChanged = 2;
// This code only enables or disables the widgets; the three others refill their records through
// refreshInfo().
constexpr int kLockChanged = 1024;
constexpr int kPlayTimesChanged = 2048;
constexpr int kRecordApplied = 0x8000;

// Read anew at each call, so a changed setting reaches existing widgets at the next
// applyPlayState(). The widgets take the opposite flag (count up), hence the negation at the
// callers.
bool countingDown()
{
    return VConfiger::instance()->getBool(QStringLiteral("ProgressCountdown"));
}

}  // namespace

// The order of the steps counts: settle() needs the timer and the widgets, buildRows() needs
// m_media, and mediaStateChanged() at the end colours widgets that must exist by then.
VPlayProgressItem::VPlayProgressItem(VProgramFileItemBase* item, QWidget* parent) : QWidget(parent), m_item(item)
{
    setObjectName(QStringLiteral("VPlayProgressItem"));
    resize(375, 25);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the dark background set below would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#VPlayProgressItem{background:#1d1d1d;}\n"
                                 "QPushButton#btn_Arrow{ background:#1d1d1d; }\n"
                                 "QLabel{background:#1d1d1d;color:#969AA6;}"));
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout_item"));
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // On the grid of the other rows' timers: all rows refresh in one wake-up.
    // It runs while the file plays; otherwise only until the position stands
    // still (see settle()).
    m_timer = new QTimer(this);
    VTimerGrid::attach(m_timer);
    connect(m_timer, &QTimer::timeout, this, &VPlayProgressItem::onTimeOut);
    VTimerGrid::setInterval(m_timer, kIdleIntervalMs);

    // With a dead file item m_media stays null, fillFromFile() then fails and the row is left
    // without widgets.
    if (fileAlive())
        m_media = VMediaManager::instance()->getMediaItem(m_item->record().resourceid);
    buildRows();
    settle();
    if (fileAlive()) {
        connect(m_item, &VProgramFileItemBase::playStateChanged, this, &VPlayProgressItem::onPlayStateChanged);
        // Queued, so the slot runs from the event loop once the emitting code has returned, not in
        // the middle of the medium's own update.
        if (m_media)
            connect(m_media, &VMediaItemBase::thumbnailChangedSignal, this, &VPlayProgressItem::onItemThumbChanged,
                    Qt::QueuedConnection);
    }
    VMsgEngine* bus = VMsgEngine::instance();
    // These ids match the branches of customEvent(); a new message needs an entry in both places.
    for (int id : {int(MsgId::FileItemPropertyChanged), int(MsgId::PlaylistEntryPlaying), int(MsgId::PlaylistFinished),
                   int(MsgId::PlaylistPaused), int(MsgId::ReplaceBegin), int(MsgId::MediaItemChanged),
                   int(MsgId::PreplanPreOpen)})
        bus->subscribe(this, id);
    // The signals connected in buildRows() report later changes only, so a medium that is already
    // missing or failed has to be coloured here.
    mediaStateChanged();
}

// The widgets and the timer are child objects and go with the QWidget base after this body, so the
// list is emptied and nothing in it is deleted.
VPlayProgressItem::~VPlayProgressItem()
{
    m_timer->stop();
    m_widgets.clear();
    m_item = nullptr;
    // m_media is a QPointer and reads null once the medium has been destroyed.
    if (m_media)
        disconnect(m_media, nullptr, this, nullptr);
    VMsgEngine::instance()->unsubscribeAll(this);
}

// m_item is a raw pointer that the death of the file item does not reset, so a non-null value
// proves nothing. Ask here before dereferencing it; comparing addresses needs no check.
bool VPlayProgressItem::fileAlive() const
{
    return m_item && VSafeObjectRegistry::instance().isAlive(m_item);
}

// Goes by the widget that was built, not by the kind of the medium: it is false until buildRows()
// has made the list's widget and again after clear().
bool VPlayProgressItem::isPlayList() const
{
    return m_playlistWidget != nullptr;
}

QList<VUILIB::VProgressWidget*> VPlayProgressItem::progressWidgets() const
{
    // The list's own widget is not part of m_widgets and is put in front here. Loops that must
    // spare it run over m_widgets directly.
    QList<VUILIB::VProgressWidget*> all;
    if (m_playlistWidget)
        all << m_playlistWidget;
    return all + m_widgets;
}

// Entry numbers can have gaps, so they must not be used as indexes into m_widgets. With entries 0,
// 1 and 2 where 1 has no medium, the map holds 0 and 2, and m_widgets.at(1) is the widget of entry
// 2.
VUILIB::VProgressWidget* VPlayProgressItem::entryWidget(int entry) const
{
    const auto it = m_entryWidgets.find(entry);
    return it == m_entryWidgets.end() ? nullptr : it->second;
}

int VPlayProgressItem::entryAtListTime(const VPlayListMediaItem& list, qint64 time) const
{
    // The list time runs over the entries that play: an entry whose medium is
    // gone (no widget) takes no time, as in the list time of an entry's drag.
    const QList<VPlayListMediaItem::EntryPtr> entries = list.entries();
    qint64 total = 0;
    int last = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (!entryWidget(i))
            continue;
        last = i;
        total += entries.at(i)->playTime;
        // The end of an entry still belongs to it. With play times of 1000, 2000 and 3000 ms, time
        // 1000 gives entry 0, 1001 gives entry 1, and 9000 runs past the end and gives the last
        // entry, 2. If entry 1 had no widget, 1500 would give entry 2.
        if (total >= time)
            return i;
    }
    return last;
}

// The cast yields null for an ordinary medium as well as for one that has been destroyed.
VPlayListMediaItem* VPlayProgressItem::playListMedia() const
{
    return qobject_cast<VPlayListMediaItem*>(m_media.data());
}

// Asked anew at each use instead of being stored, because the file item's engine object can change
// between calls. A non-null result also tells the caller that the file item is alive.
VEngineObject* VPlayProgressItem::enginePlayList() const
{
    if (!fileAlive())
        return nullptr;
    VPlayListEngine* lists = VPlayListEngine::current();
    VEngineObject* core = m_item->engineMedia();
    return lists && core && lists->isPlayList(core) ? core : nullptr;
}

VUILIB::VProgressWidget* VPlayProgressItem::firstWidget() const
{
    // value(0) gives null on an empty list, so callers test the result instead of the list.
    return m_playlistWidget ? m_playlistWidget : m_widgets.value(0);
}

int VPlayProgressItem::refreshInterval() const
{
    return VTimerGrid::interval(m_timer);
}

bool VPlayProgressItem::refreshing() const
{
    return m_timer->isActive();
}

// Clearing m_settling keeps onTimeOut() from stopping the timer when two readings agree, which
// could otherwise happen during play while the position has not moved yet.
void VPlayProgressItem::followPlayback()
{
    m_settling = false;
    VTimerGrid::start(m_timer, kPlayingIntervalMs);
}

void VPlayProgressItem::settle()
{
    // The position is read now and then at the idle pace until two readings
    // agree: a seek or a pause that the engine finishes a little later still
    // shows, and a file that stands still costs no wake-ups.
    m_settling = true;
    // Emptied so that the first reading has nothing old to agree with; a position left from an
    // earlier round would end the settling at once.
    m_lastPositions.clear();
    onTimeOut();
    // onTimeOut() may have ended the settling already: the file item is dead, or no position could
    // be read (no widgets, or no engine play list) and two empty lists agree. Starting the timer
    // then would only cause idle wake-ups.
    if (m_settling)
        VTimerGrid::start(m_timer, kIdleIntervalMs);
}

// Returns false before touching info when the file item is dead or its medium is gone, so the
// caller's record stays as it was. On success offsetTime is 0, and a caller that wants to keep the
// position must save it first, as refreshInfo() does.
bool VPlayProgressItem::fillFromFile(VUILIB::_ProgressInfo& info)
{
    if (!fileAlive() || !m_media)
        return false;
    const st_ProgramFileStru& r = m_item->record();
    const int type = m_item->mediaType();
    // 1 marks a play list, 0 an ordinary file and, in fillFromEntry(), 2 an entry. buildRows()
    // uses this value to decide whether entry widgets follow.
    info.type = type == kPlayListKind ? 1 : 0;
    info.index = 0;
    info.name = r.name;
    info.resourceId = r.resourceid;
    info.textColor = Qt::white;
    // Clamped before the cast to unsigned: -1 would otherwise become 18446744073709551615. The
    // other times are treated the same way.
    info.startTime = std::uint64_t(std::max<qint64>(r.starttime, 0));
    // 64-bit milliseconds all the way: lengths of a day and more are kept whole.
    info.endTime = std::uint64_t(std::max<qint64>(m_item->playDuration(), 0));
    info.offsetTime = 0;
    info.playTime = std::uint64_t(std::max<qint64>(r.playtime, 0));
    info.loop = r.loop;
    info.loopCount = r.playMode == PlayModeCount ? r.playCount : 0;
    m_thumbnail = m_media->thumbnail();
    info.thumbnail = &m_thumbnail;
    info.thumbnailWidth = (type & kWideThumbKinds) ? 60 : 30;
    info.thumbnailHeight = 30;
    info.icon = QPixmap();
    info.iconPath = m_media->iconPath();
    // A kind outside kSeekableKinds, such as 0x4, becomes playable only through a play mode that
    // gives it a fixed length or a count.
    info.playable = (type & kSeekableKinds) || r.playMode == PlayModeFixedLength || r.playMode == PlayModeCount;
    info.locked = m_item->isLocked();
    info.leftMargin = 0;
    return true;
}

// The entry counterpart of fillFromFile(): false for a number out of range or an entry without a
// medium, with info untouched. Name, length and start come from the entry's medium, while the play
// time comes from the list's entry and the lock from the file item.
bool VPlayProgressItem::fillFromEntry(VUILIB::_ProgressInfo& info, int entry)
{
    VPlayListMediaItem* list = playListMedia();
    if (!list || !fileAlive())
        return false;
    const QList<VPlayListMediaItem::EntryPtr> entries = list->entries();
    if (entry < 0 || entry >= entries.size())
        return false;
    VMediaItemBase* media = entries.at(entry)->media;
    if (!media)
        return false;
    info.type = 2;
    info.index = entry;
    info.name = media->name();
    info.resourceId = media->guid();
    info.textColor = Qt::white;
    info.startTime = std::uint64_t(std::max<qint64>(media->previewPosition(), 0));
    info.endTime = std::uint64_t(std::max<qint64>(media->info().duration, 0));
    info.offsetTime = 0;
    info.playTime = std::uint64_t(std::max<qint64>(entries.at(entry)->playTime, 0));
    info.loop = false;
    info.loopCount = 0;
    // The record gets the address of the map's element. A std::map keeps its elements in place
    // when others are added, so addresses handed out for earlier entries stay valid; a growing
    // vector would move them.
    m_entryThumbnails[entry] = media->thumbnail();
    info.thumbnail = &m_entryThumbnails[entry];
    info.thumbnailWidth = 60;
    info.thumbnailHeight = 30;
    info.icon = QPixmap();
    info.iconPath = list->iconPath();
    info.playable = (media->type() & kSeekableEntryKinds) && media->initState() != InitFailed;
    info.locked = m_item->isLocked();
    info.leftMargin = 15;
    return true;
}

// The widgets share these slots, which find out through sender() which one was used. The unfold
// signal is connected apart, in buildRows(), for the first widget alone.
void VPlayProgressItem::connectWidget(VUILIB::VProgressWidget* widget)
{
    connect(widget, &VUILIB::VProgressWidget::setCurPlayTime, this, &VPlayProgressItem::onSetCurPlayTime);
    connect(widget, &VUILIB::VProgressWidget::playCtrlBtnClicked, this, &VPlayProgressItem::onPlayCtrlBtnClicked);
}

// Runs once, from the constructor. refreshInfo() later refills the widgets made here but adds and
// removes none, so the set of entry widgets stays that of the list at this moment.
void VPlayProgressItem::buildRows()
{
    VUILIB::_ProgressInfo info;
    if (!fillFromFile(info))
        return;
    auto* widget = new VUILIB::VProgressWidget(info, false, this, !countingDown());
    if (m_media) {
        // Only the file's own medium is watched. The states of a play list's entries are looked up
        // again whenever mediaStateChanged() runs.
        connect(m_media, &VCoreMediaCreator::sourceStateChangedSignal, this, &VPlayProgressItem::mediaStateChanged);
        connect(m_media, &VCoreMediaCreator::initStateChangedSignal, this, &VPlayProgressItem::mediaStateChanged);
    }
    connectWidget(widget);
    connect(widget, &VUILIB::VProgressWidget::unfoldBtnClicked, this, &VPlayProgressItem::onUnfoldBtnClicked);
    m_layout->addWidget(widget);
    if (info.type != 1) {
        m_widgets << widget;
        return;
    }
    // The list as a whole, then one widget per entry that has a medium, kept
    // under its entry number.
    m_playlistWidget = widget;
    VPlayListMediaItem* list = playListMedia();
    const QList<VPlayListMediaItem::EntryPtr> entries = list ? list->entries() : QList<VPlayListMediaItem::EntryPtr>();
    for (int i = 0; i < entries.size(); ++i) {
        VUILIB::_ProgressInfo entry;
        if (!fillFromEntry(entry, i))
            continue;
        auto* entryWidget = new VUILIB::VProgressWidget(entry, false, widget, true);
        VMediaItemBase* media = entries.at(i)->media;
        if (media && media->initState() == InitFailed)
            entryWidget->setPlayBtnEnable(false);
        connectWidget(entryWidget);
        m_widgets << entryWidget;
        m_entryWidgets[i] = entryWidget;
        // Adding it to the row's layout makes the entry widget a child of the row, whatever parent
        // it was created with, so it stands beside the list's widget and not inside it.
        m_layout->addWidget(entryWidget);
    }
    widget->setUnfold(!entries.isEmpty());
}

// Called by the timer and directly by settle(). It copies the engine's positions into the widgets
// and, while settling, decides whether another reading is needed.
void VPlayProgressItem::onTimeOut()
{
    QList<qint64> positions;
    if (!fileAlive()) {
        m_settling = false;
        m_timer->stop();
        return;
    }
    if (!isPlayList()) {
        for (VUILIB::VProgressWidget* widget : progressWidgets()) {
            qint64 position = 0;
            m_item->currentPosition(position);
            widget->setOffsetTime(std::uint64_t(std::max<qint64>(position, 0)));
            positions << position;
        }
    } else {
        VEngineObject* list = enginePlayList();
        VPlayListEngine* lists = VPlayListEngine::current();
        // Without an engine play list the bars keep what they show and positions stays empty,
        // which ends a settling round.
        if (list && lists) {
            for (VUILIB::VProgressWidget* widget : progressWidgets()) {
                qint64 position = 0;
                // The list's widget shows the position of the whole list, an entry's widget the
                // position inside that entry, asked for by the entry number in its record. A
                // failed query counts as 0.
                if (widget == m_playlistWidget)
                    position = m_item->position();
                else if (lists->playListEntryPosition(list, widget->getIndex(), position) < 0)
                    position = 0;
                widget->setOffsetTime(std::uint64_t(std::max<qint64>(position, 0)));
                positions << position;
            }
        }
    }
    if (!m_settling)
        return;
    // Nothing plays: once the position reads the same twice there is nothing
    // more to follow until the file's state changes again.
    if (positions == m_lastPositions) {
        m_settling = false;
        m_timer->stop();
    }
    m_lastPositions = positions;
}

void VPlayProgressItem::setTimerViewMode(bool countUp)
{
    for (VUILIB::VProgressWidget* widget : progressWidgets())
        widget->setTimerViewMode(countUp);
}

// Adds to applyPlayState() what a bare call of it lacks: if the timer is idle afterwards, as after
// a stop, the engine's position is still read until it stands.
void VPlayProgressItem::onPlayStateChanged(int status)
{
    if (!fileAlive())
        return;
    applyPlayState(status);
    // A change the switch below leaves alone (opening, seeking, looping) may
    // still move a file that is not followed: its position is read until it
    // stands again.
    if (!m_timer->isActive())
        settle();
}

// A null test is enough at the top because the widgets belong to the row. The branches that read
// the file item check fileAlive() themselves or through the helpers they call.
void VPlayProgressItem::applyPlayState(int status)
{
    if (!m_item)
        return;
    const QList<VUILIB::VProgressWidget*> widgets = progressWidgets();
    if (widgets.isEmpty())
        return;
    setTimerViewMode(!countingDown());
    VUILIB::VProgressWidget* first = widgets.first();
    switch (status) {
    case pellumar::kStatusOpenFailed: {
        // The play list's own widget, or the file's.
        settle();
        // The record is read, changed and set again as a whole, so the fields not named here keep
        // their values.
        VUILIB::_ProgressInfo info = first->getProgressInfo();
        info.playable = false;
        info.textColor = Qt::red;
        first->setProgressInfo(info);
        first->setPlayBtnEnable(false);
        break;
    }
    case pellumar::kStatusPaused:
        settle();
        for (VUILIB::VProgressWidget* widget : widgets)
            widget->setPlay(false);
        break;
    case pellumar::kStatusPlaying:
        followPlayback();
        if (isPlayList()) {
            // The entry the engine plays now (none yet counts as the first).
            VPlayListMediaItem* list = playListMedia();
            VEngineObject* core = enginePlayList();
            const int entry = list && core ? std::max(0, list->currentEntry(core)) : 0;
            if (VUILIB::VProgressWidget* widget = entryWidget(entry))
                markEntryPlaying(widget);
            break;
        }
        for (VUILIB::VProgressWidget* widget : widgets) {
            widget->setPlay(true);
            widget->setProgressInfo(widget->getProgressInfo());
        }
        break;
    case pellumar::kStatusPlayComplete:
        if (isPlayList()) {
            settle();
            for (VUILIB::VProgressWidget* widget : widgets)
                widget->setPlay(false);
            // With the first entry as the current one, a click on it goes to playPauseFile(),
            // while a click on another entry switches. If entry 0 has no widget, m_current stays
            // as it is.
            if (VUILIB::VProgressWidget* widget = entryWidget(0))
                m_current = widget;
        } else if (fileAlive()) {
            // A looping file plays on after it completed; a counted one stops.
            const bool goesOn = m_item->playMode() != PlayModeCount && first->getLoop();
            if (goesOn)
                followPlayback();
            else
                settle();
            first->setPlay(goesOn);
        }
        break;
    case pellumar::kStatusStopped:
        // No settling here: a stop means position 0, which the loop below writes into the widgets
        // itself.
        m_settling = false;
        m_timer->stop();
        for (VUILIB::VProgressWidget* widget : widgets) {
            widget->setPlay(false);
            widget->setOffsetTime(0);
        }
        if (VUILIB::VProgressWidget* widget = entryWidget(0))
            m_current = widget;
        break;
    default:
        break;
    }
}

void VPlayProgressItem::onPlayCtrlBtnClicked(bool play)
{
    auto* widget = qobject_cast<VUILIB::VProgressWidget*>(sender());
    if (!widget || !fileAlive())
        return;
    // Giving the file engine media of its own waits with the event loop
    // turning, which may take the row and the button away: the command runs
    // once the click has been handled. The widgets change their look when the
    // engine reports the new status.
    const QString guid = m_item->guid();
    // A play list's entry other than the current one is switched to; the
    // current one (or the file) plays or pauses as it stands.
    const bool entryOfList = isPlayList() && widget != m_playlistWidget;
    // Without an engine play list there is no entry to switch to or to pause, so the click is
    // dropped. The list's own button and an ordinary file's go on.
    if (entryOfList && !enginePlayList())
        return;
    // When m_current is null, a click on any entry counts as a switch.
    const bool switchEntry = entryOfList && widget != m_current;
    const int entry = widget->getIndex();
    // The lambda captures the guid and plain values, not the row or the file item, and looks the
    // item up again when it runs. Passing this as context drops the call if the row is destroyed
    // first.
    QTimer::singleShot(0, this, [guid, play, switchEntry, entry] {
        auto* item = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
        if (!item)
            return;
        PlayProgressControl::detachFromEditCanvas(item);
        const qint64 time = PlayProgressControl::alignedTime(2);
        if (switchEntry)
            VCMD::runCommand(
                std::make_shared<CmdImpl::ProgramFile::PlayListSpecifyPlayPause>(guid, play, entry, time));
        else
            PlayProgressControl::playPauseFile(guid, play, time);
    });
}

void VPlayProgressItem::onSetCurPlayTime(int ms)
{
    // A direct call has no sending widget; then ms is taken as it is and applied to the first
    // widget.
    auto* widget = qobject_cast<VUILIB::VProgressWidget*>(sender());
    qint64 position = ms;
    if (widget) {
        // The widget keeps the dragged position in 64 bits; the signal's int
        // would not hold lengths of several weeks.
        position = qint64(widget->getOffsetTime());
    } else {
        widget = firstWidget();
    }
    if (!widget || position < 0)
        return;
    // For a play list the emitted position is a list time whichever bar was dragged, and widget
    // ends up as the entry to mark. If no entry is found for a list time, the list's own widget
    // stays selected.
    if (isPlayList() && fileAlive()) {
        VPlayListMediaItem* list = playListMedia();
        if (list && widget == m_playlistWidget) {
            // A list time: the entry that plays then becomes the current one.
            if (VUILIB::VProgressWidget* entry = entryWidget(entryAtListTime(*list, position)))
                widget = entry;
        } else if (list) {
            // A time inside the entry: the list time is the entries before it plus that.
            position = list->playTimeBefore(widget->getIndex(), position);
        }
    }
    if (widget != m_current && m_current) {
        // The play look must be handed over first, because resetOtherRows() clears it on the old
        // current widget.
        widget->setPlay(m_current->getPlayStatus());
        resetOtherRows(widget);
    }
    // Set before the signal, so that a slot asking currentEntry() already gets the new widget.
    m_current = widget;
    emit seekedSignal(position);
}

void VPlayProgressItem::markEntryPlaying(VUILIB::VProgressWidget* widget)
{
    widget->setPlay(true);
    resetOtherRows(widget);
    m_current = widget;
}

// Runs over m_widgets, so the list's own widget keeps its button and its position while the other
// entries go back to 0.
void VPlayProgressItem::resetOtherRows(VUILIB::VProgressWidget* keep)
{
    for (VUILIB::VProgressWidget* widget : m_widgets) {
        if (widget == keep)
            continue;
        widget->setPlay(false);
        widget->setOffsetTime(0);
    }
}

void VPlayProgressItem::onUnfoldBtnClicked(bool unfold)
{
    QObject* from = sender();
    // For a play list the sender is not in m_widgets, so the entries fold away below it. For an
    // ordinary file the sender is the single widget here, and the test keeps it from hiding
    // itself.
    for (VUILIB::VProgressWidget* widget : m_widgets)
        if (widget != from)
            widget->setVisible(unfold);
    if (fileAlive())
        VMsgEngine::instance()->postData(MsgId::SelectFileItemRect, m_item, true);
}

// Starts from the widgets' present records, so fields that the fill functions do not set survive
// the refill.
void VPlayProgressItem::refreshInfo()
{
    VUILIB::VProgressWidget* widget = firstWidget();
    if (!widget)
        return;
    VUILIB::_ProgressInfo info = widget->getProgressInfo();
    const std::uint64_t kept = info.offsetTime;
    if (!fillFromFile(info))
        return;
    // A file in PlayModeCount keeps its bar where it was: at 3000 ms it stays at 3000 after a new
    // count. In the other modes the bar shows 0 until the next reading.
    info.offsetTime = m_item->playMode() == PlayModeCount ? kept : 0;
    widget->setProgressInfo(info);
    // Entries refill only where they have a widget.
    for (const auto& [entry, entryWidget] : m_entryWidgets) {
        VUILIB::_ProgressInfo entryInfo = entryWidget->getProgressInfo();
        if (fillFromEntry(entryInfo, entry))
            entryWidget->setProgressInfo(entryInfo);
    }
}

void VPlayProgressItem::recolour(VUILIB::VProgressWidget* widget, const QColor& colour)
{
    VUILIB::_ProgressInfo info = widget->getProgressInfo();
    info.textColor = colour;
    widget->setProgressInfo(info);
}

void VPlayProgressItem::mediaStateChanged()
{
    if (!m_media)
        return;
    // Either condition turns the text red, but only a failed initialisation also disables an
    // entry's play button further down.
    auto brokenMedia = [](VMediaItemBase* media) {
        return media->sourceState() == SourceMissing || media->initState() == InitFailed;
    };
    if (m_playlistWidget) {
        // White comes first and one broken entry is enough to turn it red again; resetting it
        // after the loop would wipe out that result.
        recolour(m_playlistWidget, Qt::white);
        for (const auto& [entry, widget] : m_entryWidgets) {
            VMediaItemBase* media = VMediaManager::instance()->getMediaItem(widget->getResourceId());
            if (!media)
                continue;
            const bool broken = brokenMedia(media);
            recolour(widget, broken ? Qt::red : Qt::white);
            if (broken)
                recolour(m_playlistWidget, Qt::red);
            // A record handed back enables the play button again.
            if (media->initState() == InitFailed)
                widget->setPlayBtnEnable(false);
        }
        return;
    }
    const bool broken = brokenMedia(m_media);
    for (VUILIB::VProgressWidget* widget : m_widgets)
        if (widget->getResourceId() == m_media->guid())
            recolour(widget, broken ? Qt::red : Qt::white);
}

void VPlayProgressItem::onItemThumbChanged()
{
    if (!m_media)
        return;
    // The records point at the row's copy: renew it and repaint.
    m_thumbnail = m_media->thumbnail();
    for (VUILIB::VProgressWidget* widget : progressWidgets())
        widget->update();
}

// Gets the medium of whatever change message arrives; one that this row does not show matches no
// branch. Renaming a play list's medium also renames the file item, while for an ordinary file
// only the widget's text changes.
void VPlayProgressItem::onMediaRenamed(VMediaItemBase* media)
{
    const QString name = media->name();
    if (media == m_media && m_playlistWidget) {
        m_playlistWidget->setName(name);
        if (fileAlive())
            m_item->setName(name);
        return;
    }
    if (m_playlistWidget) {
        // An entry's medium: the first entry widget showing it.
        for (VUILIB::VProgressWidget* widget : m_widgets)
            if (widget->getResourceId() == media->guid()) {
                widget->setName(name);
                return;
            }
    } else if (media == m_media) {
        if (VUILIB::VProgressWidget* widget = m_widgets.value(0))
            widget->setName(name);
    }
}

void VPlayProgressItem::setRowsLocked(bool locked)
{
    for (VUILIB::VProgressWidget* widget : progressWidgets())
        widget->setEnabled(!locked);
}

void VPlayProgressItem::setRowSelected(bool selected)
{
    if (!fileAlive())
        return;
    if (VUILIB::VProgressWidget* widget = firstWidget())
        widget->setSelected(selected);
}

// Forgets the widgets without deleting them. The thumbnail copies are kept on purpose of validity:
// the records of the remaining widgets still point at them. With m_item null, later signals and
// bus messages find nothing to act on.
void VPlayProgressItem::clear()
{
    m_timer->stop();
    m_settling = false;
    m_widgets.clear();
    m_entryWidgets.clear();
    m_playlistWidget = nullptr;
    m_current = nullptr;
    m_item = nullptr;
}

void VPlayProgressItem::mousePressEvent(QMouseEvent* event)
{
    if (fileAlive()) {
        VProgramItem* program = m_item->program();
        const bool realMode = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
        // Clicks select or open the menu only on the program being worked on: the output program
        // in real mode, the pre-edit program otherwise.
        const bool onWorkCanvas =
            program && (realMode ? program->isOutputProgram() : program->isPreeditProgram());
        if (onWorkCanvas) {
            VMsgEngine* bus = VMsgEngine::instance();
            bus->postData(MsgId::SelectFileItemRect, m_item, false);
            if (event->button() == Qt::RightButton) {
                // The menu position travels as text in screen coordinates, "812,340" for x 812 and
                // y 340. It is posted after the selection.
                const QByteArray text =
                    QStringLiteral("%1,%2").arg(event->globalPos().x()).arg(event->globalPos().y()).toLocal8Bit();
                bus->postString(MsgId::ShowSecondStageMenu, nullptr, std::string(text.constData(), text.size()),
                                true);
            }
        }
    }
    QWidget::mousePressEvent(event);
}

// Left empty because the right press has already asked for the menu. The base class would ignore
// the event and pass it on to the parent widget.
void VPlayProgressItem::contextMenuEvent(QContextMenuEvent*)
{
}

// Bus messages arrive as custom events whose type is the message id. Each branch checks that the
// message concerns this row before acting on it.
void VPlayProgressItem::customEvent(QEvent* event)
{
    const int id = int(event->type());
    if (id == MsgId::FileItemPropertyChanged) {
        auto* e = dynamic_cast<VAnyDataEvent*>(event);
        if (!e || !m_item || e->filter() != static_cast<void*>(m_item) || !fileAlive())
            return;
        const int code = VMsgEngine::anyData(MsgId::FileItemPropertyChanged, event);
        if (code == kPlayModeChanged || code == kPlayTimesChanged || code == kRecordApplied)
            refreshInfo();
        else if (code == kLockChanged)
            setRowsLocked(m_item->isLocked());
    } else if (id == MsgId::ReplaceBegin) {
        VProgramFileItemBase* old = VMsgEngine::dataOf(MsgId::ReplaceBegin, event);
        if (old && m_item && old == m_item)
            hide();
    } else if (id == MsgId::MediaItemChanged) {
        VMediaItemBase* media = VMsgEngine::dataOf(MsgId::MediaItemChanged, event);
        // A message can wait in the queue while the medium dies, so the pointer is checked before
        // its first use.
        if (m_item && media && VSafeObjectRegistry::instance().isAlive(media))
            onMediaRenamed(media);
    } else if (id == MsgId::PlaylistEntryPlaying) {
        // The message carries the entry number as text; text that is no number, or an entry
        // without a widget, is ignored.
        bool ok = false;
        const int entry = QString::fromStdString(VMsgEngine::textOf(MsgId::PlaylistEntryPlaying, event)).toInt(&ok);
        VUILIB::VProgressWidget* widget = ok ? entryWidget(entry) : nullptr;
        if (!widget)
            return;
        if (!fileAlive()) {
            m_item = nullptr;
            return;
        }
        // Another play list has entries with the same numbers, so the engine object must match too
        // before an entry is marked here.
        if (enginePlayList() && VMsgEngine::dataOf(MsgId::PlaylistEntryPlaying, event) == m_item->engineMedia()) {
            markEntryPlaying(widget);
            followPlayback();
        }
    } else if (id == MsgId::PlaylistFinished || id == MsgId::PlaylistPaused) {
        VEngineObject* core = id == MsgId::PlaylistFinished ? VMsgEngine::dataOf(MsgId::PlaylistFinished, event)
                                                            : VMsgEngine::dataOf(MsgId::PlaylistPaused, event);
        // The order of the tests matters: enginePlayList() returns non-null only for a live file
        // item, so m_item can be dereferenced after it.
        if (!isPlayList() || !enginePlayList() || core != m_item->engineMedia())
            return;
        for (VUILIB::VProgressWidget* widget : m_widgets)
            widget->setPlay(false);
        if (id == MsgId::PlaylistFinished) {
            m_item->setState(pellumar::kStatusPlayComplete);
            // Cleared after setState(), so that it ends null even if handling the new status made
            // the first entry current. The next click on an entry is then a switch.
            m_current = nullptr;
        } else {
            settle();
        }
    } else if (id == MsgId::PreplanPreOpen) {
        // A preplan switch removes the rects leaving with it: the row goes with its file item.
        if (!fileAlive())
            return;
        VRenderRectBase* rect = m_item->renderRect();
        if (!rect || rect->switchRole() != SwitchLeaves)
            return;
        hide();
        m_timer->stop();
        // Announced while the row is still whole, so listeners can drop their pointers to it.
        // deleteLater() then puts the deletion off until this event handler has returned.
        emit willDeletedSignal();
        deleteLater();
    }
}
