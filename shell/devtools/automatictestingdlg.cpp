// The window, its log, the timer and its tick; the test steps are in
// automatictestingsteps.cpp.
#include "shell/devtools/automatictestingdlg.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/projectmanager.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTime>
#include <QTimer>

namespace {

// Among rules of equal weight the last match wins, so :!enabled stands last and a disabled button
// keeps its grey text under the mouse.
const char kButtonStyle[] =
    "QPushButton{background-color:#2A2E3A;color: white;}"
    "QPushButton:hover{background-color:#4A5160; color: #FFFFFF;}"
    "QPushButton:pressed{background-color:#2A2E3A; color: #FFFFFF;}"
    "QPushButton:!enabled{background-color:#2A2E3A; color: #808080;}";

// Kept for the life of the process: not reset by stopping, restarting or
// clearing the log.
int g_logLines = 0;
qint64 g_randomAccumulator = 0;

}  // namespace

VAutomaticTestingDlg::VAutomaticTestingDlg(QWidget* parent) : VDialogContentBase(parent)
{
    buildForm();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(false);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &VAutomaticTestingDlg::slotTimeOut);
    // Connects on_btnStart_clicked, on_btnStop_clicked and on_timeSet_valueChanged to the children
    // with those object names. It must follow buildForm, which names them, and precede setValue
    // below, whose signal sets m_interval to 1000.
    QMetaObject::connectSlotsByName(this);
    // From the box's minimum to 1000: logged once, as every change of the interval.
    m_timeSet->setValue(1000);
    connect(m_btnClearLog, &QPushButton::clicked, this, &VAutomaticTestingDlg::clearLog);
    updateButtons();

    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : {int(MsgId::ProjectLoadStarted), int(MsgId::ProjectLoadFinished), int(MsgId::ProjectOpened),
                   int(MsgId::ProjectCloseStarted)})
        bus->subscribe(this, id);
}

// The base takes the window off the bus; the other receivers of the ids stay.
VAutomaticTestingDlg::~VAutomaticTestingDlg() = default;

void VAutomaticTestingDlg::buildForm()
{
    setObjectName(QStringLiteral("VAutomaticTestingDlg"));
    setWindowTitle(QStringLiteral("VAutomaticTestingDlg"));
    resize(1230, 713);
    // A sheet without a selector applies to the child widgets as well; the buttons add their own
    // in pushButton.
    setStyleSheet(QStringLiteral("background-color:#2A2E3A;"));

    m_outText = new QTextBrowser(this);
    m_outText->setObjectName(QStringLiteral("outText"));
    m_outText->setGeometry(10, 80, 1211, 621);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("layoutWidget"));
    row->setGeometry(10, 10, 1216, 28);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto checkBox = [row, layout](const char* name, const QString& text) {
        auto* box = new QCheckBox(text, row);
        box->setObjectName(QLatin1String(name));
        layout->addWidget(box);
        return box;
    };
    m_checkProject = checkBox("checkBoxProject", tr("工程切换"));
    m_checkPrePlan = checkBox("checkBoxPrePlan", tr("预案切换"));
    m_checkSavePreplan = checkBox("checkBoxSavePreplan", tr("保存预案"));
    m_checkDelPreplan = checkBox("checkBoxDelPreplan", tr("删除预案"));
    m_checkReplace = checkBox("checkBoxReplace", tr("节目文件替换"));
    m_checkDelAdd = checkBox("checkBoxDelAdd", tr("节目文件增删"));
    m_checkTools = checkBox("checkBoxTools", tr("小工具"));
    m_checkSeek = checkBox("checkBoxSeek", QStringLiteral("seek"));

    m_timeLabel = new QLabel(tr("时间(ms)"), row);
    m_timeLabel->setObjectName(QStringLiteral("timeSet_2"));
    layout->addWidget(m_timeLabel);
    m_timeSet = new QSpinBox(row);
    m_timeSet->setObjectName(QStringLiteral("timeSet"));
    m_timeSet->setMinimumWidth(100);
    // A minimum of 1 keeps out an interval of 0, with which a QTimer fires whenever the event loop
    // is idle.
    m_timeSet->setRange(1, 999999999);
    layout->addWidget(m_timeSet);

    auto pushButton = [row, layout](const char* name, const QString& text) {
        auto* button = new QPushButton(text, row);
        button->setObjectName(QLatin1String(name));
        button->setStyleSheet(QString::fromLatin1(kButtonStyle));
        layout->addWidget(button);
        return button;
    };
    m_btnStart = pushButton("btnStart", tr("开始"));
    m_btnStop = pushButton("btnStop", tr("停止"));
    m_btnClearLog = pushButton("pushButtonClearLog", tr("清除日志"));

    m_checkUpdate = new QCheckBox(tr("主备更新"), this);
    m_checkUpdate->setObjectName(QStringLiteral("checkBoxUpdate"));
    m_checkUpdate->setGeometry(10, 50, 71, 16);
}

// Can be false while a test is running: for a project switch slotTimeOut stops the timer but
// leaves m_running set.
bool VAutomaticTestingDlg::isTimerActive() const
{
    return m_timer->isActive();
}

QString VAutomaticTestingDlg::logText() const
{
    return m_outText->toPlainText();
}

void VAutomaticTestingDlg::updateButtons()
{
    m_btnStart->setEnabled(!m_running);
    m_btnStop->setEnabled(m_running);
}

void VAutomaticTestingDlg::appendLog(const QString& text)
{
    // The counter reaches 101 after 101 entries, and the next call empties the view before adding
    // its own. As clearLog leaves the counter alone, the view may also be emptied with fewer
    // entries in it.
    if (g_logLines > 100) {
        m_outText->clear();
        g_logLines = 0;
    }
    ++g_logLines;
    m_outText->append(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"))
                      + QStringLiteral(": ") + text);
}

void VAutomaticTestingDlg::clearLog()
{
    m_outText->clear();
}

// ---- start, stop, interval ---------------------------------------------------------------

void VAutomaticTestingDlg::on_btnStart_clicked()
{
    if (m_running)
        return;
    // May ask the user and put a test copy in place of the open project. On false the timer,
    // m_running and the buttons are untouched, so Start can be pressed again.
    if (!prepareStart())
        return;
    appendLog(tr("开始测试...") + QString::number(m_interval) + QStringLiteral("ms"));
    // A change of the box while stopped only updates m_interval, so the timer takes it over here.
    m_timer->setInterval(m_interval);
    m_timer->start();
    m_running = true;
    updateButtons();
    m_tickCount = 0;
}

void VAutomaticTestingDlg::on_btnStop_clicked()
{
    if (!m_running)
        return;
    appendLog(tr("停止测试..."));
    // The timer may already be halted by a project switch; clearing m_running then keeps
    // ProjectOpened from starting it again.
    m_timer->stop();
    m_running = false;
    updateButtons();
}

void VAutomaticTestingDlg::on_timeSet_valueChanged(int value)
{
    m_interval = value;
    appendLog(QStringLiteral("time changed ... ") + QString::number(value) + QStringLiteral("ms"));
    if (!m_running)
        return;
    m_timer->stop();
    m_timer->setInterval(m_interval);
    m_timer->start();
    appendLog(QStringLiteral("restart ... ") + QString::number(value) + QStringLiteral("ms"));
}

// ---- the test copy -------------------------------------------------------------------------

bool VAutomaticTestingDlg::prepareStart()
{
    VProjectManager* projects = VProjectManager::instance();
    const QString title = tr("自动测试");
    if (!projects->isProjectOpen()) {
        VTipDlg::information(this, title, tr("没有打开的工程，无法开始测试。"), VFrameDialog::Ok, VFrameDialog::Ok);
        return false;
    }
    const QString path = projects->projectPath();
    // The open project is already a test copy: it is tested in place, with no copy of the copy,
    // but still only after a Yes, since the test changes and saves it.
    if (isTestCopy(path)) {
        const QString text = tr("开始自动测试？\n测试会修改并保存当前的测试副本 %1。").arg(QFileInfo(path).fileName());
        return VTipDlg::question(this, title, text, VFrameDialog::Yes | VFrameDialog::No, VFrameDialog::Yes)
               == VFrameDialog::Yes;
    }
    const QString text = tr("自动测试会修改并保存所测试的工程。\n是否把当前工程另存为测试副本 %1，并在副本上测试？\n"
                            "原工程文件不会被改动。")
                             .arg(QFileInfo(testCopyPath(path)).fileName());
    if (VTipDlg::question(this, title, text, VFrameDialog::Yes | VFrameDialog::No, VFrameDialog::Yes)
        != VFrameDialog::Yes)
        return false;
    return openTestCopyOfCurrent();
}

bool VAutomaticTestingDlg::openTestCopyOfCurrent()
{
    VProjectManager* projects = VProjectManager::instance();
    const QString original = projects->projectPath();
    const QString copy = testCopyPath(original);
    const QString title = tr("自动测试");
    // The copy holds the project as it is now, unsaved changes included; the
    // original file is not written. A failed write is told below.
    const VProjectManager::CallerReportsSaveErrors toldBelow;
    if (!projects->saveProject(copy)) {
        const QString why = projects->lastSaveError();
        appendLog(tr("无法创建测试副本：") + copy + (why.isEmpty() ? QString() : QStringLiteral(" ") + why));
        VTipDlg::warning(this, title, tr("无法创建测试副本 %1，测试没有开始。").arg(copy), VFrameDialog::Ok,
                         VFrameDialog::Ok);
        return false;
    }
    appendLog(tr("测试副本：") + copy);
    // A true result from openProject is not enough: the path is compared as well, because a test
    // running on the original would change and save it.
    if (!projects->openProject(copy, false) || !VProjectManager::sameProjectPath(projects->projectPath(), copy)) {
        appendLog(tr("无法打开测试副本：") + copy);
        VTipDlg::warning(this, title, tr("无法打开测试副本 %1，测试没有开始。").arg(copy), VFrameDialog::Ok,
                         VFrameDialog::Ok);
        return false;
    }
    return true;
}

// ---- the tick ------------------------------------------------------------------------------

int VAutomaticTestingDlg::nextRandomIndex(qint64& accumulator, int r, int n)
{
    // With nothing to choose from the result is 0 and accumulator is left alone. 0 is also a valid
    // index, so callers must check for an empty list themselves.
    if (n <= 0)
        return 0;
    // 64-bit throughout: the 32-bit sum of a draw and a third of the last value overflows.
    const qint64 a = accumulator;
    // With a = 7, r = 5 and n = 3 this is 5 + 3 / 3 + 7 / 3 = 5 + 1 + 2 = 8, so the index is 8 % 3
    // = 2. Only a third of the old value is carried on, so the accumulator does not grow without
    // bound.
    const qint64 next = qint64(r) + (qint64(n) * (a % 2)) / 3 + a / 3;
    accumulator = next;
    // The remainder keeps the sign of next: -5 with n = 4 gives -1, which the next line turns into
    // 3.
    const qint64 index = next % n;
    return int(index < 0 ? index + n : index);
}

int VAutomaticTestingDlg::randomIndex(int n)
{
    if (n <= 0)
        return 0;
    const int ms = QTime::currentTime().msec();
    // The seed depends only on the millisecond within the second: 500 gives 1500 + 166 = 1666. Two
    // calls in the same millisecond draw the same r; the accumulator is what can still make their
    // indexes differ.
    QRandomGenerator draw(quint32(3 * ms + ms / 3));
    const int r = int(draw.generate() & 0x7fffffffu);
    return nextRandomIndex(g_randomAccumulator, r, n);
}

void VAutomaticTestingDlg::slotTimeOut()
{
    appendLog(QString(44, QLatin1Char('*')) + QString::number(m_tickCount) + QString(37, QLatin1Char('*')));
    ++m_tickCount;

    QList<int> kinds;
    // The position in this array is the step code that runStep switches on, so the two must be
    // changed together, and the 7 below with them. With only m_checkSeek and m_checkSavePreplan
    // checked, kinds is {3, 4} and index 1 runs savePrePlan.
    const QCheckBox* boxes[] = {m_checkPrePlan, m_checkDelAdd, m_checkReplace, m_checkSeek,
                                m_checkSavePreplan, m_checkDelPreplan, m_checkUpdate};
    for (int code = 0; code < 7; ++code)
        if (boxes[code]->isChecked())
            kinds << code;

    bool stepRan = false;
    if (!kinds.isEmpty()) {
        const int code = kinds.at(randomIndex(kinds.size()));
        runStep(code);
        // Code 6, synchronizeBackup, does not count as a step, so a project switch may follow it
        // in the same tick.
        stepRan = code != 6;
    }
    // When no step ran, the project is switched on this very tick, otherwise on every twentieth.
    // m_tickCount is already raised here, so the twentieth tick is the one logged as 19.
    if (m_checkProject->isChecked() && (!stepRan || m_tickCount % 20 == 0)) {
        // Ticks must not run steps while one project closes and the next opens.
        // ProjectLoadFinished leads to Stage::OpenNext, and ProjectOpened starts the timer again,
        // both in customEvent.
        m_timer->stop();
        appendLog(tr("切换工程..."));
        switchProject(Stage::Close);
    }
}

void VAutomaticTestingDlg::runStep(int code)
{
    switch (code) {
    case 0:
        switchToPrePlan();
        break;
    case 1:
        addOrDeleteProgramFile();
        break;
    case 2:
        replaceProgramFile();
        break;
    case 3:
        seekProgramFiles();
        break;
    case 4:
        savePrePlan();
        break;
    case 5:
        deletePrePlan();
        break;
    case 6:
        synchronizeBackup();
        break;
    default:
        break;
    }
}

// ---- bus messages ----------------------------------------------------------------------------

void VAutomaticTestingDlg::customEvent(QEvent* event)
{
    event->accept();
    switch (int(event->type())) {
    case MsgId::ProjectLoadStarted:
        appendLog(tr("开始打开工程..."));
        break;
    case MsgId::ProjectOpened:
        appendLog(tr("工程加载完毕..."));
        // Resumes only a running test: before Start or after Stop, an opened project must not set
        // off ticks. An active timer is left alone, since start() would begin its interval anew.
        if (!m_timer->isActive() && m_running)
            m_timer->start();
        break;
    case MsgId::ProjectCloseStarted:
        appendLog(tr("工程关闭..."));
        break;
    // Second half of the switch that slotTimeOut began. The queued call has this window as its
    // context, so it is dropped if the window is destroyed first.
    case MsgId::ProjectLoadFinished:
        // The close that posts this clears the project's path after its
        // receivers ran: the next project opens once that close has finished.
        QMetaObject::invokeMethod(this, [this] { switchProject(Stage::OpenNext); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}
