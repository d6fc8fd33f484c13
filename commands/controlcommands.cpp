#include "commands/controlcommands.h"

#include "commands/commandsinstall.h"
#include "commands/operationnotes.h"
#include "commands/programcommands.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/controlitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"

#include <utility>

namespace CmdImpl::Control {

namespace {

// What is wrong with a peer's cue command: a target argument that names the
// null guid (no cue command acts on nothing).
QString nullTargetIn(const VDataPack& pack, std::initializer_list<int> indexes)
{
    for (int index : indexes)
        if (pack.arg(index).toString() == kNullObjectGuid)
            return QStringLiteral("argument %1 names no object").arg(index);
    return {};
}

}  // namespace

// ---- Add -------------------------------------------------------------------------

Add::Add(VProgramLayerItem* layer, int controlType, int offsetTime)
    : m_layer(layer),
      m_controlGuid(VSafeObjectRegistry::createGuid()),
      m_controlType(controlType),
      m_offsetTime(offsetTime)
{
    if (controlType == ControlLabel && layer && layer->program())
        m_controlName = layer->program()->uniqueLabelName();
    VDataPack::packArgs(m_arguments, layer, m_controlGuid, controlType, offsetTime, m_controlName);
    addPreconditions();
}

Add::Add(VDataPack pack) : CueCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_controlGuid);
    VDataPack::unpackArg<2>(m_arguments, m_controlType);
    VDataPack::unpackArg<3>(m_arguments, m_offsetTime);
    VDataPack::unpackArg<4>(m_arguments, m_controlName);
    addPreconditions();
}

void Add::addPreconditions()
{
    // A cue belongs to a layer, and a peer's copy must bear the issuer's guid.
    addTarget(m_layer, 0);
    requireTarget(m_layer, 0);
    appendPrecondition([this] { return guidIsFree(Type, m_controlGuid); });
}

QString Add::checkValues(const VDataPack& pack)
{
    const QString guid = pack.arg(1).toString();
    if (guid.isEmpty() || guid == kNullObjectGuid)
        return QStringLiteral("argument 1 is no guid for the new cue");
    return nullTargetIn(pack, {0});
}

void Add::redo()
{
    if (!m_layer)
        return;
    auto* control = new VControlItem(m_controlType, m_offsetTime, m_controlName);
    control->setGuid(m_controlGuid);
    control->setLayer(m_layer);
    VMsgEngine::instance()->postAny(MsgId::ControlItemAdded, control, false);
}

// ---- Remove ----------------------------------------------------------------------

Remove::Remove(VControlItem* control) : m_control(control)
{
    VDataPack::packArgs(m_arguments, control);
    addTarget(m_control, 0);
    requireTarget(m_control, 0);
}

Remove::Remove(VDataPack pack) : CueCommand(std::move(pack))
{
    addTarget(m_control, 0);
    requireTarget(m_control, 0);
}

QString Remove::checkValues(const VDataPack& pack) { return nullTargetIn(pack, {0}); }

void Remove::redo()
{
    if (!m_control)
        return;
    m_layerName = m_control->layer() ? m_control->layer()->name() : QString();
    VControlItem* control = std::exchange(m_control, nullptr);
    // Receivers may still read the cue while this is delivered.
    VMsgEngine::instance()->postAny(MsgId::ControlItemRemoving, control, false);
    // From here on nothing finds the cue by its guid.
    control->invalidate();
    delete control;
}

// ---- ChangeLayer -----------------------------------------------------------------

ChangeLayer::ChangeLayer(VControlItem* control, VProgramLayerItem* newLayer) : m_control(control), m_newLayer(newLayer)
{
    VDataPack::packArgs(m_arguments, control, newLayer);
    addTarget(m_control, 0);
    addTarget(m_newLayer, 1);
    requireTarget(m_control, 0);
    requireTarget(m_newLayer, 1);
}

ChangeLayer::ChangeLayer(VDataPack pack) : CueCommand(std::move(pack))
{
    addTarget(m_control, 0);
    addTarget(m_newLayer, 1);
    requireTarget(m_control, 0);
    requireTarget(m_newLayer, 1);
}

QString ChangeLayer::checkValues(const VDataPack& pack) { return nullTargetIn(pack, {0, 1}); }

void ChangeLayer::redo()
{
    if (!m_control)
        return;
    VProgramLayerItem* former = m_control->layer();
    m_control->moveToLayer(m_newLayer);
    VMsgEngine::instance()->postAny(MsgId::ControlItemLayerChanged,
                                    std::pair<VControlItem*, VProgramLayerItem*>(m_control, former), false);
}

// ---- ChangeControl ---------------------------------------------------------------

ChangeControl::ChangeControl(VControlItem* control) : m_control(control)
{
    if (control)
        m_controlSnapshot = control->toPackage();
    VDataPack::packArgs(m_arguments, control, m_controlSnapshot);
    addTarget(m_control, 0);
    requireTarget(m_control, 0);
}

ChangeControl::ChangeControl(VDataPack pack) : CueCommand(std::move(pack))
{
    addTarget(m_control, 0);
    requireTarget(m_control, 0);
    VDataPack::unpackArg<1>(m_arguments, m_controlSnapshot);
}

QString ChangeControl::checkValues(const VDataPack& pack)
{
    if (QString wrong = nullTargetIn(pack, {0}); !wrong.isEmpty())
        return wrong;
    const VDataPack node = pack.childAt(pack.arg(1).toInt()).firstChild();
    if (node.name() != QLatin1String("ctrl"))
        return QStringLiteral("argument 1 holds no \"ctrl\" node");
    if (node.attribute(QStringLiteral("guid")).toString() != pack.arg(0).toString())
        return QStringLiteral("argument 1 describes another cue than argument 0");
    return {};
}

void ChangeControl::redo()
{
    if (!m_control)
        return;
    // The issuing host changed the cue before it built this command.
    if (!isLocal() && m_controlSnapshot.isValid()) {
        m_control->readPackage(m_controlSnapshot);
        m_control->syncLabelList();
    }
    VMsgEngine::instance()->postAny(MsgId::ControlItemChanged, m_control, false);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerControlCommands()
{
    registerCommand<Add>();
    registerCommand<Remove>();
    registerCommand<ChangeLayer>();
    registerCommand<ChangeControl>();
}

namespace {

// Removing a layer's cues and reporting a changed cue run as these commands.
// What a cue does to its program runs as the program's own commands, marked
// host-only: a backup machine driven by its master runs no cue of its own.
}  // namespace

void installControlCommandHooks()
{
    updateLayerServices([](VLayerServices& s) {
        s.removeControlItem = [](VControlItem* item) { VCMD::runCommand(std::make_shared<Remove>(item)); };
    });
    updateControlActions([](VControlActions& a) {
        a.changed = [](VControlItem* item) { VCMD::runCommand(std::make_shared<ChangeControl>(item)); };
        a.setPointTime = [](VProgramItem* program, qint64 ms) {
            VCMD::runHostOnlyCommand(std::make_shared<Program::SetPointTime>(program, int(ms)));
        };
        a.playPause = [](VProgramItem* program, bool play, qint64 engineTime) {
            VCMD::runHostOnlyCommand(std::make_shared<Program::PlayPause>(program, play, engineTime));
        };
        // Engine time 0: the stop happens at once.
        a.stop = [](VProgramItem* program) {
            VCMD::runHostOnlyCommand(std::make_shared<Program::Stop>(program, 0));
        };
    });
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote Add::operationNote() const
{
    if (!m_layer)
        return {};
    return note(NoteProgram, noteText("添加控制项：%1").arg(m_layer->name()));
}

VCMD::VOperationNote Remove::operationNote() const
{
    return note(NoteProgram, noteText("删除控制项：%1").arg(m_layerName));
}

VCMD::VOperationNote ChangeLayer::operationNote() const
{
    if (!m_control || !m_newLayer)
        return {};
    return note(NoteProgram, noteText("控制项移到图层：%1").arg(m_newLayer->name()));
}

}  // namespace CmdImpl::Control
