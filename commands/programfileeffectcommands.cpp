/*
 * Runs changes to a file item's effects as commands that find the item by guid when they run,
 * change its first render rect and post a message about it. A command built locally packs its
 * arguments, and the constructor taking a pack reads the same positions back, so one redo() serves
 * both ways. The cover effect takes its own path, with parameters and mask coming from the item.
 * installEffectCommands() routes the item's effect operations through VCMD::runCommand(), and
 * registerFileEffectCommands() registers the types so that they can be rebuilt from a pack.
 */
#include "commands/programfileeffectcommands.h"

#include "commands/operationnotes.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "effects/rendereffectobj.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"

#include <utility>

namespace CmdImpl::ProgramFile {

void writeEffectParams(VDataPack& pack, int index, const EffectParams& params)
{
    // The attribute at index holds the place the list will have among the pack's children, so it
    // must be set before the list is appended. In a pack without children and with index 2,
    // attribute 2 becomes 0 and the list is child 0.
    pack.setAttribute(PackArgs::key(index), pack.childCount());
    VDataPack list;
    for (const EffectParam& p : params) {
        VDataPack entry;
        VDataPack::packArg<0>(entry, 0);
        VDataPack record;
        record.setAttribute(PackArgs::key(0), p.kind);
        record.setAttribute(PackArgs::key(1), p.value);
        record.setAttribute(PackArgs::key(2), p.name);
        // readEffectParams() takes the record as the entry's first child, so no other child may be
        // put in before it.
        entry.appendChild(record);
        list.appendChild(entry);
    }
    pack.appendChild(list);
}

// Leaves params as they were when the pack is invalid, lacks the argument or gives no valid list;
// they are cleared only once the list is found.
void readEffectParams(const VDataPack& pack, int index, EffectParams& params)
{
    const QString key = PackArgs::key(index);
    if (!pack.isValid() || !pack.hasAttribute(key))
        return;
    const VDataPack list = PackArgs::childFor(pack, pack.attribute(key), true);
    if (!list.isValid())
        return;
    params.clear();
    for (const VDataPack& entry : list.children()) {
        // An entry without its record still holds the parameter's place.
        EffectParam p;
        if (entry.childCount() > 0) {
            const VDataPack record = entry.firstChild();
            p.kind = record.attribute(PackArgs::key(0)).toInt();
            p.value = record.attribute(PackArgs::key(1));
            p.name = record.attribute(PackArgs::key(2)).toString();
        }
        params.append(p);
    }
}

namespace {

// The file item of guid and its first render rect; both null unless both exist.
std::pair<VProgramFileItemBase*, VRenderRectBase*> findTarget(const QString& guid)
{
    // Looked up anew on each call: the commands keep only the guid, and an item that has gone
    // simply gives no target.
    auto* item = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    if (!rect)
        return {nullptr, nullptr};
    return {item, rect};
}

// The effect id travels as the message's value, with the item as the filter. Only AddEffect passes
// async false; after the other commands a caller must not count on listeners having run when
// redo() returns.
void announce(VProgramFileItemBase* item, AnyMsg<int> msg, int effectId, bool async)
{
    VMsgEngine::instance()->postAnyFiltered(item, msg, effectId, async);
}

}  // namespace

// ---- AddEffect ---------------------------------------------------------------------

AddEffect::AddEffect(const QString& fileItemGuid, int effectId, const EffectParams& params)
    : m_guid(fileItemGuid), m_id(effectId), m_params(params)
{
    // Guid and id take positions 0 and 1, the parameter list position 2. This order, the pack
    // constructor and layout() have to change together.
    VDataPack::packArgs(m_arguments, fileItemGuid, effectId);
    writeEffectParams(m_arguments, 2, params);
}

AddEffect::AddEffect(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_id);
    // A pack without a list leaves m_params empty.
    readEffectParams(m_arguments, 2, m_params);
}

void AddEffect::redo()
{
    auto [item, rect] = findTarget(m_guid);
    if (!rect)
        return;
    // The cover is always the one the item's own cover settings describe,
    // and its picture the item's own mask.
    const bool cover = m_id == kCoverEffectId;
    // For the cover m_params has no say, even when it was packed and sent.
    const EffectParams params = cover ? item->buildCoverParams(QString()) : m_params;
    const std::shared_ptr<VRenderEffectObj> effect =
        rect->addEffectInstance(m_id, params, cover ? &item->coverMask() : nullptr);
    // Without an instance there is nothing to switch on, and no message goes out.
    if (!effect)
        return;
    // Switched on before the synchronous message, so that its listeners find the effect enabled.
    effect->setEnabled(true);
    announce(item, MsgId::EffectAdded, effect->id(), false);
}

// ---- RemoveEffect ------------------------------------------------------------------

RemoveEffect::RemoveEffect(const QString& fileItemGuid, int effectId) : m_guid(fileItemGuid), m_id(effectId)
{
    VDataPack::packArgs(m_arguments, fileItemGuid, effectId);
}

RemoveEffect::RemoveEffect(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_id);
}

void RemoveEffect::redo()
{
    auto [item, rect] = findTarget(m_guid);
    if (!rect)
        return;
    // The result of the removal is not looked at: the message goes out even if the rect did not
    // hold the effect.
    rect->removeEffectInstance(m_id);
    announce(item, MsgId::EffectRemoved, m_id, true);
}

// ---- ModifyEffect ------------------------------------------------------------------

ModifyEffect::ModifyEffect(const QString& fileItemGuid, int effectId, const EffectParams& params,
                           const QVariant& cover)
    : m_guid(fileItemGuid), m_id(effectId), m_params(params), m_cover(cover.toString())
{
    VDataPack::packArgs(m_arguments, fileItemGuid, effectId);
    writeEffectParams(m_arguments, 2, params);
    // The cover is packed as text after the list at position 2, and m_cover keeps the same text,
    // so local and rebuilt commands start from the same form.
    VDataPack::packArg<3>(m_arguments, cover.toString());
}

ModifyEffect::ModifyEffect(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_id);
    readEffectParams(m_arguments, 2, m_params);
    VDataPack::unpackArg<3>(m_arguments, m_cover);
}

void ModifyEffect::redo()
{
    auto [item, rect] = findTarget(m_guid);
    if (!rect)
        return;
    // A cover description is stored on the item first; empty, the stored cover is applied again.
    const bool cover = m_id == kCoverEffectId;
    // Effects other than the cover get m_params as they are and no mask.
    const EffectParams params = cover ? item->buildCoverParams(m_cover.toString()) : m_params;
    rect->setEffectInstanceParams(m_id, params, cover ? &item->coverMask() : nullptr);
    announce(item, MsgId::EffectChanged, m_id, true);
}

// ---- EnableEffect ------------------------------------------------------------------

EnableEffect::EnableEffect(const QString& fileItemGuid, int effectId, int on)
    : m_guid(fileItemGuid), m_id(effectId), m_on(on != 0)
{
    // Packs m_on rather than on, so any non-zero value, 2 for example, travels as true.
    VDataPack::packArgs(m_arguments, fileItemGuid, effectId, m_on);
}

EnableEffect::EnableEffect(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_id, m_on);
}

void EnableEffect::redo()
{
    auto [item, rect] = findTarget(m_guid);
    if (!rect)
        return;
    rect->setEffectInstanceEnabled(m_id, m_on);
    // The same message as for changed parameters, carrying only the id; a listener has to look at
    // the effect itself to learn what changed.
    announce(item, MsgId::EffectChanged, m_id, true);
}

// ---- LineEditEffect ----------------------------------------------------------------

LineEditEffect::LineEditEffect(const QString& fileItemGuid, int effectId, int on)
    : m_guid(fileItemGuid), m_id(effectId), m_on(on != 0)
{
    VDataPack::packArgs(m_arguments, fileItemGuid, effectId, m_on);
}

LineEditEffect::LineEditEffect(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_id, m_on);
}

// The one command here without an operationNote() of its own.
void LineEditEffect::redo()
{
    auto [item, rect] = findTarget(m_guid);
    if (!rect)
        return;
    rect->setEffectInstanceLineEdit(m_id, m_on);
    announce(item, MsgId::EffectChanged, m_id, true);
}

// ---- the operation log's lines -----------------------------------------------------

namespace {

// The note of an effect of a file item that is still here: text's %1 the
// item, %2 the effect's name.
VCMD::VOperationNote effectNote(const QString& guid, int id, const QString& text, bool folds = false)
{
    // findTarget() gives both or neither, so an item that has lost its render rect gets an empty
    // note too.
    auto [item, rect] = findTarget(guid);
    if (!item)
        return {};
    QString name, key;
    getEffectNameAndKey(id, name, key);
    // An effect without a name is shown by its number. Both places are filled in one arg() call,
    // so a percent sign in the item's text is not taken for a place marker. With folds the key is
    // guid/id: effects 10 and 25 of one item get different keys, repeated changes of effect 10 the
    // same one. Only ModifyEffect asks for it.
    return note(NoteProgramFile, text.arg(fileItemText(item), name.isEmpty() ? QString::number(id) : name),
                folds ? guid + QLatin1Char('/') + QString::number(id) : QString());
}

}  // namespace

VCMD::VOperationNote AddEffect::operationNote() const
{
    return effectNote(m_guid, m_id, noteText("%1 添加特效：%2"));
}

VCMD::VOperationNote RemoveEffect::operationNote() const
{
    return effectNote(m_guid, m_id, noteText("%1 删除特效：%2"));
}

VCMD::VOperationNote ModifyEffect::operationNote() const
{
    return effectNote(m_guid, m_id, noteText("%1 调整特效：%2"), true);
}

VCMD::VOperationNote EnableEffect::operationNote() const
{
    return effectNote(m_guid, m_id, m_on ? noteText("%1 开启特效：%2") : noteText("%1 关闭特效：%2"));
}

// ---- installation ------------------------------------------------------------------

void installEffectCommands()
{
    // Each hook only wraps its arguments in a new command; the rect is changed later, by that
    // command's redo().
    VFileItemEffectCommands c;
    c.addEffect = [](const QString& guid, int id, const EffectParams& params) {
        VCMD::runCommand(std::make_shared<AddEffect>(guid, id, params));
    };
    c.modifyEffect = [](const QString& guid, int id, const EffectParams& params, const QString& cover) {
        VCMD::runCommand(std::make_shared<ModifyEffect>(guid, id, params, QVariant(cover)));
    };
    c.removeEffect = [](const QString& guid, int id) { VCMD::runCommand(std::make_shared<RemoveEffect>(guid, id)); };
    c.enableEffect = [](const QString& guid, int id, bool on) {
        VCMD::runCommand(std::make_shared<EnableEffect>(guid, id, on));
    };
    c.lineEditEffect = [](const QString& guid, int id, bool on) {
        VCMD::runCommand(std::make_shared<LineEditEffect>(guid, id, on));
    };
    setFileItemEffectCommands(std::move(c));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerFileEffectCommands()
{
    // A command left out of this list can still be run locally through the hooks, but gets no
    // factory here.
    registerCommand<AddEffect>();
    registerCommand<RemoveEffect>();
    registerCommand<ModifyEffect>();
    registerCommand<EnableEffect>();
    registerCommand<LineEditEffect>();
}

namespace {

// The effect operations of file items run as these commands from start-up on,
// so that peers repeat them.
}  // namespace

}  // namespace CmdImpl::ProgramFile
