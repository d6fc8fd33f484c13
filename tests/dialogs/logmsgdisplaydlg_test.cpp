// The operation-log viewer over a real operation log of its own (its writer
// tasks, its bus messages): the first fill, the live mirror of added and
// removed records, the level and module filters, "清除", the engine's text
// messages, the scroll to new rows, and the page in the log panel's frame with
// a screenshot in the build folder.
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "dialogs/logmsgdisplaydlg.h"
#include "tests/ui/guitestkit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWaitMs = 30000;

struct Row
{
    QString text;
    bool hidden;
    bool operator==(const Row& o) const { return text == o.text && hidden == o.hidden; }
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.text.toStdString() << (r.hidden ? " (hidden)" : "");
}

// A log of the case's own, in a temporary folder.
class LogViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = std::make_unique<VLogMsgManage>(VLogMsgManage::Options{dir.path(), {}});
    }

    // Adds a record and waits until the log holds it.
    void add(int level, int module, const QString& text)
    {
        log->addLog(level, module, text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return holds(text); }, kWaitMs)) << text.toStdString();
    }
    bool holds(const QString& text) const
    {
        for (const VLogMsgInfoPtr& r : log->records())
            if (r->text == text)
                return true;
        return false;
    }
    // The rows of this case's records (their texts begin with the prefix), top down.
    static QList<Row> rows(const VLogMsgDisPlayDlg& page, const QString& prefix)
    {
        QList<Row> out;
        for (int row = 0; row < page.table()->rowCount(); ++row) {
            const QString text = page.table()->item(row, 1)->text();
            if (text.startsWith(prefix))
                out.append({text, page.table()->isRowHidden(row)});
        }
        return out;
    }
    static QStringList shownTexts(const VLogMsgDisPlayDlg& page, const QString& prefix)
    {
        QStringList out;
        for (const Row& r : rows(page, prefix))
            if (!r.hidden)
                out << r.text;
        return out;
    }
    static int rowCount(const VLogMsgDisPlayDlg& page, const QString& prefix) { return rows(page, prefix).size(); }

    QTemporaryDir dir;
    std::unique_ptr<VLogMsgManage> log;
};

}  // namespace

TEST_F(LogViewer, FormFiltersAndColumns)
{
    VLogMsgDisPlayDlg page(nullptr, log.get());
    EXPECT_EQ(page.size(), QSize(695, 364));
    EXPECT_EQ(page.levelFilter()->objectName(), QLatin1String("cmb_level"));
    EXPECT_EQ(page.moduleFilter()->objectName(), QLatin1String("cmb_type"));
    EXPECT_EQ(page.table()->objectName(), QLatin1String("tableWidget"));
    EXPECT_EQ(page.clearButton()->text(), QStringLiteral("清除"));
    QStringList levels, modules, headers;
    for (int i = 0; i < page.levelFilter()->count(); ++i)
        levels << page.levelFilter()->itemText(i);
    for (int i = 0; i < page.moduleFilter()->count(); ++i)
        modules << page.moduleFilter()->itemText(i);
    for (int i = 0; i < page.table()->columnCount(); ++i)
        headers << page.table()->horizontalHeaderItem(i)->text();
    EXPECT_EQ(levels, QStringList({"全部", "信息", "警告", "错误"}));
    EXPECT_EQ(modules, QStringList({"全部", "全局操作", "工程操作", "媒体资源操作", "预案操作", "节目操作", "节目文件操作",
                                    "画布操作", "屏幕管理操作", "主从操作", "主备操作", "文件传输操作", "内核操作",
                                    "R6协控"}));
    EXPECT_EQ(headers, QStringList({"时间", "详细信息", "等级", "所属模块"}));
    EXPECT_EQ(page.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(page.table()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(page.table()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(page.table()->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    EXPECT_EQ(page.table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

TEST_F(LogViewer, FillsFromTheLogAndMirrorsItLive)
{
    add(1, 2, "fill: first");
    add(4, 4096, "fill: second");
    VLogMsgDisPlayDlg page(nullptr, log.get());
    // The records the log held, oldest first, each row carrying its record.
    ASSERT_EQ(rows(page, "fill:"), QList<Row>({{"fill: first", false}, {"fill: second", false}}));
    const QList<VLogMsgInfoPtr> held = log->records();
    EXPECT_EQ(page.recordAt(0), held[0]);
    EXPECT_EQ(page.table()->item(1, 2)->text(), QStringLiteral("错误"));
    EXPECT_EQ(page.table()->item(1, 3)->text(), QStringLiteral("R6协控"));
    EXPECT_EQ(page.table()->item(1, 2)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(page.table()->item(1, 3)->textAlignment(), int(Qt::AlignCenter));
    // The time as the log file writes it (its line's first field), to the millisecond.
    const QString fileTime = QString::fromLocal8Bit(VLogMsgManage::formatLine(*held[0]).split('\t').value(0));
    EXPECT_EQ(page.table()->item(0, 0)->text(), fileTime);
    EXPECT_EQ(QDateTime::fromString(page.table()->item(0, 0)->text(), "yyyy-MM-dd hh:mm:ss:zzz"), held[0]->time);

    // New records arrive as rows; markup in a text is shown as it stands.
    log->logWarning(64, "fill: <b>third</b> & more");
    log->logInfo(1024, "fill: fourth");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount(page, "fill:") == 4; }, kWaitMs));
    EXPECT_EQ(shownTexts(page, "fill:"),
              QStringList({"fill: first", "fill: second", "fill: <b>third</b> & more", "fill: fourth"}));
    EXPECT_EQ(page.table()->item(2, 3)->text(), QStringLiteral("画布"));
    EXPECT_EQ(page.table()->item(2, 2)->text(), QStringLiteral("警告"));

    // Records leaving the log leave the table; the others keep their rows.
    log->removeRecords([](const VLogMsgInfoPtr& r) { return r->text.contains("second") || r->text.contains("fourth"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount(page, "fill:") == 2; }, kWaitMs));
    EXPECT_EQ(shownTexts(page, "fill:"), QStringList({"fill: first", "fill: <b>third</b> & more"}));

    // A removal of a record that has no row changes nothing.
    auto stranger = std::make_shared<_VLogMsgInfo_Stru>();
    stranger->text = "fill: stranger";
    VMsgEngine::instance()->postAny(MsgId::LogRecordsRemoved, stranger, false);
    EXPECT_EQ(rowCount(page, "fill:"), 2);
    // Nor does a record announced twice get a second row.
    VMsgEngine::instance()->postAny(MsgId::LogRecordAdded, log->records().first(), false);
    EXPECT_EQ(rowCount(page, "fill:"), 2);
}

TEST_F(LogViewer, FiltersByLevelAndModule)
{
    add(1, 1, "flt: info global");
    add(2, 2048, "flt: warning engine");
    add(4, 2048, "flt: error engine");
    add(4, 4, "flt: error media");
    add(1, 1024, "flt: info transfer");
    VLogMsgDisPlayDlg page(nullptr, log.get());
    page.show();
    const struct
    {
        int level;
        int module;
        QStringList shown;
    } cases[] = {
        {0, 0, {"flt: info global", "flt: warning engine", "flt: error engine", "flt: error media", "flt: info transfer"}},
        {3, 12, {"flt: error engine"}},
        {3, 0, {"flt: error engine", "flt: error media"}},
        {0, 12, {"flt: warning engine", "flt: error engine"}},
        {1, 11, {"flt: info transfer"}},
        {2, 3, {}},
        {0, 1, {"flt: info global"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " module " << c.module);
        page.levelFilter()->setCurrentIndex(c.level);
        page.moduleFilter()->setCurrentIndex(c.module);
        EXPECT_EQ(shownTexts(page, "flt:"), c.shown);
        EXPECT_EQ(rowCount(page, "flt:"), 5);  // hidden rows stay
    }

    // A record the filters exclude arrives hidden and shows once they include it.
    page.levelFilter()->setCurrentIndex(3);
    page.moduleFilter()->setCurrentIndex(12);
    log->logInfo(2048, "flt: late info engine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount(page, "flt:") == 6; }, kWaitMs));
    EXPECT_EQ(rows(page, "flt:").last(), (Row{"flt: late info engine", true}));
    page.levelFilter()->setCurrentIndex(1);
    EXPECT_EQ(shownTexts(page, "flt:"), QStringList({"flt: late info engine"}));
    // An index outside the entries keeps the masks.
    page.onLevelComboBoxChanaged(7);
    page.onOptComboBoxChanaged(-1);
    EXPECT_EQ(shownTexts(page, "flt:"), QStringList({"flt: late info engine"}));
}

TEST_F(LogViewer, ClearRemovesExactlyWhatTheFiltersShow)
{
    add(4, 2048, "clr: error engine 1");
    add(1, 2048, "clr: info engine");
    add(4, 4, "clr: error media");
    add(4, 2048, "clr: error engine 2");
    VLogMsgDisPlayDlg page(nullptr, log.get());
    page.show();
    page.levelFilter()->setCurrentIndex(3);   // 错误
    page.moduleFilter()->setCurrentIndex(12); // 内核操作
    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount(page, "clr:") == 2; }, kWaitMs));
    QStringList left;
    for (const VLogMsgInfoPtr& r : log->records())
        left << r->text;
    EXPECT_EQ(left, QStringList({"clr: info engine", "clr: error media"}));
    page.levelFilter()->setCurrentIndex(0);
    page.moduleFilter()->setCurrentIndex(0);
    EXPECT_EQ(shownTexts(page, "clr:"), QStringList({"clr: info engine", "clr: error media"}));
    // The log's file keeps every line (it is written behind the records).
    QStringList files;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            files = QDir(dir.path()).entryList({"*_log"}, QDir::Files);
            return !files.isEmpty();
        },
        kWaitMs));
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile f(dir.filePath(files[0]));
            return f.open(QIODevice::ReadOnly) && f.readAll().count("clr: ") == 4;
        },
        kWaitMs));
}

TEST_F(LogViewer, EngineMessagesBecomeEngineRecords)
{
    VLogMsgDisPlayDlg page(nullptr, log.get());
    // As the engine binding posts them: level, separator, text.
    const char* posted[] = {"4*####*eng: disk full", "3*####*eng: level three", "x*####*eng: no level",
                            "eng: no separator", "2*####*eng: a*####*b", "1*####*eng: 文件已打开"};
    for (const char* message : posted)
        VMsgEngine::instance()->postString(MsgId::EngineTextMessage, nullptr, message, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return holds(QString::fromUtf8("eng: 文件已打开")); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount(page, "eng:") == 3; }, kWaitMs));
    QList<std::tuple<int, int, QString>> made;
    for (const VLogMsgInfoPtr& r : log->records())
        made.append({r->level, r->module, r->text});
    const QList<std::tuple<int, int, QString>> expected = {
        {4, 2048, "eng: disk full"}, {2, 2048, "eng: a*####*b"}, {1, 2048, QString::fromUtf8("eng: 文件已打开")}};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(page.table()->item(0, 3)->text(), QStringLiteral("内核"));
    EXPECT_EQ(page.table()->item(0, 2)->text(), QStringLiteral("错误"));
}

TEST_F(LogViewer, AnEngineFaultRepeatedIsOneLineUntilItEnds)
{
    {
        VLogMsgDisPlayDlg page(nullptr, log.get());
        // A network screen that does not answer, retried every half second for 18 s.
        for (int i = 0; i < 36; ++i)
            VMsgEngine::instance()->postString(MsgId::EngineTextMessage, nullptr,
                                               "4*####*rep: 网络屏幕没有应答：studio", true);
        VMsgEngine::instance()->postString(MsgId::EngineTextMessage, nullptr, "1*####*rep: 文件已打开", true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return holds(QString::fromUtf8("rep: 文件已打开")); }, kWaitMs));
        QStringList texts;
        for (const VLogMsgInfoPtr& r : log->records())
            if (r->text.contains("rep: "))
                texts << r->text;
        EXPECT_EQ(texts, QStringList({QString::fromUtf8("rep: 网络屏幕没有应答：studio"), QString::fromUtf8("rep: 文件已打开")}));
    }
    // The page gone, the run still open is ended with its count.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return holds(QString::fromUtf8("已不再重复（共36次）：rep: 网络屏幕没有应答：studio")); }, kWaitMs));
}

TEST_F(LogViewer, ALaterRowScrollsToTheBottom)
{
    for (int i = 0; i < 60; ++i)
        log->logInfo(1, QStringLiteral("scr: %1").arg(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->records().size() == 60; }, kWaitMs));
    VLogMsgDisPlayDlg page(nullptr, log.get());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = page.table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    QTest::qWait(20);  // beyond the pause that keeps a burst from scrolling
    log->logInfo(1, "scr: late");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount(page, "scr:") == 61; }, kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogViewer, InTheLogPanelFrame)
{
    add(1, 2, "shot: 工程已打开");
    add(2, 512, "shot: 备机连接超时");
    add(4, 2048, "shot: 解码失败");
    auto* page = new VLogMsgDisPlayDlg(nullptr, log.get());
    // As the main window shows its log panel.
    auto* frame = new VFrameDialog(QStringLiteral("日志面板"), page, VFrameDialog::Ok, nullptr);
    frame->setResizeBorder(15);
    frame->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    log->logError(2048, "shot: 渲染设备丢失");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount(*page, "shot:") == 4; }, kWaitMs));
    page->levelFilter()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    frame->grab().save(UiTest::screenshotPath("log_viewer.png"));
    QAbstractButton* ok = UiTest::buttonWithCode(frame, VFrameDialog::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, kWaitMs));
    delete frame;
}
