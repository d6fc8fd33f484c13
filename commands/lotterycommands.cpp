/*
 * Turns the operations of a prize draw, and the change of its settings, into commands that can be
 * rebuilt from a pack. The step commands only unpack their one value, if they have one, and pass
 * it to the draw in redo(). The settings command does more: checkValues() measures the raw pack
 * against the limits, the constructor then replaces a picture folder that is not allowed, and only
 * after that is the settings record built. At start-up the functions at the end connect the draw's
 * tool tile, the command factories and the adder that makes a new draw.
 */
#include "commands/lotterycommands.h"

#include "commands/commandsinstall.h"
#include "commands/mediaaddcommands.h"
#include "commands/operationnotes.h"
#include "core/appfolders.h"
#include "media/lottery/lotterymediaitem.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"

#include <QDir>
#include <QFileInfo>

namespace CmdImpl::Media {

// ---- the draw steps --------------------------------------------------------------

LotteryReset::LotteryReset(VLotteryMediaItem* item) : m_item(item)
{
    // The cast makes packArgs() see a VMediaItemBase pointer instead of the derived type; the
    // other draw commands pack argument 0 in the same way.
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item));
    addRequiredTarget(m_item, 0);
}

LotteryReset::LotteryReset(VDataPack pack) : VCommand(std::move(pack))
{
    addRequiredTarget(m_item, 0);
}

void LotteryReset::redo()
{
    // m_item is used without a null check, here and in the other draw commands. That is why they
    // name it with addRequiredTarget() and not addTarget(): redo() must not run before the item is
    // resolved.
    m_item->reset();
}

void LotteryAddOne::redo()
{
    // The constructors and the pack are those of LotteryReset, so the two commands differ only in
    // type id, operation and log line.
    m_item->addOne();
}

LotteryChangeAward::LotteryChangeAward(VLotteryMediaItem* item, const QString& prize) : m_item(item), m_prize(prize)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), prize);
    addRequiredTarget(m_item, 0);
}

LotteryChangeAward::LotteryChangeAward(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_prize);
    addRequiredTarget(m_item, 0);
}

void LotteryChangeAward::redo()
{
    m_item->changeAward(m_prize);
}

LotteryPick::LotteryPick(VLotteryMediaItem* item, bool start) : m_item(item), m_start(start)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), start);
    addRequiredTarget(m_item, 0);
}

LotteryPick::LotteryPick(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_start);
    addRequiredTarget(m_item, 0);
}

void LotteryPick::redo()
{
    m_item->startStop(m_start);
}

LotteryGiveup::LotteryGiveup(VLotteryMediaItem* item, const QString& person) : m_item(item), m_person(person)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), person);
    addRequiredTarget(m_item, 0);
}

LotteryGiveup::LotteryGiveup(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_person);
    addRequiredTarget(m_item, 0);
}

void LotteryGiveup::redo()
{
    m_item->giveUp(m_person);
}

void LotteryFinishOnce::redo()
{
    // m_person comes from the inherited LotteryGiveup constructors. Both packs have the same form,
    // and the type id alone tells a win from a prize given up.
    m_item->finishOnce(m_person);
}

// ---- settings --------------------------------------------------------------------

QString lotteryPersonsFolder()
{
    return appDirPath() + QStringLiteral("/LotteryPersons");
}

namespace {

// The folder with its links resolved; for a folder that does not exist, its
// cleaned absolute form (which no existing folder resolves to unless equal).
QString resolvedFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool liesIn(const QString& path, const QString& root)
{
    // The added slash keeps a sibling with the same beginning out: for the root
    // "/app/LotteryPersons" the path "/app/LotteryPersons/a" lies inside, but
    // "/app/LotteryPersonsOld" does not.
    return !root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/')));
}

// The settings node of a LotterySetting pack; null when it has none.
VDataPack settingsNode(const VDataPack& arguments)
{
    // Argument 1 of the command is not the settings themselves but the index of the child node
    // that holds them, as the constructor from live settings writes it.
    return PackArgs::childFor(arguments, arguments.attribute(PackArgs::key(1)));
}

// The prize nodes of a settings node, each holding the prize's own arguments
// (0 name, 1 places, 2 drawn count).
QVector<VDataPack> prizeNodesOf(const VDataPack& settings)
{
    const VDataPack list = PackArgs::childFor(settings, settings.attribute(PackArgs::key(3)), true);
    // A missing list counts as no prizes, so checkValues() has nothing to measure and returns no
    // complaint about them.
    return list.isValid() ? list.children() : QVector<VDataPack>();
}

}  // namespace

bool isAllowedLotteryFolder(const QString& folder)
{
    // A relative path would be resolved against the current working directory, which says nothing
    // about the folder the sender meant.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return false;
    // Resolved before comparing, so that a link or a ".." is judged by where it leads: an existing
    // "/app/LotteryPersons/../other" becomes "/app/other" and does not count as inside.
    const QString resolved = resolvedFolder(folder);
    if (liesIn(resolved, resolvedFolder(lotteryPersonsFolder())))
        return true;
    const QString project = VProjectManager::exists() ? VProjectManager::instance()->projectPath() : QString();
    // The project path names a file, and absolutePath() drops the last part: "/shows/a/main.x"
    // allows "/shows/a" and what lies below it. With no project open, only the participants folder
    // is left.
    return !project.isEmpty() && liesIn(resolved, resolvedFolder(QFileInfo(project).absolutePath()));
}

// Returns an empty text when the values pass, otherwise the first problem found. It reads the pack
// directly, so no settings record has to be built from values that are too large.
QString LotterySetting::checkValues(const VDataPack& pack)
{
    const VDataPack settings = settingsNode(pack);
    if (!settings.isValid())
        return {};
    for (int index : {0, 1})
        if (settings.arg(index).toString().size() > kMaxLotteryText)
            return QStringLiteral("settings argument %1 is longer than %2 characters").arg(index).arg(kMaxLotteryText);
    const QStringList keys = settings.arg(2).toStringList();
    // The limits are inclusive: 10000 participants pass, 10001 are refused.
    if (keys.size() > kMaxLotteryPersons)
        return QStringLiteral("%1 participants, more than %2").arg(keys.size()).arg(kMaxLotteryPersons);
    for (const QString& key : keys)
        if (key.size() > kMaxLotteryText)
            return QStringLiteral("a participant key is longer than %1 characters").arg(kMaxLotteryText);
    const QVector<VDataPack> prizes = prizeNodesOf(settings);
    if (prizes.size() > kMaxLotteryPrizes)
        return QStringLiteral("%1 prizes, more than %2").arg(prizes.size()).arg(kMaxLotteryPrizes);
    for (const VDataPack& prize : prizes) {
        if (prize.arg(0).toString().size() > kMaxLotteryText)
            return QStringLiteral("a prize name is longer than %1 characters").arg(kMaxLotteryText);
        for (int index : {1, 2}) {
            // Read as 64 bits so that a large number cannot wrap into the range: 4294967301 cut to
            // 32 bits would be 5 and pass, but here it exceeds kMaxLotteryPlaces.
            const qint64 value = prize.arg(index).toLongLong();
            if (value < 0 || value > kMaxLotteryPlaces)
                return QStringLiteral("a prize's argument %1 (%2) lies outside 0..%3")
                    .arg(index)
                    .arg(value)
                    .arg(kMaxLotteryPlaces);
        }
    }
    return {};
}

LotterySetting::LotterySetting(VLotteryMediaItem* item, const st_LotterySettingStru& settings)
    : m_item(item), m_settings(settings)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item));
    // The settings' own arguments in a child node, as a record writes itself.
    VDataPack node;
    settings.pack(node);
    // The index has to be taken before the append: the count of children so far is the position
    // the new node gets, so in a pack without children it is 0. After the append it would point
    // one past the node.
    m_arguments.setAttribute(PackArgs::key(1), m_arguments.childCount());
    m_arguments.appendChild(node);
    addRequiredTarget(m_item, 0);
}

LotterySetting::LotterySetting(VDataPack pack) : VCommand(std::move(pack))
{
    addRequiredTarget(m_item, 0);
    const VDataPack node = settingsNode(m_arguments);
    if (!node.isValid())
        return;
    // The settings come from elsewhere: the pictures are read only from a
    // folder this host allows (the record itself reads them only under plain
    // file names).
    VDataPack checked = node.clone();
    // Only the clone is changed below, so the node in m_arguments keeps the folder it arrived
    // with.
    const QString folder = node.arg(1).toString();
    if (!isAllowedLotteryFolder(folder)) {
        qCWarning(lcCmdImpl) << "command" << int(Type) << ": participant pictures from" << folder
                             << "are not read; they come from" << lotteryPersonsFolder();
        checked.setAttribute(PackArgs::key(1), lotteryPersonsFolder());
    }
    // Has to follow the folder check, because unpacking is what reads the pictures, from the
    // folder then standing in argument 1. The name, participants and prizes are taken over as
    // received.
    m_settings = st_LotterySettingStru::unpack(checked);
}

void LotterySetting::redo()
{
    m_item->applySettings(m_settings);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote LotteryReset::operationNote() const
{
    return note(NoteMedia, noteText("抽奖重置：%1").arg(mediaText(m_item)));
}

VCMD::VOperationNote LotteryAddOne::operationNote() const
{
    return note(NoteMedia, noteText("抽奖名额加一：%1").arg(mediaText(m_item)));
}

VCMD::VOperationNote LotteryChangeAward::operationNote() const
{
    // Item and prize are filled in by one arg() call, so a "%2" inside the item's text is not
    // replaced by the prize.
    return note(NoteMedia, noteText("切换奖项：%1（%2）").arg(mediaText(m_item), m_prize));
}

VCMD::VOperationNote LotteryPick::operationNote() const
{
    return note(NoteMedia, m_start ? noteText("开始抽奖：%1").arg(mediaText(m_item))
                                   : noteText("停止抽奖：%1").arg(mediaText(m_item)));
}

VCMD::VOperationNote LotteryGiveup::operationNote() const
{
    return note(NoteMedia, noteText("放弃中奖：%1（%2）").arg(mediaText(m_item), m_person));
}

VCMD::VOperationNote LotteryFinishOnce::operationNote() const
{
    return note(NoteMedia, noteText("完成一次抽奖：%1").arg(mediaText(m_item)));
}

VCMD::VOperationNote LotterySetting::operationNote() const
{
    return note(NoteMedia, noteText("修改抽奖设置：%1").arg(mediaText(m_item)));
}

// ---- start-up --------------------------------------------------------------------

void installLotteryCommands()
{
    VMediaManager::registerEntranceCommand(VLotteryMediaItem::kMediaType,
                                           [](const QString& id, VMediaGroup* group) {
                                               // The tile only runs the command; the draw itself is
                                               // made in AddLottery's redo() by the adder
                                               // registered below.
                                               return runAddCommand(std::make_shared<AddLottery>(id, group));
                                           });
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerLotteryCommands()
{
    registerCommand<LotterySetting>();
    registerCommand<LotteryReset>();
    registerCommand<LotteryAddOne>();
    registerCommand<LotteryChangeAward>();
    registerCommand<LotteryPick>();
    registerCommand<LotteryGiveup>();
    registerCommand<LotteryFinishOnce>();
}

// Has to run before the first AddLottery: its redo() looks the adder up by type id and, finding
// none, logs a warning and makes nothing. The argument pack is ignored because a new draw needs
// only its id and group.
void registerLotteryAdder()
{
    // What AddLottery makes, here and on every peer that replays it.
    registerKindAdder(AddLottery::Type, [](const QString& id, VMediaGroup* group, const VDataPack&) {
        return VMediaManager::instance()->addLottery(id, group);
    });
}

}  // namespace CmdImpl::Media
