// The dynamic menu and every menu the menu manager builds, read back as tables.
#include "menutable.h"

#include "core/configloader.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "ui/menumanager.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStyle>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using UiTest::menuTable;

// Builds the expected table from UTF-8 literals. Comparing it as a whole with menuTable makes a
// missing, extra or misplaced row fail the case.
QStringList rows(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* r : list)
        out << QString::fromUtf8(r);
    return out;
}

// QIcon has no comparison of its own, so the rendered pixels are compared. Two icons that render
// to nothing also count as equal, which is why one case checks that checkIcon gives a real image.
bool sameLook(const QIcon& a, const QIcon& b)
{
    return a.pixmap(18, 18).toImage() == b.pixmap(18, 18).toImage();
}

// Records the int payloads of one message id in the order of arrival. Delivery goes through the
// event queue, so ids is up to date only after drain().
class BusCatcher : public QObject
{
public:
    explicit BusCatcher(int id) { VMsgEngine::instance()->subscribe(this, id); }
    // Leaves the bus before the object is gone, so that later messages are not addressed to it.
    ~BusCatcher() override { VMsgEngine::instance()->unsubscribeAll(this); }
    std::vector<int> ids;

protected:
    // The cast to a reference throws on an event of another type instead of skipping it silently.
    void customEvent(QEvent* event) override { ids.push_back(dynamic_cast<VAnyDataEvent&>(*event).value().cast<int>()); }
};

// Delivers what the bus queued (it goes through its own dispatcher first).
void drain()
{
    // Several rounds, because handling one queued event can post the next. Without them a case
    // would look at ids before the message has arrived.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

// Answers true for every id, and so serves for the enabled, visible and checked callbacks alike.
const MenuCallback kAll = [](int) { return true; };

// Builds an application menu without a parent, so the returned pointer is its only owner. An empty
// triggered callback makes a choice go out on the message bus.
std::unique_ptr<VDynamicMenu> appMenu(int kind, MenuCallback visible = kAll, MenuCallback triggered = {})
{
    return std::unique_ptr<VDynamicMenu>(
        VMenuManager::instance()->createAppMenu(nullptr, kAll, visible, kAll, triggered, kind));
}

// Feeds the menu manager from plain members that a case can change at any moment. The manager is a
// singleton and outlives the fixture, so TearDown replaces the sources; otherwise their captured
// this would dangle.
class MenuManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { VMenuManager::instance()->setSources(sources); }
    void TearDown() override { VMenuManager::instance()->setSources({}); }

    bool mainKv = false;
    QStringList preplans;
    QMap<QString, QStringList> groups;
    // The lambdas read the members when they are called, so a value set after SetUp counts for the
    // next menu that is built.
    VMenuSources sources{[this] { return mainKv; }, [this] { return preplans; }, [this] { return groups; }};
};

TEST_F(MenuManagerTest, FileMenuListsAtMostSixRecentProjects)
{
    VConfigLoader* recent = VConfigLoader::instance();
    // p9 goes in first and p0 last. The menu then lists p0 to p5 and leaves out p6 to p9.
    for (int i = 9; i >= 0; --i)
        recent->addProject({QStringLiteral("p%1.orv").arg(i), QStringLiteral("/shows/p%1.orv").arg(i), {},
                            QStringLiteral("2026-01-01 10:00:0%1").arg(i)});
    // Holds only if the list was empty before; entries from elsewhere would shift the rows
    // expected below.
    ASSERT_EQ(recent->count(), 10);
    const auto menu = appMenu(VMenuManager::FileMenu);
    EXPECT_EQ(menu->title(), QStringLiteral("AppMenu"));
    // The recent projects take the ids 277 to 282, directly after their submenu 276, and stand
    // right below it because the table is read depth first.
    EXPECT_EQ(menuTable(*menu), rows({
        "259|256|新建工程|Ctrl+N|-", "257|256|打开工程|Ctrl+O|-", "276|256|最近打开||-",
        "277|276|/shows/p0.orv||-", "278|276|/shows/p1.orv||-", "279|276|/shows/p2.orv||-",
        "280|276|/shows/p3.orv||-", "281|276|/shows/p4.orv||-", "282|276|/shows/p5.orv||-",
        "sep", "261|256|保存工程|Ctrl+S|-", "262|256|另存为||-", "263|256|工程打包||-",
        "sep", "260|256|关闭工程||-", "sep", "267|256|退出|Ctrl+W|-"}));
    // The item keeps the shortcut as it was written, in lower case, while the table shows the form
    // that QKeySequence makes of it.
    EXPECT_EQ(menu->items().value(259)->shortcut, QStringLiteral("ctrl+n"));
    // The loader is shared by the whole run, so the entries are taken out again; the empty list is
    // also what the next check needs.
    for (int i = 9; i >= 0; --i)
        recent->removeProject(QStringLiteral("/shows/p%1.orv").arg(i));
    const auto empty = appMenu(VMenuManager::FileMenu);
    // Without recent projects the entry keeps its submenu, but the submenu has no actions.
    EXPECT_TRUE(empty->items().value(276)->action->menu()->actions().isEmpty());
}

TEST_F(MenuManagerTest, CanvasSettingsAndHelpMenus)
{
    EXPECT_EQ(menuTable(*appMenu(VMenuManager::CanvasMenu)), rows({
        "1107|1104|缩放||-", "1149|1107|1:32|Ctrl+6|-", "1148|1107|1:16|Ctrl+5|-", "1147|1107|1:8|Ctrl+4|-",
        "1146|1107|1:4|Ctrl+3|-", "1145|1107|1:2|Ctrl+2|-", "1144|1107|1:1|Ctrl+1|-",
        "sep", "1026|1104|返回画布原点|Ctrl+R|-", "1030|1104|Quv||chk"}));
    EXPECT_EQ(menuTable(*appMenu(VMenuManager::SettingsMenu)), rows({
        "2081|2080|系统设置|Ctrl+K|-", "268|2080|定时设置||-", "2085|2080|设备联动||-", "2086|2080|连接设置||-",
        "2087|2080|从端管理||-",
        "2082|2080|屏幕模式||-", "2083|2082|复制模式||chk", "2084|2082|扩展模式||chk"}));
    EXPECT_EQ(menuTable(*appMenu(VMenuManager::HelpMenu)), rows({
        "2049|2048|用户手册||-", "2053|2048|快捷键速查||-", "2050|2048|联系我们||-", "2051|2048|关于产品||-",
        "2052|2048|问题反馈||-"}));
    // These kinds build no menu, so a caller must be ready for a null pointer.
    for (int kind : {1, 4, 5, 8, -1})
        EXPECT_EQ(VMenuManager::instance()->createAppMenu(nullptr, kAll, kAll, kAll, {}, kind), nullptr) << kind;
}

TEST_F(MenuManagerTest, MediaMenuEndsWithTheSaveAsEntryOfTheCurrentGroup)
{
    // The part that both variants share, closing separator included; only the row after it depends
    // on mainKv.
    const QStringList adds = rows({
        "1362|1360|添加本地媒体|Ctrl+I|-", "1363|1360|添加字幕||-", "1376|1360|添加Office||-",
        "1365|1360|添加采集设备||-", "1375|1360|添加网络媒体||-", "1379|1360|添加NDI网络屏幕||-",
        "1364|1360|添加截屏||-", "1395|1360|添加播放列表||-", "1396|1360|添加网站||-", "sep"});
    EXPECT_EQ(menuTable(*appMenu(VMenuManager::MediaMenu)), adds + rows({"1398|1360|另存为播放预案|Ctrl+D|-"}));
    // The flag is asked when a menu is built. The last entry changes its id from 1398 to 1418 as
    // well as its text, and keeps Ctrl+D.
    mainKv = true;
    EXPECT_EQ(menuTable(*appMenu(VMenuManager::MediaMenu)), adds + rows({"1418|1360|另存为主KV|Ctrl+D|-"}));
}

TEST_F(MenuManagerTest, LibraryContextMenus)
{
    VMenuManager* m = VMenuManager::instance();
    // The manager returns a bare pointer, and with no parent given the caller has to delete the
    // menu.
    const std::unique_ptr<VDynamicMenu> source(m->createMediaSourceLibMenu(kAll, kAll, kAll, {}));
    EXPECT_EQ(source->title(), QStringLiteral("MediaSourceLib"));
    EXPECT_EQ(menuTable(*source), rows({
        "1362|4097|添加本地媒体|Ctrl+I|-", "1363|4097|添加字幕||-", "1376|4097|添加Office||-",
        "1365|4097|添加采集设备||-", "1375|4097|添加网络媒体||-", "1379|4097|添加NDI网络屏幕||-",
        "1364|4097|添加截屏||-", "1395|4097|添加播放列表||-", "1396|4097|添加网站||-", "sep",
        "4129|4097|改变大小||-", "4130|4129|大||chk", "4131|4129|中||chk", "4132|4129|小||chk"}));

    const std::unique_ptr<VDynamicMenu> group(m->createMediaGroupMenu(kAll, kAll, {}));
    EXPECT_EQ(menuTable(*group), rows({"1381|4097|删除||-", "1382|4097|重命名||-"}));
    EXPECT_FALSE(group->items().value(1381)->checked);  // never shows a check state

    // The item menu takes its third callback as the triggered one, its fourth as checked.
    std::vector<int> chosen;
    const std::unique_ptr<VDynamicMenu> item(m->createMediaItemMenu(
        kAll, kAll, [&chosen](int id) { chosen.push_back(id); return true; }, [](int id) { return id == 1409; }));
    EXPECT_EQ(item->title(), QStringLiteral("MediaItem"));
    // The entries that add media hang under 1361 here, not directly under the root as in the
    // library menu above.
    EXPECT_EQ(menuTable(*item), rows({
        "1361|4097|添加文件||-", "1362|1361|添加本地媒体|Ctrl+I|-", "1363|1361|添加字幕||-",
        "1376|1361|添加Office||-", "1365|1361|添加采集设备||-", "1375|1361|添加网络媒体||-",
        "1379|1361|添加NDI网络屏幕||-", "1364|1361|添加截屏||-", "1395|1361|添加播放列表||-",
        "1396|1361|添加网站||-", "sep", "1386|4097|设置||-", "1404|4097|编辑||-", "1387|4097|删除|Del|-",
        "1402|4097|重命名|F2|-", "1409|4097|持续开启||chk", "1385|4097|属性||-", "1408|4097|访问文件位置||-",
        "1410|4097|优化||chk", "1399|4097|更新预案||-", "1400|4097|调用预案||-", "1411|4097|播放器测试||-", "sep",
        "4129|4097|改变大小||-", "4130|4129|大||chk", "4131|4129|中||chk", "4132|4129|小||chk", "sep",
        "1389|4097|列表最前端||-", "1388|4097|列表最后端||-"}));
    // The menu is not opened here, so the check icons have to be brought up to date by hand. Only
    // 1409 is reported as checked, which leaves 1410 with the blank icon.
    item->refreshStates();
    EXPECT_TRUE(sameLook(item->items().value(1409)->action->icon(), VDynamicMenu::checkIcon()));
    EXPECT_TRUE(sameLook(item->items().value(1410)->action->icon(), VDynamicMenu::blankIcon()));
    // Emitting the signal stands in for a click, so the choice can be tested without showing the
    // menu.
    emit item->triggered(item->items().value(1387)->action);
    EXPECT_EQ(chosen, std::vector<int>{1387});
}

TEST_F(MenuManagerTest, EditorContextMenus)
{
    VMenuManager* m = VMenuManager::instance();
    const std::unique_ptr<VDynamicMenu> monitor(m->createMonitorEditMenu(kAll, kAll, kAll, {}));
    EXPECT_EQ(menuTable(*monitor), rows({
        "1281|1280|分屏||-", "1282|1281|1x1||-", "1283|1281|1x2||-", "1284|1281|1x3||-", "1285|1281|2x2||-",
        "1286|1281|2x4||-", "1287|1281|4x2||-", "1288|1281|4x4||-", "1292|1280|复制||-", "1291|1280|旋转复位||-",
        "1289|1280|删除||-"}));

    // With the flag set, the stage menu ends with 1418; the layer menu has no save-as entry at
    // all.
    mainKv = true;
    const std::unique_ptr<VDynamicMenu> stage(m->createStageEditMenu(kAll, kAll, kAll, {}));
    const std::unique_ptr<VDynamicMenu> layer(m->createLayerEditMenu(kAll, kAll, kAll, {}));
    EXPECT_EQ(stage->title(), QStringLiteral("StageEdit"));
    // The layer menu carries the same title and root id as the stage menu, so neither can be used
    // to tell the two apart.
    EXPECT_EQ(layer->title(), QStringLiteral("StageEdit"));
    EXPECT_EQ(stage->rootId(), 4098);
    EXPECT_EQ(layer->rootId(), 4098);
    EXPECT_EQ(menuTable(*stage), rows({
        "1026|4098|返回画布原点|Ctrl+R|-", "sep", "1541|4098|删除|Del|-", "1564|4098|删除所有画面|Ctrl+Del|-",
        "1567|4098|克隆画面||-", "1547|4098|设置||-", "1565|4098|属性||-", "1566|4098|编辑||-",
        "1545|4098|旋转复位||-", "1546|4098|缩放复位||-", "1562|4098|上一曲||-", "1563|4098|下一曲||-",
        "1557|4098|层级设置||-", "1558|1557|置于顶层|Ctrl+Shift+]|-", "1559|1557|置于底层|Ctrl+Shift+[|-",
        "1560|1557|下移一层|Ctrl+[|-", "1561|1557|上移一层|Ctrl+]|-", "1569|4098|重新加载||-", "sep",
        "1548|4098|禁用音频||chk", "1568|4098|保持比例||chk", "1549|4098|播放模式||-",
        "1550|1549|循环播放||chk", "1551|1549|定格在最后一帧||chk", "1552|1549|停止播放||chk",
        "1553|1549|切换到下一个预案||chk", "1554|1549|切换到指定预案||chk", "1555|1549|播放指定时长||chk",
        "1556|1549|播放指定次数||chk", "1542|4098|定位媒体资源||-", "1544|4098|锁定||chk", "sep",
        "1543|4098|属性||-", "sep", "1418|4098|另存为主KV|Ctrl+D|-"}));
    // Shares ids with the stage menu but not always the row: 1541 has no Del shortcut here, and
    // 1553 and 1554 are worded differently.
    EXPECT_EQ(menuTable(*layer), rows({
        "1541|4098|删除||-", "1565|4098|属性||-", "1566|4098|编辑||-", "1545|4098|旋转复位||-",
        "1546|4098|缩放复位||-", "1548|4098|禁用音频||chk", "1568|4098|保持比例||chk", "1549|4098|播放模式||-",
        "1550|1549|循环播放||chk", "1551|1549|定格在最后一帧||chk", "1552|1549|停止播放||chk",
        "1553|1549|转到下一个预案||chk", "1554|1549|转到指定预案||chk", "1555|1549|播放指定时长||chk",
        "1556|1549|播放指定次数||chk", "1544|4098|锁定||chk", "sep", "1543|4098|属性||-"}));
}

TEST_F(MenuManagerTest, PreplanMenusFollowTheProjectsPreplans)
{
    VMenuManager* m = VMenuManager::instance();
    preplans = QStringList{QStringLiteral("Opening"), QStringLiteral("Keynote"), QStringLiteral("Finale")};
    const std::unique_ptr<VDynamicMenu> endMode(m->createPrePlanEndModeMenu(kAll, kAll, kAll, {}));
    EXPECT_EQ(endMode->title(), QStringLiteral("PrePlanSet"));
    // Preplans are numbered from 20480 in list order, under 1554, so an id less 20480 is the
    // index: 20482 is the third, Finale. The end modes that are checkable in the stage menu are
    // not checkable here.
    EXPECT_EQ(menuTable(*endMode), rows({
        "1551|4099|定格在最后一帧||-", "1552|4099|停止播放||-", "1553|4099|切换到下一个预案||-",
        "1554|4099|切换到指定预案||-", "20480|1554|Opening||chk", "20481|1554|Keynote||chk",
        "20482|1554|Finale||chk"}));

    EXPECT_EQ(m->createPrePlanShortCutMenu(kAll, kAll, kAll, {}), nullptr);  // no main-KV group
    // A second group shows that only the one named by mainKvGroupName() is listed; its "x" must
    // not appear.
    groups.insert(QStringLiteral("Other"), QStringList{QStringLiteral("x")});
    groups.insert(VMenuManager::mainKvGroupName(), QStringList{QStringLiteral("KV one"), QStringLiteral("KV two")});
    const std::unique_ptr<VDynamicMenu> kv(m->createPrePlanShortCutMenu(kAll, kAll, kAll, {}));
    ASSERT_NE(kv, nullptr);
    EXPECT_EQ(kv->title(), QStringLiteral("KVPrePlanShortCutSet"));
    // Numbering starts one above the root id 21761, so the first entry is 21762.
    EXPECT_EQ(menuTable(*kv), rows({"21762|21761|KV one||chk", "21763|21761|KV two||chk"}));
}

TEST(DynamicMenu, ItemsAreAddedOnlyWhereTheyCanExist)
{
    bool show5 = false;
    VDynamicMenu menu(QStringLiteral("T"), 100, {}, [&show5](int id) { return id != 5 || show5; }, {}, {});
    // addItem reports true although the visible callback keeps the item from being created, so the
    // result does not prove that the item exists.
    EXPECT_TRUE(menu.addItem(100, 5, 1, QStringLiteral("hidden at build")));
    show5 = true;
    menu.refreshStates();
    EXPECT_FALSE(menu.items().contains(5));  // never exists, whatever the callback says later

    EXPECT_TRUE(menu.addItem(100, 6, 1, QStringLiteral("six")));
    // A repeated id is refused with false, and the first item stays as it was.
    EXPECT_FALSE(menu.addItem(100, 6, 1, QStringLiteral("again")));
    EXPECT_EQ(menu.items().value(6)->text, QStringLiteral("six"));
    // An unknown parent, or a parent that is a plain action and not a submenu, also gives true
    // while nothing is added.
    EXPECT_TRUE(menu.addItem(999, 7, 1, QStringLiteral("unknown parent")));
    EXPECT_TRUE(menu.addItem(6, 8, 1, QStringLiteral("under an action")));
    EXPECT_FALSE(menu.items().contains(7));
    EXPECT_FALSE(menu.items().contains(8));
    EXPECT_EQ(menuTable(menu), rows({"6|100|six||-"}));
    // The same 18 pixels at which sameLook renders the icons it compares.
    EXPECT_EQ(menu.style()->pixelMetric(QStyle::PM_SmallIconSize), 18);
}

TEST(DynamicMenu, CheckIconsFollowTheCheckedCallback)
{
    bool checked = true;
    VDynamicMenu menu(QStringLiteral("T"), 1, {}, {}, [&checked](int) { return checked; }, {});
    // Three kinds of item: checkable with the standard check, checkable with its own icon, and not
    // checkable. The last keeps the blank icon even though the callback says checked.
    menu.addItem(1, 2, 1, QStringLiteral("plain check"), {}, {}, true);
    menu.addItem(1, 3, 1, QStringLiteral("own icon"), {}, QStringLiteral(":/menu/Resources/menu/icon_setting.png"),
                 true);
    menu.addItem(1, 4, 1, QStringLiteral("not checkable"));
    const QIcon own(QStringLiteral(":/menu/Resources/menu/icon_setting.png"));
    menu.refreshStates();
    EXPECT_TRUE(sameLook(menu.items().value(2)->action->icon(), VDynamicMenu::checkIcon()));
    EXPECT_TRUE(sameLook(menu.items().value(3)->action->icon(), own));
    EXPECT_TRUE(sameLook(menu.items().value(4)->action->icon(), VDynamicMenu::blankIcon()));
    // An own icon is shown only while the item is checked, so unchecking turns item 3 blank as
    // well.
    checked = false;
    menu.refreshStates();
    EXPECT_TRUE(sameLook(menu.items().value(2)->action->icon(), VDynamicMenu::blankIcon()));
    EXPECT_TRUE(sameLook(menu.items().value(3)->action->icon(), VDynamicMenu::blankIcon()));

    // Without a checked callback a checkable item counts as checked.
    VDynamicMenu noCallback(QStringLiteral("T"), 1, {}, {}, {}, {});
    noCallback.addItem(1, 2, 1, QStringLiteral("check"), {}, {}, true);
    noCallback.refreshStates();
    EXPECT_TRUE(sameLook(noCallback.items().value(2)->action->icon(), VDynamicMenu::checkIcon()));
    // Guards the comparisons above, which would also hold if both icons were empty.
    EXPECT_FALSE(VDynamicMenu::checkIcon().pixmap(18, 18).toImage().isNull());
}

TEST(DynamicMenu, EnabledAndVisibleAreAskedAtEveryRefresh)
{
    // True while the menu is built, so that item 3 comes into being; the callbacks hold a
    // reference, and each refresh sees the current value.
    bool on = true;
    VDynamicMenu menu(QStringLiteral("T"), 1, [&on](int) { return on; }, [&on](int id) { return id != 3 || on; },
                      {}, {});
    menu.addItem(1, 2, 1, QStringLiteral("two"));
    menu.addItem(1, 3, 1, QStringLiteral("three"));
    menu.refreshStates();
    EXPECT_TRUE(menu.items().value(2)->action->isEnabled());
    EXPECT_TRUE(menu.items().value(3)->action->isVisible());
    on = false;
    menu.refreshStates();
    // Item 2 stays visible but disabled, while item 3, for which the visible callback now says
    // false, is hidden but still in items().
    EXPECT_FALSE(menu.items().value(2)->action->isEnabled());
    EXPECT_FALSE(menu.items().value(3)->action->isVisible());
}

TEST(DynamicMenu, AChoiceWithoutTriggeredCallbackGoesOnTheBus)
{
    // Must subscribe before the choice is made, or the message would find no receiver.
    BusCatcher bus(MsgId::UiActionTriggered);
    const auto help = appMenu(VMenuManager::HelpMenu);
    emit help->triggered(help->items().value(2051)->action);
    drain();
    EXPECT_EQ(bus.ids, std::vector<int>{2051});

    std::vector<int> direct;
    const auto file = appMenu(VMenuManager::FileMenu, kAll, [&direct](int id) { direct.push_back(id); return true; });
    emit file->triggered(file->items().value(267)->action);
    // Gives a wrongly posted message the chance to arrive; without it the check that the bus
    // stayed quiet would prove nothing.
    drain();
    EXPECT_EQ(direct, std::vector<int>{267});
    EXPECT_EQ(bus.ids, std::vector<int>{2051});  // nothing more posted
}

TEST(DynamicMenu, AMenuWithOnlyItsRootDoesNotOpen)
{
    VDynamicMenu menu(QStringLiteral("T"), 1, {}, {}, {}, {});
    // For a menu with items popup waits for the choice, so opening this one would hold the run.
    menu.popup(QPoint(10, 10));  // returns at once
    EXPECT_FALSE(menu.isVisible());
}

}  // namespace
