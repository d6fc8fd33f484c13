// The entry widget base of the media library: which menu entries an entry
// shows, what they do (delete with its rules, always-open, file location,
// preplan call, pages of each kind, picture optimisation), the subtitle re-fit
// rule, the drag permission and the bus messages it follows.

#include "mediadisplaywidgetfixture.h"

#include "../../ui/guitestkit.h"
#include "core/configer.h"
#include "core/msgids.h"
#include "model/fileswitchdetector.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "ui/tipdlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The ids visibleIds asks about. An id left out of this list cannot turn up in a result, so the
// exact set comparisons below would not notice a new menu entry until its id is added here.
const QList<int> kMenuIds{1361, 1362, 1363, 1364, 1365, 1375, 1376, 1379, 1395, 1396, 1386, 1404, 1387,
                          1402, 1409, 1385, 1408, 1410, 1399, 1400, 1411, 4129, 4130, 4131, 4132, 1389, 1388};
// Ids that are expected together for media items, playlists and group rows, and are absent for
// preplans and the tool entry.
const QSet<int> kAdd{1362, 1363, 1364, 1365, 1375, 1376, 1379, 1396};

// Probes the widget id by id and returns the ones it shows as a set, so the order of menu entries
// plays no part in the comparisons.
QSet<int> visibleIds(VMediaDisplayWidget* w)
{
    QSet<int> out;
    for (int id : kMenuIds)
        if (w->isMenuItemVisible(id))
            out.insert(id);
    return out;
}

// Answers every warning box with the button and records "title|text".
struct BoxAnswers
{
    QStringList shown;
    // Registers the answer before the box exists, so it has to be called ahead of the action that
    // opens the box. The handlers capture this object, which must therefore outlive that action.
    void answer(int button, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            UiTest::whenShown([this, button](QDialog*, VFrameDialog* frame) {
                auto* box = qobject_cast<VTipDlg*>(frame);
                // A dialog of another class is neither recorded nor clicked here, so it does not
                // count as an answered warning.
                if (!box)
                    return;
                // Title and text are read before the click, because the click can close the box.
                shown << frame->windowTitle() + "|" + box->textLabel()->text();
                QTest::mouseClick(UiTest::buttonWithCode(frame, button), Qt::LeftButton);
            });
        }
    }
};

// A program layer's stand-in: observing an item keeps it in use.
struct Watcher : VCoreMediaUser
{
};

}  // namespace

// Compares whole sets, so an entry that shows up unexpectedly fails a case just as a missing one
// does. Each case gets a new item and a new entry widget.
TEST_F(MediaEntryTest, VisibleEntriesFollowKindGroupAndSelection)
{
    // The base for single library items of a working kind; the rows below add what is particular
    // to their kind.
    const QSet<int> common = kAdd + QSet<int>{1361, 1387, 1402};
    struct Case
    {
        const char* name;
        int kind;
        int groupType;
        int selected;  // widgets selected, the entry among them
        bool mainKv;
        QSet<int> expected;
    } cases[] = {
        {"video", 0x1, 1, 1, false, common + QSet<int>{1385, 1408, 1411}},
        {"audio", 0x2, 1, 1, false, common + QSet<int>{1385, 1408, 1411}},
        {"picture", 0x4, 1, 1, false, common + QSet<int>{1385, 1408, 1410}},
        {"PowerPoint", 0x40, 1, 1, false, common + QSet<int>{1386, 1385, 1408}},
        {"Excel", 0x8000, 1, 1, false, common + QSet<int>{1386, 1385, 1408}},
        {"PDF", 0x4000, 1, 1, false, common + QSet<int>{1408}},
        {"web page", 0x1000, 1, 1, false, common + QSet<int>{1386}},
        {"capture card", 0x20, 1, 1, false, common + QSet<int>{1386, 1409}},
        {"NDI source", 0x800000, 1, 1, false, common + QSet<int>{1409}},
        {"subtitle", 0x10, 1, 1, false, common + QSet<int>{1404}},
        {"lottery", 0x1000000, 1, 1, false, common + QSet<int>{1404}},
        {"network stream", 0x80, 1, 1, false, common + QSet<int>{1411}},
        {"playlist", 0x400, 2, 1, false, kAdd + QSet<int>{1387, 1402, 1404}},
        {"preplan", 0x20000, 8, 1, false, {1387, 1402, 1399, 1400}},
        {"preplan in main-KV view", 0x20000, 8, 1, true, {1387, 1402}},
        {"damaged (kind 0)", 0, 1, 1, false, kAdd + QSet<int>{1387}},
        {"two selected, video", 0x1, 1, 2, false, kAdd + QSet<int>{1387}},
        {"tool entry", 0x10000, 16, 1, false, {1361, 1402, 1408}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda refers to the element of cases, which outlives the loop. The checks after the
        // loop therefore still run with the last row's value, false.
        mediaLibServices().isMainKvGroupCurrent = [&c] { return c.mainKv; };
        TestEntry* w = entry(item(c.kind, c.groupType));
        QList<VMediaDisplayWidget*> selection{w};
        // The second widget is a picture in a group of the same type, so the case mixes kinds but
        // not group types.
        if (c.selected == 2)
            selection << entry(item(0x4, c.groupType));
        container->select(selection);
        EXPECT_EQ(visibleIds(w), c.expected);
    }

    // A failed item of any kind offers 属性, which shows why it failed.
    for (const int kind : {0x80, 0x800000}) {
        SCOPED_TRACE(kind);
        VMediaItemBase* failed = item(kind);
        failed->setInitState(InitFailed);
        TestEntry* w = entry(failed);
        container->select({w});
        // Tests a single id, unlike the table above: a network stream (0x80) that is not failed
        // has no 1385 in its expected set, and the failed state adds it.
        EXPECT_TRUE(visibleIds(w).contains(1385));
    }

    // Group rows.
    VMediaGroup* group = manager()->getMediaGroup(1);
    // This entry is bound to a group and has no item of its own, so its menu cannot depend on an
    // item kind.
    TestEntry* row = groupRow(group);
    container->select({row});
    EXPECT_EQ(visibleIds(row), (kAdd + QSet<int>{1361, 1387, 1402}));
    container->select({row, entry(item(0x1))});
    // Mixing a group row with an item leaves just the delete entry, whereas two selected items
    // also keep the kAdd ids.
    EXPECT_EQ(visibleIds(row), QSet<int>{1387});
}

// Binds one preplan to both a list entry and a tile, so the class of the widget is the difference
// that decides whether the four ids appear.
TEST_F(MediaEntryTest, SizeEntriesShowOnlyOnTilesOfASinglePreplan)
{
    mediaLibServices().isMainKvGroupCurrent = [] { return false; };
    VMediaItemBase* preplan = item(0x20000, 8);
    TestEntry* row = entry(preplan);
    auto* tile = new VMediaPlayerWidget(container.get());
    tile->setMediaItem(preplan);
    const QSet<int> sizes{4129, 4130, 4131, 4132};
    container->select({tile});
    // The & operator intersects the sets, which drops the other visible entries and leaves the
    // four ids under test.
    EXPECT_EQ(visibleIds(tile) & sizes, sizes);
    container->select({row});
    EXPECT_TRUE((visibleIds(row) & sizes).isEmpty());
}

TEST_F(MediaEntryTest, CheckedEnabledAndAlwaysOpen)
{
    // Needs SingleCoreItem rather than the default item class, because isAlwaysOpen is read from
    // the item directly.
    auto* ndi = item<SingleCoreItem>(0x800000);
    TestEntry* w = entry(ndi);
    container->select({w});
    EXPECT_FALSE(w->isMenuItemChecked(1409));
    // The same id toggles: the first trigger turns the switch on, the second below turns it off,
    // and the check mark follows the item.
    w->onMenuItemTriggered(1409);
    EXPECT_TRUE(ndi->isAlwaysOpen());
    EXPECT_TRUE(w->isMenuItemChecked(1409));
    w->onMenuItemTriggered(1409);
    EXPECT_FALSE(ndi->isAlwaysOpen());

    // A file item has no always-open switch.
    TestEntry* video = entry(item(0x1));
    // Triggering the id on a file item must be harmless and leave it unchecked. The container has
    // no callbacks at this point.
    video->onMenuItemTriggered(1409);
    EXPECT_FALSE(video->isMenuItemChecked(1409));

    // Other ids go to the container's callbacks, when it has them.
    EXPECT_FALSE(video->isMenuItemChecked(4130));
    QList<int> triggered;
    // Answers true for 4130 alone. The same query returned false just before, when no callback was
    // set, so the true below can come only from here.
    container->setMenuCheckedCallback([](int id) { return id == 4130; });
    container->setMenuTriggeredCallback([&triggered](int id) {
        triggered << id;
        return true;
    });
    EXPECT_TRUE(video->isMenuItemChecked(4130));
    EXPECT_TRUE(video->onMenuItemTriggered(1362));
    // Holds exactly one id: the earlier 1409 triggers came before the callback was set, and 1362
    // is passed on once.
    EXPECT_EQ(triggered, QList<int>{1362});

    // The file location is disabled while the file is missing.
    VMediaItemBase* clip = item(0x1);
    TestEntry* clipEntry = entry(clip);
    // The source state is set by hand, since no file stands behind this item. The missing state
    // turns off 1408 while 1385 stays enabled.
    clip->setSourceState(SourcePresent);
    EXPECT_TRUE(clipEntry->isMenuItemEnabled(1408));
    clip->setSourceState(SourceMissing);
    EXPECT_FALSE(clipEntry->isMenuItemEnabled(1408));
    EXPECT_TRUE(clipEntry->isMenuItemEnabled(1385));
}

// The expected values are those of a platform whose separator is the forward slash. The literals
// double each backslash, so the mixed path holds one of each kind before the conversion.
TEST_F(MediaEntryTest, FileLocationPathUsesThePlatformSeparators)
{
    const struct
    {
        QString path;
        QString handedOver;
    } cases[] = {
        {"/media/clips/a.mp4", "/media/clips/a.mp4"},
        {"C:\\media\\clips\\a.mp4", "C:/media/clips/a.mp4"},
        {"/media/mixed\\b.png", "/media/mixed/b.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VMediaDisplayWidget::fileLocationPath(c.path), c.handedOver) << c.path.toStdString();
}

TEST_F(MediaEntryTest, DeleteKeepsMediaInUseAndSaysSo)
{
    // Library items are used because the outcome is read from the media manager with contains(),
    // which the fixture's own items are not added to.
    VMediaItemBase* video = libraryItem("in-use.mp4");
    VMediaItemBase* picture = libraryItem("free.png");
    ASSERT_TRUE(video && picture);
    Watcher watcher;
    // An observer is what makes the video count as in use; the picture has none and may go.
    video->addObserver(&watcher);
    TestEntry* w = entry(video);
    container->select({w, entry(picture)});

    BoxAnswers boxes;
    // The answer has to be waiting before the trigger below, which opens the box.
    boxes.answer(VFrameDialog::Ok);
    w->onMenuItemTriggered(1387);
    // One box covers the whole selection: the free picture is deleted although the video beside it
    // is blocked.
    EXPECT_EQ(boxes.shown, QStringList{"删除素材|删除完成，其中所选对象中包含的已引用素材不支持删除!"});
    EXPECT_TRUE(manager()->contains(video));
    EXPECT_FALSE(manager()->contains(picture));
    // Ends the use, so that the same video can be deleted in the second half of the test.
    video->removeObserver(&watcher);

    // Nothing blocked: no message. An item still opening stays.
    VMediaItemBase* opening = libraryItem("opening.mp4");
    // libraryItem returns an item already set to ready, so the opening state has to be put on
    // afterwards.
    opening->setInitState(InitOpening);
    TestEntry* o = entry(opening);
    container->select({o, entry(video)});
    o->onMenuItemTriggered(1387);
    EXPECT_TRUE(manager()->contains(opening));
    EXPECT_FALSE(manager()->contains(video));
    // The count is still the one from the first deletion: an item kept because it is opening is
    // not reported the way one in use is.
    EXPECT_EQ(boxes.shown.size(), 1);
}

// Checks the return value of deleteNode as well as its effect: true means something in use was
// left behind, false means nothing blocked the deletion.
TEST_F(MediaEntryTest, DeletingAGroupDeletesItOnlyOnceEmpty)
{
    VMediaGroup* media = manager()->getMediaGroup(1);
    VMediaGroup* busy = manager()->addGroup("{grp-busy}", "busy", 1, media, -1, false, true);
    VMediaGroup* free = manager()->addGroup("{grp-free}", "free", 1, media, -1, false, true);
    VMediaItemBase* used = libraryItem("used.mp4", busy);
    VMediaItemBase* a = libraryItem("a.mp4", free);
    VMediaItemBase* b = libraryItem("b.png", free);
    ASSERT_TRUE(used && a && b);
    Watcher watcher;
    // One observed item is enough to keep its whole group; the group named free has no observed
    // item.
    used->addObserver(&watcher);

    // deleteNode works on the group passed to it, so an entry bound to one item can delete either
    // group here.
    TestEntry* w = entry(used);
    EXPECT_TRUE(w->deleteNode(busy));
    EXPECT_EQ(manager()->findGroup("{grp-busy}"), busy);
    EXPECT_TRUE(manager()->contains(used));

    // Both items and then the group itself are gone, so findGroup returns null for its id.
    EXPECT_FALSE(w->deleteNode(free));
    EXPECT_EQ(manager()->findGroup("{grp-free}"), nullptr);
    EXPECT_FALSE(manager()->contains(a));
    EXPECT_FALSE(manager()->contains(b));

    // From the menu: the group row's deletion is reported once.
    TestEntry* row = groupRow(busy);
    container->select({row});
    BoxAnswers boxes;
    boxes.answer(VFrameDialog::Ok);
    row->onMenuItemTriggered(1387);
    EXPECT_EQ(boxes.shown.size(), 1);
    // The observer is a local object, so it is taken off before it goes out of scope while the
    // item still lives in the manager.
    used->removeObserver(&watcher);
}

// Selects a preplan together with a library picture. The question is asked once for the selection,
// and the answer decides about the picture too.
TEST_F(MediaEntryTest, DeletingPreplansAsksFirst)
{
    struct Case
    {
        bool mainKv;
        int answer;
        QString box;
        bool removed;
    } cases[] = {
        {true, VFrameDialog::No, "删除主KV|是否删除主KV?", false},
        {false, VFrameDialog::No, "删除预案|是否删除预案?", false},
        {false, VFrameDialog::Yes, "删除预案|是否删除预案?", true},
    };
    for (const Case& c : cases) {
        mediaLibServices().isMainKvGroupCurrent = [&c] { return c.mainKv; };
        TestEntry* w = entry(item(0x20000, 8));
        // Gives each case its own file name. The box texts are 14 and 12 characters long, so the
        // number starts from 140 or 120, and the button value separates the two cases that share a
        // text.
        VMediaItemBase* other = libraryItem(QString("other-%1.png").arg(c.box.size() * 10 + c.answer));
        ASSERT_NE(other, nullptr);
        container->select({w, entry(other)});
        BoxAnswers boxes;
        boxes.answer(c.answer);
        w->onMenuItemTriggered(1387);
        EXPECT_EQ(boxes.shown, QStringList{c.box});
        // The picture shows the result, because the preplan belongs to the fixture and is not in
        // the manager.
        EXPECT_EQ(manager()->contains(other), !c.removed) << c.box.toStdString();
    }
}

// Puts the switch detector into its busy state through the bus, calls the preplan, and checks the
// text, the place and the setting that turns the tip off.
TEST_F(MediaEntryTest, PreplanCallDuringASwitchShowsTheBusyTipInsideTheScreen)
{
    QStringList tips;
    QPoint placed;
    // Replaces the real tip window: it records the text and asks the placement callback where a
    // tip of 300 by 80 would go.
    mediaPageServices().autoHideTip = [&](const QString& text, const std::function<QPoint(QSize)>& placeAt) {
        tips << text;
        placed = placeAt(QSize(300, 80));
    };
    TestEntry* w = entry(item(0x20000, 8));
    (void)VFileSwitchDetector::instance();
    // The detector is created before this message is posted, so that it exists to receive it.
    VMsgEngine::instance()->postData(MsgId::BlackSwitchBegin, false, false);
    QCoreApplication::sendPostedEvents();
    // Stops the test here if the detector is not busy, since the call below would then take a
    // different path from the one under test.
    ASSERT_FALSE(VFileSwitchDetector::instance()->canSwitch());

    // The bottom right corner is the hardest spot: a tip placed at the cursor would run off the
    // screen both to the right and below.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    w->callPrePlan(false);
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(tips.first(), VFileSwitchDetector::instance()->busyMessage());
    // Takes the screen from where the cursor really is, and its available area, which leaves out
    // space reserved by the desktop.
    const QRect area = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    EXPECT_TRUE(area.contains(QRect(placed, QSize(300, 80)))) << placed.x() << "," << placed.y();

    // With the setting off, the second call must stay silent, so the count of tips remains 1. The
    // configuration is shared, so the value is set to true again right after the call.
    VConfiger::instance()->setValue("RT_PrePlanTipsMode", false);
    w->callPrePlan(false);
    VConfiger::instance()->setValue("RT_PrePlanTipsMode", true);
    EXPECT_EQ(tips.size(), 1);
    // Ends the switch on the shared detector; otherwise later tests would start in the busy state.
    VMsgEngine::instance()->postData(MsgId::BlackSwitchEnd, false, false);
    QCoreApplication::sendPostedEvents();

    // The position rule on its own.
    const QRect screen(0, 0, 1920, 1040);
    // The tip would end at 400 by 280, well inside the area, so it stays at the cursor.
    EXPECT_EQ(VMediaDisplayWidget::busyTipPosition({100, 200}, {300, 80}, screen), QPoint(100, 200));
    // The tip is pushed back to the edges: 1920 - 300 = 1620 across and 1040 - 80 = 960 down.
    EXPECT_EQ(VMediaDisplayWidget::busyTipPosition({1900, 1030}, {300, 80}, screen), QPoint(1620, 960));
}

// Swaps the registered pages for recorders, then triggers menu ids and compares what was opened.
// This proves the choice of page and frame without showing a window.
TEST_F(MediaEntryTest, EachKindGetsItsPageAndFrame)
{
    // The pages the kinds registered at start-up, each run replaced by a
    // recorder of its name and the frame the entry hands it.
    QStringList opened;
    // Builds a recorder that writes name, title and the button flags in hex. A frame with no title
    // and no buttons gives, for example, "browserWindow||0".
    auto record = [&opened](const char* name) {
        return [&opened, name](QWidget*, VMediaItemBase*, const VPageFrame& f) {
            opened << QString("%1|%2|%3").arg(name, f.title).arg(f.buttons, 0, 16);
            return true;
        };
    };
    // The error page is a page service and not part of the kind registry, so the loop below does
    // not reach it.
    mediaPageServices().errorPage = record("errorPage");
    // Iterates by reference so that the registry itself is changed; the fixture restores it after
    // the test.
    for (VKindPage& page : kindPages().pages) {
        // Has to come before the assignment, which would hide an entry registered with no page.
        EXPECT_TRUE(page.run) << page.name << " registered without a page";
        page.run = record(page.name);
    }

    const int okCancel = VFrameDialog::Ok | VFrameDialog::Cancel;
    const struct
    {
        int kind;
        int initState;
        int menuId;
        QString page;  // empty: none
    } cases[] = {
        {0x1, InitReady, 1385, QString("propertyPage|属性|0")},
        {0x2000, InitReady, 1385, QString("propertyPage|属性|0")},
        {0x40, InitFailed, 1385, QString("errorPage|属性|%1").arg(VFrameDialog::Ok, 0, 16)},
        {0x10, InitReady, 1385, QString()},
        {0x40, InitReady, 1386, QString("officeSettings||0")},
        {0x40000, InitReady, 1404, QString("countDownPage|倒计时|%1").arg(okCancel, 0, 16)},
        {0x400000, InitReady, 1404, QString("countUpPage|正计时|%1").arg(okCancel, 0, 16)},
        {0x80000, InitReady, 1404, QString("tablePage|表格|%1").arg(okCancel, 0, 16)},
        {0x100000, InitReady, 1404, QString("weatherPage|天气|%1").arg(okCancel | VFrameDialog::Apply, 0, 16)},
        {0x200000, InitReady, 1404, QString("analogClockPage|模拟时钟|%1").arg(okCancel, 0, 16)},
        {0x1000000, InitReady, 1404, QString("lotteryPage|抽奖|%1").arg(okCancel, 0, 16)},
        {0x400, InitReady, 1404, QString("playListSettingsPage|播放列表|%1").arg(okCancel, 0, 16)},
        {0x800, InitReady, 1404, QString("digitalClockPage|数字时钟|%1").arg(okCancel, 0, 16)},
        {0x1000, InitReady, 1386, QString("browserWindow||0")},
        {0x20, InitReady, 1386, QString("captureDevicePage|采集卡设备|%1").arg(okCancel, 0, 16)},
        {0x10, InitReady, 1404, QString("subtitlePage|字幕|%1").arg(okCancel | VFrameDialog::Apply, 0, 16)},
        {0x4, InitReady, 1404, QString("propertyPage|属性|0")},
        {0x4, InitFailed, 1404, QString("errorPage|属性|%1").arg(VFrameDialog::Ok, 0, 16)},
        {0x80, InitReady, 1404, QString()},
        {0x80, InitReady, 1411, QString("playerTestPage|播放器测试|0")},
        {0x4, InitReady, 1411, QString()},
        // A stream that failed to open offers its error page under 属性.
        {0x80, InitFailed, 1385, QString("errorPage|属性|%1").arg(VFrameDialog::Ok, 0, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.kind, 16).toStdString());
        VMediaItemBase* it = item(c.kind);
        // The same kind and menu id can lead to different pages: 0x4 with 1404 opens the property
        // page when ready and the error page when failed.
        it->setInitState(c.initState);
        TestEntry* w = entry(it);
        // The recorder list is shared by the cases, so it is emptied before the trigger.
        opened.clear();
        w->onMenuItemTriggered(c.menuId);
        EXPECT_EQ(opened, c.page.isEmpty() ? QStringList{} : QStringList{c.page});
    }

    // The frames of the table and lottery pages.
    VPageFrame table, lottery;
    // find gives access to the registered entry, whose recorder is replaced by one that keeps the
    // whole frame. The comma expression copies the frame and then returns true.
    kindPages().find(0x80000, E_KindPage::Settings)->run = [&table](QWidget*, VMediaItemBase*, const VPageFrame& f) {
        return table = f, true;
    };
    kindPages().find(0x1000000, E_KindPage::Settings)->run = [&lottery](QWidget*, VMediaItemBase*,
                                                                         const VPageFrame& f) {
        return lottery = f, true;
    };
    entry(item(0x80000))->showSettings();
    entry(item(0x1000000))->showSettings();
    EXPECT_EQ(table.size, QSize(1000, 600));
    EXPECT_EQ(table.defaultButton, int(VFrameDialog::Ok));
    EXPECT_EQ(table.resizeBorder, 0);
    EXPECT_EQ(table.contentMargins, QMargins(20, 26, 20, 26));
    EXPECT_EQ(lottery.resizeBorder, 10);
    EXPECT_TRUE(lottery.showMaximize);
    EXPECT_EQ(lottery.contentMargins, QMargins(20, 26, 20, 26));

    // A page whose run is missing shows nothing and takes nothing down.
    kindPages().find(0x40000, E_KindPage::Settings)->run = nullptr;
    opened.clear();
    entry(item(0x40000))->showSettings();
    EXPECT_TRUE(opened.isEmpty());
}

// First tests the decision on its own with a table of edits, then once through the menu with the
// services replaced.
TEST_F(MediaEntryTest, SubtitleEditsSendTheRightSettings)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    QFont spaced = font;
    // The expected size is measured with 1 pixel of letter spacing, while the edit below carries
    // the font without it. The function under test has to add the spacing itself before it
    // compares sizes.
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    // The bounding rectangle is about a million pixels each way, so the text is measured without
    // being limited by it.
    const QSize fits = QFontMetrics(spaced).boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, "Welcome").size();

    struct Case
    {
        const char* name;
        QString oldText;
        QString newText;
        // 0 means the text stands still; the rows with 1 and 2 scroll. With new text, scrolling
        // forces a re-fit even if the area fits.
        int scroll;
        QSize area;
        bool sendsNew;
        // With unchanged text, the measured size alone decides: an area 5 pixels wider than the
        // text already asks for a re-fit.
        bool refit;
    } cases[] = {
        {"blank text keeps the old settings", "Welcome", " \n\t ", 1, {10, 10}, false, false},
        {"same text, area fits", "Welcome", "Welcome", 1, fits, true, false},
        {"same text, area differs", "Welcome", "Welcome", 1, fits + QSize(5, 0), true, true},
        {"new text, still, area fits", "Hello", "Welcome", 0, fits, true, false},
        {"new text, still, area differs", "Hello", "Welcome", 0, {10, 10}, true, true},
        {"new text, scrolling", "Hello", "Welcome", 2, fits, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VSubtitleEdit edit;
        edit.oldSettings = QStringLiteral("old");
        edit.newSettings = QStringLiteral("new");
        edit.oldText = c.oldText;
        edit.newText = c.newText;
        edit.newFont = font;
        edit.scrollDirection = c.scroll;
        edit.area = c.area;
        // Starts as the opposite of the expected value, so the case fails if the function leaves
        // the flag untouched.
        bool refit = !c.refit;
        const QVariant sent = VMediaDisplayWidget::subtitleSettingsToSend(edit, refit);
        EXPECT_EQ(sent.toString(), c.sendsNew ? "new" : "old");
        EXPECT_EQ(refit, c.refit);
    }

    // Through the menu: the page's edit goes to the setting command.
    QVariant sent;
    bool sentRefit = false;
    // Returns a finished edit at once, so the menu path runs to its end without a dialog.
    mediaPageServices().subtitlePage = [&](QWidget*, VMediaItemBase*, const VPageFrame& f) {
        EXPECT_EQ(f.title, "字幕");
        VSubtitleEdit edit;
        // The old settings are 1 and the new ones 2, so the number that arrives tells which of
        // them was sent.
        edit.oldSettings = 1;
        edit.newSettings = 2;
        edit.newText = "";
        return std::optional<VSubtitleEdit>(edit);
    };
    mediaPageServices().subtitleSetting = [&](VMediaItemBase*, const QVariant& s, bool r) {
        sent = s;
        sentRefit = r;
    };
    entry(item(0x10))->onMenuItemTriggered(1404);
    EXPECT_EQ(sent.toInt(), 1);
    EXPECT_FALSE(sentRefit);
}

// Records the service calls in order, so a case fails on a wrong sequence as well as on a wrong
// size.
TEST_F(MediaEntryTest, PictureOptimisationAsksThePageThenTheSize)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/p.png";
    // Writes a real image, because the cases differ in whether the picture's path exists on disk.
    QImage(8, 8, QImage::Format_RGB32).save(file);

    struct Case
    {
        const char* name;
        bool optimized;
        bool fileThere;
        // An empty optional is a cancelled page, after which neither the size check nor the run
        // may follow.
        std::optional<QSize> page;
        bool larger;
        // For "on, larger", the page starts at 1920x1080 and returns 1280x720, the check for that
        // size says yes, and the run gets 1 with 1280x720. Switching off skips the page and the
        // check and runs with 0 and 0x0.
        QStringList expected;
    } cases[] = {
        {"off, file there", true, true, std::nullopt, false, {"run 0 0x0"}},
        {"off, file gone", true, false, std::nullopt, false, {}},
        {"on, page cancelled", false, true, std::nullopt, true, {"page 1920x1080"}},
        {"on, not larger", false, true, QSize(1280, 720), false, {"page 1920x1080", "check 1280x720"}},
        {"on, larger", false, true, QSize(1280, 720), true,
         {"page 1920x1080", "check 1280x720", "run 1 1280x720"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList calls;
        VMediaPageServices& pages = mediaPageServices();
        // The state comes from this service and is fixed for the case, so triggering the entry
        // does not change what it answers.
        pages.isPictureOptimized = [&c](VMediaItemBase*) { return c.optimized; };
        pages.pictureOptPage = [&](QWidget*, const VPageFrame& f, QSize start, bool onePicture) {
            EXPECT_EQ(f.title, "启动图片优化");
            EXPECT_TRUE(onePicture) << "the page speaks of the one picture's target";
            calls << QString("page %1x%2").arg(start.width()).arg(start.height());
            return c.page;
        };
        pages.needsOptimize = [&](VMediaItemBase*, QSize s) {
            calls << QString("check %1x%2").arg(s.width()).arg(s.height());
            return c.larger;
        };
        pages.optimizeOneImage = [&](const QString&, bool on, int w, int h, bool progress) {
            EXPECT_TRUE(progress);
            calls << QString("run %1 %2x%3").arg(int(on)).arg(w).arg(h);
        };
        VMediaItemBase* picture = item(0x4);
        picture->setPath(c.fileThere ? file : dir.path() + "/gone.png");
        TestEntry* w = entry(picture);
        // Read before the trigger: the check mark mirrors the service, and the same state decides
        // whether the trigger switches on or off.
        EXPECT_EQ(w->isMenuItemChecked(1410), c.optimized);
        w->onMenuItemTriggered(1410);
        EXPECT_EQ(calls, c.expected);
    }
}

// The table mixes kind, opening state and source state. Video, audio and picture are refused when
// not ready or missing, the two Office kinds are refused while opening but allowed after a
// failure, and subtitle and preplan pass despite such states.
TEST_F(MediaEntryTest, DragPermission)
{
    const struct
    {
        int kind;
        int initState;
        int sourceState;
        bool canDrag;
    } cases[] = {
        {0x8000, InitReady, SourcePresent, true},   {0x8000, InitOpening, SourcePresent, false},
        {0x40, InitFailed, SourceMissing, true},    {0x1, InitReady, SourcePresent, true},
        {0x1, InitReady, SourceMissing, false},     {0x4, InitOpening, SourcePresent, false},
        {0x2, InitFailed, SourcePresent, false},    {0x10, InitOpening, SourceMissing, true},
        {0x20000, InitFailed, SourcePresent, true},
    };
    for (const auto& c : cases) {
        VMediaItemBase* it = item(c.kind);
        it->setInitState(c.initState);
        it->setSourceState(c.sourceState);
        EXPECT_EQ(VMediaDisplayWidget::canDrag(it), c.canDrag)
            << std::hex << c.kind << " " << c.initState << " " << c.sourceState;
    }
    // Without an item the answer is a plain refusal, so callers may pass null.
    EXPECT_FALSE(VMediaDisplayWidget::canDrag(nullptr));
}

// Checks both halves of following: messages about the bound item or group are counted, and those
// about another one are not.
TEST_F(MediaEntryTest, FollowsItsItemAndGroupOnTheBus)
{
    VMediaItemBase* bound = item(0x4);
    VMediaItemBase* other = item(0x4);
    TestEntry* w = entry(bound);
    VMsgEngine* bus = VMsgEngine::instance();
    // The counters are read below without running the event loop, so these messages have to arrive
    // during the call.
    bus->postDataFiltered(bound, MsgId::MediaItemChanged, bound, false);
    bus->postDataFiltered(other, MsgId::MediaItemChanged, other, false);
    bus->postDataFiltered(bound, MsgId::MediaItemAppearanceChanged, bound, false);
    // Two change messages were posted but one concerned the other item, and the appearance message
    // counts as an icon change, not a settings change.
    EXPECT_EQ(w->settingsChanges, 1);
    EXPECT_EQ(w->iconChanges, 1);

    // A baseline is taken because binding the item may already have caused thumbnail refreshes.
    const int thumbs = w->thumbChanges;
    emit bound->thumbnailChangedSignal();
    EXPECT_EQ(w->thumbChanges, thumbs) << "the thumbnail refresh is queued";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w->thumbChanges, thumbs + 1);
    bound->setSourceState(SourceMissing);
    // Asks for at least one call, since the number of notifications for one state change is not
    // part of the rule.
    EXPECT_GE(w->stateChanges, 1);

    VMediaGroup* group = manager()->getMediaGroup(1);
    TestEntry* row = groupRow(group);
    // Renames a different group first; the count of 1 below shows that the row ignored it.
    bus->postData(MsgId::MediaGroupRenamed, manager()->getMediaGroup(2), false);
    bus->postData(MsgId::MediaGroupRenamed, group, false);
    EXPECT_EQ(row->groupRenames, 1);
    delete row;
    // Posted after the row is deleted: the widget must have left the bus by then, or this message
    // would reach a destroyed object.
    bus->postData(MsgId::MediaGroupRenamed, group, false);
}
