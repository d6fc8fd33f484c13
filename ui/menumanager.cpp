// The application menus (file, canvas, media, settings, help) and the shared
// table helpers; the context menus are in contextmenus.cpp.
#include "ui/menumanager.h"

#include "core/configloader.h"
#include "core/hookledger.h"
#include "ui/menutables.h"

#include <atomic>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

#include <mutex>
#include <optional>

namespace MenuTables {

// Plain text is shown as written; other text is looked up in the "VMenuManager" translation
// context and stays as it is when no translation is found.
QString menuText(const char* text, bool plain)
{
    return plain ? QString::fromUtf8(text) : QCoreApplication::translate("VMenuManager", text);
}

// A name that starts with a colon is already a full resource path and is kept. Otherwise
// "icon_office.png" becomes ":/menu/Resources/menu/icon_office.png", and a null or empty name
// gives an empty path.
QString iconPath(const char* icon)
{
    if (!icon || !*icon)
        return {};
    const QString name = QString::fromUtf8(icon);
    if (name.startsWith(QLatin1Char(':')))
        return name;
    return QStringLiteral(":/menu/Resources/menu/") + name;
}

void addRows(VDynamicMenu* menu, std::initializer_list<Row> rows)
{
    // Rows are added in list order, and a separator row carries nothing but its id. In the tables
    // here, rows of kind 0 are the submenus that other rows name as their parent, and rows of kind
    // 1 are the entries.
    for (const Row& row : rows) {
        if (row.id == kSeparator) {
            menu->addSeparator();
            continue;
        }
        menu->addItem(row.parent, row.id, row.kind, menuText(row.text, row.plain), QString::fromUtf8(row.shortcut),
                      iconPath(row.icon), row.checkable);
    }
}

}  // namespace MenuTables

using namespace MenuTables;

namespace {

// The tables below repeat these root ids as literal parent numbers, so a root and its table must
// change together.
constexpr int kFileRoot = 256;
constexpr int kCanvasRoot = 1104;
constexpr int kMediaRoot = 1360;
constexpr int kSettingsRoot = 2080;
constexpr int kHelpRoot = 2048;
// Recent projects take the ids from 277 to 282, one for each of the six slots, so no other entry
// of the file menu may use that range.
constexpr int kRecentFirst = 277;
constexpr int kRecentMax = 6;

void warnUnset(const char* what)
{
    // The flag is shared by all callers, so the process warns once, about whichever hook is first
    // found unset; later gaps stay silent.
    static std::once_flag once;
    std::call_once(once, [what] {
        qWarning() << "VMenuManager: no preplan-group data is connected; menus are built without it" << what;
    });
}

}  // namespace

namespace {
// Kept apart from the manager so that exists() can answer without creating it.
std::atomic<bool> g_menuManagerMade{false};
}  // namespace

VMenuManager* VMenuManager::instance()
{
    // The static's initialisation runs once even when threads race for it, and the manager is
    // never deleted. A thread that already sees the flag set and calls instance() waits here until
    // the pointer is ready.
    static VMenuManager* manager = [] {
        auto* made = new VMenuManager;
        g_menuManagerMade.store(true, std::memory_order_release);
        return made;
    }();
    return manager;
}

// Replaces the whole set, so a hook left empty in the new sources becomes unset again. Menus that
// are already built do not change.
void VMenuManager::setSources(VMenuSources sources)
{
    m_sources = std::move(sources);
}

bool VMenuManager::event(QEvent* event)
{
    // Event types above 1000, the value of QEvent::User, are reported as handled and go no
    // further; 1000 itself still reaches QObject.
    if (int(event->type()) > 1000)
        return true;
    return QObject::event(event);
}

QString VMenuManager::mainKvGroupName()
{
    // Uses another translation context than menuText, so the group's name has to be translated
    // under "VPrePlanGroupWidget".
    return QCoreApplication::translate("VPrePlanGroupWidget", "主KV");
}

bool VMenuManager::mainKvGroupCurrent() const
{
    // Without the hook the answer is false, so the media menu offers the ordinary preplan entry.
    if (!m_sources.isMainKvGroupCurrent) {
        warnUnset("(main-KV group)");
        return false;
    }
    return m_sources.isMainKvGroupCurrent();
}

QStringList VMenuManager::orderedPrePlanNames() const
{
    if (!m_sources.orderedPrePlanNames) {
        warnUnset("(preplans)");
        return {};
    }
    return m_sources.orderedPrePlanNames();
}

QMap<QString, QStringList> VMenuManager::prePlanNamesByGroup() const
{
    if (!m_sources.prePlanNamesByGroup) {
        warnUnset("(preplan groups)");
        return {};
    }
    return m_sources.prePlanNamesByGroup();
}

// Adds exactly one of two entries, which differ in id and text but share Ctrl+D, so the shortcut
// is never assigned twice by this call.
void MenuTables::addSaveAsPreplan(VDynamicMenu* menu, int parent, bool mainKv)
{
    if (mainKv)
        menu->addItem(parent, 1418, 1, menuText("另存为主KV"), QStringLiteral("Ctrl+D"),
                      iconPath("icon_tianjiazijiemu.png"));
    else
        menu->addItem(parent, 1398, 1, menuText("另存为播放预案"), QStringLiteral("Ctrl+D"),
                      iconPath("icon_tianjiazijiemu.png"));
}

void MenuTables::addMediaEntries(VDynamicMenu* menu, int parent)
{
    addRows(menu, {
        {parent, 1362, 1, "添加本地媒体", "Ctrl+I", "icon_tianjiameitiziyuan.png"},
        {parent, 1363, 1, "添加字幕", "", "icon_tianjiawenben.png"},
        {parent, 1376, 1, "添加Office", "", "icon_office.png"},
        {parent, 1365, 1, "添加采集设备", "", "icon_tianjiacaijika.png"},
        {parent, 1375, 1, "添加网络媒体", "", "icon_tianjiawangluo.png"},
        {parent, 1379, 1, "添加NDI网络屏幕", "", "icon_NDI.png"},
        {parent, 1364, 1, "添加截屏", "", "icon_tianjiabendipingmu.png"},
        {parent, 1395, 1, "添加播放列表", "", "icon_playlist.png"},
        {parent, 1396, 1, "添加网站", "", "icon_browser.png"},
    });
}

VDynamicMenu* VMenuManager::createAppMenu(QWidget*, MenuCallback enabled, MenuCallback visible,
                                          MenuCallback checked, MenuCallback triggered, int kind)
{
    // The menu's constructor needs the root id, so it is chosen before the entries are added. An
    // unknown kind returns null before anything is allocated. A new kind needs a case in both
    // switches; with one only here, its menu would come out empty.
    int root = 0;
    switch (kind) {
    case FileMenu: root = kFileRoot; break;
    case CanvasMenu: root = kCanvasRoot; break;
    case MediaMenu: root = kMediaRoot; break;
    case SettingsMenu: root = kSettingsRoot; break;
    case HelpMenu: root = kHelpRoot; break;
    default: return nullptr;
    }
    auto* menu = new VDynamicMenu(QStringLiteral("AppMenu"), root, std::move(enabled), std::move(visible),
                                  std::move(checked), std::move(triggered));
    switch (kind) {
    case FileMenu: {
        addRows(menu, {
            {256, 259, 1, "新建工程", "ctrl+n", "icon_xinjian.png"},
            {256, 257, 1, "打开工程", "ctrl+o", "icon_openfile.png"},
            {256, 276, 0, "最近打开", "", "icon_dakaizuijin.png"},
        });
        VConfigLoader* recent = VConfigLoader::instance();
        // Shows at most six projects: ten stored ones still give ids 277 to 282, three give 277 to
        // 279, and none leaves the submenu without entries. An entry's id minus 277 is the
        // project's index in the loader at the time the menu was built.
        const int count = std::min(recent->count(), kRecentMax);
        for (int i = 0; i < count; ++i) {
            QString name, path, cover, time;
            recent->project(i, name, path, cover, time);
            // The label is the project's path, passed on directly because it must not be
            // translated.
            menu->addItem(276, kRecentFirst + i, 1, path);
        }
        addRows(menu, {
            {sep()},
            {256, 261, 1, "保存工程", "ctrl+s", "icon_baocun.png"},
            {256, 262, 1, "另存为", "", "icon_lingcunwei.png"},
            {256, 263, 1, "工程打包", "", "icon_dabao.png"},
            {sep()},
            {256, 260, 1, "关闭工程", "", "icon_zidongbeifen.png"},
            {sep()},
            {256, 267, 1, "退出", "ctrl+w", "icon_tuichu.png"},
        });
        break;
    }
    case CanvasMenu:
        // The scale ids follow the powers of two: id 1144 + n stands for 1:2^n with shortcut
        // ctrl+(n + 1), so 1147 is 1:8 on ctrl+4.
        addRows(menu, {
            {1104, 1107, 0, "缩放", "", "icon_suofang.png"},
            {1107, 1149, 1, "1:32", "ctrl+6", "", false, true},
            {1107, 1148, 1, "1:16", "ctrl+5", "", false, true},
            {1107, 1147, 1, "1:8", "ctrl+4", "", false, true},
            {1107, 1146, 1, "1:4", "ctrl+3", "", false, true},
            {1107, 1145, 1, "1:2", "ctrl+2", "", false, true},
            {1107, 1144, 1, "1:1", "ctrl+1", "", false, true},
            {sep()},
            {1104, 1026, 1, "返回画布原点", "ctrl+r", "icon_fanhuiyuandian.png"},
            {1104, 1030, 1, "Quv", "", "", true},
        });
        break;
    case MediaMenu:
        addMediaEntries(menu, kMediaRoot);
        menu->addSeparator();
        // The group is queried while the menu is being built, so a later change of group shows
        // only in a newly created menu.
        addSaveAsPreplan(menu, kMediaRoot, mainKvGroupCurrent());
        break;
    case SettingsMenu:
        addRows(menu, {
            {2080, 2081, 1, "系统设置", "Ctrl+K", "icon_setting.png"},
            {2080, 268, 1, "定时设置", "", "icon_dingshishezhi.png"},
            {2080, 2085, 1, "设备联动", "", "icon_shebeiliandong.png"},
            {2080, 2086, 1, "连接设置", "", "icon_lianjieshezhi.png"},
            {2080, 2087, 1, "从端管理", "", "icon_congduanguanli.png"},
            {2080, 2082, 0, "屏幕模式", "", "icon_shebeimoshi.png"},
            {2082, 2083, 1, "复制模式", "", "icon_gouxuan.png", true},
            {2082, 2084, 1, "扩展模式", "", "icon_gouxuan.png", true},
        });
        break;
    case HelpMenu:
        addRows(menu, {
            {2048, 2049, 1, "用户手册"},
            {2048, 2053, 1, "快捷键速查"},
            {2048, 2050, 1, "联系我们"},
            {2048, 2051, 1, "关于产品"},
            {2048, 2052, 1, "问题反馈"},
        });
        break;
    default:
        break;
    }
    return menu;
}

bool VMenuManager::exists()
{
    // The acquire pairs with the release in instance(): whoever reads true also sees the fully
    // constructed manager.
    return g_menuManagerMade.load(std::memory_order_acquire);
}


// The hooks above, in the hook ledger.
namespace {

const VHookGroup kUiMenusHooks(
    "ui.menus",
    []() -> std::optional<VMenuSources> {
        // Checked first because instance() would create the manager merely by being asked; until
        // it exists, the group reports no sources.
        if (!VMenuManager::exists())
            return std::nullopt;
        return VMenuManager::instance()->sources();
    },
    OST_HOOK(VMenuSources, isMainKvGroupCurrent),
    OST_HOOK(VMenuSources, orderedPrePlanNames),
    OST_HOOK(VMenuSources, prePlanNamesByGroup));

}  // namespace
