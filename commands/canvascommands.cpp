/*
 * Implements the commands that clear a canvas, switch the edit canvas to the output and copy a
 * canvas to the edit canvas. A command packs its arguments when it is built, and a second
 * constructor rebuilds it from such a pack, so packing and unpacking must agree on order. The two
 * that move content between canvases also pack a map from existing guids to new ones, so a rebuilt
 * command uses the same new guids as the first. The work is done in redo, and the operation notes
 * describe it for the log. The install function at the end routes the program manager's play,
 * stop, clear and output requests through commands.
 */
#include "commands/canvascommands.h"

#include "commands/commandsinstall.h"
#include "commands/operationnotes.h"
#include "commands/playsync.h"
#include "commands/programcommands.h"
#include "commands/programfileplacement.h"
#include "core/configer.h"
#include "core/lanrole.h"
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

// Pairs the guid of every program, layer, file item and control on the canvas with a newly created
// one. One program with two layers, three files and one control gives seven entries; no canvas
// gives an empty map.
QMap<QString, QString> canvasGuidMap(const VCanvasItem* canvas)
{
    QMap<QString, QString> map;
    if (!canvas)
        return map;
    for (VProgramItem* program : canvas->programs()) {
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

// Reflects the edit canvas at the moment of the call; items added later are not in the map.
QMap<QString, QString> editCanvasGuidMap()
{
    return canvasGuidMap(VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas")));
}

// ---- ClearCanvas -----------------------------------------------------------------

ClearCanvas::ClearCanvas(VCanvasItem* canvas) : m_canvas(canvas)
{
    // No canvas given means the current one, fixed now, so a later change of the current canvas
    // does not redirect the command.
    if (!m_canvas)
        m_canvas = VCanvasManager::instance()->currentCanvas();
    m_canvasGuid = m_canvas ? m_canvas->guid() : QStringLiteral("invalid");
    VDataPack::packArgs(m_arguments, m_canvasGuid);
}

// Restores only the guid; the canvas itself is looked up in redo.
ClearCanvas::ClearCanvas(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_canvasGuid);
}

void ClearCanvas::redo()
{
    // Looked up by guid on every run, so a canvas that no longer exists makes the command do
    // nothing.
    m_canvas = VSafeObjectRegistry::instance().findAs<VCanvasItem>(m_canvasGuid);
    if (!m_canvas)
        return;
    // Reset on each run, because result() and the operation note report what this run left behind.
    m_lockedLeft = false;
    for (VProgramItem* program : m_canvas->programs()) {
        for (VProgramLayerItem* layer : program->layerList()) {
            // A locked layer keeps everything on it, its controls included.
            if (layer->isLocked()) {
                m_lockedLeft = true;
                continue;
            }
            for (VProgramFileItemBase* item : layer->fileItems()) {
                if (item->isLocked()) {
                    m_lockedLeft = true;
                    continue;
                }
                // Each file goes through a Remove command of its own instead of being taken off
                // the layer directly.
                VCMD::runCommand(std::make_shared<ProgramFile::Remove>(item->guid()));
            }
            // Controls have no lock test here: they go even when a locked file stays on the same
            // layer.
            layer->removeAllControlItems();
        }
    }
}

// True when a locked layer or file was left in place.
Any ClearCanvas::result() const
{
    return Any(m_lockedLeft);
}

// ---- PreeditOutput ---------------------------------------------------------------

PreeditOutput::PreeditOutput(int effectLength, int effectType)
    : m_guidMap(editCanvasGuidMap()), m_effectLength(effectLength), m_effectType(effectType)
{
    VDataPack::packArgs(m_arguments, m_guidMap, effectLength, effectType);
}

PreeditOutput::PreeditOutput(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guidMap, m_effectLength, m_effectType);
}

// Switches the edit canvas's content to the output, giving the copies the guids from the map. An
// effect passed with the command applies to this one switch only.
void PreeditOutput::redo()
{
    auto* manager = VProgramManager::instance();
    // A slave that receives this command from elsewhere runs the manager's default output instead,
    // and uses neither the map nor the effect.
    if (!isLocal() && hostDeviceRole() == OstrevaneRole_Slave) {
        manager->outputProgramDefault();
        return;
    }
    // The new guids must not be in use yet, otherwise two objects would share one.
    if (!guidsAreFree(Type, m_guidMap.values()))
        return;
    VConfiger* settings = VConfiger::instance();
    // preeditOutput takes only the map, so a given effect is put into the settings for the length
    // of the call and the former values are written back afterwards.
    const int keptLength = settings->getInt(QStringLiteral("SwitchEffLen"));
    const int keptType = settings->getInt(QStringLiteral("SwtichEffType"));
    // -100 in either argument means that none was given: with length 500 and type -100 both are
    // ignored and the settings stay as they are.
    const bool given = m_effectLength != -100 && m_effectType != -100;
    if (given) {
        settings->setValue(QStringLiteral("SwitchEffLen"), m_effectLength);
        settings->setValue(QStringLiteral("SwtichEffType"), m_effectType);
    }
    manager->preeditOutput(m_guidMap);
    if (given) {
        settings->setValue(QStringLiteral("SwitchEffLen"), keptLength);
        settings->setValue(QStringLiteral("SwtichEffType"), keptType);
    }
    // The preplan pre-opened on the edit canvas is now the one on the output.
    VMediaManager::instance()->commitPendingPrePlan();
    VMsgEngine::instance()->postMessage(MsgId::PreeditOutputDone, false);
}

// ---- CopyOutputToPreedit ---------------------------------------------------------

CopyOutputToPreedit::CopyOutputToPreedit(VCanvasItem* source) : m_source(source), m_guidMap(canvasGuidMap(source))
{
    // The source is argument 0 and the map argument 1. The target is registered for position 0,
    // and the constructor below unpacks only the map itself.
    VDataPack::packArgs(m_arguments, source, m_guidMap);
    addTarget(m_source, 0);
}

CopyOutputToPreedit::CopyOutputToPreedit(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_source, 0);
    VDataPack::unpackArg<1>(m_arguments, m_guidMap);
}

void CopyOutputToPreedit::redo()
{
    if (!m_source)
        return;  // built without a source canvas
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postMessage(MsgId::OutputSwitchBegin, false);
    if (!guidsAreFree(Type, m_guidMap.values()))
        return;
    // The source's state flag decides which of the two edit canvases receives the copy.
    const QString targetName = m_source->stateFlag() ? QStringLiteral("EditCanvas_R6") : QStringLiteral("EditCanvas");
    VCanvasItem* target = VCanvasManager::instance()->canvasByName(targetName);
    if (!m_source->copyContentTo(m_guidMap, target, true))
        qCWarning(lcCmdImpl) << "copy to the edit canvas: there is no canvas" << targetName;
    bus->postMessage(MsgId::OutputCopiedToPreedit, false);
    bus->postMessage(MsgId::OutputSwitchEnd, false);
}

// ---- the operation log's lines -----------------------------------------------------

namespace {

// A canvas by what it stands for.
QString canvasText(const VCanvasItem* canvas)
{
    // Matches by prefix, so "EditCanvas_R6" is described like "EditCanvas". Other names are
    // returned unchanged, and no canvas gives an empty text.
    const QString name = canvas ? canvas->name() : QString();
    if (name.startsWith(QLatin1String("OutputCanvas")))
        return noteText("输出画布");
    if (name.startsWith(QLatin1String("EditCanvas")))
        return noteText("预编画布");
    return name;
}

}  // namespace

VCMD::VOperationNote ClearCanvas::operationNote() const
{
    if (!m_canvas)
        return {};
    // The wording depends on m_lockedLeft, so the note is right only after redo has run.
    return note(NoteCanvas, m_lockedLeft ? noteText("清空%1（锁定的图层和文件保留）").arg(canvasText(m_canvas))
                                         : noteText("清空%1").arg(canvasText(m_canvas)));
}

VCMD::VOperationNote PreeditOutput::operationNote() const
{
    return note(NoteCanvas, noteText("预编输出：预编画布切换到输出"));
}

VCMD::VOperationNote CopyOutputToPreedit::operationNote() const
{
    if (!m_source)
        return {};
    return note(NoteCanvas, noteText("复制输出到预编"));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerCanvasCommands()
{
    registerCommand<ClearCanvas>();
    registerCommand<PreeditOutput>();
    registerCommand<CopyOutputToPreedit>();
}

namespace {

// The flag has to be set before the command is handed over, since both calls below run it.
void runWithFlags(const VCMD::CommandPtr& command, bool commandFlag, bool hostOnly)
{
    command->setFlag2(1, commandFlag);
    if (hostOnly)
        VCMD::runHostOnlyCommand(command);
    else
        VCMD::runCommand(command);
}

// The program manager's play control and output run through these commands.
}  // namespace

void installOutputCommandHooks()
{
    // Starts from the hooks already installed and replaces four of them, so that any others stay
    // as they were when the set is stored again.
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
}

}  // namespace CmdImpl::Canvas
