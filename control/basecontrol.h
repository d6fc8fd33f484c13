#pragma once
// CBaseControl: the base of every central-control device controller (the UDP
// controller, the serial controllers). It follows the project's life on the
// bus, repeats the ready notice until the controller answers it, interprets
// frames on the main thread and builds the replies in its transmit buffer.
// A transport only delivers frames (dispatchFrame) and transmits completed
// replies (transmit); every change to the show goes through the commands,
// the settings store and the managers, as the local user interface does.
//
// Everything runs on the main thread; dispatchFrame may be called from any
// thread and queues the interpretation to it.

#include "core/playcommand.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

class QEventLoop;
class QTimer;
class QWidget;
class VPrePlanMediaItem;
class VProgramItem;

// How loaded the machine is, in percent.
struct VMachineLoad
{
    int cpu = 0;
    int gpu = 0;
    int memory = 0;
    int disk = 0;
};
using VMachineLoadSource = std::function<VMachineLoad()>;

// What the program provides to the controllers (filled at start-up by the
// shell, in the hook ledger as "control.services").
struct VCentralControlServices
{
    // The window key presses of the key relay go to (the main window).
    std::function<QWidget*()> keyWindow;
    // Asks the system to power the machine off (after the project was
    // closed); false when the request was refused or could not be made.
    std::function<bool()> powerOff;
};
VCentralControlServices& centralControlServices();

class CBaseControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBufferSize = 1024;
    // How long an open-project command waits for the project at most.
    static constexpr int kOpenWaitMs = 60000;
    // The switch effect's length as the settings dialog allows it (0.2 to 10 s).
    static constexpr int kMinSwitchLengthMs = 200;
    static constexpr int kMaxSwitchLengthMs = 10000;
    // The largest seek step the status reports carry (two bytes, base 255).
    static constexpr int kMaxSeekStep = 255 * 255 + 254;

    explicit CBaseControl(QObject* parent = nullptr);
    ~CBaseControl() override;

    // ---- transport operations ----
    // Begins reception (nothing in the base).
    virtual void start() {}
    // Interprets a frame the transport has taken (whole and checked) on the
    // main thread: at once when called there, queued otherwise. replyTo
    // names where the replies to this frame go; the transport reads it back
    // through replyTarget() while the frame is interpreted.
    virtual void dispatchFrame(const QByteArray& frame, const QVariant& replyTo = QVariant());
    // Completes the frame in the transmit buffer (start byte, checksum, CR
    // LF; its length from bytes 3 and 4) and hands it to transmit(). False
    // when the length is outside 8 .. 1024 or transmit failed.
    virtual bool sendFrame();
    // group 0 command 16: the recent-project list.
    virtual bool sendProjectList();
    // group 0 commands 1 to 9: opens recent project n and answers 0x11 or 0x10.
    virtual bool openProject(int n);
    // The linkage user mode (serial linkage controller); true here.
    virtual bool sendUserMode(int index);
    // Moves the controller to another serial port; false here.
    virtual bool reopen(int port);
    // group 2 command 3: shows preplan group index on the preplan panel.
    virtual bool switchPrePlanGroup(int index);
    // group 2 command 255: the status report (controlMode other than 3) and
    // the extended status report (controlMode 3).
    virtual bool sendStatus();
    virtual bool sendStatusEx();

    // ---- interpretation ----
    // Interprets one frame (at least 8 bytes; the transport has checked it).
    // True for group 0 command 24 and for the actions the protocol marks so.
    bool executeFrame(const QByteArray& frame);
    // The reply target of the frame being interpreted (invalid outside one).
    QVariant replyTarget() const { return m_replyTo; }

    // ---- state ----
    bool isEnabled() const { return m_enabled; }
    bool openResult() const { return m_openResult; }
    int controlMode() const { return m_controlMode; }
    void setControlMode(int mode) { m_controlMode = mode; }
    bool readyAcknowledged() const { return m_readyAcknowledged; }
    // Whether the ready notice is going out (every 100 ms): from a project
    // opened or the recent list changed until the acknowledgement or a project
    // load starting, while the transport can carry it.
    bool isReadyTimerActive() const;
    // The source of the status command's loads; none reports zeros.
    void setLoadSource(VMachineLoadSource source) { m_loadSource = std::move(source); }
    // The machine's loads now from that source; zeros without one.
    VMachineLoad machineLoad() const { return m_loadSource ? m_loadSource() : VMachineLoad(); }
    // Bounds the open-project wait (tests shorten it).
    void setOpenWaitLimit(int ms) { m_openWaitMs = ms; }

    // The transmit buffer (1024 bytes, kept between replies).
    std::uint8_t* tx() { return reinterpret_cast<std::uint8_t*>(m_tx.data()); }
    void clearTransmitBuffer() { m_tx.fill('\0'); }

    // The process-wide remembered bytes of the key relay and of the preplan
    // operations of controlMode 3 (-1: none yet); tests start from none.
    static void resetRememberedKeys();

signals:
    // A frame was interpreted (group, command), after its action and reply.
    void frameExecuted(int group, int command);

protected:
    // Sends the completed frame to where replies go; false when it could not.
    virtual bool transmit(const QByteArray& frame);
    // Whether transmit() can carry a frame at all now (a serial port that is
    // open); always here.
    virtual bool transportReady() const { return true; }
    // A transport calls this when transportReady() may have changed: a ready
    // notice that is due resumes, or rests while nothing could carry it.
    void transportChanged();
    // A line of the controller's own log (the UDP controller's log file).
    virtual void logLine(const QString& text);
    void customEvent(QEvent* event) override;

    // The waited open of recent project n (the reply is the caller's).
    bool runOpenProject(int n);
    // Sends the 10-byte reply 14 00 n 0A 00, payload first and 0.
    bool sendOpenReply(int n, bool opened);

private:
    void startReadyNotice();
    void readyTick();
    bool interpretGroup0(const std::uint8_t* p, const QByteArray& frame);
    void interpretGroup2(const std::uint8_t* p);
    void keyRelay(const std::uint8_t* p);
    // group 3 command 0: the preplan-group, preplan and effect lists.
    void sendListReply(const std::uint8_t* p);
    // group 2 commands 4 and 5: effects on the current program's file items.
    void switchEffect(int effectNumber, int onOff);
    void setEffectParameters(const std::uint8_t* p);
    void shutDownMachine();
    // Switches the black output; false when it was not done (another switch
    // runs, or nothing switched it), which the reply then says.
    bool switchBlackOutput(bool black);
    void playCanvasProgram(int selector, E_PlayCommand command);

    QByteArray m_tx;
    QVariant m_replyTo;
    bool m_openResult = false;
    bool m_enabled = false;
    bool m_readyAcknowledged = false;
    bool m_noticeWanted = false;  // the ready notice is due (it runs while the transport is ready)
    int m_controlMode = 0;
    int m_openWaitMs = kOpenWaitMs;
    QTimer* m_readyTimer = nullptr;
    QPointer<QEventLoop> m_openWait;  // the open-project command's wait, while it runs
    VMachineLoadSource m_loadSource;
};
