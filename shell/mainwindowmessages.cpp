// The main window's bus messages (project loading, opening and closing, the
// global lock, busy states, processor data, LAN dialogs, menu ids), its
// serial-port indicators and the project operations it offers to the rest of
// the program.
#include "shell/mainwindow.h"

#include "core/any.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/projectmanager.h"
#include "shell/captionwidget.h"
#include "shell/pages.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Says once per hook that a neighbour's service is not there.
void noteUnset(const char* what)
{
    // The set compares the text itself, not the pointer, so call sites that pass the same words
    // share one log line: startLoading and finishLoading both pass "the loading overlay" and log
    // it once between them.
    static QSet<QByteArray> said;
    if (said.contains(what))
        return;
    said.insert(what);
    qInfo() << "OstrevaneWindow: nothing provides" << what << "yet; that step is left out";
}

// Blocks the caller for about ms milliseconds while events are still delivered, so painting and
// other bus messages can happen inside the wait. The loop is also the timer's context: if it is
// destroyed first, the timer no longer fires.
void waitEvents(QEventLoop* loop, int ms)
{
    QTimer::singleShot(ms, loop, &QEventLoop::quit);
    loop->exec();
}

}  // namespace

// One shared table of hooks, created on the first call, so wiring code can fill it before a window
// exists. Hooks may stay empty; the callers here test each one before using it.
OstrevaneWindow::Services& OstrevaneWindow::services()
{
    static Services s;
    return s;
}

// ---- project operations --------------------------------------------------------------

QString OstrevaneWindow::projectPath() const
{
    return VProjectManager::instance()->projectPath();
}

bool OstrevaneWindow::saveProject()
{
    return VProjectManager::instance()->saveProject(QString());
}

// A save that returns false without an error text does not count as a failure, and the open goes
// ahead. Any nonzero flag is passed on as true: OpenLastProject uses 1, the command line and the
// recent list use 0.
bool OstrevaneWindow::saveAndOpenProject(const QString& path, int flag)
{
    // A project whose save failed is not closed for another one: its changes
    // exist nowhere else (the operator has been told why).
    if (!saveProject() && !VProjectManager::instance()->lastSaveError().isEmpty())
        return false;
    return VProjectManager::instance()->openProject(path, flag != 0);
}

void OstrevaneWindow::setUserMode(int mode)
{
    if (!services().sendUserMode) {
        noteUnset("the linkage device's user mode");
        return;
    }
    // The hook is asked first: when it turns the mode down, neither the stored value nor the
    // listeners hear of it, so both follow accepted modes only.
    if (!services().sendUserMode(mode))
        return;
    writeRegistryValue(QStringLiteral("usermode"), mode);
    VMsgEngine::instance()->postAny(MsgId::UserModeChanged, mode, false);
}

// ---- bus messages ----------------------------------------------------------------------

void OstrevaneWindow::customEvent(QEvent* event)
{
    event->accept();
    const int id = int(event->type());
    bool handled = false;
    // Reading a payload as the wrong type throws. It is caught here because Qt does not support
    // exceptions that leave an event handler.
    try {
        handled = handleBusMessage(event);
    } catch (const Any::bad_cast_exception&) {
        qWarning() << "OstrevaneWindow: bus message" << id << "carries a payload of another kind; ignored";
        return;
    }
    // The window handles every message it subscribes to.
    if (!handled)
        qInfo() << "OstrevaneWindow: bus message" << id << "arrived; the window does not handle it";
}

// The result tells whether the message has a case here, not whether its work succeeded: a project
// that was refused still returns true. False makes customEvent log the id.
bool OstrevaneWindow::handleBusMessage(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::UiActionTriggered:
        execMenuCommand(VMsgEngine::anyData(MsgId::UiActionTriggered, event));
        return true;
    case MsgId::SettingsApplied:
        if (services().ensureProcessorManager)
            services().ensureProcessorManager();
        else
            noteUnset("the processor-device manager");
        return true;
    case MsgId::UiLockChanged:
        applyLock();
        return true;
    case MsgId::ProjectLoadStarted:
        showPlayPage();
        // startLoading sets m_loading before the wait, so a project request delivered while the
        // loop runs already finds a load under way. The wait itself gives the overlay a chance to
        // paint.
        startLoading(tr("工程文件加载中..."));
        waitEvents(m_localLoop, 100);
        return true;
    case MsgId::ProjectClosing:
        showPlayPage();
        return true;
    case MsgId::OpenProjectFromCommandLine: {
        const QString path =
            QString::fromLocal8Bit(VMsgEngine::textOf(MsgId::OpenProjectFromCommandLine, event).c_str());
        qInfo().noquote() << "OstrevaneWindow: project named on the command line:" << path;
        if (m_loading) {
            qInfo() << "OstrevaneWindow: a project is loading; that project is not opened";
            return true;
        }
        if (saveAndOpenProject(path, 0)) {
            qInfo().noquote() << "OstrevaneWindow: opened the project" << path;
        } else {
            qInfo().noquote() << "OstrevaneWindow: the project" << path << "was not opened";
            // A refused project leaves the operator where a start without one does.
            if (!VProjectManager::instance()->isProjectOpen())
                showStartPage();
        }
        return true;
    }
    case MsgId::OpenLastProject: {
        QString name, path, cover, time;
        VConfigLoader::instance()->project(0, name, path, cover, time);
        // The tests run left to right: an empty path or a missing file stops the chain before
        // saveAndOpenProject, so the current project is not even saved. The start page then
        // appears only if no project is open.
        if (!path.isEmpty() && QFileInfo(path).isFile() && saveAndOpenProject(path, 1))
            return true;
        if (!VProjectManager::instance()->isProjectOpen())
            showStartPage();
        return true;
    }
    case MsgId::ProjectOpened:
        finishLoading();
        if (services().setR6Mode)
            services().setR6Mode(false, true);
        else
            noteUnset("the processor-mode command");
        if (services().setWorkMode)
            services().setWorkMode(true, true);
        else
            noteUnset("the work-mode command");
        return true;
    case MsgId::ProjectCloseStarted:
        setEnabled(false);
        return true;
    case MsgId::ProjectLoadFinished:
        // A load that was refused ends here, not with the opened project: the
        // overlay its start put up goes too, or it would stay over the start
        // page, over every question asked next, and keep further opens out.
        if (m_loading)
            finishLoading();
        // The condition is never true, so only the limit of 200 ends this wait. The window,
        // disabled by ProjectCloseStarted, takes input again after it.
        InvokerHelper::waitUntil(200, [] { return false; });
        setEnabled(true);
        showStartPage();
        return true;
    case MsgId::OpenRecentProject: {
        // The busy, sync and processor-read cases set m_loading too, so a recent project is also
        // ignored while one of those runs.
        if (m_loading)
            return true;
        const int index = VMsgEngine::anyData(MsgId::OpenRecentProject, event);
        QString name, path, cover, time;
        VConfigLoader::instance()->project(index, name, path, cover, time);
        saveAndOpenProject(path, 0);
        return true;
    }
    case MsgId::EditorBusyStart: {
        // Without the hook this stays false and the overlay names "预案"; with the main KV group
        // current it reads "批量主KV生成中...".
        bool mainKv = false;
        if (services().isMainKvGroupCurrent)
            mainKv = services().isMainKvGroupCurrent();
        else
            noteUnset("the preplan group list");
        startLoading(tr("批量%1生成中...").arg(mainKv ? tr("主KV") : tr("预案")));
        return true;
    }
    case MsgId::ProjectSyncStarted:
        startLoading(tr("工程文件同步中..."));
        return true;
    case MsgId::ProcessorReadStarted:
        startLoading(tr("正在获取R6所有数据..."));
        return true;
    case MsgId::EditorBusyEnd:
    case MsgId::ProjectSyncFinished:
    case MsgId::ProcessorDataRefreshed:
        finishLoading();
        return true;
    case MsgId::OpenConnectionSettings:
        VProjectManager::instance()->openSettingsDialog(2);
        return true;
    case MsgId::OpenSlaveManagement:
        openSlaveManagement();
        return true;
    default:
        return false;
    }
}

void OstrevaneWindow::showPlayPage()
{
    m_caption->setPageMode(1);
    m_startPage->hide();
    if (m_playPage)
        m_playPage->show();
}

void OstrevaneWindow::startLoading(const QString& text)
{
    // Set whether or not an overlay is connected, so the guards on m_loading work without one. It
    // is a flag, not a counter: after two starts, the first finishLoading clears it.
    m_loading = true;
    if (services().startLoading)
        services().startLoading(text);
    else
        noteUnset("the loading overlay");
}

void OstrevaneWindow::finishLoading()
{
    m_loading = false;
    if (services().finishLoading)
        services().finishLoading();
    else
        noteUnset("the loading overlay");
}

void OstrevaneWindow::applyLock()
{
    const bool locked = VConfiger::instance()->getBool(QStringLiteral("RT_Locked"));
    showLockFrame(locked);
    // The button follows the setting without asking for another lock.
    const QSignalBlocker blocker(m_caption->lockButton());
    m_caption->lockButton()->setChecked(locked);
}

// ---- serial-port indicators ----------------------------------------------------------------

void OstrevaneWindow::serialPortCenterCtrlStatus(int status)
{
    showSerialStatus(m_labelCenter, 0, status, true);
}

void OstrevaneWindow::serialPortLinkageStatus(int status)
{
    showSerialStatus(m_labelLinkpage, 1, status, false);
}

void OstrevaneWindow::serialPortDispPanelStatus(int) {}

void OstrevaneWindow::showSerialStatus(QLabel* label, int controller, int status, bool centre)
{
    // Status indexes the four-entry tables below, so anything outside 0 to 3 has to leave here.
    // The label is hidden but keeps its last picture and tooltip.
    if (status < 0 || status > 3) {
        label->hide();
        return;
    }
    // States 1 and 3 share the error picture; only the tooltip tells a lost port from one that
    // failed to open.
    static const char* const centreImages[] = {"icon_comruweilian.png", "icon_comruerror.png", "icon_comrunor.png",
                                               "icon_comruerror.png"};
    static const char* const linkageImages[] = {"icon_comchuweilian.png", "icon_comchuerror.png",
                                                "icon_comchunor.png", "icon_comchuerror.png"};
    QString tip;
    if (centre) {
        // Built on every call, unlike the static image names, so the texts follow the translators
        // installed at that moment.
        const QString tips[] = {tr("中控台未设置"), tr("中控台%1已断开"), tr("中控台%1"), tr("中控台%1打开失败")};
        tip = tips[status];
    } else {
        const QString tips[] = {tr("设备联动未设置"), tr("设备联动%1已断开"), tr("设备联动%1"),
                                tr("设备联动%1打开失败")};
        tip = tips[status];
    }
    // The text for 0 has no %1 to fill, and arg() would warn about it. For the centre label,
    // status 3 with port COM3 gives "中控台COM3打开失败"; without the hook the port part is simply empty.
    if (status != 0) {
        QString port;
        if (services().serialPortName)
            port = services().serialPortName(controller);
        else
            noteUnset("the serial controllers' port names");
        tip = tip.arg(port);
    }
    const char* image = centre ? centreImages[status] : linkageImages[status];
    label->setPixmap(QPixmap(QStringLiteral(":/control/Resources/control/") + QLatin1String(image)));
    label->setToolTip(tip);
    label->setVisible(status != 0);
}
