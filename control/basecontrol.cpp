/*
 * Turns the frames that a transport delivers into commands, settings and replies. A frame enters
 * through dispatchFrame, which moves it to the object's own thread; executeFrame then splits it by
 * group byte and command byte, and replies are built in one shared transmit buffer that sendFrame
 * completes and passes to transmit. Bus messages about the project switch m_enabled, which many
 * commands test before acting, and drive the repeated ready notice. Opening a project waits in a
 * nested event loop, so further frames and bus messages can be handled before that call returns,
 * and even the controller may be gone by then.
 */
#include "control/basecontrol.h"

#include "commands/globalcommands.h"
#include "commands/medialibrarycommands.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/programcommands.h"
#include "control/centralframe.h"
#include "control/controldata.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/fileswitchdetector.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/videoplayerloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace CentralControlData;

namespace {

// The key relay's sequence byte and the preplan-operation key of controlMode
// 3, shared by every controller; -1 until the first such frame.
int g_lastKeySequence = -1;
int g_lastPrePlanKey = -1;

bool setting(const char* name)
{
    return VConfiger::instance()->getBool(QString::fromLatin1(name));
}

int settingInt(const char* name)
{
    return VConfiger::instance()->getInt(QString::fromLatin1(name));
}

template <class C, class... Args>
void run(Args&&... args)
{
    VCMD::runCommand(std::make_shared<C>(std::forward<Args>(args)...));
}

// The clamp lets callers pass unchecked sums and two-byte values: at volume 95 the step up asks
// for 105 and sets 100, and at 5 the step down asks for -5 and sets 0.
void setVolume(int volume)
{
    run<CmdImpl::GlobalCtrl::SetVolume>(std::clamp(volume, 0, 100));
}

// On, off or the opposite of the current state, by the frame's byte.
bool switchedState(std::uint8_t byte, bool current)
{
    if (byte == 0x55)
        return false;
    if (byte == 0xAA)
        return true;
    // Any byte other than 0x55 and 0xAA toggles, so a zero byte, as a short frame has after
    // padding, also means the opposite of the current state.
    return !current;
}

// The decltype(auto) return keeps the reference, so the hook group reaches the one shared services
// object; a plain auto would hand it a copy.
const VHookGroup kControlHooks("control.services", []() -> decltype(auto) { return centralControlServices(); },
                               OST_HOOK(VCentralControlServices, keyWindow),
                               OST_HOOK(VCentralControlServices, powerOff));

}  // namespace

VCentralControlServices& centralControlServices()
{
    // Built on the first call, so it is ready even when another file's static initialisation asks
    // for it.
    static VCentralControlServices services;
    return services;
}

CBaseControl::CBaseControl(QObject* parent) : QObject(parent), m_tx(kBufferSize, '\0')
{
    m_readyTimer = new QTimer(this);
    m_readyTimer->setInterval(100);
    connect(m_readyTimer, &QTimer::timeout, this, &CBaseControl::readyTick);
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : {int(MsgId::ProjectOpened), int(MsgId::RecentProjectsChanged), int(MsgId::ProjectCloseStarted),
                   int(MsgId::ProjectClosing)})
        bus->subscribe(this, id);
}

CBaseControl::~CBaseControl()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void CBaseControl::resetRememberedKeys()
{
    g_lastKeySequence = -1;
    g_lastPrePlanKey = -1;
}

bool CBaseControl::isReadyTimerActive() const
{
    return m_readyTimer->isActive();
}

void CBaseControl::customEvent(QEvent* event)
{
    // The cases below only set state and the notice timer. An open-project wait is released once,
    // after the switch, so that it finds m_enabled and m_openResult already up to date.
    event->accept();
    switch (int(event->type())) {
    case MsgId::RecentProjectsChanged:
        m_openResult = false;
        m_enabled = true;
        startReadyNotice();
        break;
    case MsgId::ProjectClosing:
        m_enabled = true;
        break;
    case MsgId::ProjectOpened: {
        bool opened = false;
        try {
            // The payload is read as a bool. A message that carries another type throws, and is
            // then counted as a project that did not open, while the controller is still enabled
            // again.
            opened = VMsgEngine::anyData(MsgId::ProjectOpened, event);
        } catch (const Any::bad_cast_exception&) {
            opened = false;
        }
        m_openResult = opened;
        m_enabled = true;
        startReadyNotice();
        break;
    }
    case MsgId::ProjectCloseStarted:
        m_enabled = false;
        // Forgetting the acknowledgement here makes the notice go out afresh for the next project;
        // left set, it would make the first tick stop the timer without sending.
        m_readyAcknowledged = false;
        m_noticeWanted = false;
        m_readyTimer->stop();
        break;
    default:
        break;
    }
    // An open-project command waits for the controller to be enabled again.
    if (m_enabled && m_openWait)
        m_openWait->quit();
}

void CBaseControl::startReadyNotice()
{
    m_noticeWanted = true;
    // Without a transport nothing could go out: the notice rests (and the
    // program sleeps) until transportChanged() says there is one again.
    if (transportReady())
        m_readyTimer->start();
    else
        m_readyTimer->stop();
}

void CBaseControl::transportChanged()
{
    // A timer that already runs is left alone, because start() would begin its 100 ms interval
    // again and repeated calls could keep putting off the notice.
    if (!m_noticeWanted || !transportReady())
        m_readyTimer->stop();
    else if (!m_readyTimer->isActive())
        m_readyTimer->start();
}

void CBaseControl::readyTick()
{
    // The acknowledgement only sets a flag when it arrives; the timer is stopped here on the next
    // tick. If the flag is still set when a new notice is started, that notice ends here before
    // anything is sent.
    if (m_readyAcknowledged) {
        m_noticeWanted = false;
        m_readyTimer->stop();
        return;
    }
    std::uint8_t* t = tx();
    // Bytes 3 and 4 hold the length, low byte first: 0x0B and 0x00 make 11, which is the eight
    // bytes given here plus the checksum, CR and LF that sendFrame adds.
    const std::uint8_t notice[] = {0x14, 0x02, 0x08, 0x0B, 0x00, 0x01, 0xAA, 0xAA};
    std::copy(std::begin(notice), std::end(notice), t);
    // Not a reply: it goes wherever the transport sends notices, also while
    // a frame's interpretation waits (an open-project command).
    const QVariant replyTo = m_replyTo;
    m_replyTo = QVariant();
    sendFrame();
    m_replyTo = replyTo;
}

void CBaseControl::dispatchFrame(const QByteArray& frame, const QVariant& replyTo)
{
    if (QThread::currentThread() == thread()) {
        // Frames can nest: while an open-project command waits, its event loop may deliver another
        // frame to this method. Keeping the outer target and putting it back lets the outer
        // command's late reply still go to its own sender.
        const QVariant previous = m_replyTo;
        m_replyTo = replyTo;
        executeFrame(frame);
        m_replyTo = previous;
        return;
    }
    // The queued call holds a guarded pointer and its own copies of the frame and the target,
    // since the caller's references may be gone by the time it runs.
    QPointer<CBaseControl> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, frame, replyTo] {
            if (self)
                self->dispatchFrame(frame, replyTo);
        },
        Qt::QueuedConnection);
}

bool CBaseControl::sendFrame()
{
    // Works on a copy cut to the length declared in the buffer, so when completing fails the
    // buffer stays as it was and nothing is transmitted.
    QByteArray frame = m_tx.left(CentralFrame::declaredLength(m_tx));
    if (!CentralFrame::complete(frame))
        return false;
    // The completed bytes stay in the buffer, as the protocol keeps them.
    m_tx.replace(0, frame.size(), frame);
    return transmit(frame);
}

bool CBaseControl::transmit(const QByteArray&)
{
    // The base has no transport, so every sendFrame reports failure until a derived class
    // overrides this.
    return false;
}

void CBaseControl::logLine(const QString& text)
{
    qInfo().noquote() << "central control:" << text;
}

bool CBaseControl::sendUserMode(int)
{
    return true;
}

bool CBaseControl::reopen(int)
{
    return false;
}

bool CBaseControl::openProject(int n)
{
    QPointer<CBaseControl> self(this);
    const bool opened = runOpenProject(n);
    // The wait runs the event loop: the controller may have gone meanwhile.
    return self && sendOpenReply(n, opened);
}

bool CBaseControl::sendOpenReply(int n, bool opened)
{
    std::uint8_t* t = tx();
    // For project 3 opened this gives 14 00 03 0A 00 11 00; with the three closing bytes that
    // makes the declared length of 10.
    const std::uint8_t header[] = {0x14, 0x00, std::uint8_t(n), 0x0A, 0x00, std::uint8_t(opened ? 0x11 : 0x10), 0x00};
    std::copy(std::begin(header), std::end(header), t);
    return sendFrame();
}

bool CBaseControl::runOpenProject(int n)
{
    // Projects are numbered from 1 in frames and from 0 in the list. With four recent projects, 1
    // to 4 pass and 5 is refused before any state changes, so the controller stays enabled.
    if (n < 1 || n - 1 >= VConfigLoader::instance()->count())
        return false;
    // Two jobs in one flag: commands that test it are refused while the project opens, and its
    // return to true is how customEvent tells that the project messages have arrived. It must be
    // cleared before the request is posted.
    m_enabled = false;
    m_openResult = false;
    // The main window opens the project when it handles the request; a
    // marker queued behind the request tells when that handling is over, so a
    // request it ignored (it is busy loading) or an open that failed without
    // a word ends the wait at once. The wait is bounded in any case.
    QPointer<CBaseControl> self(this);
    QEventLoop loop;
    // Open commands do not test m_enabled, so a second one may start inside the first one's wait.
    // The outer loop is remembered here and put back afterwards, so that customEvent can release
    // it in turn.
    const QPointer<QEventLoop> previous = m_openWait;
    m_openWait = &loop;
    VMsgEngine::instance()->postAny(MsgId::OpenRecentProject, n - 1, true);
    // The loop lives on this stack frame and may end before the marker is handled; the guarded
    // pointer is then null and the marker does nothing.
    QPointer<QEventLoop> waiting(&loop);
    QMetaObject::invokeMethod(
        this,
        [waiting] {
            if (waiting)
                waiting->quit();
        },
        Qt::QueuedConnection);
    // With the loop as its context object, the timeout is dropped when the loop is destroyed and
    // cannot fire into a finished wait.
    QTimer::singleShot(m_openWaitMs, &loop, &QEventLoop::quit);
    QElapsedTimer waited;
    waited.start();
    loop.exec();
    if (!self)
        return false;
    m_openWait = previous;
    // Still disabled means that neither an opened project nor a changed recent list was reported
    // during the wait. The flag is then set by whether a project is open now, since otherwise a
    // failed request would leave the controller refusing commands.
    if (!m_enabled) {
        logLine(QStringLiteral("recent project %1 was not opened (%2 ms)").arg(n).arg(waited.elapsed()));
        m_enabled = VProjectManager::instance()->isProjectOpen();
        return false;
    }
    // Being enabled again is not success by itself: a change of the recent list also enables the
    // controller, but with a false result.
    return m_openResult;
}

bool CBaseControl::executeFrame(const QByteArray& received)
{
    if (received.size() < CentralFrame::kMinLength)
        return false;
    // The work frame: the received bytes in a zeroed 1024-byte block.
    QByteArray work(kBufferSize, '\0');
    // The zero padding lets the interpreters read parameter bytes such as p[5] to p[7] without
    // checking the length; bytes that a short frame lacks read as 0. Frames over 1024 bytes are
    // cut.
    work.replace(0, qMin(int(received.size()), kBufferSize), received.left(kBufferSize));
    const auto* p = reinterpret_cast<const std::uint8_t*>(work.constData());
    // Kept without the padding, because command 21 of group 0 echoes the frame at its received
    // size.
    const QByteArray frame = received.left(kBufferSize);
    const int group = p[1];
    const int command = p[2];
    bool result = false;
    QPointer<CBaseControl> self(this);
    switch (group) {
    case 0:
        result = interpretGroup0(p, frame);
        // An open-project command runs the event loop while it waits.
        if (!self)
            return result;
        break;
    case 1:
        if (m_enabled) {
            const PrePlanGroups groups = prePlanGroups(m_controlMode == 1);
            // Command 17 is the first preplan, and the groups are counted through as one long
            // list. With groups of 3 and 4 preplans, command 21 gives n = 4; the first group takes
            // off 3, and the remaining 1 picks the second preplan of the second group. Commands
            // below 17 start negative and match nothing.
            int n = command - 17;
            for (const QString& name : groups.names) {
                const QList<VPrePlanMediaItem*> list = groups.group(name);
                if (n >= 0 && n < list.size()) {
                    if (list.at(n))
                        playPrePlan(list.at(n));
                    break;
                }
                n -= int(list.size());
            }
        }
        break;
    case 2:
        interpretGroup2(p);
        break;
    case 3:
        if (command == 0)
            sendListReply(p);
        break;
    default:
        break;
    }
    emit frameExecuted(group, command);
    return result;
}

bool CBaseControl::interpretGroup0(const std::uint8_t* p, const QByteArray& frame)
{
    const int command = p[2];
    std::uint8_t* t = tx();
    // Writes the five leading bytes, with the length low byte first. The length counts the whole
    // reply: five header bytes, the payload and three closing bytes, so two payload bytes need 10
    // and four need 12. Bytes left from earlier replies are not cleared, so each case must set its
    // whole payload.
    auto header = [t](int command, int length) {
        t[0] = 0x14;
        t[1] = 0x00;
        t[2] = std::uint8_t(command);
        t[3] = std::uint8_t(length & 0xFF);
        t[4] = std::uint8_t(length >> 8);
    };
    switch (command) {
    case 0: {
        // Only these three values change the mode; any other leaves it as it was, and the reply is
        // the same in each case.
        if (p[5] == 0)
            m_controlMode = 0;
        else if (p[5] == 0x55)
            m_controlMode = 1;
        else if (p[5] == 0x88)
            m_controlMode = 3;
        header(0, 12);
        std::fill(t + 5, t + 9, 0x11);
        const bool sent = sendFrame();
        qDebug().noquote() << (sent ? "SendSysDetectCmd succeeded " : "SendSysDetectCmd failed ");
        return false;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
        openProject(command);
        return false;
    case 10: {
        if (!m_enabled)
            return false;
        // The reply reports whether the request was carried out, not whether the output is black:
        // 0x11 also answers a successful switch to off.
        const bool switched = switchBlackOutput(switchedState(p[5], setting("RT_BlackOutput")));
        header(10, 10);
        t[5] = switched ? 0x11 : 0x10;
        t[6] = 0x00;
        sendFrame();
        return false;
    }
    case 11: {
        const VMachineLoad load = m_loadSource ? m_loadSource() : VMachineLoad();
        header(11, 12);
        t[5] = std::uint8_t(std::clamp(load.cpu, 0, 100));
        t[6] = std::uint8_t(std::clamp(load.gpu, 0, 100));
        t[7] = std::uint8_t(std::clamp(load.memory, 0, 100));
        t[8] = std::uint8_t(std::clamp(load.disk, 0, 100));
        sendFrame();
        return false;
    }
    case 12: {
        int percent = 0;
        if (VProgramItem* program = VProgramManager::instance()->programAt(0)) {
            // A program without a positive duration reports 0, which also avoids dividing by zero.
            // Otherwise 30 s into a 120 s program gives 25, and the clamp holds positions outside
            // the program to 0 or 100.
            const qint64 duration = program->duration();
            if (duration > 0)
                percent = int(std::clamp<qint64>(program->currentPosition() * 100 / duration, 0, 100));
        }
        header(12, 10);
        t[5] = 0x00;
        t[6] = std::uint8_t(percent);
        sendFrame();
        return false;
    }
    case 14:
        header(14, 10);
        t[5] = 0x26;
        t[6] = 0x00;
        sendFrame();
        return false;
    case 15: {
        const bool switched = switchBlackOutput(!setting("RT_BlackOutput"));
        header(15, 10);
        t[5] = switched ? 0x11 : 0x10;
        t[6] = 0x00;
        sendFrame();
        return false;
    }
    case 16:
        sendProjectList();
        return false;
    case 21:
        if (!m_enabled)
            return false;
        playCanvasProgram(p[5], PlayCommandPlay);
        // The reply is the received frame with byte 5 replaced by 0x11. Clearing removes what a
        // longer earlier reply left behind, and sendFrame has to complete the frame again because
        // the changed byte alters the checksum.
        clearTransmitBuffer();
        m_tx.replace(0, frame.size(), frame);
        tx()[5] = 0x11;
        sendFrame();
        return false;
    case 22:
        if (m_enabled)
            playCanvasProgram(p[5], PlayCommandPause);
        return false;
    case 23:
        if (m_enabled)
            playCanvasProgram(p[5], PlayCommandStop);
        return false;
    case 24:
        return true;
    case 25:
        shutDownMachine();
        return false;
    case 26:
        if (m_enabled)
            setVolume(settingInt("Volume") + 10);
        return false;
    case 27:
        if (m_enabled)
            setVolume(settingInt("Volume") - 10);
        return false;
    case 28:
        if (m_enabled)
            run<CmdImpl::GlobalCtrl::SetMute>(switchedState(p[5], setting("Mute")));
        return false;
    default:
        return false;
    }
}

bool CBaseControl::switchBlackOutput(bool black)
{
    // A request for the state already in force succeeds without running a command, even while
    // another switch is busy.
    if (setting("RT_BlackOutput") == black)
        return true;
    // The black output switches only between other switches: while one runs
    // the request would be let go without a word, so it is answered as not done.
    VFileSwitchDetector* switches = VFileSwitchDetector::instance();
    if (!switches->canSwitch()) {
        const QString busy = switches->busyMessage();
        logLine(QStringLiteral("black output not switched %1: %2")
                    .arg(black ? QStringLiteral("on") : QStringLiteral("off"),
                         busy.isEmpty() ? QStringLiteral("another switch is running") : busy));
        return false;
    }
    run<CmdImpl::GlobalCtrl::BlackScreen>(black);
    // Done, or its switch has begun (its effect runs now).
    if (setting("RT_BlackOutput") == black || !switches->canSwitch())
        return true;
    logLine(QStringLiteral("black output not switched %1").arg(black ? QStringLiteral("on") : QStringLiteral("off")));
    return false;
}

void CBaseControl::playCanvasProgram(int selector, E_PlayCommand command)
{
    QString canvasName;
    if (selector == 0)
        canvasName = setting("RealMode") ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas");
    else if (selector == 1)
        canvasName = QStringLiteral("OutputCanvas");
    else if (selector == 2)
        canvasName = QStringLiteral("EditCanvas");
    else
        return;
    VProgramItem* program = canvasProgram(canvasName);
    if (!program)
        return;
    // One time is fetched here and handed to whichever command runs, stop or play and pause.
    const qint64 time = VVideoPlayerLoader::instance()->alignedTime(2);
    if (command == PlayCommandStop)
        run<CmdImpl::Program::Stop>(program, time);
    else
        run<CmdImpl::Program::PlayPause>(program, command == PlayCommandPlay, time);
}

void CBaseControl::interpretGroup2(const std::uint8_t* p)
{
    const int command = p[2];
    switch (command) {
    case 0: {
        if (!m_enabled || p[5] == 0)
            return;
        const QList<VPrePlanMediaItem*> list = mainKvPrePlans();
        // Byte 5 counts preplans from 1, and 0 was turned away above, so the index cannot be
        // negative.
        const int index = p[5] - 1;
        if (index >= list.size() || !list.at(index))
            return;
        playPrePlan(list.at(index));
        const int row = prePlanGroups(true).names.indexOf(mainKvGroupName());
        VMsgEngine::instance()->postAny(MsgId::PreplanGroupRowChosen, row, true);
        return;
    }
    case 1:
        if (!m_enabled || setting("RealMode"))
            return;
        if (p[5] == 0)
            VProgramManager::instance()->outputProgram(std::clamp(settingInt("SwitchEffLen"), kMinSwitchLengthMs, kMaxSwitchLengthMs), 2);
        else if (p[5] == 1)
            VProgramManager::instance()->outputProgram(1000, 1);
        return;
    case 2:
        qDebug().noquote() << "--------------------------------" << (p[5] * 256 + p[6]);
        return;
    case 3:
        // Two-byte parameters in this group have the high byte first, unlike the frame length:
        // bytes 1 and 2 make group 258.
        if (m_enabled)
            switchPrePlanGroup(p[5] * 256 + p[6]);
        return;
    case 4:
        switchEffect(p[5], p[6]);
        return;
    case 5:
        setEffectParameters(p);
        return;
    case 6: {
        const int v = p[6] * 256 + p[7];
        switch (p[5]) {
        case 1:
            setVolume(v);
            break;
        case 3:
            // As much as the status reports can carry.
            writeRegistryValue(QStringLiteral("seekStep"), std::min(v, kMaxSeekStep));
            break;
        case 4:
            if (VProgramItem* program = canvasProgram(QStringLiteral("OutputCanvas"))) {
                const qint64 steps = v <= 0x8000 ? v : v - 65535;
                program->seekStep(steps * 100);
            }
            break;
        case 5: {
            // Held to what the settings dialog allows.
            const int length = std::clamp(v * 100, kMinSwitchLengthMs, kMaxSwitchLengthMs);
            if (length != v * 100)
                logLine(QStringLiteral("switch effect length %1 ms held to %2 ms").arg(v * 100).arg(length));
            VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SysSetting>(
                QVariantMap{{QStringLiteral("SwitchEffLen"), QVariant(float(length))}}));
            break;
        }
        default:
            break;
        }
        return;
    }
    case 7:
        keyRelay(p);
        return;
    case 8:
        if (p[6] == 0xAA)
            m_readyAcknowledged = true;
        return;
    case 255:
        // In control mode 3 the report goes out even while the controller is disabled; in the
        // other modes a disabled controller does not answer.
        if (m_controlMode == 3)
            sendStatusEx();
        else if (m_enabled)
            sendStatus();
        return;
    default:
        break;
    }
    if (command < 16)
        return;
    // Preplan operations on preplan p[2] - 17 of group p[5].
    if (m_controlMode == 3) {
        // The upper five bits are a key that must differ from the last one for the operation to
        // run, so a repeated frame acts once. The first frame after start only records its key.
        // The key is stored before the later checks, so a frame they refuse uses it up too.
        const int key = p[6] >> 3;
        if (g_lastPrePlanKey < 0 || key == g_lastPrePlanKey) {
            g_lastPrePlanKey = key;
            return;
        }
        g_lastPrePlanKey = key;
    }
    // The low two bits choose the operation: 0 plays, 1 updates, 2 removes and 3 does nothing. For
    // byte 0x0A the key is 1 and the operation 2, a removal.
    const int operation = p[6] & 3;
    if (operation == 3 || !m_enabled)
        return;
    const PrePlanGroups groups = prePlanGroups(m_controlMode == 1);
    if (p[5] >= groups.names.size() || groups.names.at(p[5]).isEmpty())
        return;
    const QList<VPrePlanMediaItem*> list = groups.group(groups.names.at(p[5]));
    // Here the count starts anew in the group named by byte 5, unlike group 1, which counts
    // through all groups. Command 16 gets past the earlier test but gives -1 and is refused below.
    const int index = command - 17;
    if (index < 0 || index >= list.size() || !list.at(index))
        return;
    VPrePlanMediaItem* preplan = list.at(index);
    if (operation == 0)
        playPrePlan(preplan);
    else if (operation == 1)
        run<CmdImpl::Preplan::UpdatePrePlan>(preplan, 0, true, nullptr);
    else
        run<CmdImpl::Media::Remove>(preplan->guid());
}

void CBaseControl::keyRelay(const std::uint8_t* p)
{
    const int sequence = p[5];
    // A frame acts only when its sequence byte differs from the last one, and the first frame seen
    // just sets the starting point. The byte is remembered before the flag is checked, so a frame
    // with an unknown flag still uses up its sequence.
    if (g_lastKeySequence < 0 || sequence == g_lastKeySequence) {
        g_lastKeySequence = sequence;
        return;
    }
    g_lastKeySequence = sequence;
    const std::uint8_t flag = p[7];
    if (flag != 0x55 && flag != 0xAA)
        return;
    switch (p[6]) {
    case 1:
        run<CmdImpl::GlobalCtrl::SetWorkMode>(true, false);
        return;
    case 2:
        run<CmdImpl::GlobalCtrl::SetWorkMode>(false, false);
        return;
    case 7:
        // Only this case looks at which flag came: 0xAA locks and 0x55 unlocks. For the others
        // either value will do.
        run<CmdImpl::GlobalCtrl::Lock>(flag == 0xAA);
        return;
    default:
        break;
    }
    static const int keys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Up,   Qt::Key_Down,
                               Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Enter};
    if (p[6] < 8 || p[6] > 14)
        return;
    // Codes 8 to 14 map to table entries 0 to 6, so 10 gives the Up key. The range test above must
    // change together with the table.
    const int key = keys[p[6] - 8];
    // The key goes to the program's own window, in this process: the window
    // comes to the front and its focused widget gets the press and release.
    QWidget* window = centralControlServices().keyWindow ? centralControlServices().keyWindow() : nullptr;
    if (!window) {
        logLine(QStringLiteral("key relay: no window to take the key"));
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Without a focused child widget, the window itself takes the key.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, which is why both events can live on
    // the stack.
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

void CBaseControl::shutDownMachine()
{
    // Powering the machine off from outside is an operator's choice of its own.
    if (readRegistryValue(QStringLiteral("CentralControlShutdownEnable"), 0).toInt() == 0) {
        logLine(QStringLiteral("shutdown frame refused: CentralControlShutdownEnable is not set"));
        return;
    }
    logLine(QStringLiteral("shutdown frame: the project is saved and closed, then the system is asked to power off"));
    VProjectManager* projects = VProjectManager::instance();
    // Saving must come before closing, and both before the request to power off, which may end the
    // process. Without an open project the request is made directly.
    if (projects->isProjectOpen()) {
        projects->saveProject();
        projects->closeProjectCommand();
    }
    if (!centralControlServices().powerOff) {
        logLine(QStringLiteral("shutdown frame: nothing can ask the system to power off"));
        return;
    }
    if (!centralControlServices().powerOff())
        logLine(QStringLiteral("shutdown frame: the system refused to power off"));
}
