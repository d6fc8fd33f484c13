/*
 * Places file items on layers and rearranges them as commands: add, clone, remove, move to another
 * layer, place and turn, reorder and lock. Arguments are packed when a command is built locally
 * and read back when it is built from a pack, so redo() works from the same values either way.
 * Add, Clone and MoveLayer hold pointers registered with addTarget(); the others look their items
 * up by guid in redo(). Except in MoveLayer, redo() also leaves the created item or the texts that
 * operationNote() reads, so the note has to be asked for afterwards.
 */
#include "commands/programfileplacement.h"

#include "commands/commandsinstall.h"
#include "commands/operationnotes.h"
#include "commands/programfileservices.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/programrecords.h"
#include "effects/effectcatalogue.h"
#include "media/mediaitembase.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/timeeffectservices.h"

#include <QDebug>

#include <cmath>
#include <tuple>
#include <utility>

namespace CmdImpl::ProgramFile {

namespace {

// The effects every dropped item gets, present and switched off, in this order.
constexpr int kHslaEffectId = 25;
constexpr int kClipEffectId = 26;
constexpr int kBorderEffectId = 10;
// Capture card, network stream, NDI source: their render rect is set to the
// drop placement once more after the item is made.
constexpr int kLiveSourceKinds = 0x8000a0;

VProgramFileItemBase* findFileItem(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
}

}  // namespace

// ---- Add -------------------------------------------------------------------------

Add::Add(VMediaItemBase* media, VProgramLayerItem* layer, const PointRect& placement, int baseTime)
    : m_guid(VSafeObjectRegistry::createGuid()),
      m_media(media),
      m_layer(layer),
      m_placement(placement),
      m_baseTime(baseTime)
{
    // The guid is drawn once, in the member list, and packed, so a peer replaying the command
    // gives its item the same guid.
    VDataPack::packArgs(m_arguments, m_guid, media, layer, quadToString(placement), baseTime);
    // The numbers are the argument positions in the pack: 1 the medium, 2 the layer. The pack
    // constructor must use the same ones.
    addTarget(m_media, 1);
    addTarget(m_layer, 2);
}

Add::Add(VDataPack pack) : VCommand(std::move(pack))
{
    // Arguments 1 and 2 come in through addTarget(), so only 0, 3 and 4 are unpacked by hand
    // below.
    addTarget(m_media, 1);
    addTarget(m_layer, 2);
    QString placement;
    VDataPack::unpackArg<0>(m_arguments, m_guid);
    VDataPack::unpackArg<3>(m_arguments, placement);
    VDataPack::unpackArg<4>(m_arguments, m_baseTime);
    m_placement = quadFromString(placement);
}

void Add::redo()
{
    // Cleared first, so that a run that makes nothing gives a null result() and an empty note
    // instead of an earlier run's item.
    m_created = nullptr;
    // A guid already in use ends the command, so replaying a pack while its item exists adds no
    // second one.
    if (!guidIsFree(Type, m_guid))
        return;
    m_created = VProgramManager::instance()->addFileItem(m_guid, m_media, nullptr, m_layer, m_placement, true, true,
                                                         m_baseTime);
    if (!m_created)
        return;
    // All three effects are added, then switched off, and only then does the message go out, so
    // its listeners find them present and off.
    for (int id : {kHslaEffectId, kClipEffectId, kBorderEffectId})
        m_created->addEffect(id, getEffectParams(id));
    for (int id : {kHslaEffectId, kClipEffectId, kBorderEffectId})
        m_created->enableEffect(id, false);
    VMsgEngine::instance()->postAnyFiltered(m_created, MsgId::FileItemEffectsAdded, true, false);
    // The mask has three bits, 0x800000, 0x80 and 0x20, and one match is enough. A type of 0x20
    // gives 0x20 and goes in; 0x40 gives 0 and keeps the placement that addFileItem() made.
    if ((m_created->mediaType() & kLiveSourceKinds) != 0) {
        if (VRenderRectBase* rect = m_created->renderRect()) {
            // destRect() is assigned in place, which changes only the stored rect; applyToEngine()
            // has to follow for the engine to take it over.
            rect->destRect() = m_placement;
            rect->applyToEngine(true);
            m_created->setFirstOpenHandled(false);
        }
    }
}

Any Add::result() const
{
    return Any(m_created);
}

// ---- Clone -----------------------------------------------------------------------

Clone::Clone(const QString& guid, VProgramFileItemBase* source, VProgramLayerItem* layer, int enabled)
    : m_guid(guid), m_source(source), m_enabled(enabled != 0)
{
    // Without a source nothing is packed and no target is registered; redo() then stops at its
    // check of m_source.
    if (!source)
        return;
    // A source without a render rect starts from a default rect. The copy is shifted by 100 both
    // ways, so a corner at (50, 20) goes to (150, 120). The result is packed, so a peer uses this
    // place even if its source has moved since.
    PointRect placement = source->renderRect() ? source->renderRect()->destRect() : PointRect{};
    placement.translate(100, 100);
    m_placement = quadToIntString(placement);
    if (layer)
        m_layerGuid = layer->guid();
    VDataPack::packArgs(m_arguments, m_guid, source, m_placement, m_enabled, m_layerGuid);
    addTarget(m_source, 1);
}

Clone::Clone(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_source, 1);
    VDataPack::unpackArg<0>(m_arguments, m_guid);
    VDataPack::unpackArg<2>(m_arguments, m_placement);
    VDataPack::unpackArg<3>(m_arguments, m_enabled);
    VDataPack::unpackArg<4>(m_arguments, m_layerGuid);
}

void Clone::redo()
{
    // The layer is found by guid and may be null; cloning goes on with that, as only the source
    // and the new guid can stop it.
    VProgramLayerItem* layer = VSafeObjectRegistry::instance().findAs<VProgramLayerItem>(m_layerGuid);
    m_created = nullptr;
    if (!m_source || !guidIsFree(Type, m_guid))
        return;
    m_created = m_source->clone(m_guid, quadFromString(m_placement), layer, -1);
    if (!m_created)
        return;
    // The state is only ever switched off here; with m_enabled true the copy keeps what clone()
    // gave it.
    if (!m_enabled)
        m_created->setEnabled(false);
    m_created->setEffectsText(m_source->effectsText());
    // Key-framed effects are copied by a service set elsewhere. Without it the copy stays, lacking
    // those effects, and the gap is logged.
    const VTimeEffectServices timeEffects = timeEffectServices();
    if (timeEffects.copyTimeEffects)
        timeEffects.copyTimeEffects(m_source, m_created);
    else
        logMissingProgramFileService("key-framed effect copy");
    // Comes last, when the effects text and the key-framed effects have been handed over.
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, m_created, true);
}

Any Clone::result() const
{
    return Any(m_created);
}

// ---- Remove ----------------------------------------------------------------------

Remove::Remove(const QString& guid) : m_guid(guid)
{
    VDataPack::packArgs(m_arguments, guid);
}

Remove::Remove(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
}

void Remove::redo()
{
    qCDebug(lcCmdImpl) << "CmdImpl::ProgramFile::Remove::redo";
    VProgramFileItemBase* item = findFileItem(m_guid);
    // Emptied first and filled only when the item is on a layer, so an empty text tells
    // operationNote() that nothing was removed.
    m_removedText.clear();
    if (item && item->layer()) {
        // Taken before the removal, because the item must not be relied on after it.
        m_removedText = fileItemText(item);
        item->layer()->removeFileItem(item);
    }
}

// ---- MoveLayer -------------------------------------------------------------------

MoveLayer::MoveLayer(VProgramFileItemBase* item, VProgramLayerItem* layer) : m_item(item), m_layer(layer)
{
    VDataPack::packArgs(m_arguments, item, layer);
    addTarget(m_item, 0);
    addTarget(m_layer, 1);
}

MoveLayer::MoveLayer(VDataPack pack) : VCommand(std::move(pack))
{
    // Both arguments are targets, so no values are left to unpack.
    addTarget(m_item, 0);
    addTarget(m_layer, 1);
}

void MoveLayer::redo()
{
    // Read before takeFileItem() gives the item its new layer; the message carries the item with
    // the layer it came from.
    VProgramLayerItem* previous = m_item ? m_item->layer() : nullptr;
    if (m_item && m_layer)
        m_layer->takeFileItem(m_item);
    // Goes out even when nothing was moved, so a listener has to expect null in either half of the
    // pair.
    VMsgEngine::instance()->postAny(MsgId::FileItemLayerMoved,
                                    std::pair<VProgramFileItemBase*, VProgramLayerItem*>(m_item, previous), false);
}

// ---- ChangeRenderRect ------------------------------------------------------------

ChangeRenderRect::ChangeRenderRect(const QList<Entry>& entries)
{
    QList<double> angles;
    // The lists run in parallel: guid, placement and angle at index i belong to one item. Angles
    // are packed as doubles, the form in which checkValues() reads them.
    for (const Entry& e : entries) {
        m_guids << e.guid;
        m_placements << quadToString(e.placement);
        m_angles << e.angle;
        angles << double(e.angle);
    }
    VDataPack::packArgs(m_arguments, m_guids, m_placements, angles);
}

ChangeRenderRect::ChangeRenderRect(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guids, m_placements, m_angles);
}

// Returns the reason for the first value out of range, placements before angles, or an empty
// string when all of them pass.
QString ChangeRenderRect::checkValues(const VDataPack& pack)
{
    QList<QString> placements;
    QList<double> angles;
    VDataPack::unpackArg<1>(pack, placements);
    VDataPack::unpackArg<2>(pack, angles);
    for (const QString& placement : placements)
        if (QString wrong = quadOutOfRange(placement, kMaxCanvasCoordinate); !wrong.isEmpty())
            return wrong;
    // The test for a finite number is needed besides the range: NaN > 3600 is false, so NaN would
    // pass the range alone. Angles of 3600 and -3600, ten full turns, are accepted; 3601 is not.
    for (double angle : angles)
        if (!std::isfinite(angle) || std::abs(angle) > 3600)
            return QStringLiteral("an angle (%1) is not a finite number of degrees").arg(angle);
    return {};
}

void ChangeRenderRect::redo()
{
    QList<VProgramFileItemBase*> moved;
    m_movedTexts.clear();
    for (int i = 0; i < m_guids.size(); ++i) {
        VProgramFileItemBase* item = findFileItem(m_guids.at(i));
        VRenderRectBase* rect = item ? item->renderRect() : nullptr;
        if (!rect)
            return;
        // value() gives a default beyond the end of a list, so with fewer placements or angles
        // than guids the text is empty or the angle 0.
        const PointRect placement = quadFromString(m_placements.value(i));
        const float angle = m_angles.value(i);
        // A reference to the item's own record, kept in step with the rect that is changed below.
        st_ProgramFileStru& record = item->fileInfo();
        record.angle = angle;
        record.position = placement;
        // The placement already holds the turn: the angle is taken first, then
        // the place replaces what turning the old one gave. A rect placed
        // through a view mapper keeps the canvas place and maps it when applied.
        rect->setRotation(angle, false);
        rect->destRect() = placement;
        rect->applyToEngine(true);
        // A placement made before the medium told its size stays when the size comes.
        item->setSizeFromMedia(false);
        moved << item;
        m_movedTexts << fileItemText(item);
    }
    if (moved.isEmpty())
        return;
    const VProgramFileCommandServices services = programFileCommandServices();
    // Three cases: a tablet server gets the list of moved items, a service that returns null is
    // passed over silently, and a service that was never set is logged.
    QObject* tablet = services.tabletServer ? services.tabletServer() : nullptr;
    if (tablet)
        VMsgEngine::instance()->sendAnyTo(MsgId::FileItemsDragged, moved, tablet, true);
    else if (!services.tabletServer)
        logMissingProgramFileService("tablet server");
}

// ---- SetRenderLevel --------------------------------------------------------------

SetRenderLevel::SetRenderLevel(const QString& guid, int position) : m_guid(guid), m_position(position)
{
    VDataPack::packArgs(m_arguments, guid, position);
}

SetRenderLevel::SetRenderLevel(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_position);
}

void SetRenderLevel::redo()
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    VProgramLayerItem* layer = item ? item->layer() : nullptr;
    VProgramItem* program = layer ? layer->program() : nullptr;
    if (!program)
        return;
    // The position counts within the layer: with three items 0, 1 and 2 are accepted, while -1 and
    // 3 change nothing.
    if (m_position < 0 || m_position >= layer->fileItems().size())
        return;
    // The engine index runs through the whole program, so the files of the layers before this one
    // are added. With 4 such files position 2 is engine index 6, and an item already at 6 has
    // nothing to do, as 6 - 4 is 2.
    const int base = program->filesBeforeLayer(layer);
    VRenderRectBase* rect = item->renderRect();
    if (!rect)
        return;
    VEngineRenderItem* renderItem = rect->engineItem();
    // Has to be read before the layer reorders its list; the message reports it as the old index.
    const int oldIndex = item->engineLayerIndex();
    m_itemText.clear();
    if (oldIndex - base == m_position)
        return;
    m_itemText = fileItemText(item);
    // The layer moves the list entry under its file-list lock.
    if (!layer->setRenderLevel(item, m_position))
        return;
    const int newIndex = item->engineLayerIndex();
    // By now the layer's list has changed. Without a current engine, an engine program or a render
    // item the engine call is left out, but the new order stands and the message still goes out.
    if (VProgramEngine* engine = VProgramEngine::current(); engine && program->engineProgram() && renderItem)
        engine->setRenderItemLayer(program->engineProgram(), renderItem, base + m_position);
    // Both indexes count through the whole program, not within the layer.
    VMsgEngine::instance()->postAnyFiltered(
        item, MsgId::FileItemLevelChanged, std::tuple<VProgramFileItemBase*, int, int>(item, oldIndex, newIndex),
        false);
}

// ---- Lock ------------------------------------------------------------------------

Lock::Lock(const QString& guid, bool locked) : m_guid(guid), m_locked(locked)
{
    VDataPack::packArgs(m_arguments, guid, locked);
}

Lock::Lock(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_locked);
}

void Lock::redo()
{
    // Stays empty when the item is gone, and the note is then empty too.
    m_itemText.clear();
    if (VProgramFileItemBase* item = findFileItem(m_guid)) {
        m_itemText = fileItemText(item);
        item->setLocked(m_locked, true);
    }
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote Add::operationNote() const
{
    if (!m_created)
        return {};
    // The program is named only if the layer still belongs to one.
    VProgramItem* program = m_layer ? m_layer->program() : nullptr;
    return note(NoteProgramFile, program ? noteText("放置：%1（%2）").arg(fileItemText(m_created), programText(program))
                                         : noteText("放置：%1").arg(fileItemText(m_created)));
}

VCMD::VOperationNote Clone::operationNote() const
{
    if (!m_created)
        return {};
    return note(NoteProgramFile, noteText("复制节目文件：%1").arg(fileItemText(m_created)));
}

VCMD::VOperationNote Remove::operationNote() const
{
    if (m_removedText.isEmpty())
        return {};
    return note(NoteProgramFile, noteText("删除节目文件：%1").arg(m_removedText));
}

VCMD::VOperationNote MoveLayer::operationNote() const
{
    // Works from the pointers themselves, as redo() keeps no text for this note.
    if (!m_item || !m_layer)
        return {};
    return note(NoteProgramFile, noteText("移到图层 %1：%2").arg(m_layer->name(), fileItemText(m_item)));
}

VCMD::VOperationNote ChangeRenderRect::operationNote() const
{
    if (m_movedTexts.isEmpty())
        return {};
    const QString text = noteText("调整位置：%1").arg(namesText(m_movedTexts));
    // Several items are listed by name only, and their joined guids form the key, so just moves of
    // the same items in the same order share it. A single item gets the longer text and its own
    // guid as key.
    if (m_movedTexts.size() != 1)
        return note(NoteProgramFile, text, m_guids.join(QLatin1Char(',')));
    float width = 0, height = 0;
    const PointRect placement = quadFromString(m_placements.value(0));
    placement.size(width, height);
    // The numbers are rounded for reading only: 10.4 shows as 10 and 99.6 as 100.
    return note(NoteProgramFile,
                noteText("调整位置：%1（%2,%3 %4×%5，%6°）")
                    .arg(m_movedTexts.first())
                    .arg(qRound(placement.ltx))
                    .arg(qRound(placement.lty))
                    .arg(qRound(width))
                    .arg(qRound(height))
                    .arg(double(m_angles.value(0)), 0, 'f', 0),
                m_guids.first());
}

VCMD::VOperationNote SetRenderLevel::operationNote() const
{
    if (m_itemText.isEmpty())
        return {};
    // The guid as key lets repeated order changes of one item share it.
    return note(NoteProgramFile, noteText("调整层级：%1").arg(m_itemText), m_guid);
}

VCMD::VOperationNote Lock::operationNote() const
{
    if (m_itemText.isEmpty())
        return {};
    return note(NoteProgramFile, m_locked ? noteText("锁定节目文件：%1").arg(m_itemText)
                                          : noteText("解锁节目文件：%1").arg(m_itemText));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPlacementCommands()
{
    // A command class added to this area needs its own line here; running it locally does not
    // depend on that.
    registerCommand<Add>();
    registerCommand<Clone>();
    registerCommand<Remove>();
    registerCommand<MoveLayer>();
    registerCommand<ChangeRenderRect>();
    registerCommand<SetRenderLevel>();
    registerCommand<Lock>();
}

namespace {

// The layer's order changes (first, last, forward, backward, to a place) run
// as the set-render-level command, so peers repeat them.
}  // namespace

void installLayerOrderCommandHook()
{
    // Sets only the setRenderLevel entry of the layer services.
    updateLayerServices([](VLayerServices& s) {
        s.setRenderLevel = [](VProgramFileItemBase* item, int index) {
            // A null item is dropped before its guid is read. The index goes on as it is, since
            // SetRenderLevel::redo() ignores one outside the layer.
            if (item)
                VCMD::runCommand(std::make_shared<SetRenderLevel>(item->guid(), index));
        };
    });
}

}  // namespace CmdImpl::ProgramFile
