// The add-display page: the output list from the detected displays, the size
// fields and their limits, the unique-name rule and the record written on Ok.
#include "display/addmonitordialog.h"

#include "../displaytesthelpers.h"
#include "display/desktopdetector.h"
#include "display/monitorinfo.h"
#include "display/monitormanager.h"
#include "ui/guitestkit.h"
#include "ui/tipdlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace UiTest;

// The editor stand-in: the page only hands its pointer to the services.
VMonitorEditWidget* const kEditor = reinterpret_cast<VMonitorEditWidget*>(0x1234);

// The manager and the editor services are shared by the whole process, so SetUp saves what it
// replaces and TearDown puts it back. In between, a test sees two fixed displays, a primary of
// 1920 x 1080 at the origin and one of 2560 x 1440 to its right.
class AddMonitorDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be read before the next statement replaces it, as TearDown restores from this
        // copy.
        saved = manager()->displaySource();
        manager()->setDisplaySource(VDisplaySource::fixed(
            {fakeDisplay(0, 0, 0, 1920, 1080), fakeDisplay(1, 1920, 0, 2560, 1440)}));
        savedServices = VAddMonitorDialog::editorServices();
        // The first service lists the names in use and notes which editor was asked; the second
        // gives the replacement name. No test types 显示口7, so a field that shows it got it from the
        // service.
        VAddMonitorDialog::editorServices() = {
            [this](VMonitorEditWidget* editor) {
                askedEditor = editor;
                return QStringList{QStringLiteral("显示口1"), QStringLiteral("Port A")};
            },
            [](VMonitorEditWidget*) { return QStringLiteral("显示口7"); }};
    }
    void TearDown() override
    {
        // The first stub captures this fixture, so it must be gone before the fixture is
        // destroyed.
        VAddMonitorDialog::editorServices() = savedServices;
        // Ports added by a test, as bindPortToSecondDisplay does, would otherwise make a display
        // read as bound in the next one.
        manager()->clear();
        // The next tests see the desktop's displays again.
        manager()->setDisplaySource(saved);
        // Whatever is still queued runs now and not in the middle of the next test.
        drainEvents();
    }
    static VMonitorManager* manager() { return VMonitorManager::instance(); }
    VDisplaySource saved;
    VAddMonitorEditorServices savedServices;

    static QStringList rows(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // Stays null until the name list is asked for, which proves that the page passed its editor
    // pointer on.
    VMonitorEditWidget* askedEditor = nullptr;
};

// A port shown on the second display, so that display reads as bound.
void bindPortToSecondDisplay()
{
    st_MonitorInfoStru port;
    port.name = QStringLiteral("显示口1");
    // Display indexes count from 0, while the list shows them from 1: this 1 marks the entry
    // "2,2560*1440".
    port.iBindPort = 1;
    VMonitorManager::instance()->addMonitor(port);
}

// Answers every warning box that comes up while trigger runs (nested ones
// too) with Ok; returns their titles and texts.
QStringList answerWarnings(const std::function<void()>& trigger)
{
    QStringList seen;
    // A box that holds trigger in an event loop of its own stops this function there, but a timer
    // still fires inside that loop and can press the button.
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<VTipDlg*>(runningFrame());
        if (!box || box->property("answered").toBool())
            return;
        // The ticker may fire again before the clicked box is gone; the mark keeps one box from
        // being recorded and clicked twice.
        box->setProperty("answered", true);
        // Title and text joined by a bar, the form in which the name test spells its expected
        // warnings.
        seen << box->windowTitle() + QLatin1Char('|') + box->textLabel()->text();
        QTest::mouseClick(buttonWithCode(box, VFrameDialog::Ok), Qt::LeftButton);
    });
    ticker.start();
    trigger();
    // A box the trigger left to the event loop is answered too.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The ticker keeps running during this wait, so a box that comes up late is still answered;
    // after ten seconds the wait fails the test.
    EXPECT_TRUE(QTest::qWaitFor([] { return runningFrame() == nullptr; }, 10000));
    return seen;
}

TEST_F(AddMonitorDialogTest, StartsWithTheGivenNameDefaultSizeAndOutputList)
{
    // Comes before the page is built, because the list checked below is the one filled at
    // construction.
    bindPortToSecondDisplay();
    VAddMonitorDialog page(QStringLiteral("显示口2"), 49920, 27904);
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("显示口2"));
    EXPECT_EQ(page.nameEdit()->maxLength(), 15);
    EXPECT_EQ(page.widthEdit()->text(), "1920");
    EXPECT_EQ(page.heightEdit()->text(), "1080");
    EXPECT_EQ(page.widthEdit()->toolTip(), QStringLiteral("最大宽度为：49920"));
    EXPECT_EQ(page.heightEdit()->toolTip(), QStringLiteral("最大高度为：27904"));
    EXPECT_EQ(page.size(), QSize(450, 205));
    // Row 0 stands for no output, so the display with index i sits in row i + 1. The primary
    // display and the bound one each carry their own remark.
    EXPECT_EQ(rows(page.outputList()), (QStringList{QStringLiteral("无"), QStringLiteral("1,1920*1080,主屏,不推荐"),
                                                    QStringLiteral("2,2560*1440-已绑定")}));
    EXPECT_EQ(page.outputList()->currentRow(), 0);
    EXPECT_EQ(page.outputList()->item(1)->sizeHint().height(), 30);

    // A second page with other limits shows that the tooltips follow the constructor's arguments.
    VAddMonitorDialog small(QStringLiteral("显示口2"), 800, 600);
    EXPECT_EQ(small.widthEdit()->toolTip(), QStringLiteral("最大宽度为：800"));
    EXPECT_EQ(small.heightEdit()->toolTip(), QStringLiteral("最大高度为：600"));
}

TEST_F(AddMonitorDialogTest, SizeFieldsStayWithinTheCanvasMaximum)
{
    VAddMonitorDialog page(QStringLiteral("显示口2"), 49920, 27904);
    QLineEdit* width = page.widthEdit();
    width->clear();
    QTest::keyClicks(width, "49920");
    EXPECT_EQ(width->text(), "49920");
    // One more digit would make 499200, above 49920, so the key is refused and the text stays.
    QTest::keyClicks(width, "0");
    EXPECT_EQ(width->text(), "49920");
    width->clear();
    // Each key is judged by the text it would produce: 4992 passes, then the final 1 would give
    // 49921, one above the limit, and is dropped.
    QTest::keyClicks(width, "49921");
    EXPECT_EQ(width->text(), "4992");
    QTest::keyClicks(width, "x-");
    EXPECT_EQ(width->text(), "4992");

    QLineEdit* height = page.heightEdit();
    height->clear();
    // The height has its own limit of 27904: 2790 passes, 27905 does not.
    QTest::keyClicks(height, "27905");
    EXPECT_EQ(height->text(), "2790");

    // An empty field gets the bottom value once its editing finishes.
    height->clear();
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_EQ(height->text(), "0");
}

TEST_F(AddMonitorDialogTest, ChoosingAnOutputTakesItsSize)
{
    VAddMonitorDialog page(QStringLiteral("显示口2"), 49920, 27904);
    page.outputList()->setCurrentRow(2);
    EXPECT_EQ(page.widthEdit()->text(), "2560");
    EXPECT_EQ(page.heightEdit()->text(), "1440");
    page.outputList()->setCurrentRow(1);
    EXPECT_EQ(page.widthEdit()->text(), "1920");
    // Goes through the 2560 display first, since row 1 and the default are both 1920 wide and a
    // missing update would not show.
    page.outputList()->setCurrentRow(2);
    page.outputList()->setCurrentRow(0);
    EXPECT_EQ(page.widthEdit()->text(), "1920");
    EXPECT_EQ(page.heightEdit()->text(), "1080");

    // A row past the detected displays (one went away meanwhile) changes nothing.
    page.outputList()->setCurrentRow(2);
    manager()->setDisplaySource(VDisplaySource::fixed({fakeDisplay(0, 0, 0, 1920, 1080)}));
    // Row 2 means display index 1, and just index 0 is left; -1 is the list's value for no current
    // row. Both calls must keep the 2560 set before.
    page.onCurrentRowChanged(2);
    page.onCurrentRowChanged(-1);
    EXPECT_EQ(page.widthEdit()->text(), "2560");
}

TEST_F(AddMonitorDialogTest, DisplayCountChangeRebuildsTheList)
{
    auto page = std::make_unique<VAddMonitorDialog>(QStringLiteral("显示口2"), 49920, 27904);
    page->outputList()->setCurrentRow(2);
    ASSERT_EQ(page->widthEdit()->text(), "2560");

    manager()->setDisplaySource(VDisplaySource::fixed(
        {fakeDisplay(0, 0, 0, 1920, 1080), fakeDisplay(1, 1920, 0, 2560, 1440), fakeDisplay(2, 4480, 0, 1280, 720)}));
    // Sent by hand, as no real screen changes here. The rebuilt list has four rows, the one for no
    // output and three displays, and selects row 0, which puts the default size back over 2560.
    emit VDesktopDetector::instance()->screenCountChanged(3);
    EXPECT_EQ(page->outputList()->count(), 4);
    EXPECT_EQ(page->outputList()->item(3)->text(), QStringLiteral("3,1280*720"));
    EXPECT_EQ(page->outputList()->currentRow(), 0);
    EXPECT_EQ(page->widthEdit()->text(), "1920");
    EXPECT_EQ(page->heightEdit()->text(), "1080");

    // The connection ends with the page.
    page.reset();
    // The detector outlives the page, so a connection left behind would call into a deleted object
    // here.
    emit VDesktopDetector::instance()->screenCountChanged(3);
}

TEST_F(AddMonitorDialogTest, NamesAreKeptUnique)
{
    QWidget window;
    auto* page = new VAddMonitorDialog(QStringLiteral("显示口2"), 49920, 27904);
    // The window now owns the page and deletes it at the end of the test.
    page->setParent(&window);
    // Handing over the editor is what fetches the names in use, so it must precede the name
    // checks.
    page->setData(kEditor);
    EXPECT_EQ(askedEditor, kEditor);
    EXPECT_EQ(page->existingNames(), (QStringList{QStringLiteral("显示口1"), QStringLiteral("Port A")}));
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);

    const QString empty = QStringLiteral("显示口名称为空|显示口名称为空,系统已分配默认名称");
    const QString taken = QStringLiteral("显示口名称重名|显示口名称重名,系统已分配默认名称");
    // The comparison is exact: a different case ("port a") or a leading space (" Port A") makes
    // another name and raises no warning.
    const struct
    {
        QString typed;
        QStringList warnings;
        QString result;
    } cases[] = {
        {QString(), {empty}, QStringLiteral("显示口7")},
        {QStringLiteral("Port A"), {taken}, QStringLiteral("显示口7")},
        {QStringLiteral("显示口1"), {taken}, QStringLiteral("显示口7")},
        {QStringLiteral("port a"), {}, QStringLiteral("port a")},
        {QStringLiteral(" Port A"), {}, QStringLiteral(" Port A")},
        {QStringLiteral("Stage left"), {}, QStringLiteral("Stage left")},
    };
    for (const auto& c : cases) {
        // The previous case's box may have taken the focus, and the Return key below has to finish
        // the editing of this field.
        page->nameEdit()->setFocus();
        page->nameEdit()->setText(c.typed);
        // The box takes the focus from the field: one warning all the same.
        const QStringList warnings = answerWarnings([&] { QTest::keyClick(page->nameEdit(), Qt::Key_Return); });
        EXPECT_EQ(warnings, c.warnings) << c.typed.toStdString();
        EXPECT_EQ(page->nameEdit()->text(), c.result) << c.typed.toStdString();
    }

    page->nameEdit()->clear();
    // Seventeen characters are typed and the first fifteen stay, the field's maximum length.
    QTest::keyClicks(page->nameEdit(), "0123456789abcdefg");
    EXPECT_EQ(page->nameEdit()->text(), "0123456789abcde");
}

TEST_F(AddMonitorDialogTest, OkWritesTheValuesIntoTheRecord)
{
    // The bound index is the row less one, so row 0 gives -1 for no output. An empty width is
    // written as 0.
    const struct
    {
        int row;
        QString width, height;
        int bind;
        float w, h;
    } cases[] = {
        {0, "1920", "1080", -1, 1920, 1080},
        {1, "1920", "1080", 0, 1920, 1080},
        {2, "2560", "1440", 1, 2560, 1440},
        {0, "", "720", -1, 0, 720},
    };
    for (const auto& c : cases) {
        auto* page = new VAddMonitorDialog(QStringLiteral("显示口2"), 49920, 27904);
        VFrameDialog frame(QStringLiteral("添加显示口"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
        frame.setContentData(kEditor);
        // Registered before exec, which does not return until the click on Ok inside this
        // callback.
        whenShown([&](QDialog* wrapper, VFrameDialog* f) {
            // The row comes first because choosing it fills the size fields and would overwrite
            // sizes typed earlier.
            page->outputList()->setCurrentRow(c.row);
            page->nameEdit()->setText(QStringLiteral("LED 前墙"));
            page->widthEdit()->setText(c.width);
            page->heightEdit()->setText(c.height);
            if (c.row == 2)
                wrapper->grab().save(screenshotPath("add_display_dialog.png"));
            QTest::mouseClick(buttonWithCode(f, VFrameDialog::Ok), Qt::LeftButton);
        });
        ASSERT_EQ(frame.exec(), VFrameDialog::Ok);
        st_MonitorInfoStru record;
        // Read after the dialog has closed; the frame is still in scope, so its content can still
        // be asked.
        frame.getContentData(&record);
        EXPECT_EQ(record.name, QStringLiteral("LED 前墙"));
        EXPECT_EQ(record.width, c.w) << c.row;
        EXPECT_EQ(record.height, c.h) << c.row;
        EXPECT_EQ(record.iBindPort, c.bind) << c.row;
    }
}

}  // namespace
