// The right-click menus of the media library, the monitor editor, the
// preplan property page and the program editor.
#include "ui/menumanager.h"
#include "ui/menutables.h"

using namespace MenuTables;

namespace {

// Three menus use this root: the library, group and item menus.
constexpr int kLibraryRoot = 4097;
constexpr int kMonitorRoot = 1280;
constexpr int kEndModeRoot = 4099;
// Shared by the stage and the layer menu, which lets addPlayModes() hang its rows under it for
// both.
constexpr int kStageRoot = 4098;
constexpr int kShortcutRoot = 21761;
// Base of the ids for preplan names in the end-mode menu; the name at index 2 gets 20482.
constexpr int kPreplanTargetFirst = 20480;
// One above kShortcutRoot, so the entry at index 0 does not clash with the root id.
constexpr int kShortcutFirst = 21762;

// A bare file name. Rows hand it to addRows() as it is, while direct addItem() calls have to pass
// it through iconPath().
const char* const kCheck = "icon_gouxuan.png";

// Fixes the callback order for every menu here: enabled, visible, checked, triggered. All four
// have the same type, so a swapped pair still compiles. The title is read as Latin-1. Nothing here
// keeps the returned pointer, so the menu is the caller's to manage.
VDynamicMenu* newMenu(const char* title, int root, MenuCallback enabled, MenuCallback visible,
                      MenuCallback checked, MenuCallback triggered)
{
    return new VDynamicMenu(QString::fromLatin1(title), root, std::move(enabled), std::move(visible),
                            std::move(checked), std::move(triggered));
}

// Play-mode entries 1550 to 1556 under 1549; the two preplan entries read
// differently in the stage and the layer menu.
void addPlayModes(VDynamicMenu* menu, const char* nextPreplan, const char* chosenPreplan)
{
    // Works only for a menu rooted at kStageRoot. As in the other tables, the third value is 0 on
    // a row that other entries hang under and 1 on a plain entry.
    addRows(menu, {
        {kStageRoot, 1549, 0, "播放模式"},
        {1549, 1550, 1, "循环播放", "", kCheck, true},
        {1549, 1551, 1, "定格在最后一帧", "", kCheck, true},
        {1549, 1552, 1, "停止播放", "", kCheck, true},
        {1549, 1553, 1, nextPreplan, "", kCheck, true},
        {1549, 1554, 1, chosenPreplan, "", kCheck, true},
        {1549, 1555, 1, "播放指定时长", "", kCheck, true},
        {1549, 1556, 1, "播放指定次数", "", kCheck, true},
    });
}

}  // namespace

VDynamicMenu* VMenuManager::createMediaSourceLibMenu(MenuCallback enabled, MenuCallback visible,
                                                     MenuCallback checked, MenuCallback triggered)
{
    VDynamicMenu* menu = newMenu("MediaSourceLib", kLibraryRoot, std::move(enabled), std::move(visible),
                                 std::move(checked), std::move(triggered));
    // The media entries sit directly under the root here; the item menu puts the same set into a
    // submenu.
    addMediaEntries(menu, kLibraryRoot);
    // Ids 4129 to 4132 return in the item menu, where the three sizes carry the check icon; here
    // they have none.
    addRows(menu, {
        sep(),
        {kLibraryRoot, 4129, 0, "改变大小"},
        {4129, 4130, 1, "大", "", "", true},
        {4129, 4131, 1, "中", "", "", true},
        {4129, 4132, 1, "小", "", "", true},
    });
    return menu;
}

VDynamicMenu* VMenuManager::createMediaGroupMenu(MenuCallback enabled, MenuCallback visible, MenuCallback triggered)
{
    // This menu takes no checked callback and passes an empty one; none of its rows sets the
    // seventh value that the check-icon rows set.
    VDynamicMenu* menu =
        newMenu("MediaGroup", kLibraryRoot, std::move(enabled), std::move(visible), {}, std::move(triggered));
    addRows(menu, {
        {kLibraryRoot, 1381, 1, "删除", "", "icon_shanchu.png"},
        {kLibraryRoot, 1382, 1, "重命名"},
    });
    return menu;
}

VDynamicMenu* VMenuManager::createMediaItemMenu(MenuCallback enabled, MenuCallback visible, MenuCallback triggered,
                                                MenuCallback checked)
{
    // This function takes triggered before checked, unlike the other factories, and puts them back
    // in newMenu()'s order here. Callers have to mind the difference, since the compiler cannot.
    VDynamicMenu* menu = newMenu("MediaItem", kLibraryRoot, std::move(enabled), std::move(visible),
                                 std::move(checked), std::move(triggered));
    // Added in a call of its own because its id is the parent that addMediaEntries() uses next.
    addRows(menu, {{kLibraryRoot, 1361, 0, "添加文件", "", "icon_tianjiameitiziyuan.png"}});
    addMediaEntries(menu, 1361);
    // Ids do not follow the row order (1386, 1404, 1387), so an entry's place says nothing about
    // its id.
    addRows(menu, {
        sep(),
        {kLibraryRoot, 1386, 1, "设置"},
        {kLibraryRoot, 1404, 1, "编辑"},
        {kLibraryRoot, 1387, 1, "删除", "Del", "icon_shanchu.png"},
        {kLibraryRoot, 1402, 1, "重命名", "F2"},
        {kLibraryRoot, 1409, 1, "持续开启", "", kCheck, true},
        {kLibraryRoot, 1385, 1, "属性"},
        {kLibraryRoot, 1408, 1, "访问文件位置"},
        {kLibraryRoot, 1410, 1, "优化", "", kCheck, true},
        {kLibraryRoot, 1399, 1, "更新预案"},
        {kLibraryRoot, 1400, 1, "调用预案"},
        {kLibraryRoot, 1411, 1, "播放器测试"},
        sep(),
        {kLibraryRoot, 4129, 0, "改变大小"},
        {4129, 4130, 1, "大", "", kCheck, true},
        {4129, 4131, 1, "中", "", kCheck, true},
        {4129, 4132, 1, "小", "", kCheck, true},
        sep(),
        {kLibraryRoot, 1389, 1, "列表最前端", "", "icon_zuiqian.png"},
        {kLibraryRoot, 1388, 1, "列表最后端", "", "icon_zuihou.png"},
    });
    return menu;
}

VDynamicMenu* VMenuManager::createMonitorEditMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                                  MenuCallback triggered)
{
    VDynamicMenu* menu = newMenu("MonitorEdit", kMonitorRoot, std::move(enabled), std::move(visible),
                                 std::move(checked), std::move(triggered));
    // The split layouts 1282 to 1288 are the only rows in these tables that set the eighth value.
    addRows(menu, {
        {kMonitorRoot, 1281, 0, "分屏"},
        {1281, 1282, 1, "1x1", "", "", false, true},
        {1281, 1283, 1, "1x2", "", "", false, true},
        {1281, 1284, 1, "1x3", "", "", false, true},
        {1281, 1285, 1, "2x2", "", "", false, true},
        {1281, 1286, 1, "2x4", "", "", false, true},
        {1281, 1287, 1, "4x2", "", "", false, true},
        {1281, 1288, 1, "4x4", "", "", false, true},
        {kMonitorRoot, 1292, 1, "复制"},
        {kMonitorRoot, 1291, 1, "旋转复位"},
        {kMonitorRoot, 1289, 1, "删除"},
    });
    return menu;
}

VDynamicMenu* VMenuManager::createPrePlanEndModeMenu(MenuCallback enabled, MenuCallback visible,
                                                     MenuCallback checked, MenuCallback triggered)
{
    VDynamicMenu* menu = newMenu("PrePlanSet", kEndModeRoot, std::move(enabled), std::move(visible),
                                 std::move(checked), std::move(triggered));
    // Ids 1551 to 1554 also appear in addPlayModes(), but 1554 is a plain entry there and a parent
    // here, filled with the preplan names below. These icons are full resource paths, not bare
    // file names.
    addRows(menu, {
        {kEndModeRoot, 1551, 1, "定格在最后一帧", "", ":/prePlanInfo/Resources/prePlanInfo/btn_zuihou_nor.png"},
        {kEndModeRoot, 1552, 1, "停止播放", "", ":/prePlanInfo/Resources/prePlanInfo/btn_zanting_nor.png"},
        {kEndModeRoot, 1553, 1, "切换到下一个预案", "", ":/prePlanInfo/Resources/prePlanInfo/btn_xiayige_nor.png"},
        {kEndModeRoot, 1554, 0, "切换到指定预案", "", ":/prePlanInfo/Resources/prePlanInfo/btn_tiaozhuan_nor.png"},
    });
    // The names are read once, while the menu is built, so a later change shows up only in a newly
    // created menu.
    const QStringList names = orderedPrePlanNames();
    // An id carries only the position in this list: whoever maps it back to a name has to subtract
    // kPreplanTargetFirst and use the same order. Without preplans the loop adds nothing and 1554
    // stays empty.
    for (int i = 0; i < names.size(); ++i)
        menu->addItem(1554, kPreplanTargetFirst + i, 1, names.at(i), {}, iconPath(kCheck), true);
    return menu;
}

VDynamicMenu* VMenuManager::createStageEditMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                                MenuCallback triggered)
{
    VDynamicMenu* menu = newMenu("StageEdit", kStageRoot, std::move(enabled), std::move(visible),
                                 std::move(checked), std::move(triggered));
    // Entries 1565 and 1543 show the same text, so only the id tells them apart. The layering rows
    // 1558 to 1561 hang under 1557.
    addRows(menu, {
        {kStageRoot, 1026, 1, "返回画布原点", "Ctrl+R", "icon_fanhuiyuandian.png"},
        sep(),
        {kStageRoot, 1541, 1, "删除", "Delete", "icon_shanchu.png"},
        {kStageRoot, 1564, 1, "删除所有画面", "Ctrl+Delete"},
        {kStageRoot, 1567, 1, "克隆画面"},
        {kStageRoot, 1547, 1, "设置"},
        {kStageRoot, 1565, 1, "属性"},
        {kStageRoot, 1566, 1, "编辑"},
        {kStageRoot, 1545, 1, "旋转复位"},
        {kStageRoot, 1546, 1, "缩放复位"},
        {kStageRoot, 1562, 1, "上一曲"},
        {kStageRoot, 1563, 1, "下一曲"},
        {kStageRoot, 1557, 0, "层级设置"},
        {1557, 1558, 1, "置于顶层", "Ctrl+Shift+]"},
        {1557, 1559, 1, "置于底层", "Ctrl+Shift+["},
        {1557, 1560, 1, "下移一层", "Ctrl+["},
        {1557, 1561, 1, "上移一层", "Ctrl+]"},
        {kStageRoot, 1569, 1, "重新加载"},
        sep(),
        {kStageRoot, 1548, 1, "禁用音频", "", kCheck, true},
        {kStageRoot, 1568, 1, "保持比例", "", kCheck, true},
    });
    // Splits the table in two so that the play modes come between the check entries above and the
    // remaining rows below.
    addPlayModes(menu, "切换到下一个预案", "切换到指定预案");
    addRows(menu, {
        {kStageRoot, 1542, 1, "定位媒体资源"},
        {kStageRoot, 1544, 1, "锁定", "", kCheck, true},
        sep(),
        {kStageRoot, 1543, 1, "属性"},
        sep(),
    });
    // The current-group state is taken when the menu is built, not when it is opened. The layer
    // menu has no such entry.
    addSaveAsPreplan(menu, kStageRoot, mainKvGroupCurrent());
    return menu;
}

VDynamicMenu* VMenuManager::createLayerEditMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                                MenuCallback triggered)
{
    // Title and root are the same as in createStageEditMenu(), so neither tells the two menus
    // apart. Every id used here also exists there, and a change of an id's meaning affects both.
    VDynamicMenu* menu = newMenu("StageEdit", kStageRoot, std::move(enabled), std::move(visible),
                                 std::move(checked), std::move(triggered));
    // Delete has no shortcut here, while the stage menu gives 1541 the Delete key.
    addRows(menu, {
        {kStageRoot, 1541, 1, "删除", "", "icon_shanchu.png"},
        {kStageRoot, 1565, 1, "属性"},
        {kStageRoot, 1566, 1, "编辑"},
        {kStageRoot, 1545, 1, "旋转复位"},
        {kStageRoot, 1546, 1, "缩放复位"},
        {kStageRoot, 1548, 1, "禁用音频", "", kCheck, true},
        {kStageRoot, 1568, 1, "保持比例", "", kCheck, true},
    });
    // Same ids as in the stage menu, with other wording for 1553 and 1554.
    addPlayModes(menu, "转到下一个预案", "转到指定预案");
    addRows(menu, {
        {kStageRoot, 1544, 1, "锁定", "", kCheck, true},
        sep(),
        {kStageRoot, 1543, 1, "属性"},
    });
    return menu;
}

VDynamicMenu* VMenuManager::createPrePlanShortCutMenu(MenuCallback enabled, MenuCallback visible,
                                                      MenuCallback checked, MenuCallback triggered)
{
    // The iterator below points into this local map, so the map has to live until the last name is
    // added.
    const QMap<QString, QStringList> groups = prePlanNamesByGroup();
    const auto group = groups.constFind(mainKvGroupName());
    // Callers must expect null when the current group is not in the map. The test comes before
    // newMenu(), so nothing has been allocated or moved by then. A group that is present but empty
    // still gives a menu, one without entries.
    if (group == groups.constEnd())
        return nullptr;
    VDynamicMenu* menu = newMenu("KVPrePlanShortCutSet", kShortcutRoot, std::move(enabled), std::move(visible),
                                 std::move(checked), std::move(triggered));
    // Ids count within the current group only: its third name gets 21764, and the same id means
    // another preplan once the group changes.
    for (int i = 0; i < group->size(); ++i)
        menu->addItem(kShortcutRoot, kShortcutFirst + i, 1, group->at(i), {}, iconPath(kCheck), true);
    return menu;
}
