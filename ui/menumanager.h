#pragma once
// Builds every application menu and context menu of the program as a fresh
// VDynamicMenu from fixed tables of numbered items. What is enabled, visible
// or checked, and what a chosen id does, comes from the caller's callbacks.
// The caller pops the returned menu up once and deletes it.

#include "ui/dynamicmenu.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>

// What the menus read at build time from the media library and the preplan
// groups. The panels that own this data install it; until then the builders
// log once and treat it as empty.
struct VMenuSources
{
    // Whether the preplan-group list's current group is the main-KV group.
    std::function<bool()> isMainKvGroupCurrent;
    // Names of every preplan of the project, in preplan-group order.
    std::function<QStringList()> orderedPrePlanNames;
    // Preplan names by sub-group name of the preplan group.
    std::function<QMap<QString, QStringList>()> prePlanNamesByGroup;
};

class VMenuManager : public QObject
{
    Q_OBJECT

public:
    enum AppMenuKind { FileMenu = 0, CanvasMenu = 2, MediaMenu = 3, SettingsMenu = 6, HelpMenu = 7 };

    static VMenuManager* instance();
    // Whether instance() has made the object (never makes it).
    static bool exists();

    void setSources(VMenuSources sources);
    const VMenuSources& sources() const { return m_sources; }

    // Null for a kind that has no menu.
    VDynamicMenu* createAppMenu(QWidget* caller, MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                MenuCallback triggered, int kind);

    VDynamicMenu* createMediaSourceLibMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                           MenuCallback triggered);
    VDynamicMenu* createMediaGroupMenu(MenuCallback enabled, MenuCallback visible, MenuCallback triggered);
    VDynamicMenu* createMediaItemMenu(MenuCallback enabled, MenuCallback visible, MenuCallback triggered,
                                      MenuCallback checked);
    VDynamicMenu* createMonitorEditMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                        MenuCallback triggered);
    VDynamicMenu* createPrePlanEndModeMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                           MenuCallback triggered);
    VDynamicMenu* createStageEditMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                      MenuCallback triggered);
    VDynamicMenu* createLayerEditMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                      MenuCallback triggered);
    // Null when the project has no main-KV preplan group.
    VDynamicMenu* createPrePlanShortCutMenu(MenuCallback enabled, MenuCallback visible, MenuCallback checked,
                                            MenuCallback triggered);

    // The name of the main key-visual preplan group.
    static QString mainKvGroupName();

protected:
    bool event(QEvent* event) override;

private:
    VMenuManager() = default;

    bool mainKvGroupCurrent() const;
    QStringList orderedPrePlanNames() const;
    QMap<QString, QStringList> prePlanNamesByGroup() const;

    VMenuSources m_sources;
};
