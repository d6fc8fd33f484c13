// The catalogue effects of a file item: edited through the effect commands,
// kept as the effect-list text of its record, and the cover effect's mask.
#include "model/programfileitem.h"

#include "core/hookledger.h"
#include "effects/effectlist.h"
#include "effects/rendereffectobj.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex g_commandsMutex;
VFileItemEffectCommands g_commands;

VFileItemEffectCommands commands()
{
    QMutexLocker locker(&g_commandsMutex);
    return g_commands;
}

void noteUnsetEffectCommand(const char* what)
{
    qWarning() << "VProgramFileItemBase: no effect" << what << "command installed; the effect stays as it is";
}

} // namespace

void setFileItemEffectCommands(VFileItemEffectCommands c)
{
    QMutexLocker locker(&g_commandsMutex);
    g_commands = std::move(c);
}

VFileItemEffectCommands fileItemEffectCommands() { return commands(); }

QString VProgramFileItemBase::effectsText() const
{
    QList<VStoredEffect> stored;
    if (VRenderRectBase* rect = renderRect()) {
        for (const auto& effect : rect->effectInstances()) {
            VStoredEffect e;
            e.id = effect->id();
            e.enabled = effect->isEnabled();
            e.lineEdit = effect->isLineEdit();
            const EffectParams params = effect->params();
            // Values are kept as their texts, the form they take in a project's
            // "Effects" node, so that a saved and loaded list writes the same text.
            if (e.id == kCoverEffectId) {
                // The description, never the picture address.
                e.values << (params.isEmpty() ? QVariant() : QVariant(params.first().value.toString()))
                         << coverShapeInfoToString(m_info->coverShape);
            } else {
                for (const EffectParam& p : params)
                    e.values << QVariant(p.value.toString());
            }
            stored.append(e);
        }
    }
    return writeEffectsStream(stored);
}

void VProgramFileItemBase::setEffectsText(const QString& text)
{
    if (text.isEmpty())
        return;
    for (const VStoredEffect& e : readEffectsStream(text)) {
        EffectParams params = getEffectParams(e.id);
        for (int j = 0; j < params.size() && j < e.values.size(); ++j)
            params[j].value = e.values.at(j);
        if (e.id == kCoverEffectId)
            params = buildCoverParams(e.values.value(1).toString());
        addEffect(e.id, params);
        enableEffect(e.id, e.enabled);
        lineEditEffect(e.id, e.lineEdit);
    }
}

EffectParams VProgramFileItemBase::buildCoverParams(const QString& text)
{
    if (!text.isEmpty()) {
        CoverShapeInfo parsed;
        QString why;
        if (!parseCoverShapeInfo(text, parsed, &why))
            qWarning().noquote() << "File item" << guid() << "has its cover mask refused:" << why;
        m_info->coverShape = parsed;
    }
    const CoverShapeInfo& cover = m_info->coverShape;
    EffectParams params = getEffectParams(kCoverEffectId);
    setEffectParamValue(params, QStringLiteral("reverse"), !cover.reverse);
    // A description that gives no picture leaves the picture parameter unset (0).
    m_coverMask.setPicture(coverPictureFor(cover));
    if (m_coverMask.hasPicture())
        setEffectParamValue(params, QStringLiteral("coverImage"), m_coverMask.addressText());
    return params;
}

bool VProgramFileItemBase::findEffectInstance(int id, EffectParams& params) const
{
    VRenderRectBase* rect = renderRect();
    if (!rect)
        return false;
    auto effect = rect->effectInstance(id);
    if (!effect)
        return false;
    params = effect->params();
    return true;
}

// Each change runs as its effect command, which peers repeat; the command
// changes the item's render rect. Unset, the change is logged and left out.
void VProgramFileItemBase::addEffect(int id, const EffectParams& params)
{
    if (const auto add = commands().addEffect)
        add(guid(), id, params);
    else
        noteUnsetEffectCommand("add");
}

void VProgramFileItemBase::modifyEffect(int id, const EffectParams& params)
{
    const QString value = id == kCoverEffectId ? coverShapeInfoToString(m_info->coverShape) : QString();
    if (const auto modify = commands().modifyEffect)
        modify(guid(), id, params, value);
    else
        noteUnsetEffectCommand("modify");
}

void VProgramFileItemBase::removeEffect(int id)
{
    if (const auto remove = commands().removeEffect)
        remove(guid(), id);
    else
        noteUnsetEffectCommand("remove");
}

void VProgramFileItemBase::enableEffect(int id, bool on)
{
    if (const auto enable = commands().enableEffect)
        enable(guid(), id, on);
    else
        noteUnsetEffectCommand("enable");
}

void VProgramFileItemBase::lineEditEffect(int id, bool on)
{
    if (const auto lineEdit = commands().lineEditEffect)
        lineEdit(guid(), id, on);
    else
        noteUnsetEffectCommand("line-edit");
}


// The hooks above, in the hook ledger.
namespace {

const VHookGroup kModelFileItemEffectsHooks(
    "model.fileItemEffects",
    [] { return commands(); },
    OST_HOOK(VFileItemEffectCommands, addEffect),
    OST_HOOK(VFileItemEffectCommands, modifyEffect),
    OST_HOOK(VFileItemEffectCommands, removeEffect),
    OST_HOOK(VFileItemEffectCommands, enableEffect),
    OST_HOOK(VFileItemEffectCommands, lineEditEffect));

}  // namespace
