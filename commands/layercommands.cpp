/*
 * Adds, removes, changes and moves the layers of a program, each as a command that keeps its
 * arguments in a pack. Every command has two constructors: one packs live objects and values, the
 * other takes a finished pack, ties the target object to its argument index and unpacks the plain
 * values. redo() then acts on the target and does nothing when that is null. Add and Remove word
 * their log line from what redo() stored, so operationNote() belongs after it. Attribute changes
 * made in the model come in through the changeLayer service, which runs a Change.
 */
#include "commands/layercommands.h"

#include "commands/commandsinstall.h"
#include "commands/operationnotes.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"

#include <utility>

namespace CmdImpl::Layer {

// ---- Add -------------------------------------------------------------------------

Add::Add(VProgramItem* program, const QString& layerName, int position)
    : m_program(program),
      m_layerGuid(VSafeObjectRegistry::createGuid()),
      m_layerName(layerName),
      m_position(position)
{
    // The order is the format: 0 guid, 1 program, 2 name, 3 position. layout() and the indexes in
    // the other constructor have to change together with it.
    VDataPack::packArgs(m_arguments, m_layerGuid, program, layerName, position);
    addTarget(m_program, 1);
}

Add::Add(VDataPack pack) : VCommand(std::move(pack))
{
    // Argument 1 is not unpacked as a value like the rest: m_program is null here and has to be
    // resolved from that argument before redo() can add anything.
    addTarget(m_program, 1);
    VDataPack::unpackArg<0>(m_arguments, m_layerGuid);
    VDataPack::unpackArg<2>(m_arguments, m_layerName);
    VDataPack::unpackArg<3>(m_arguments, m_position);
}

void Add::redo()
{
    // Cleared first, so that a run that adds nothing does not leave the layer of an earlier run
    // for result() and operationNote() to report.
    m_created = nullptr;
    if (m_program && guidIsFree(Type, m_layerGuid))
        m_created = m_program->addLayer(m_layerGuid, m_layerName, m_position);
}

Any Add::result() const
{
    return Any(m_created);
}

// ---- Remove ----------------------------------------------------------------------

Remove::Remove(VProgramLayerItem* layer) : m_layer(layer)
{
    VDataPack::packArgs(m_arguments, layer);
    addTarget(m_layer, 0);
}

Remove::Remove(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_layer, 0);
}

void Remove::redo()
{
    if (!m_layer)
        return;
    // Kept now for operationNote(), which is worded after the layer has been invalidated and taken
    // out of its program.
    m_removedName = m_layer->name();
    // From here on nothing finds the layer by its guid.
    m_layer->invalidate();
    if (VProgramItem* program = m_layer->program())
        program->removeLayer(m_layer);
}

// ---- Change ----------------------------------------------------------------------

Change::Change(VProgramLayerItem* layer, const st_LayerInfoStru& attributes) : m_layer(layer), m_attributes(attributes)
{
    VDataPack::packArgs(m_arguments, layer, attributes);
    addTarget(m_layer, 0);
}

Change::Change(VDataPack pack) : VCommand(std::move(pack))
{
    // Absent, the record keeps its preset: enabled, visible, unlocked,
    // unselected, unmuted, empty texts.
    addTarget(m_layer, 0);
    VDataPack::unpackRecordArg<1>(m_arguments, m_attributes);
}

void Change::redo()
{
    if (m_layer)
        m_layer->setLayerInfo(m_attributes);
}

// ---- Move ------------------------------------------------------------------------

Move::Move(VProgramLayerItem* layer, int position) : m_layer(layer), m_position(position)
{
    VDataPack::packArgs(m_arguments, layer, position);
    addTarget(m_layer, 0);
}

Move::Move(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_layer, 0);
    VDataPack::unpackArg<1>(m_arguments, m_position);
}

void Move::redo()
{
    if (!m_layer)
        return;
    if (VProgramItem* program = m_layer->program())
        program->moveLayer(m_layer, m_position);
    // The pair carries the position that was asked for, not one read back after the move.
    VMsgEngine::instance()->postAny(MsgId::LayerMoved, std::pair<VProgramLayerItem*, int>(m_layer, m_position),
                                    false);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerLayerCommands()
{
    registerCommand<Add>();
    registerCommand<Remove>();
    registerCommand<Change>();
    registerCommand<Move>();
}

namespace {

// Layer attribute changes made in the model (mute, lock, visibility, name) run
// as the change command, so peers apply them too.
}  // namespace

void installLayerCommandHooks()
{
    updateLayerServices([](VLayerServices& s) {
        s.changeLayer = [](VProgramLayerItem* layer, const st_LayerInfoStru& record) {
            // The command holds its own copy of the record. Its redo() ends in setLayerInfo(),
            // which has to apply the record itself: calling changeLayer from there would start one
            // command after another without end.
            VCMD::runCommand(std::make_shared<Change>(layer, record));
        };
    });
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote Add::operationNote() const
{
    if (!m_created)
        return {};
    // Both texts go into one arg() call, which fills the places in a single pass: a layer named
    // "%2" is printed as it is, where chained calls would put the program text in its place.
    return note(NoteProgram, noteText("添加图层：%1（%2）").arg(m_created->name(), programText(m_program)));
}

VCMD::VOperationNote Remove::operationNote() const
{
    if (m_removedName.isEmpty() && !m_layer)
        return {};
    return note(NoteProgram, noteText("删除图层：%1").arg(m_removedName));
}

VCMD::VOperationNote Change::operationNote() const
{
    if (!m_layer)
        return {};
    return note(NoteProgram, noteText("修改图层：%1").arg(m_layer->name()), m_layer->guid());
}

VCMD::VOperationNote Move::operationNote() const
{
    if (!m_layer)
        return {};
    return note(NoteProgram, noteText("移动图层：%1").arg(m_layer->name()), m_layer->guid());
}

}  // namespace CmdImpl::Layer
