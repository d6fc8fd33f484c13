// The preplan-group list answers what the other parts of the program ask of
// it: the library widgets, the tile view, the preplans, the preplan invoker,
// the media manager's project load, the preplan group commands, the program
// edit panel, the add-preplan page and the menus. Installed when the list is
// made, cleared when it goes; the main window's question is wired at start-up.

#include "panels/medialib/preplangroupwidget.h"

#include "commands/preplangroupcommands.h"
#include "commands/preplaninvoker.h"
#include "dialogs/addpreplandlg.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/programeditwidget.h"
#include "ui/menumanager.h"

namespace PrePlanGroupHooks {

namespace {

// Builds the menus' view of the preplans. The name lists are read from the media manager at the
// time of the call, so they follow later changes without new sources; the main key-visual question
// goes to the list widget, whose pointer is captured.
VMenuSources menuSources(VPrePlanGroupWidget* list)
{
    VMenuSources sources;
    sources.isMainKvGroupCurrent = [list] { return list->isMainKvGroupCurrent(); };
    sources.orderedPrePlanNames = [] {
        QStringList names;
        for (const auto& entry : VMediaManager::instance()->orderedPrePlans())
            names.append(entry.first);
        return names;
    };
    sources.prePlanNamesByGroup = [] {
        QMap<QString, QStringList> names;
        // The map is kept in a local so that cbegin and cend belong to the same container.
        const auto groups = VMediaManager::instance()->prePlansByGroup();
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            // Indexing creates the key even when the group holds no preplan. A group A with two
            // preplans and an empty group B give A with two names and B with an empty list, so B
            // is still reported.
            QStringList& list = names[it.key()];
            for (VPrePlanMediaItem* preplan : it.value())
                list.append(preplan->name());
        }
        return names;
    };
    return sources;
}

}  // namespace

// The lambdas capture the raw list pointer, so the list has to call uninstall before it goes.
// Tables returned by reference are changed in place; those returned by value are copied, changed
// and set back. Entries assigned here replace earlier ones, so a second list would take over from
// the first. An entry added here needs its counterpart in uninstall.
void install(VPrePlanGroupWidget* list)
{
    VMediaLibServices& library = mediaLibServices();
    library.isMainKvGroupCurrent = [list] { return list->isMainKvGroupCurrent(); };
    library.currentPrePlanGroupName = [list] { return list->currentGroupName(); };
    // The flag lives in the list: the library writes it here, the tile view reads it through the
    // next table, and mainKvMode derives its answer from it.
    library.setPictureMainKv = [list](bool on) { list->pictureMainKv = on; };

    VMediaPlayContainerServices& tiles = mediaPlayContainerServices();
    tiles.pictureMainKv = [list] { return list->pictureMainKv; };
    tiles.setCurrentOutputMainKv = [list](VPrePlanMediaItem* p) { list->setCurrentOutputMainKv(p); };
    tiles.setCurrentEditMainKv = [list](VPrePlanMediaItem* p) { list->setCurrentEditMainKv(p); };
    tiles.setCurrentEditPrePlan = [list](VPrePlanMediaItem* p) { list->setCurrentEditPrePlan(p); };

    // This is a copy, so nothing takes effect before setPrePlanServices. Starting from the current
    // table keeps the entries that others have set in it.
    VPrePlanServices preplans = prePlanServices();
    preplans.groupNames = [list] { return list->groupNames(); };
    preplans.setCurrentOutputPrePlan = [list](VPrePlanMediaItem* p) { list->setCurrentOutputPrePlan(p); };
    preplans.setCurrentEditPrePlan = [list](VPrePlanMediaItem* p) { list->setCurrentEditPrePlan(p); };
    preplans.moveItems = [list](VMediaGroup* group, const QList<VMediaItemBase*>& items, int start, int end) {
        list->moveItems(group, items, start, end);
    };
    setPrePlanServices(preplans);

    VPreplanInvokerServices invoker = preplanInvokerServices();
    // The list passes itself as the widget over which the tip is centred.
    invoker.showSwitchBusyTip = [list] { list->showSwitchBusyTip(list); };
    setPreplanInvokerServices(invoker);

    VMediaLibraryServices load = VMediaManager::libraryServices();
    // The group names of a loaded project replace all rows of the list and show the first group.
    load.setPrePlanGroupNames = [list](const QStringList& names) { list->setGroups(names); };
    VMediaManager::setLibraryServices(load);

    // These entries change and read rows of the list widget. Apart from renameGroup, which also
    // updates the preplans' group name, and movePrePlanToGroup, which goes through the media
    // manager, the row operations leave the media data alone.
    VPrePlanGroupListHooks& rows = prePlanGroupListHooks();
    rows.addGroup = [list](const QString& name, bool keepTitleBar) { list->addGroup(name, keepTitleBar); };
    rows.removeGroup = [list](int row) { list->removeGroup(row); };
    rows.renameGroup = [list](const QString& name, int row) { list->renameGroup(name, row); };
    rows.moveGroup = [list](int from, int to) { list->moveGroup(from, to); };
    rows.movePrePlanToGroup = [list](VPrePlanMediaItem* preplan, const QList<VPrePlanMediaItem*>& moved,
                                     const QString& groupName) {
        return list->movePrePlanToGroup(preplan, moved, groupName);
    };
    rows.updatePrePlanTile = [list](VPrePlanMediaItem* preplan, int slot) { list->updatePrePlanTile(preplan, slot); };
    rows.currentOutputPrePlan = [list] { return list->currentOutputPrePlan(); };
    rows.currentEditPrePlan = [list] { return list->currentEditPrePlan(); };
    rows.currentOutputMainKv = [list] { return list->currentOutputMainKv(); };
    rows.currentEditMainKv = [list] { return list->currentEditMainKv(); };
    rows.currentGroupRow = [list] { return list->currentGroupIndex(); };

    VProgramEditServices& editor = VProgramEditWidget::services();
    editor.isMainKvGroupCurrent = [list] { return list->isMainKvGroupCurrent(); };
    editor.mainKvMode = [list] { return list->mainKvMode(); };
    // Gives -1 when no row is current, as currentGroupRow does above.
    editor.currentPrePlanGroupRow = [list] { return list->currentRow(); };
    editor.selectPrePlans = [list](const QList<VMediaItemBase*>& items) { list->selectPrePlans(items); };

    VAddPrePlanDlg::services().isMainKvGroupCurrent = [list] { return list->isMainKvGroupCurrent(); };

    VMenuManager::instance()->setSources(menuSources(list));
}

// Takes back what install set, so that no table keeps a lambda holding the pointer of a list that
// is going. It needs no list argument, because the entries are emptied whichever list they point
// to.
void uninstall()
{
    // These two tables are reset as a whole, entries not set by install included; the tables below
    // that are shared with others lose just the entries install gave them.
    mediaLibServices() = {};
    mediaPlayContainerServices() = {};

    VPrePlanServices preplans = prePlanServices();
    preplans.groupNames = nullptr;
    preplans.setCurrentOutputPrePlan = nullptr;
    preplans.setCurrentEditPrePlan = nullptr;
    preplans.moveItems = nullptr;
    setPrePlanServices(preplans);

    VPreplanInvokerServices invoker = preplanInvokerServices();
    invoker.showSwitchBusyTip = nullptr;
    setPreplanInvokerServices(invoker);

    VMediaLibraryServices load = VMediaManager::libraryServices();
    load.setPrePlanGroupNames = nullptr;
    VMediaManager::setLibraryServices(load);

    prePlanGroupListHooks() = {};

    // A reference again, so clearing the entries takes effect at once and nothing is set back.
    VProgramEditServices& editor = VProgramEditWidget::services();
    editor.isMainKvGroupCurrent = nullptr;
    editor.mainKvMode = nullptr;
    editor.currentPrePlanGroupRow = nullptr;
    editor.selectPrePlans = nullptr;

    VAddPrePlanDlg::services().isMainKvGroupCurrent = nullptr;

    // Empty sources also drop the name lists, although those do not depend on the list widget.
    VMenuManager::instance()->setSources({});
}

}  // namespace PrePlanGroupHooks
