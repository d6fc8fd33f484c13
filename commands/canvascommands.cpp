#include "commands/canvascommands.h"

#include "commands/playsync.h"
#include "commands/programcommands.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/controlitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"

namespace CmdImpl::Canvas {

QMap<QString, QString> editCanvasGuidMap()
{
    QMap<QString, QString> map;
    VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
    if (!edit)
        return map;
    for (VProgramItem* program : edit->programs()) {
        for (VProgramLayerItem* layer : program->layerList()) {
            for (VProgramFileItemBase* item : layer->fileItems())
                map.insert(item->guid(), VSafeObjectRegistry::createGuid());
            for (VControlItem* control : layer->controlItems())
                map.insert(control->guid(), VSafeObjectRegistry::createGuid());
            map.insert(layer->guid(), VSafeObjectRegistry::createGuid());
        }
        map.insert(program->guid(), VSafeObjectRegistry::createGuid());
    }
    return map;
}

PreeditOutput::PreeditOutput(int effectLength, int effectType)
    : m_guidMap(editCanvasGuidMap()), m_effectLength(effectLength), m_effectType(effectType)
{
    VDataPack::packArgs(m_arguments, m_guidMap, effectLength, effectType);
}

PreeditOutput::PreeditOutput(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guidMap, m_effectLength, m_effectType);
}

void PreeditOutput::redo()
{
    auto* manager = VProgramManager::instance();
    if (!isLocal() && hostDeviceRole() == 2) {
        manager->outputProgramDefault();
        return;
    }
    VConfiger* settings = VConfiger::instance();
    const int keptLength = settings->getInt(QStringLiteral("SwitchEffLen"));
    const int keptType = settings->getInt(QStringLiteral("SwtichEffType"));
    const bool given = m_effectLength != -100 && m_effectType != -100;
    if (given) {
        settings->setValue(QStringLiteral("SwitchEffLen"), m_effectLength);
        settings->setValue(QStringLiteral("SwtichEffType"), m_effectType);
    }
    manager->preeditOutput(m_guidMap);
    // The preplan pre-opened on the edit canvas is now the one on the output.
    VMediaManager::instance()->commitPendingPrePlan();
    if (given) {
        settings->setValue(QStringLiteral("SwitchEffLen"), keptLength);
        settings->setValue(QStringLiteral("SwtichEffType"), keptType);
    }
    VMsgEngine::instance()->postMessage(MsgId::PreeditOutputDone, false);
}

namespace {

CMDIMPL_REGISTER(PreeditOutput);

void runWithFlags(const VCMD::CommandPtr& command, bool commandFlag, bool hostOnly)
{
    command->setFlag2(1, commandFlag);
    if (hostOnly)
        VCMD::runHostOnlyCommand(command);
    else
        VCMD::runCommand(command);
}

// The program manager's play control and output run through these commands.
[[maybe_unused]] const bool outputCommandsInstalled = [] {
    VProgramOutputCommands c = programOutputCommands();
    c.playPause = [](VProgramItem* program, bool play, qint64 time, bool commandFlag, bool hostOnly) {
        runWithFlags(std::make_shared<Program::PlayPause>(program, play, time), commandFlag, hostOnly);
    };
    c.stop = [](VProgramItem* program, qint64 time, bool commandFlag, bool hostOnly) {
        runWithFlags(std::make_shared<Program::Stop>(program, time), commandFlag, hostOnly);
    };
    c.clearProgram = [](const QStringList& guids, bool dropLayers) {
        VCMD::runCommand(std::make_shared<Program::ClearProgram>(guids, dropLayers));
    };
    c.preeditOutput = [](int effectLength, int effectType) {
        VCMD::runCommand(std::make_shared<PreeditOutput>(effectLength, effectType));
    };
    setProgramOutputCommands(c);
    return true;
}();

}  // namespace

}  // namespace CmdImpl::Canvas
