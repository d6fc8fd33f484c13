// The main window's log files (glog) and the program's close: the save
// question, the one-time close sequence with its exit watchdog, and what the
// window takes down when it is deleted.
#include "shell/mainwindow.h"

#include "core/any.h"
#include "core/appfolders.h"
#include "core/hookledger.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/websocketcodes.h"
#include "model/projectmanager.h"
#include "shell/hibernate.h"
#include "shell/ostrevaneapplication.h"
#include "shell/pages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <glog/logging.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

bool g_glogStarted = false;
// The operation log's module of program-wide events ("全局").
constexpr int kGlobalLogModule = 1;

// The program's own messages (qInfo and worse) go into the log files beside
// the engine's lines, and to the terminal. The developers' debug lines
// (qDebug) come only at verbose level (GLOG_v=1), to both; a rule set in
// QT_LOGGING_RULES still lets a category's lines through to the terminal.
QtMessageHandler g_previousHandler = nullptr;
bool g_handlerInstalled = false;
std::atomic_bool g_messagesToGlog{false};

bool verboseLevel()
{
    return FLAGS_v >= 1;
}

void messageToLogFiles(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const bool verbose = verboseLevel();
    if (g_messagesToGlog.load() && (type != QtDebugMsg || verbose)) {
        QByteArray line;
        if (context.category && qstrcmp(context.category, "default") != 0)
            line = QByteArray(context.category) + ": ";
        line += text.toUtf8();
        if (type == QtDebugMsg)
            VLOG(1) << line.constData();
        else if (type == QtInfoMsg)
            LOG(INFO) << line.constData();
        else if (type == QtWarningMsg)
            LOG(WARNING) << line.constData();
        else
            LOG(ERROR) << line.constData();
    }
    // A handler that was there before (a test's) decides for itself.
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
        return;
    }
    if (type == QtDebugMsg && !verbose && !qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

// ---- log files ---------------------------------------------------------------------------

QStringList OstrevaneWindow::removeOldLogFiles(const QString& folder, const QDate& today,
                                               const std::function<QDate(const QString& path)>& createdOn)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("ostrevaneAllInfo*"), QStringLiteral("ostrevaneErrorInfo*")}, QDir::Files);
    const QDate oldestKept = today.addDays(-20);
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        const QDate created = createdOn ? createdOn(path) : VLogMsgManage::creationTimeOf(path).date();
        if (!created.isValid() || created >= oldestKept)
            continue;
        if (QFile::remove(path)) {
            qDebug().noquote() << "OstrevaneWindow: removed the old log file" << name;
            removed << name;
        }
    }
    return removed;
}

void OstrevaneWindow::initGlog()
{
    const QString folder = logDir() + QLatin1Char('/');
    removeOldLogFiles(folder, QDate::currentDate());
    if (google::IsGoogleLoggingInitialized())
        return;
    // glog keeps the pointer it is given, so the name lives as long as the process.
    static const QByteArray programName = QFile::encodeName(folder);
    google::InitGoogleLogging(programName.constData());
    g_glogStarted = true;
    google::SetLogDestination(google::GLOG_INFO, QFile::encodeName(folder + QStringLiteral("ostrevaneAllInfo")));
    google::SetLogDestination(google::GLOG_ERROR, QFile::encodeName(folder + QStringLiteral("ostrevaneErrorInfo")));
    // Two files only: warnings go to the first, fatal records to both.
    google::SetLogDestination(google::GLOG_WARNING, "");
    google::SetLogDestination(google::GLOG_FATAL, "");
    LOG(INFO) << "start log info...";
    routeProgramMessages();
    g_messagesToGlog = true;
}

void OstrevaneWindow::routeProgramMessages()
{
    if (g_handlerInstalled)
        return;
    g_handlerInstalled = true;
    const QtMessageHandler previous = qInstallMessageHandler(messageToLogFiles);
    // Qt answers with its own default handler when none was installed; that
    // one is no handler "from before" (it would print every line). Its
    // address is what a second installation after a reset answers.
    qInstallMessageHandler(nullptr);
    const QtMessageHandler qtDefault = qInstallMessageHandler(messageToLogFiles);
    g_previousHandler = previous == qtDefault ? nullptr : previous;
}

void OstrevaneWindow::endGlog()
{
    if (!g_glogStarted)
        return;
    // The messages of the rest of the shut-down keep to the terminal's rule.
    g_messagesToGlog = false;
    LOG(INFO) << "end log info...";
    google::FlushLogFiles(google::GLOG_INFO);
    google::ShutdownGoogleLogging();
    g_glogStarted = false;
}

// ---- closing -------------------------------------------------------------------------------

std::function<void()>& OstrevaneWindow::exitWatchdogAction()
{
    static std::function<void()> action = [] { std::_Exit(0); };
    return action;
}

bool OstrevaneWindow::closeSequenceDone() const
{
    return m_closeSequenceDone;
}

bool OstrevaneWindow::approveClose()
{
    // askSaveProject has already said why when a chosen save wrote nothing.
    return VProjectManager::instance()->askSaveProject();
}

void OstrevaneWindow::onClose()
{
    if (!approveClose())
        return;
    if (services().closeSerialControllers)
        services().closeSerialControllers();
    m_closeApproved = true;
    close();
}

void OstrevaneWindow::closeEvent(QCloseEvent* event)
{
    // A close from the window system (task bar, Alt+F4) or from other code
    // asks the save question here; the caption's button, the exit command and
    // Ctrl+W asked already.
    if (!m_closeSequenceDone && !m_closeApproved && !approveClose()) {
        event->ignore();
        return;
    }
    if (!m_closeSequenceDone) {
        m_closeSequenceDone = true;
        runCloseSequence();
    }
    OstrevanBaseWindow::closeEvent(event);
}

void OstrevaneWindow::closeOnSignal(int signalNumber)
{
    if (m_closeSequenceDone || m_signalCloseSince != 0)
        return;
    m_signalCloseSince = QDateTime::currentMSecsSinceEpoch();
    const char* name = signalNumber == SIGTERM ? "SIGTERM" : signalNumber == SIGINT ? "SIGINT" : "a signal";
    qInfo().noquote() << "OstrevaneWindow:" << name << "came: the program closes as its close button does";
    VLogMsgManage::instance()->logInfo(kGlobalLogModule, QStringLiteral("收到系统的关闭请求（%1），程序关闭")
                                                             .arg(QLatin1String(name)));
    finishCloseOnSignal();
}

void OstrevaneWindow::finishCloseOnSignal()
{
    // A dialog, message box or menu open now is dismissed first; the close
    // waits until the loop each one ran has returned, so that nothing it
    // works on is taken down under it (at most a few seconds).
    constexpr qint64 kUnwindMs = 5000;
    const bool unwinding = QDateTime::currentMSecsSinceEpoch() - m_signalCloseSince < kUnwindMs;
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* popup = QApplication::activePopupWidget();
    if (unwinding && (modal || popup || QThread::currentThread()->loopLevel() > 1)) {
        if (popup)
            popup->close();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
        QTimer::singleShot(20, this, &OstrevaneWindow::finishCloseOnSignal);
        return;
    }
    if (m_closeSequenceDone)
        return;
    // Nobody is asked: the project file is left as it was saved, and changes
    // since go to the automatic backup, which the next open offers back.
    if (!VProjectManager::instance()->keepUnsavedForRecovery())
        qWarning() << "OstrevaneWindow: the unsaved changes could not be kept for the next open; they are lost";
    if (services().closeSerialControllers)
        services().closeSerialControllers();
    m_closeApproved = true;
    close();
}

void OstrevaneWindow::runCloseSequence()
{
    if (auto* app = qobject_cast<OstrevaneApplication*>(QCoreApplication::instance()))
        app->closeServer();
    startExitWatchdog();
    m_hibernate->stop();
    VMsgEngine::instance()->postAny(MsgId::TabletDisconnect, WebSocketDisconnectCode::ProgramClosing, true);
    if (services().releaseWindowServices)
        services().releaseWindowServices();
    if (m_playPage)
        m_playPage->saveLayout();
    hide();
    VProjectManager::instance()->closeProjectCommand();
    delete m_playPage;
    m_playPage = nullptr;
}

void OstrevaneWindow::startExitWatchdog()
{
    // Five seconds by the clock, however late a busy machine wakes the thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::thread([action = exitWatchdogAction(), deadline] {
        std::this_thread::sleep_until(deadline);
        if (action)
            action();
    }).detach();
}

void OstrevaneWindow::releaseOnDestruction()
{
    if (services().stopAddressLookup)
        services().stopAddressLookup();
    VMsgEngine::instance()->unsubscribeAll(this);
    endGlog();
    delete m_hibernate;
    m_hibernate = nullptr;
}

// The hooks above, in the hook ledger.
namespace {

const VHookGroup kShellExitWatchdogHooks(
    "shell.exitWatchdogAction",
    []() -> decltype(auto) { return OstrevaneWindow::exitWatchdogAction(); });

}  // namespace
