// The network video source page over the recording runtime: the rows follow
// the sources the finder reports (a change to none keeps the last rows, every
// change clears the selection), the record it hands back (a blank name, no
// selection, a typed address), a typed address that is no "host:port" keeps
// the dialog open, a runtime that cannot look for sources leaves the table
// empty, and closing the page while the finder waits returns soon; run in the
// real dialog frame, with a screenshot in the build folder.
#include "dialogs/skelnarodlg.h"
#include "media/ndiconnectdata.h"
#include "netvideo/recordingruntime.h"
#include "tests/ui/guitestkit.h"
#include "ui/programlook.h"
#include "ui/tipdlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPalette>
#include <QStyle>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>

using netvideo::RecordingRuntime;
using netvideo::Source;

namespace {

// Limit for waits on a state that should come. qWaitFor returns as soon as its condition holds, so
// only a failing test spends the whole 30 seconds.
constexpr int kWaitMs = 30000;

// Renders a row as "address | name". A cell without an item reads as empty text, so the blank rows
// of a fresh table give " | " and no null item is dereferenced.
QStringList rowsOf(const QTableWidget* table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* address = table->item(r, 0);
        const QTableWidgetItem* name = table->item(r, 1);
        rows << (address ? address->text() : QString()) + " | " + (name ? name->text() : QString());
    }
    return rows;
}

class NdiSourceDialog : public ::testing::Test
{
protected:
    // The list is emptied before a test makes its page, so the rows seen later come from that
    // test's own setSources calls.
    void SetUp() override { runtime.setSources({}); }

    // A page whose finder has reported the sources (shown in the table).
    std::unique_ptr<SkelnaroDlg> pageShowing(const std::vector<Source>& sources)
    {
        // The page is made before the sources are set, so they reach it as a change while its
        // finder is running.
        auto page = std::make_unique<SkelnaroDlg>();
        runtime.setSources(sources);
        const int rows = int(sources.size());
        // The item check matters as much as the count: a fresh table already has 5 rows without
        // items, so five sources would seem shown at once. It also means the list passed in must
        // not be empty, since item(0, 0) would then never appear and the wait would fail.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->table()->rowCount() == rows && page->table()->item(0, 0); },
                                    kWaitMs));
        return page;
    }

    // Reads what the page would hand back at this moment, without closing it. The record is new
    // for each call, so nothing from an earlier reading can slip into a comparison.
    static st_NDIConnectDataStru recordOf(SkelnaroDlg& page)
    {
        st_NDIConnectDataStru record;
        page.getParam(&record);
        return record;
    }

    // Must stay declared before scoped, which is built from it: members are destroyed in reverse
    // order, so scoped goes first while the runtime still exists. The tests' pages are locals and
    // are gone before either.
    RecordingRuntime runtime;
    netvideo::ScopedRuntime scoped{runtime};
};

}  // namespace

TEST_F(NdiSourceDialog, TheFormAsItOpens)
{
    SkelnaroDlg page;
    EXPECT_EQ(page.objectName(), QLatin1String("SkelnaroDlg"));
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("NDI网络屏幕"));
    EXPECT_EQ(page.table()->geometry(), QRect(3, 56, 420, 175));
    // These five rows are blank filler, not sources; a page that never gets a source list keeps
    // them.
    EXPECT_EQ(page.table()->rowCount(), 5);
    EXPECT_EQ(page.table()->columnCount(), 2);
    EXPECT_EQ(page.table()->horizontalHeaderItem(0)->text(), QLatin1String("IP"));
    EXPECT_EQ(page.table()->horizontalHeaderItem(1)->text(), QStringLiteral("名称"));
    EXPECT_EQ(page.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(page.table()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(page.table()->selectionMode(), QAbstractItemView::SingleSelection);
    // The page is never shown here, so isVisible() would be false for every child. isVisibleTo
    // asks whether the button would appear once the page does.
    EXPECT_FALSE(page.findChild<QWidget*>("refreshBtn")->isVisibleTo(&page));
    EXPECT_EQ(page.movieLabel()->geometry(), QRect(380, 32, 16, 16));
    // An ASSERT, because the next two checks dereference the movie.
    ASSERT_NE(page.movieLabel()->movie(), nullptr);
    EXPECT_TRUE(page.movieLabel()->movie()->isValid()) << "the searching animation is in the resources";
    EXPECT_EQ(page.movieLabel()->movie()->state(), QMovie::Running);
    // The address field lies under the table, inside the page.
    EXPECT_GE(page.addressEdit()->geometry().top(), 231);
    EXPECT_LE(page.addressEdit()->geometry().bottom(), page.height());
    int width = 0, height = 0;
    page.getDialogSize(width, height);
    EXPECT_EQ(QSize(width, height), page.size());
}

TEST_F(NdiSourceDialog, RowsFollowTheFinderAndAChangeToNoneKeepsTheLastRows)
{
    auto page = pageShowing({{"STUDIO (Screen)", "10.0.0.5:5960"}, {"STUDIO (Screen)", "10.0.0.5:5960"},
                             {"HALL-PC (Stage, left)", "10.0.0.9:5961"}});
    // Two sources alike occupy two rows; the address comes first.
    EXPECT_EQ(rowsOf(page->table()), QStringList({"10.0.0.5:5960 | STUDIO (Screen)", "10.0.0.5:5960 | STUDIO (Screen)",
                                                  "10.0.0.9:5961 | HALL-PC (Stage, left)"}));
    // The expected flags are cast to int because textAlignment() is compared as a plain number.
    EXPECT_EQ(page->table()->item(2, 1)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));

    runtime.setSources({});
    // The table is expected to stay as it is, so it offers nothing to wait for. The wait watches
    // the thread's own list instead, and processEvents then delivers an update already queued for
    // the page before the rows are counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->connectThread()->sources().isEmpty(); }, kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->table()->rowCount(), 3) << "a change that leaves no source shows nothing new";

    runtime.setSources({{"NEW (Screen)", "10.0.0.7:5960"}});
    // Going from 3 rows to 1 shows that a new list replaces the kept rows and is not appended to
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->table()->rowCount() == 1; }, kWaitMs));
    EXPECT_EQ(rowsOf(page->table()), QStringList({"10.0.0.7:5960 | NEW (Screen)"}));
}

TEST_F(NdiSourceDialog, TheRecordHandedBack)
{
    auto page = pageShowing({{"STUDIO (Screen)", "10.0.0.5:5960"}, {"HALL (Screen)", "10.0.0.9:5961"}});
    // All cases run on one page. A name of nothing but spaces falls back to the default name,
    // while other names keep their outer spaces. A typed address is trimmed and fills both netName
    // and ip, as there is no source name to give.
    struct Case
    {
        const char* what;
        QString name;
        int row;  // -1: none selected
        QString typed;
        QString uiName, netName, ip;
    } cases[] = {
        {"a chosen row", "Stage", 1, "", "Stage", "HALL (Screen)", "10.0.0.9:5961"},
        {"a blank name", "   ", 0, "", "NDI网络屏幕", "STUDIO (Screen)", "10.0.0.5:5960"},
        {"spaces around a name stay", "  Stage  ", 0, "", "  Stage  ", "STUDIO (Screen)", "10.0.0.5:5960"},
        {"no selection", "Stage", -1, "", "Stage", "", ""},
        {"a typed address", "Stage", -1, " 192.168.1.20:5960 ", "Stage", "192.168.1.20:5960", "192.168.1.20:5960"},
        {"a chosen row wins over a typed address", "Stage", 0, "192.168.1.20:5960", "Stage", "STUDIO (Screen)",
         "10.0.0.5:5960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page->nameEdit()->setText(c.name);
        page->addressEdit()->setText(c.typed);
        // The row chosen by the case before would otherwise stay selected: "no selection" follows
        // a case that selects row 0.
        page->table()->clearSelection();
        if (c.row >= 0)
            page->table()->selectRow(c.row);
        const st_NDIConnectDataStru record = recordOf(*page);
        EXPECT_EQ(record.uiName, c.uiName);
        EXPECT_EQ(record.netName, c.netName);
        EXPECT_EQ(record.ip, c.ip);
        EXPECT_EQ(record.width, 0);
        EXPECT_EQ(record.height, 0);
    }

    // Every change of the list clears the selection: a row chosen before it is gone at Ok.
    page->addressEdit()->clear();
    // HALL is at row 1 both before and after the change, so the selection is not lost merely
    // because its row went away.
    page->table()->selectRow(1);
    runtime.setSources({{"STUDIO (Screen)", "10.0.0.5:5960"}, {"HALL (Screen)", "10.0.0.9:5961"},
                        {"FOYER (Screen)", "10.0.0.11:5960"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->table()->rowCount() == 3; }, kWaitMs));
    EXPECT_TRUE(page->table()->selectedItems().isEmpty());
    // This holds only because the address box was cleared above; the last case left an address
    // there, which would fill netName when no row is chosen.
    EXPECT_TRUE(recordOf(*page).netName.isEmpty());
}

TEST_F(NdiSourceDialog, ATypedAddressThatIsNoHostAndPortKeepsTheDialogOpen)
{
    SkelnaroDlg page;
    // In order: no port, port 0, a scheme in front, a query behind, and a space inside the host.
    for (const char* typed : {"192.168.1.20", "192.168.1.20:0", "tcp://192.168.1.20:5960", "192.168.1.20:5960?listen=1",
                              "studio pc:5960"}) {
        SCOPED_TRACE(typed);
        page.addressEdit()->setText(typed);
        bool told = false;
        // The answer is arranged before onOk is called, since the tip opens inside that call and
        // has to be closed for it to return. The flag is reset for each address, so a tip seen
        // earlier cannot count again.
        UiTest::whenRunning<VTipDlg>([&told](VTipDlg* tip) {
            told = tip->textLabel()->text().contains(QStringLiteral("IP:端口"));
            UiTest::buttonWithCode(tip, VFrameDialog::Ok)->click();
        });
        EXPECT_FALSE(page.onOk());
        EXPECT_TRUE(told) << "the operator is told what to type";
    }
    // An empty box passes even though no row is selected. The IPv6 host needs its brackets to keep
    // its own colons apart from the one before the port.
    for (const char* typed : {"", "192.168.1.20:5960", "studio-pc.local:5961", "[fe80::1]:5960"}) {
        SCOPED_TRACE(typed);
        page.addressEdit()->setText(typed);
        EXPECT_TRUE(page.onOk());
    }
}

TEST_F(NdiSourceDialog, ARuntimeThatCannotLookForSourcesLeavesTheTableEmpty)
{
    // The expected calls show where the search stops: after a failed initialize no finder is asked
    // for, although one could be created, and a finder that was not created is not destroyed
    // either.
    struct Case
    {
        const char* what;
        bool initializes, findsCreated;
        std::vector<std::string> calls;
    } cases[] = {
        {"the runtime does not start", false, true, {"initialize"}},
        {"no finder (no DNS-SD daemon)", true, false, {"initialize", "findCreate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls recorded by the case before are dropped, so the comparison below covers this page
        // alone.
        runtime.clear();
        runtime.setInitializeResult(c.initializes);
        runtime.setCreateFinders(c.findsCreated);
        {
            // The page lives in an inner block so that its destructor has run before the calls are
            // read; a call made on closing would show up in the list.
            SkelnaroDlg page;
            EXPECT_FALSE(page.connectThread()->isRunning());
            runtime.setSources({{"STUDIO (Screen)", "10.0.0.5:5960"}});
            // Nothing is expected to happen, so there is no condition to wait for, just a short
            // time in which a wrong update could arrive.
            QTest::qWait(50);
            EXPECT_EQ(page.table()->rowCount(), 5);
            EXPECT_EQ(page.table()->item(0, 0), nullptr);
            EXPECT_TRUE(recordOf(page).netName.isEmpty()) << "nothing can be chosen";
        }
        std::vector<std::string> calls;
        for (const RecordingRuntime::Call& call : runtime.calls())
            calls.push_back(call.name);
        EXPECT_EQ(calls, c.calls);
    }
    runtime.setInitializeResult(true);
    runtime.setCreateFinders(true);
}

TEST_F(NdiSourceDialog, ClosingWhileTheFinderWaitsReturnsSoonAndDestroysIt)
{
    runtime.clear();
    auto page = std::make_unique<SkelnaroDlg>();
    // The thread has to be running first, or closing the page would have nothing to wait for.
    ASSERT_TRUE(page->connectThread()->isRunning());
    EXPECT_EQ(runtime.liveFinders(), 1);
    QElapsedTimer closing;
    closing.start();
    // The destructor must end the thread and destroy the finder before it returns: the checks
    // below look at once, with no further wait.
    page.reset();
    // One wait of the loop is 400 ms; a loaded machine gets plenty more.
    EXPECT_LT(closing.elapsed(), 5000);
    EXPECT_EQ(runtime.liveFinders(), 0);
    const auto calls = runtime.calls();
    // back() on an empty vector is undefined, so the test stops here if nothing was recorded.
    ASSERT_FALSE(calls.empty());
    // Being last means that nothing uses the runtime after the finder is gone.
    EXPECT_EQ(calls.back().name, "findDestroy");
}

TEST_F(NdiSourceDialog, RunInTheFrameOkHandsBackTheChosenSource)
{
    // The program's look, as the running program has it, for the screenshot.
    const QString sheet = qApp->styleSheet();
    // Style sheet, palette and style belong to the whole application, so they are kept here and
    // put back for the tests that run later in this process.
    const QPalette palette = QApplication::palette();
    const QString style = QApplication::style()->objectName();
    installProgramLook(qApp);

    auto* page = new SkelnaroDlg;
    VFrameDialog frame(QStringLiteral("添加NDI网络屏幕"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
    runtime.setSources({{"STUDIO (Screen)", "10.0.0.5:5960"}, {"HALL-PC (Stage)", "10.0.0.9:5961"}});
    bool shown = false;
    // Set up before exec(), which blocks until the dialog closes; the steps run inside its event
    // loop.
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        // Waits for the second row's name item too, because that row is selected next and a bare
        // row could not fill the record.
        shown = QTest::qWaitFor([&] { return page->table()->rowCount() == 2 && page->table()->item(1, 1); }, kWaitMs);
        page->table()->selectRow(1);
        page->nameEdit()->setText(QStringLiteral("Stage screen"));
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("ndi_source_dialog.png"));
        QAbstractButton* ok = UiTest::buttonWithCode(running, VFrameDialog::Ok);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    const int result = frame.exec();
    // Restored before the ASSERTs below, which leave the test on failure and would skip it. The
    // palette goes last because setting a style can change it.
    qApp->setStyleSheet(sheet);
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
    ASSERT_TRUE(shown) << "the sources never showed";
    ASSERT_EQ(result, VFrameDialog::Ok);
    // Read through the frame after it has closed, the way a caller gets the result.
    st_NDIConnectDataStru record;
    frame.getContentData(&record);
    EXPECT_EQ(record.uiName, QLatin1String("Stage screen"));
    EXPECT_EQ(record.netName, QLatin1String("HALL-PC (Stage)"));
    EXPECT_EQ(record.ip, QLatin1String("10.0.0.9:5961"));
}
