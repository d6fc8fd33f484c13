// The settings pages of the clock kinds in the running program: a count-down,
// a count-up and a digital clock made as the library's tool tiles make them,
// each tile's "编辑" entry opening its page in the frame, the page filled and
// confirmed, and the item's settings, name and thumbnail changed by the
// setting command; Cancel leaves the item as it was. The screen is
// photographed with each page open.
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "shell/pages.h"
#include "shell/playpage.h"
#include "shell/startpage.h"
#include "tests/shell/app/apptest.h"
#include "ui/framedialog.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace enginetest;

// Handed straight to the tile's onMenuItemTriggered, so the cases run the entry without popping up
// the menu itself.
constexpr int kEditEntry = 1404;  // "编辑" of the entry menu

// Gives each case a newly made project, opened through the start page as an operator would, and
// the library's thumbnail view on a current group. The cases then add an item with addKind and
// work on the tile it returns.
class ClockPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = apptest::startedWindow();
        VProjectManager* projects = VProjectManager::instance();
        // A project left open by an earlier case is closed first, because the next step waits for
        // the start page to be visible.
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
        ASSERT_TRUE(waitFor([&] { return m_window->startPage()->isVisible(); }, 30000));
        ASSERT_TRUE(m_dir.isValid());
        // The answer is prepared before the click: the project is expected to be open as soon as
        // mouseClick returns, with no wait in between.
        apptest::answerNewProjectPage(m_dir.path(), QStringLiteral("clocks"));
        auto* newButton = m_window->startPage()->findChild<QPushButton*>(QStringLiteral("pushButton_newProject"));
        ASSERT_NE(newButton, nullptr);
        QTest::mouseClick(newButton, Qt::LeftButton);
        ASSERT_TRUE(projects->isProjectOpen());
        ASSERT_TRUE(waitFor([&] { return m_window->playPage()->isVisible(); }, 30000));
        auto* library = qobject_cast<VMediaLibWidget*>(m_window->playPage()->mediaLibrary());
        ASSERT_NE(library, nullptr);
        m_tiles = library->findChild<VMediaPlayContainer*>(QStringLiteral("thumbView"));
        ASSERT_NE(m_tiles, nullptr);
        // addKind puts its items into the current group, so a visible view is not enough; the
        // group must be set too.
        ASSERT_TRUE(waitFor([&] { return m_tiles->isVisible() && m_tiles->currentGroup(); }, 30000));
    }
    void TearDown() override
    {
        // The manager is asked for again instead of kept by SetUp, so this also works when SetUp
        // stopped early. m_dir is destroyed after TearDown, so the project is closed before its
        // folder object goes.
        if (VProjectManager::instance()->isProjectOpen())
            VProjectManager::instance()->closeProjectCommand();
        drain();
    }

    // An item of the kind made as its tool tile makes it, and its tile.
    VMediaPlayerWidget* addKind(int kind, VMediaItemBase** made)
    {
        // entranceCommand picks the command for the kind, which is then called with a new id and
        // the group. The result goes to the caller even when it is null.
        VMediaItemBase* item = VMediaManager::entranceCommand(kind)(VSafeObjectRegistry::createGuid(),
                                                                    m_tiles->currentGroup());
        *made = item;
        if (!item)
            return nullptr;
        VMediaPlayerWidget* tile = nullptr;
        // The tile may appear later than the item, so the view is searched again until one tile
        // shows this very item. After 30 seconds without a match the result is null, which the
        // callers assert on.
        waitFor([&] {
            for (VMediaPlayerWidget* t : m_tiles->tiles())
                if (t->mediaItem() == item)
                    tile = t;
            return tile != nullptr;
        }, 30000);
        return tile;
    }

    static void snapScreen(const char* name)
    {
        // Window id 0 grabs the whole screen, so a dialog frame is in the picture;
        // m_window->grab() renders the main window alone.
        QGuiApplication::primaryScreen()->grabWindow(0).save(UiTest::screenshotPath(name));
    }

    OstrevaneWindow* m_window = nullptr;
    apptest::ProjectFolder m_dir;
    VMediaPlayContainer* m_tiles = nullptr;
};

}  // namespace

TEST_F(ClockPages, CountDownAndCountUpPagesRunTheTimerSettingCommand)
{
    // The length is the number times the unit in seconds: 2 with unit index 1 gives 2 x 60 = 120,
    // and 3 with index 2 gives 3 x 3600 = 10800.
    struct Case
    {
        int kind;
        const char* pageName;
        const char* typedName;  // "": emptied
        int number;
        int unit;
        qint64 length;
        const char* screenshot;
    } cases[] = {
        {VCountDownMediaItem::kCountDownType, "VCountDownDlg", "", 2, 1, 120, "clockpages_countdown.png"},
        {VCountDownMediaItem::kCountUpType, "VPositiveTime", "Warm-up", 3, 2, 10800, "clockpages_countup.png"},
    };
    for (const Case& c : cases) {
        VMediaItemBase* made = nullptr;
        VMediaPlayerWidget* tile = addKind(c.kind, &made);
        ASSERT_NE(tile, nullptr) << c.pageName;
        // Both kinds are the same class, so one cast and one set of checks serve the count-down
        // and the count-up.
        auto* timer = qobject_cast<VCountDownMediaItem*>(made);
        ASSERT_NE(timer, nullptr);
        // Name and thumbnail key are taken before a page opens, as the state the confirmed
        // settings are compared with.
        const QString oldName = timer->name();
        const qint64 thumbKey = timer->thumbnail().cacheKey();

        // Cancel first: nothing changes.
        bool shown = false;
        // Registered before the entry is triggered. The handler has to press a button of the frame
        // itself, since nothing after the trigger closes it.
        UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
            auto* page = frame->findChild<QWidget*>(QString::fromLatin1(c.pageName));
            shown = page != nullptr;
            if (page)
                page->findChild<QSpinBox*>("spinBox")->setValue(77);
            // Pressed even when the page was not found, so a wrong dialog does not stay open; the
            // failure is reported through shown.
            UiTest::buttonWithCode(frame, VFrameDialog::Cancel)->click();
        });
        tile->onMenuItemTriggered(kEditEntry);
        drain();
        ASSERT_TRUE(shown) << c.pageName << " was not opened by 编辑";
        EXPECT_NE(timer->countInfo()._iNum, 77) << "Cancel leaves the item";

        // Without this reset, the true left by the Cancel round would hide a page that fails to
        // open the second time.
        shown = false;
        UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
            auto* page = frame->findChild<QWidget*>(QString::fromLatin1(c.pageName));
            shown = page != nullptr;
            if (!page) {
                UiTest::buttonWithCode(frame, VFrameDialog::Cancel)->click();
                return;
            }
            EXPECT_EQ(page->findChild<QLineEdit*>("lineEdit_name")->text(), oldName)
                << "the page shows the item's name";
            page->findChild<QLineEdit*>("lineEdit_name")->setText(QString::fromUtf8(c.typedName));
            page->findChild<QLineEdit*>("lineEdit_prefix")->setText(QStringLiteral("Doors"));
            // Index 0 is the choice that must come back as _bRelative being true.
            page->findChild<QComboBox*>("timerModelCom")->setCurrentIndex(0);
            page->findChild<QSpinBox*>("spinBox")->setValue(c.number);
            page->findChild<QComboBox*>("comboBox")->setCurrentIndex(c.unit);
            page->findChild<VUILIB::VToolButton*>("minuteCheck")->setChecked(true);
            drain();
            // Taken before Ok, which closes the page.
            snapScreen(c.screenshot);
            UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
        });
        tile->onMenuItemTriggered(kEditEntry);
        drain();
        ASSERT_TRUE(shown);
        const st_CountDownMediaStru::_CountDownInfo now = timer->countInfo();
        EXPECT_EQ(now._iNum, c.number);
        EXPECT_EQ(now._iUnit, c.unit);
        EXPECT_EQ(now._timingLength, c.length);
        EXPECT_TRUE(now._bRelative);
        EXPECT_TRUE(now._bMinuteShow);
        EXPECT_EQ(now._prefixStr, "Doors");
        // The first character decides: "" starts with the terminating zero, so the old name is
        // expected, while "Warm-up" is expected as typed.
        EXPECT_EQ(timer->name(), *c.typedName ? QString::fromUtf8(c.typedName) : oldName)
            << "an emptied name keeps the old one";
        // The redraw may come after the settings are stored, so the key is read again until it
        // differs.
        EXPECT_TRUE(waitFor([&] { return timer->thumbnail().cacheKey() != thumbKey; }, 30000))
            << "the thumbnail is drawn again";
    }
    m_window->grab().save(UiTest::screenshotPath("clockpages_timer_tiles.png"));
}

TEST_F(ClockPages, DigitalClockPageRunsTheClockSettingCommand)
{
    VMediaItemBase* made = nullptr;
    VMediaPlayerWidget* tile = addKind(VNumClockMediaItem::kMediaType, &made);
    ASSERT_NE(tile, nullptr);
    auto* clock = qobject_cast<VNumClockMediaItem*>(made);
    ASSERT_NE(clock, nullptr);
    // A copy of the whole settings, so the Cancel check compares every field its operator==
    // covers, and the Ok round can tell changed fields from kept ones.
    const st_ClockMediaStru::_ClockInfo before = clock->clockInfo();

    bool shown = false;
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        auto* page = frame->findChild<QWidget*>(QStringLiteral("VClockSettingDlg"));
        shown = page != nullptr;
        if (page) {
            page->findChild<QLineEdit*>("lineEdit_prefix")->setText(QStringLiteral("Not kept"));
            // A colour chosen in the page's own colour dialog is dropped with the page too.
            UiTest::whenRunning<VUILIB::VSubColorDialog>([](VUILIB::VSubColorDialog* d) {
                d->setCurrentColor(QColor(12, 34, 56));
                d->accept();
            });
            page->findChild<VUILIB::VColorSelectBtn*>("pushButton_bkgClor")->click();
            // Shows that the button really took the colour; otherwise the unchanged clock after
            // Cancel would prove nothing about it.
            EXPECT_EQ(page->findChild<VUILIB::VColorSelectBtn*>("pushButton_bkgClor")->color(), QColor(12, 34, 56));
        }
        UiTest::buttonWithCode(frame, VFrameDialog::Cancel)->click();
    });
    tile->onMenuItemTriggered(kEditEntry);
    drain();
    ASSERT_TRUE(shown) << "编辑 opens no clock page";
    EXPECT_EQ(clock->clockInfo(), before) << "Cancel leaves the clock, colour included";

    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        auto* page = frame->findChild<QWidget*>(QStringLiteral("VClockSettingDlg"));
        ASSERT_NE(page, nullptr);
        page->findChild<QLineEdit*>("lineEdit_prefix")->setText(QStringLiteral("Hall A"));
        page->findChild<QComboBox*>("comboBox_dateFmt")->setCurrentIndex(1);
        auto* week = page->findChild<VUILIB::VToolButton*>("checkBox_week");
        // Flipped rather than set, so the value changes whatever the default is; the check below
        // expects the opposite of before.
        week->setChecked(!week->isChecked());
        auto* date = page->findChild<VUILIB::VToolButton*>("checkBox_date");
        date->setChecked(true);
        drain();
        snapScreen("clockpages_digitalclock.png");
        UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
    });
    tile->onMenuItemTriggered(kEditEntry);
    drain();
    const st_ClockMediaStru::_ClockInfo after = clock->clockInfo();
    EXPECT_EQ(after._prefixStr, "Hall A");
    // The format stored for index 1 of the date combo box chosen above.
    EXPECT_EQ(after._fmtOfDate, "dd/MM/yyyy");
    EXPECT_TRUE(after._bDate);
    EXPECT_EQ(after._bWeek, !before._bWeek);
    // The time format and the day offset were not touched on the page, so confirming must hand
    // them back unchanged.
    EXPECT_EQ(after._fmtOfTime, before._fmtOfTime);
    EXPECT_EQ(after._iDayDiff, before._iDayDiff);
    // Goes one step past the stored fields: the prefix must also reach the text built from these
    // settings.
    const QString text = VClockMediaItem::displayText(after, QDateTime::currentDateTime());
    EXPECT_TRUE(text.contains("Hall A")) << text.toStdString();
    m_window->grab().save(UiTest::screenshotPath("clockpages_clock_tile.png"));
}
