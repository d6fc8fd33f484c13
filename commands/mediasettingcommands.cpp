/*
 * Hands an item's new settings to the function registered for the command's type id. The settings
 * stay packed in m_arguments, so the command base knows nothing of their meaning; redo() finds the
 * applier, calls it and then lets the subclass announce the change. A kind's applier has to be
 * registered before its command runs.
 */
#include "commands/mediasettingcommands.h"

#include "commands/operationnotes.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaitembase.h"
#include "media/subtitleinfo.h"

#include <QMap>
#include <QMutex>

namespace CmdImpl::Media {

namespace {

QMutex g_appliersMutex;
QMap<int, SettingsApplier>& appliers()
{
    // Returned by reference, so callers hold g_appliersMutex for as long as they use the map.
    static QMap<int, SettingsApplier> map;
    return map;
}

}  // namespace

void registerSettingsApplier(int typeId, SettingsApplier applier)
{
    QMutexLocker locker(&g_appliersMutex);
    // A second registration for the same type id replaces the first.
    appliers().insert(typeId, std::move(applier));
}

SettingsApplier settingsApplier(int typeId)
{
    QMutexLocker locker(&g_appliersMutex);
    // Gives a copy, or an empty function for an unknown id, so redo() calls the applier with the
    // mutex released.
    return appliers().value(typeId);
}

MediaSettingCommand::MediaSettingCommand(VMediaItemBase* item, const VDataPack& settings) : m_item(item)
{
    VDataPack::packArgs(m_arguments, item);
    // An invalid pack leaves argument 1 out; layout() permits that, but
    // SubtitleSetting::checkValues() refuses it.
    if (settings.isValid())
        VDataPack::packArg<1>(m_arguments, settings);
    addTarget(m_item, 0);
}

MediaSettingCommand::MediaSettingCommand(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_item, 0);
}

void MediaSettingCommand::redo()
{
    qCDebug(lcCmdImpl) << "media settings" << typeId() << (m_item ? m_item->guid() : QString());
    if (!m_item)
        return;
    const SettingsApplier applier = settingsApplier(typeId());
    if (!applier) {
        qCWarning(lcCmdImpl) << "command" << typeId() << ": this program has no settings of that kind;"
                             << m_item->name() << "keeps its own";
        return;
    }
    applier(m_item, m_arguments, isLocal());
    afterApply();
}

QString settingsArgumentProblem(const VDataPack& pack, QString (*kindProblem)(const VDataPack&))
{
    if (!pack.hasAttribute(PackArgs::key(1)))
        return QStringLiteral("argument 1 (the settings) is missing");
    VDataPack settings;
    VDataPack::unpackArg<1>(pack, settings);
    const QString problem = kindProblem(settings);
    return problem.isEmpty() ? problem : QStringLiteral("argument 1: %1").arg(problem);
}

QString SubtitleSetting::checkValues(const VDataPack& pack)
{
    return settingsArgumentProblem(pack, &subtitleSettingsProblem);
}

void SubtitleSetting::afterApply()
{
    // Runs after the applier, so listeners find the new settings in the item.
    VMsgEngine::instance()->postDataFiltered(m_item, MsgId::MediaItemChanged, m_item, true);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote MediaSettingCommand::operationNote() const
{
    if (!m_item)
        return {};
    return note(NoteMedia, noteText("修改设置：%1").arg(mediaText(m_item)));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerMediaSettingCommands()
{
    registerCommand<SubtitleSetting>();
}

}  // namespace CmdImpl::Media
