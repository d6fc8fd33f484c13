/*
 * Keeps a count's state (reference time, running, paused and reset flags) in step with its
 * program. Play commands arrive through the message engine, pass from customEvent to countControl
 * and change m_count, which other code reads through countState. m_countMutex guards m_count and
 * isn't recursive, so resetCount, which locks it, must be called with the lock released.
 * resetPending and paused decide whether the next play starts afresh or resumes.
 */
#include "model/programcountdownitem.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programitem.h"

#include <QDateTime>

VProgramCountDownItem::VProgramCountDownItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                                             VExpiredObjContainer* container)
    : VProgramSingleFileItem(guid, media, program, container)
{
    st_ProgramFileStru& r = fileInfo();
    r.type = media && media->type() == VCountDownMediaItem::kCountDownType ? VCountDownMediaItem::kCountDownType
                                                                           : VCountDownMediaItem::kCountUpType;
    // The base constructor filled both play times from the media, so the record and the play
    // property are overwritten together.
    r.playtime = 60000;
    m_playProperty.llPlayTime = 60000;
    m_renderBlock.alpha = 1.0f;
    {
        std::lock_guard<std::mutex> locker(m_countMutex);
        m_count.running = false;
        m_count.paused = false;
        m_count.resetPending = true;
    }
    resetCount(settings()._timingLength);
    VMsgEngine::instance()->subscribe(this, MsgId::ProgramPlayCommand);
}

VProgramCountDownItem::~VProgramCountDownItem()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

st_CountDownMediaStru::_CountDownInfo VProgramCountDownItem::settings() const
{
    if (auto* media = dynamic_cast<VCountDownMediaItem*>(m_media))
        return media->countInfo();
    return {};
}

VCountState VProgramCountDownItem::countState() const
{
    std::lock_guard<std::mutex> locker(m_countMutex);
    return m_count;
}

void VProgramCountDownItem::updateCountState(const std::function<void(VCountState&)>& change)
{
    // change runs under the lock: it must not call countState, resetCount or countControl on this
    // item, or the thread deadlocks.
    std::lock_guard<std::mutex> locker(m_countMutex);
    change(m_count);
}

void VProgramCountDownItem::resetCount(qint64 seconds)
{
    const bool down = settings()._bCountDown;
    const QDateTime now = QDateTime::currentDateTime();
    std::lock_guard<std::mutex> locker(m_countMutex);
    // At 10:00:00 with 90 seconds, a count-down refers to 10:01:30; a count-up refers to 10:00:00
    // and ignores seconds.
    m_count.referenceTime = down ? now.addSecs(seconds) : now;
}

void VProgramCountDownItem::countControl(E_PlayCommand command)
{
    const st_CountDownMediaStru::_CountDownInfo s = settings();
    switch (command) {
    case PlayCommandPlay: {
        bool reset = false, paused = false;
        qint64 held = 0;
        {
            std::lock_guard<std::mutex> locker(m_countMutex);
            m_count.running = true;
            reset = m_count.resetPending;
            paused = m_count.paused;
            held = m_count.heldSeconds;
        }
        // A pending reset outranks a pause. With neither flag set, as when play comes twice, the
        // reference time stays and the count isn't restarted.
        if (reset) {
            resetCount(s._timingLength);
        } else if (paused) {
            if (s._bCountDown) {
                resetCount(held);
            } else {
                std::lock_guard<std::mutex> locker(m_countMutex);
                // Moving the reference back keeps the elapsed time: held 25 at 10:00:00 gives
                // 09:59:35, so the count resumes at 25.
                m_count.referenceTime = QDateTime::currentDateTime().addSecs(-held);
            }
        }
        std::lock_guard<std::mutex> locker(m_countMutex);
        m_count.paused = false;
        m_count.resetPending = false;
        break;
    }
    case PlayCommandPause: {
        std::lock_guard<std::mutex> locker(m_countMutex);
        m_count.running = false;
        m_count.paused = true;
        // Without a pending reset the next play takes the resume path, using heldSeconds, which
        // updateCountState must have filled.
        m_count.resetPending = false;
        break;
    }
    case PlayCommandStop: {
        {
            std::lock_guard<std::mutex> locker(m_countMutex);
            m_count.running = false;
            m_count.paused = false;
            m_count.resetPending = true;
        }
        resetCount(s._timingLength);
        break;
    }
    default:
        break;
    }
}

void VProgramCountDownItem::onMediaOpened()
{
    VProgramItem* owner = program();
    // Outside a playing output program the count waits in its reset state until play.
    if (owner && owner->isPlaying() && owner->isOutputProgram()) {
        countControl(PlayCommandPlay);
    } else {
        {
            std::lock_guard<std::mutex> locker(m_countMutex);
            m_count.running = false;
            m_count.paused = false;
            m_count.resetPending = true;
        }
        resetCount(settings()._timingLength);
    }
    VProgramSingleFileItem::onMediaOpened();
}

void VProgramCountDownItem::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::ProgramPlayCommand) {
        VProgramSingleFileItem::customEvent(event);
        return;
    }
    std::pair<QString, E_PlayCommand> payload;
    try {
        payload = VMsgEngine::anyData(MsgId::ProgramPlayCommand, event);
    } catch (const Any::bad_cast_exception&) {
        return;
    }
    VProgramItem* owner = program();
    if (!owner || owner->guid() != payload.first)
        return;
    countControl(payload.second);
    // Items sharing the core follow too, whichever program they belong to.
    for (VProgramFileItemBase* other : usersOfSameCore())
        if (auto* count = dynamic_cast<VProgramCountDownItem*>(other))
            count->countControl(payload.second);
}
