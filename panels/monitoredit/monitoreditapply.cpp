// Applying the display mapping editor's rows: every row becomes a monitor
// command (change, add or remove), run through the command manager so that LAN
// peers repeat it. Also the start-up wiring that lets the program edit panel
// open the editor (the processor port editor in processor mode) and the
// add-display page ask it for names.
#include "panels/monitoredit/monitoreditwidget.h"

#include "commands/monitorcommands.h"
#include "core/commandmanager.h"
#include "core/hookledger.h"
#include "core/safeobject.h"
#include "display/addmonitordialog.h"
#include "display/monitoritem.h"
#include "display/monitorlabel.h"
#include "display/monitormanager.h"
#include "panels/porteditor/porteditwidget.h"
#include "panels/programeditwidget.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace {

// Runs the command unless its record breaks the rules every receiver checks
// (sizes, placements, bound display); a refused record is logged and dropped.
bool runChecked(const VCMD::CommandPtr& command, const QString& name)
{
    const QString mismatch = CmdImpl::Monitor::monitorRecordMismatch(command->arguments());
    if (!mismatch.isEmpty()) {
        qWarning() << "display mapping editor:" << name << "is not applied:" << mismatch;
        return false;
    }
    VCMD::runCommand(command);
    return true;
}

}  // namespace

void VMonitorEditWidget::writeRowInto(const st_MonitorEditItem& row, st_MonitorInfoStru& record) const
{
    if (row.mapRect)
        record.posInSrceenMangeDlg = row.mapRect->destRect();
    if (row.layoutRect) {
        record.position = row.layoutRect->destRect();
        float width = 0, height = 0;
        record.position.size(width, height);
        record.width = width;
        record.height = height;
        record.angle = row.layoutRect->rotation();
    }
    record.bClosed = !row.visible;
    // A name left empty keeps the item's own.
    if (!row.name.simplified().isEmpty())
        record.name = row.name;
    record.iBindPort = row.boundIndex;
}

void VMonitorEditWidget::getParam(void* flag)
{
    getData(flag);
}

void VMonitorEditWidget::onApply()
{
    static int applying = 1;
    getData(&applying);
}

void VMonitorEditWidget::getData(void* flag)
{
    const bool apply = flag != nullptr;
    // A name still being typed is checked first.
    if (!m_captureName)
        onNameEditFinished();
    std::vector<st_MonitorEditItem*> order;
    for (const auto& [id, row] : m_items)
        if (row->state != st_MonitorEditItem::Added)
            order.push_back(row.get());
    for (const auto& [id, row] : m_items)
        if (row->state == st_MonitorEditItem::Added)
            order.push_back(row.get());

    VMonitorManager* manager = VMonitorManager::instance();
    m_applying = true;
    QList<int> erased;
    for (st_MonitorEditItem* row : order) {
        VMonitorItem* item = row->monitorItem;
        if (!item)
            continue;
        switch (row->state) {
        case st_MonitorEditItem::Existing: {
            // An item removed from the model meanwhile (by a peer) is gone.
            if (!manager->hasMonitor(item) && !manager->hasScreen(item)) {
                qWarning() << "display mapping editor:" << row->name << "is no longer in the display layout";
                continue;
            }
            st_MonitorInfoStru record = item->getInfo();
            writeRowInto(*row, record);
            runChecked(std::make_shared<CmdImpl::Monitor::Modify>(item->guid(), record), row->name);
            break;
        }
        case st_MonitorEditItem::Added: {
            st_MonitorInfoStru record = item->getInfo();
            writeRowInto(*row, record);
            const QString guid = VSafeObjectRegistry::createGuid();
            record.guid = guid;
            VMonitorItem* created = nullptr;
            if (isScreenItem(item)) {
                auto add = std::make_shared<CmdImpl::Monitor::AddScreen>(guid, record);
                if (runChecked(add, row->name))
                    created = add->created();
            } else {
                auto add = std::make_shared<CmdImpl::Monitor::AddMonitor>(guid, record, false);
                if (runChecked(add, row->name))
                    created = add->created();
            }
            if (apply && created) {
                row->state = st_MonitorEditItem::Existing;
                row->monitorItem = created;
                if (row->label)
                    row->label->setMonitorItem(created);
                m_provisional.erase(item);
            }
            break;
        }
        case st_MonitorEditItem::Removed:
            if (manager->hasScreen(item) || manager->hasMonitor(item))
                VCMD::runCommand(std::make_shared<CmdImpl::Monitor::Remove>(item->guid()));
            if (apply)
                erased << row->id;
            break;
        }
    }
    m_applying = false;
    if (!apply)
        return;
    for (int id : erased)
        m_items.erase(id);
    fillOutputCombo();
}

// ---- start-up -------------------------------------------------------------------------

void installMonitorEditServices()
{
    // In processor mode the button opens the processor port editor instead.
    VProgramEditWidget::services().createMonitorEditPage = [](bool r6, int width, int height) -> QWidget* {
        if (r6)
            return new VMonitorEditWidgetR6;
        return new VMonitorEditWidget(width, height);
    };
    VAddMonitorEditorServices& add = VAddMonitorDialog::editorServices();
    add.getAllDeviceNameList = [](VMonitorEditWidget* editor) {
        QStringList names;
        if (editor)
            editor->getAllDeviceNameList(false, &names);
        return names;
    };
    add.getUniqueMonitorName = [](VMonitorEditWidget* editor) {
        return editor ? editor->getUniqueMonitorName() : VMonitorManager::instance()->getUniqueMonitorName();
    };
}
