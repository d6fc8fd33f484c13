/*
 * Applies settings of a file item through commands that pack their values when built and read them
 * back when rebuilt from a pack. On redo the basic and office settings look the item up by guid
 * and do nothing if it is not found, while the lottery mode command has its item bound from the
 * pack. The note functions repeat the lookup to word the operation log. The lottery media is
 * reached through a hook guarded by a mutex.
 */
#include "commands/programfilesettingcommands.h"

#include "commands/operationnotes.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "model/programofficeitem.h"

#include <QMutex>

#include <utility>

namespace CmdImpl::ProgramFile {

namespace {

// Null when the registry has no such file item under this guid; callers take that as nothing to
// do.
VProgramFileItemBase* findFileItem(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
}

// The change codes of a file item announced on bus 1270.
constexpr int kStartPageChanged = 2048;
constexpr int kSpecifyStartPageChanged = 4096;

void announceChange(VProgramFileItemBase* item, int code)
{
    VMsgEngine::instance()->postAnyFiltered(item, MsgId::FileItemPropertyChanged, code, false);
}

QMutex g_lotteryMutex;
VLotteryModeServices g_lottery;

// Returns a copy, so the hook runs after the lock is released and may itself call
// setLotteryModeServices.
VLotteryModeServices lotteryServices()
{
    QMutexLocker locker(&g_lotteryMutex);
    return g_lottery;
}

void applyTimeCut(VProgramFileItemBase* item, const st_ProgramFileStru& r)
{
    // A changed flag is applied alone; the times follow in a second command.
    if (r.enableTimeCut != item->isTimeCut()) {
        // Example: the item's flag is off and the record has it on with starttime 5. This run only
        // sets the flag; an identical second command finds the flags equal and goes on to write
        // the 5.
        item->setTimeCut(r.enableTimeCut, false);
        return;
    }
    // Starts from the item's current block, so whatever else it holds besides the three times goes
    // back unchanged.
    VProgramFileItemBase::PlayProperty block = item->timeInfo();
    if (r.starttime == block.llIn && r.endtime == block.llOut && r.playtime == block.llPlayTime)
        return;
    block.llIn = r.starttime;
    block.llOut = r.endtime;
    block.llPlayTime = r.playtime;
    item->setTimeInfo(block, true);
}

void applyPlayMode(VProgramFileItemBase* item, const st_ProgramFileStru& r)
{
    if (r.playMode != item->playMode())
        item->setPlayMode(r.playMode, false, true);
    if (r.playCount != item->playCount())
        item->setPlayCount(r.playCount, true);
    // Only a fixed length carries its play time; other modes leave the block
    // as the play-mode setter made it.
    VProgramFileItemBase::PlayProperty block = item->timeInfo();
    // The block was read after setPlayMode and setPlayCount on purpose. Read before them, it would
    // carry the old mode's values and setTimeInfo would write those back over what the setters
    // made.
    if (r.playMode == PlayModeFixedLength && r.playtime != block.llPlayTime) {
        block.llPlayTime = r.playtime;
        item->setTimeInfo(block, true);
    }
}

// Mode and next resource are compared separately, so choosing another resource takes effect even
// when the end mode stays the same.
void applyEndMode(VProgramFileItemBase* item, const st_ProgramFileStru& r)
{
    if (r.endMode != item->endMode())
        item->setEndMode(r.endMode, false, true, true);
    if (r.nextPlayResourceId != item->nextPlayResourceId())
        item->setNextPlayResourceId(r.nextPlayResourceId, false, true);
}

}  // namespace

// Replaces the whole set, so a hook left unset in the argument becomes unset here too.
void setLotteryModeServices(VLotteryModeServices services)
{
    QMutexLocker locker(&g_lotteryMutex);
    g_lottery = std::move(services);
}

// ---- BaseSetting -------------------------------------------------------------------

BaseSetting::BaseSetting(const QString& fileItemGuid, int mask, const st_ProgramFileStru& record,
                         const QMap<int, bool>& flags)
    : m_guid(fileItemGuid), m_record(record), m_mask(mask), m_flags(flags)
{
    // The map travels as a list of pairs in key order: {3: true, 1: false} becomes (1, false), (3,
    // true), and the receiving constructor inserts them into a map again.
    QList<std::pair<int, bool>> entries;
    for (auto it = flags.cbegin(); it != flags.cend(); ++it)
        entries.append({it.key(), it.value()});
    // The order guid, record, mask, entries must match layout() and the unpackArgs call below; a
    // change to one needs the same change in the others.
    VDataPack::packArgs(m_arguments, fileItemGuid, record, mask, entries);
}

BaseSetting::BaseSetting(VDataPack pack) : VCommand(std::move(pack))
{
    QList<std::pair<int, bool>> entries;
    VDataPack::unpackArgs(m_arguments, m_guid, m_record, m_mask, entries);
    for (const auto& [key, value] : entries)
        m_flags.insert(key, value);
}

void BaseSetting::redo()
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    if (!item)
        return;
    const st_ProgramFileStru& r = m_record;
    // The mask is compared as a whole value, not bit by bit: 1 | 2 gives 3, which matches no case
    // and applies nothing. A caller with two settings to change sends two commands.
    switch (m_mask) {
    case SettingTimeCut:
        applyTimeCut(item, r);
        break;
    case SettingPlayMode:
        applyPlayMode(item, r);
        break;
    case SettingEndMode:
        applyEndMode(item, r);
        break;
    case SettingYCStretch:
        // This setting, start alpha, aspect, progress and transparency go straight to their
        // setters without a comparison here, unlike the time, mode and lost-signal cases.
        item->setYCStretch(r.enableYCStretch, true);
        break;
    case SettingStartAlpha:
        item->setStartAlpha(r.startAlpha, true);
        break;
    case SettingKeepAspect:
        item->setKeepAspect(r.keepAspect, true);
        break;
    case SettingContinueProgress:
        item->setContinueProgress(r.continueProgress, true);
        break;
    case SettingTransparency:
        item->setTransparent(r.transparent, true);
        break;
    case SettingLostSignal:
        // What the processor shows when the input's signal is lost; the
        // item tells the other users of its media and announces the change.
        if (r.lostSigSrcState != item->lostSignalState())
            item->setLostSignalState(r.lostSigSrcState, true);
        break;
    default:
        break;
    }
}

// ---- OfficeSetting -----------------------------------------------------------------

OfficeSetting::OfficeSetting(const QString& fileItemGuid, int fromStartPage, int startPage)
    : m_guid(fileItemGuid), m_fromStartPage(fromStartPage != 0), m_startPage(startPage)
{
    // Packs the bool member, not the int parameter, since layout() declares a Bool there; a
    // fromStartPage of 2 travels as true.
    VDataPack::packArgs(m_arguments, fileItemGuid, m_fromStartPage, startPage);
}

OfficeSetting::OfficeSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_fromStartPage, m_startPage);
}

void OfficeSetting::redo()
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    // The guid may name a file item of another kind; such an item is left untouched and nothing is
    // announced.
    if (!item || fileItemClassOf(item->mediaType()) != E_FileItemClass::Office)
        return;
    // Stored, passed to the office items that show the same document in the
    // program, and announced; the page shown now stays.
    if (auto* office = dynamic_cast<VProgramOfficeFileItem*>(item)) {
        // Each value is stored before its code is announced, so a listener that reads the item on
        // the message finds the new value.
        office->setSpecifyStartPage(m_fromStartPage);
        announceChange(item, kSpecifyStartPageChanged);
        office->setStartPage(m_startPage, false);
        announceChange(item, kStartPageChanged);
        return;
    }
    // For an item of the office class that is not a VProgramOfficeFileItem. The values are written
    // straight into its record through the reference, and both codes are announced even when
    // nothing differs.
    st_ProgramFileStru& r = item->fileInfo();
    r.enableSpecifyStartPage = m_fromStartPage;
    announceChange(item, kSpecifyStartPageChanged);
    r.startPage = m_startPage;
    announceChange(item, kStartPageChanged);
}

// ---- LotteryModeChange -------------------------------------------------------------

LotteryModeChange::LotteryModeChange(VDataPack pack) : VCommand(std::move(pack))
{
    // Argument 0 names the item and is bound to m_item; argument 1 is the mode.
    addTarget(m_item, 0);
    VDataPack::unpackArg<1>(m_arguments, m_mode);
}

void LotteryModeChange::redo()
{
    if (!m_item)
        return;
    // The comparison keeps a repeated command from switching the engine media again for a mode the
    // item already has.
    if (fileItemClassOf(m_item->mediaType()) == E_FileItemClass::Lottery && m_item->fileInfo().lotteryDisplayMode != m_mode) {
        // Stored before the hook runs, so the item's record already shows the new mode while the
        // media is switched, and keeps it when no hook is installed.
        m_item->fileInfo().lotteryDisplayMode = m_mode;
        if (const VLotteryModeServices s = lotteryServices(); s.switchEngineMedia)
            s.switchEngineMedia(m_item, m_mode);
        else
            qCWarning(lcCmdImpl) << "lottery display mode" << m_mode << "stored for" << m_item->guid()
                                 << "without the lottery media to show it";
    }
    // Stands outside the condition above, so it is also posted when the mode was equal or the item
    // is of another class.
    VMsgEngine::instance()->postDataFiltered(m_item, MsgId::LotteryModeChanged, m_item, true);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote BaseSetting::operationNote() const
{
    // Looked up again because the command keeps only the guid; without the item there is no name
    // to log, and an empty note is returned.
    VProgramFileItemBase* item = findFileItem(m_guid);
    if (!item)
        return {};
    // The text comes from the carried record, not from the item, so it tells the requested setting
    // even if the item already had it.
    const st_ProgramFileStru& r = m_record;
    QString what;
    switch (m_mask) {
    case SettingTimeCut:
        what = noteText("时间裁剪");
        break;
    case SettingPlayMode:
        what = noteText("播放模式：%1").arg(VMediaManager::instance()->playModeText(r.playMode));
        break;
    case SettingEndMode:
        what = noteText("结束模式：%1").arg(VMediaManager::instance()->endActionText(r.endMode).trimmed());
        break;
    case SettingYCStretch:
        what = r.enableYCStretch ? noteText("开启YC伸张") : noteText("关闭YC伸张");
        break;
    case SettingStartAlpha:
        what = r.startAlpha ? noteText("开启透明通道") : noteText("关闭透明通道");
        break;
    case SettingKeepAspect:
        what = r.keepAspect ? noteText("保持比例") : noteText("不保持比例");
        break;
    case SettingContinueProgress:
        what = r.continueProgress ? noteText("延续进度") : noteText("不延续进度");
        break;
    case SettingTransparency:
        what = r.transparent ? noteText("透明") : noteText("不透明");
        break;
    case SettingLostSignal:
        what = noteText("信号丢失时的显示");
        break;
    default:
        // An unknown mask gets no line, in keeping with redo(), which applies nothing for it.
        return {};
    }
    return note(NoteProgramFile, noteText("%1：%2").arg(fileItemText(item), what));
}

VCMD::VOperationNote OfficeSetting::operationNote() const
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    if (!item)
        return {};
    return note(NoteProgramFile, m_fromStartPage
                                     ? noteText("%1：从第%2页开始").arg(fileItemText(item), QString::number(m_startPage))
                                     : noteText("%1：不指定起始页").arg(fileItemText(item)),
                m_guid);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerFileSettingCommands()
{
    registerCommand<BaseSetting>();
    registerCommand<OfficeSetting>();
    registerCommand<LotteryModeChange>();
}

}  // namespace CmdImpl::ProgramFile


// The hooks above, in the hook ledger.
namespace CmdImpl::ProgramFile {
namespace {

// Passes a getter instead of a copy, since the hook may be installed later than this static object
// is built. It stands below g_lottery and its mutex in the same file, so both are constructed
// first.
const VHookGroup kCommandsLotteryModeHooks(
    "commands.lotteryMode",
    [] { return lotteryServices(); },
    OST_HOOK(VLotteryModeServices, switchEngineMedia));

}  // namespace
}  // namespace CmdImpl::ProgramFile
