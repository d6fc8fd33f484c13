// The developer tools in the running program: Ctrl+Shift+Alt+T over the
// version label brings up the one tools window; its switches reach the engine
// (each sends its value; the hardware clock is tried and given up), the
// line drawing goes to the display manager's screens, the performance button
// reuses one debug window, and the clock reports of the engine are shown.
// Screenshot of the window in the build folder.
#include "core/any.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "panels/outputdebuginfo.h"
#include "shell/devtools/developmenttooldlg.h"
#include "tests/model/recordingengine.h"
#include "tests/shell/app/apptest.h"

#include <QDateTime>
#include <QPointer>
#include <QLabel>
#include <QRadioButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace enginetest;

// Counts the bus messages of one id.
class Counter : public QObject
{
public:
    explicit Counter(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~Counter() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;

protected:
    void customEvent(QEvent* event) override
    {
        event->accept();
        ++count;
    }
};

VDevelopmentToolDlg* shownTools()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* tools = qobject_cast<VDevelopmentToolDlg*>(top); tools && tools->isVisible())
            return tools;
    return nullptr;
}

// The window as the operator brings it up: the mouse on the version label, Ctrl+Shift+Alt+T.
VDevelopmentToolDlg* openTools(OstrevaneWindow* w)
{
    auto* label = w->findChild<QLabel*>(QStringLiteral("label_Version"));
    EXPECT_NE(label, nullptr);
    if (!label)
        return nullptr;
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    QCursor::setPos(label->mapToGlobal(label->rect().center()));
    QTest::keyClick(w, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    VDevelopmentToolDlg* tools = nullptr;
    EXPECT_TRUE(waitFor([&] { return (tools = shownTools()) != nullptr; }, 10000));
    if (tools) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tools));
    }
    return tools;
}

template <class T>
T* part(QWidget* window, const char* name)
{
    auto* found = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The window made by a case goes with it: the main window makes a new one
// for the next developer request, as for the first.
class DeveloperTools : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Its debug window, a window of its own, goes with it: the list is taken first.
        QList<QPointer<VDevelopmentToolDlg>> made;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* tools = qobject_cast<VDevelopmentToolDlg*>(top))
                made << tools;
        qDeleteAll(made);
    }
};

}  // namespace

TEST_F(DeveloperTools, TheShortcutBringsUpOneWindowInItsStartStates)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VDevelopmentToolDlg* tools = openTools(w);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->parentWidget(), nullptr);
    EXPECT_EQ(tools->windowTitle(), QStringLiteral("VDevelopmentToolDlg"));
    EXPECT_FALSE(part<QAbstractButton>(tools, "checkBox_Log")->isChecked());
    EXPECT_FALSE(part<QAbstractButton>(tools, "checkBox_RateOpt")->isChecked());
    EXPECT_FALSE(part<QAbstractButton>(tools, "checkBox_DrawLine")->isChecked());
    EXPECT_TRUE(part<QAbstractButton>(tools, "checkBox_TimeAdjust")->isChecked());
    EXPECT_TRUE(part<QRadioButton>(tools, "radio_Soft")->isChecked());
    EXPECT_FALSE(part<QRadioButton>(tools, "radio_Hard")->isChecked());
    QTest::qWait(100);
    tools->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/devtools_window.png"));

    // Closing hides it; the next request shows the same window again, minimised or not.
    tools->close();
    EXPECT_FALSE(tools->isVisible());
    EXPECT_EQ(openTools(w), tools);
    tools->showMinimized();
    w->showDevelopmentTools();
    EXPECT_TRUE(waitFor([&] { return tools->isVisible() && !tools->isMinimized(); }, 10000));
    tools->close();
}

TEST_F(DeveloperTools, SwitchesSendTheirValuesToTheEngine)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VDevelopmentToolDlg* tools = openTools(w);
    ASSERT_NE(tools, nullptr);
    auto* log = part<QAbstractButton>(tools, "checkBox_Log");
    auto* rate = part<QAbstractButton>(tools, "checkBox_RateOpt");
    auto* adjust = part<QAbstractButton>(tools, "checkBox_TimeAdjust");
    auto* hard = part<QRadioButton>(tools, "radio_Hard");
    auto* soft = part<QRadioButton>(tools, "radio_Soft");
    {
        RecordingEngine engine;
        QTest::mouseClick(log, Qt::LeftButton);
        QTest::mouseClick(log, Qt::LeftButton);
        // Ticked "帧率优化" presents only changed frames: continuous rendering off.
        QTest::mouseClick(rate, Qt::LeftButton);
        QTest::mouseClick(rate, Qt::LeftButton);
        QTest::mouseClick(adjust, Qt::LeftButton);  // changes nothing
        QTest::mouseClick(soft, Qt::LeftButton);    // already selected: sent again
        QTest::mouseClick(hard, Qt::LeftButton);
        QTest::mouseClick(soft, Qt::LeftButton);
        QStringList sent;
        for (const QString& call : engine.calls)
            if (call.startsWith("enableSyncLog") || call.startsWith("setContinuousRender")
                || call.startsWith("setClockType"))
                sent << call;
        EXPECT_EQ(sent, QStringList({"enableSyncLog(1)", "enableSyncLog(0)", "setContinuousRender(0)",
                                     "setContinuousRender(1)", "setClockType(1)", "setClockType(0)",
                                     "setClockType(1)"}));
    }
    EXPECT_FALSE(adjust->isChecked());
    QTest::mouseClick(adjust, Qt::LeftButton);

    // The hardware clock: this machine has no time device, which the engine reports.
    Counter missing(MsgId::TimeDeviceMissing);
    QTest::mouseClick(hard, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return missing.count > 0; }, 15000)) << "the engine did not try the time device";
    QTest::mouseClick(soft, Qt::LeftButton);
    tools->close();
}

TEST_F(DeveloperTools, LineDrawingGoesToTheScreensAndDebugWindowIsMadeOnce)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VDevelopmentToolDlg* tools = openTools(w);
    ASSERT_NE(tools, nullptr);

    // The display manager's own placement runs; the call is watched on its way.
    VMonitorOutputServices& output = VMonitorManager::outputServices();
    const auto standard = output.updateAllAnalogMonitor;
    QList<int> values;
    QList<VMonitorPredicate> filters;
    output.updateAllAnalogMonitor = [&](VMonitorManager* m, const VMonitorPredicate& filter, int testOutput) {
        values << testOutput;
        filters << filter;
        standard(m, filter, testOutput);
    };
    auto* drawLine = part<QAbstractButton>(tools, "checkBox_DrawLine");
    QTest::mouseClick(drawLine, Qt::LeftButton);
    EXPECT_TRUE(VConfiger::instance()->getBool("DrawLine"));
    QTest::mouseClick(drawLine, Qt::LeftButton);
    EXPECT_FALSE(VConfiger::instance()->getBool("DrawLine"));
    output.updateAllAnalogMonitor = standard;
    EXPECT_EQ(values, QList<int>({1, 0}));
    ASSERT_EQ(filters.size(), 2);
    VScreenItem screen(VSafeObjectRegistry::createGuid());
    VMonitorItem port(VSafeObjectRegistry::createGuid());
    EXPECT_TRUE(filters[0](&screen));
    EXPECT_FALSE(filters[0](&port));

    auto* debugButton = part<QAbstractButton>(tools, "btn_DebugInfo");
    QTest::mouseClick(debugButton, Qt::LeftButton);
    auto* debugInfo = qobject_cast<VOutPutDebugInfo*>(tools->debugInfo());
    ASSERT_NE(debugInfo, nullptr);
    EXPECT_EQ(debugInfo->parentWidget(), tools);
    EXPECT_TRUE(waitFor([&] { return debugInfo->isVisible(); }, 10000));
    debugInfo->close();
    QTest::mouseClick(debugButton, Qt::LeftButton);
    EXPECT_EQ(tools->findChildren<VOutPutDebugInfo*>().size(), 1);
    EXPECT_EQ(tools->debugInfo(), debugInfo);
    EXPECT_TRUE(debugInfo->isVisible());
    debugInfo->close();
    tools->close();
}

TEST_F(DeveloperTools, ClockReportsFillTheLinesAndTheErrorStaysOnTheLabel)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VDevelopmentToolDlg* tools = openTools(w);
    ASSERT_NE(tools, nullptr);
    auto* real = part<QTextEdit>(tools, "realEdit");
    auto* adjusted = part<QTextEdit>(tools, "adjustEdit");
    auto* label = part<QLabel>(tools, "label");
    const auto report = [tools](const QString& text) {
        VMsgEngine::instance()->sendAnyTo(MsgId::BaseTimeTick, text, tools, false);
    };
    const auto line = [](const char* head, qint64 ms) {
        const QTime t = QDateTime::fromMSecsSinceEpoch(ms).time();
        return QStringLiteral("%1: %2时%3分%4秒%5毫秒").arg(QString::fromUtf8(head)).arg(t.hour()).arg(t.minute())
            .arg(t.second()).arg(t.msec());
    };

    report("1700000000123,1700000007456");
    EXPECT_EQ(adjusted->toPlainText(), line("校正时钟", 1700000000123));
    EXPECT_EQ(real->toPlainText(), line("实时时钟", 1700000007456));

    report("error,7");
    EXPECT_TRUE(label->text().endsWith(QStringLiteral(" 备端获取基准时钟失败 7"))) << label->text().toStdString();
    EXPECT_EQ(label->text().size(), 8 + QStringLiteral(" 备端获取基准时钟失败 7").size());
    EXPECT_EQ(adjusted->toPlainText(), line("校正时钟", 1700000000123));
    const QString error = label->text();

    // Times before 1970 keep a millisecond part between 0 and 999.
    report("-1,1700000009001");
    EXPECT_EQ(adjusted->toPlainText(), line("校正时钟", -1));
    EXPECT_EQ(real->toPlainText(), line("实时时钟", 1700000009001));
    EXPECT_EQ(label->text(), error);

    // Reports that are no clock reading change nothing.
    for (const char* bad : {"", "1700000000000", "abc,def", "99999999999999999999,1", "1,x",
                            "9223372036854775807,9223372036854775807", "-9223372036854775808,0"}) {
        SCOPED_TRACE(bad);
        report(QString::fromLatin1(bad));
        EXPECT_EQ(adjusted->toPlainText(), line("校正时钟", -1));
        EXPECT_EQ(label->text(), error);
    }
    report(QString(100000, QLatin1Char('9')));
    EXPECT_EQ(adjusted->toPlainText(), line("校正时钟", -1));
    tools->close();
}

TEST_F(DeveloperTools, ClockFieldsReadTheLocalCalendar)
{
    int f[6] = {-1, -1, -1, -1, -1, -1};
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000);
    ASSERT_TRUE(VDevelopmentToolDlg::clockFields(1700000000, f));
    EXPECT_EQ(f[0], t.date().year());
    EXPECT_EQ(f[1], t.date().month());
    EXPECT_EQ(f[2], t.date().day());
    EXPECT_EQ(f[3], t.time().hour());
    EXPECT_EQ(f[4], t.time().minute());
    EXPECT_EQ(f[5], t.time().second());
    // Years without four digits have no fields at the fixed places.
    for (qint64 seconds : {qint64(1) << 40, -(qint64(1) << 40), std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min()}) {
        int g[6] = {-1, -1, -1, -1, -1, -1};
        EXPECT_FALSE(VDevelopmentToolDlg::clockFields(seconds, g)) << seconds;
        EXPECT_EQ(g[0], -1);
    }
}
