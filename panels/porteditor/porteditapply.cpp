// Applying the processor port editor: every pending input copy, then every
// pending output copy, becomes a port command; every moved or switched screen
// rect becomes a change command of its processor screen; and when a port was
// applied the processor gets one commit. All commands run through the command
// manager, so that LAN peers repeat them.
#include "panels/porteditor/porteditwidget.h"

#include "commands/monitorcommands.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/processor/r6cardsmanager.h"
#include "display/processor/r6manager.h"

namespace {

// The processor's commit of the output-port and input-port groups.
constexpr int kCommitPortGroups = 6;

}  // namespace

void VMonitorEditWidgetR6::getParam(void* flag)
{
    getData(flag);
}

void VMonitorEditWidgetR6::onApply()
{
    static int applying = 1;
    getData(&applying);
}

void VMonitorEditWidgetR6::getData(void*)
{
    m_changed = false;
    for (PortKind kind : {InputKind, OutputKind}) {
        for (const PortPtr& copy : kind == InputKind ? m_pendingInputs : m_pendingOutputs) {
            // The card model is handed a record of its own: the pending copy
            // stays the page's, so that what the operator changes after an
            // Apply waits for the next Apply or Ok (and goes with Cancel)
            // instead of changing the model at once.
            const PortPtr record = copyOf(copy);
            const VCMD::CommandPtr command = record ? makePortModifyCommand(record, int(kind), false) : nullptr;
            if (!command)
                continue;
            m_changed = true;
            VCMD::runCommand(command);
        }
    }

    const VScreenItemList screens = R6MonitorManager::instance()->screens();
    for (VRenderRectBase* rect : m_modifiedRects) {
        PortKey key;
        if (!keyOfRect(rect, key))
            continue;
        for (const auto& screen : screens) {
            auto* processorScreen = dynamic_cast<R6MonitorItem*>(screen.get());
            if (!processorScreen || processorScreen->processorInfo().cardID != key.first ||
                processorScreen->processorInfo().portID != key.second)
                continue;
            st_MonitorInfoStru record = processorScreen->getInfo();
            record.position = rect->destRect();
            if (auto* copy = dynamic_cast<const st_R6OutputPortInfo*>(pendingAt(OutputKind, key.first, key.second).get()))
                record.bClosed = !copy->m_bEnableOutput;
            VCMD::runCommand(std::make_shared<CmdImpl::Monitor::Modify>(processorScreen->guid(), record));
            break;
        }
    }

    if (!m_changed)
        return;
    if (R6Func* device = R6Manager::instance()->getR6Func())
        device->SetValue2(kCommitPortGroups);
    VMsgEngine::instance()->postMessage(MsgId::MonitorLayoutCommitted, false);
}
