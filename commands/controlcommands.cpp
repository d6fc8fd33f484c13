#include "commands/controlcommands.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/controlitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"

#include <utility>

namespace CmdImpl::Control {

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
    addTarget(m_layer, 0);
}

Add::Add(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_layer, 0);
    VDataPack::unpackArg<1>(m_arguments, m_controlGuid);
    VDataPack::unpackArg<2>(m_arguments, m_controlType);
    VDataPack::unpackArg<3>(m_arguments, m_offsetTime);
    VDataPack::unpackArg<4>(m_arguments, m_controlName);
}

void Add::redo()
{
    // A cue belongs to a layer: built without one, nothing is made.
    if (!m_layer || !guidIsFree(Type, m_controlGuid))
        return;
    auto* control = new VControlItem(m_controlType, m_offsetTime, m_controlName);
    control->setGuid(m_controlGuid);
    control->setLayer(m_layer);
    VMsgEngine::instance()->postAny(MsgId::ControlItemAdded, Any(control), false);
}

// ---- Remove ----------------------------------------------------------------------

Remove::Remove(VControlItem* control) : m_control(control)
{
    VDataPack::packArgs(m_arguments, control);
    addTarget(m_control, 0);
}

Remove::Remove(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_control, 0);
}

void Remove::redo()
{
    if (!m_control)
        return;
    VControlItem* control = std::exchange(m_control, nullptr);
    // Receivers may still read the cue while this is delivered.
    VMsgEngine::instance()->postAny(MsgId::ControlItemRemoving, Any(control), false);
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
}

ChangeLayer::ChangeLayer(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_control, 0);
    addTarget(m_newLayer, 1);
}

void ChangeLayer::redo()
{
    if (!m_control)
        return;
    VProgramLayerItem* former = m_control->layer();
    m_control->moveToLayer(m_newLayer);
    VMsgEngine::instance()->postAny(MsgId::ControlItemLayerChanged,
                                    Any(std::pair<VControlItem*, VProgramLayerItem*>(m_control, former)), false);
}

// ---- ChangeControl ---------------------------------------------------------------

ChangeControl::ChangeControl(VControlItem* control) : m_control(control)
{
    if (control)
        m_controlSnapshot = control->toPackage();
    VDataPack::packArgs(m_arguments, control, m_controlSnapshot);
    addTarget(m_control, 0);
}

ChangeControl::ChangeControl(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_control, 0);
    VDataPack::unpackArg<1>(m_arguments, m_controlSnapshot);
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
    VMsgEngine::instance()->postAny(MsgId::ControlItemChanged, Any(m_control), false);
}

namespace {
CMDIMPL_REGISTER(Add);
CMDIMPL_REGISTER(Remove);
CMDIMPL_REGISTER(ChangeLayer);
CMDIMPL_REGISTER(ChangeControl);

// Removing a layer's cues and reporting a changed cue run as these commands.
[[maybe_unused]] const bool controlServicesInstalled = [] {
    updateLayerServices([](VLayerServices& s) {
        s.removeControlItem = [](VControlItem* item) { VCMD::runCommand(std::make_shared<Remove>(item)); };
    });
    updateControlActions([](VControlActions& a) {
        a.changed = [](VControlItem* item) { VCMD::runCommand(std::make_shared<ChangeControl>(item)); };
    });
    return true;
}();
}  // namespace

}  // namespace CmdImpl::Control
