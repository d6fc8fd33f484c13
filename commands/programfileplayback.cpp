/*
 * Runs playback and sound changes of file items as commands that peers can repeat. The constructor
 * from values packs them into m_arguments and the constructor from a pack reads them back, so both
 * must keep the argument order that layout() gives in the header. A command keeps guids instead of
 * item pointers: redo() looks the items up when it runs, and a guid that finds nothing ends it
 * quietly. operationNote() looks the item up once more to name it in the operation log. The
 * functions at the end make the commands known for rebuilding and put them behind the hooks
 * through which model code seeks, plays and pauses.
 */
#include "commands/programfileplayback.h"

#include "commands/commandsinstall.h"
#include "commands/operationnotes.h"
#include "commands/programfileservices.h"
#include "core/configer.h"
#include "model/engineapi.h"
#include "model/programfileitem.h"
#include "model/programfileitemkinds.h"
#include "model/programitem.h"

#include <QTime>

#include <utility>

namespace CmdImpl::ProgramFile {

namespace {

// Video, audio, capture card, network stream, play list: the kinds with sound.
constexpr int kSoundKinds = 0x4a3;

// Gives null when the guid finds no file item, so callers test the result before using it.
VProgramFileItemBase* findFileItem(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
}

}  // namespace

// ---- PlayPause -------------------------------------------------------------------

PlayPause::PlayPause(const QString& guid, bool play, qint64 time) : m_guids{guid}, m_play(play), m_time(time)
{
    // The single guid travels as a list of one, since the first packed argument is a Child. A pack
    // from a peer may therefore name several items, and redo() loops for that case.
    VDataPack::packArgs(m_arguments, m_guids, play, time);
}

PlayPause::PlayPause(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guids, m_play, m_time);
}

void PlayPause::redo()
{
    for (const QString& guid : m_guids) {
        VProgramFileItemBase* item = findFileItem(guid);
        // Items handled before the unknown guid keep their new state: with guids A, B, C and B
        // unknown, A plays, while C is not touched.
        if (!item)
            return;
        if (m_play)
            item->play(m_time);
        else
            item->pause(m_time);
    }
}

// ---- Seek ------------------------------------------------------------------------

Seek::Seek(const QString& guid, qint64 position) : m_guid(guid), m_position(position)
{
    VDataPack::packArgs(m_arguments, guid, position);
}

Seek::Seek(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_position);
}

void Seek::redo()
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    if (!item)
        return;
    // The start time is taken from the engine when redo() runs and is not part of the pack, unlike
    // the time that PlayPause carries. Without an engine it is 0.
    VEngineApi* api = VEngineApi::current();
    item->seek(m_position, api ? api->alignedTime(2) : 0);
}

// ---- SetVolume -------------------------------------------------------------------

SetVolume::SetVolume(const QString& guid, int volume) : m_guid(guid), m_volume(volume)
{
    VDataPack::packArgs(m_arguments, guid, volume);
}

SetVolume::SetVolume(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_volume);
}

void SetVolume::redo()
{
    if (VProgramFileItemBase* item = findFileItem(m_guid))
        item->setVolume(m_volume, true);
}

// ---- SetMute ---------------------------------------------------------------------

SetMute::SetMute(const QString& guid, bool mute) : m_guid(guid), m_mute(mute)
{
    VDataPack::packArgs(m_arguments, guid, mute);
}

SetMute::SetMute(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_mute);
}

void SetMute::redo()
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    if (!item)
        return;
    // Silencing another item needs all three conditions; muting, or unmuting a kind without sound,
    // leaves other items alone. AudioMode is read when the command runs and is not carried in the
    // pack.
    if (!m_mute && (item->mediaType() & kSoundKinds) && VConfiger::instance()->getInt(QStringLiteral("AudioMode")) == 0) {
        VProgramItem* program = item->program();
        if (VProgramFileItemBase* sounding = program ? program->findAudibleFileItem(item) : nullptr)
            sounding->setAudioEnabled(false, true);
    }
    // The command carries mute while the item takes enabled, hence the negation. This comes after
    // the other item was silenced, so the command does not switch the new sound on while the old
    // one is still enabled.
    item->setAudioEnabled(!m_mute, true);
}

// ---- PlayListSpecifyPlayPause ----------------------------------------------------

PlayListSpecifyPlayPause::PlayListSpecifyPlayPause(const QString& guid, bool play, int entry, qint64 time)
    : m_guid(guid), m_play(play), m_entry(entry), m_time(time)
{
    VDataPack::packArgs(m_arguments, guid, play, entry, time);
}

PlayListSpecifyPlayPause::PlayListSpecifyPlayPause(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_guid, m_play, m_entry, m_time);
}

void PlayListSpecifyPlayPause::redo()
{
    // The lookup asks for the play-list type, so the guid of another kind of file item ends the
    // command here.
    auto* item = VSafeObjectRegistry::instance().findAs<VPlayListFileItem>(m_guid);
    if (!item)
        return;
    // Pausing concerns the whole play list; m_entry has no part in it.
    if (!m_play) {
        item->pause(m_time);
        return;
    }
    item->play(m_time);
    const VProgramFileCommandServices services = programFileCommandServices();
    // The switch is a service installed from outside. Without it the list still plays, its entry
    // is not changed by this command, and the gap is logged.
    if (services.switchPlayListEntry)
        services.switchPlayListEntry(item->engineMedia(), m_entry);
    else
        logMissingProgramFileService("play-list entry switch");
}

// ---- Reload ----------------------------------------------------------------------

Reload::Reload(const QString& guid) : m_guid(guid)
{
    VDataPack::packArgs(m_arguments, guid);
}

Reload::Reload(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
}

void Reload::redo()
{
    if (VProgramFileItemBase* item = findFileItem(m_guid))
        item->reloadMedia();
}

// ---- SetPlayProperty -------------------------------------------------------------

SetPlayProperty::SetPlayProperty(const QString& guid, const pellumar::PLAY_PROPERTY& block)
    : m_guid(guid), m_block(block)
{
    // The casts fix each argument's type to what layout() declares: Time for qint64, Int for int.
    // A field added to the block must be added here, in layout() and in the unpacking below at the
    // same place, or a peer reads shifted values.
    VDataPack::packArgs(m_arguments, guid, qint64(block.llStart), qint64(block.llIn), qint64(block.llOut),
                        qint64(block.llPlayTime), int(block.iLoop), int(block.iStopAtEnd), int(block.iKeepProgress),
                        int(block.iUseRange), int(block.iPlayMode), qint64(block.llLoopCount));
}

SetPlayProperty::SetPlayProperty(VDataPack pack) : VCommand(std::move(pack))
{
    // Locals of exactly the packed types receive the values, which are then assigned to the
    // block's fields. further1 is iStopAtEnd and further2 is iKeepProgress.
    qint64 start = 0, in = 0, out = 0, length = 0, loops = 0;
    int loop = 0, further1 = 0, further2 = 0, range = 0, mode = 0;
    VDataPack::unpackArgs(m_arguments, m_guid, start, in, out, length, loop, further1, further2, range, mode, loops);
    m_block.llStart = start;
    m_block.llIn = in;
    m_block.llOut = out;
    m_block.llPlayTime = length;
    m_block.iLoop = loop;
    m_block.iStopAtEnd = further1;
    m_block.iKeepProgress = further2;
    m_block.iUseRange = range;
    m_block.iPlayMode = mode;
    m_block.llLoopCount = loops;
}

void SetPlayProperty::redo()
{
    if (VProgramFileItemBase* item = findFileItem(m_guid))
        item->setTimeInfo(m_block, true);
}

// ---- the operation log's lines -----------------------------------------------------
// Playing or pausing single file items follows other acts (a placement, a
// replacement, a preplan) and writes no line of its own.

namespace {

// The note of a file item that is still here, with text's %1 its name.
VCMD::VOperationNote fileNote(const QString& guid, const QString& text, bool folds = false)
{
    VProgramFileItemBase* item = findFileItem(guid);
    if (!item)
        return {};
    // With folds set, the item's guid goes along as the note's last argument; otherwise that
    // argument is an empty string.
    return note(NoteProgramFile, text.arg(fileItemText(item)), folds ? guid : QString());
}

}  // namespace

VCMD::VOperationNote Seek::operationNote() const
{
    // The clamp affects only the logged text. 86399999 ms is 23:59:59.999, the last moment QTime
    // can show before it wraps to midnight, and it also keeps the cast to int in range. A position
    // of 3725000 gives 01:02:05.
    const QString at = QTime(0, 0).addMSecs(int(qBound<qint64>(0, m_position, 86399999))).toString(QStringLiteral("hh:mm:ss"));
    // The two-argument arg() fills both places in one pass and puts a literal %1 back for
    // fileNote() to fill with the name. As the name goes in last, a name that itself contains %2
    // stays as it is.
    return fileNote(m_guid, noteText("定位：%1 到 %2").arg(QStringLiteral("%1"), at), true);
}

VCMD::VOperationNote SetVolume::operationNote() const
{
    return fileNote(m_guid, noteText("音量：%1 %2").arg(QStringLiteral("%1"), QString::number(m_volume)), true);
}

// Only the command's own item is named; another item that redo() silenced gets no mention.
VCMD::VOperationNote SetMute::operationNote() const
{
    return fileNote(m_guid, m_mute ? noteText("静音：%1") : noteText("取消静音：%1"));
}

VCMD::VOperationNote PlayListSpecifyPlayPause::operationNote() const
{
    // Entries count from 0 and the log from 1, so entry 0 is written as 第1项.
    return fileNote(m_guid, m_play ? noteText("播放列表 %1 播放第%2项").arg(QStringLiteral("%1"), QString::number(m_entry + 1))
                                   : noteText("暂停播放列表：%1"));
}

VCMD::VOperationNote Reload::operationNote() const
{
    return fileNote(m_guid, noteText("重新打开：%1"));
}

VCMD::VOperationNote SetPlayProperty::operationNote() const
{
    return fileNote(m_guid, noteText("修改播放时间：%1"), true);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPlaybackCommands()
{
    // A new command class needs its line here, or a pack of its type from a peer has no factory to
    // rebuild it.
    registerCommand<PlayPause>();
    registerCommand<Seek>();
    registerCommand<SetVolume>();
    registerCommand<SetMute>();
    registerCommand<PlayListSpecifyPlayPause>();
    registerCommand<Reload>();
    registerCommand<SetPlayProperty>();
}

namespace {

// Giving edit items engine media of their own seeks and plays or pauses them
// through these commands, so peers repeat it.
}  // namespace

void installPlaybackCommandHooks()
{
    // The current hooks are read, changed and written back, because installRenewCommandHooks()
    // sets other members of the same struct. Starting from an empty struct would drop those if
    // they were installed first.
    VFileItemDetachCommands detach = fileItemDetachCommands();
    detach.seek = [](const QString& guid, qint64 position) {
        VCMD::runCommand(std::make_shared<Seek>(guid, position));
    };
    detach.playPause = [](const QString& guid, bool play, qint64 time) {
        VCMD::runCommand(std::make_shared<PlayPause>(guid, play, time));
    };
    setFileItemDetachCommands(detach);
    // A program's step seek (central control, the tablet) moves each file
    // through this command, so peers repeat it.
    VProgramCommands program = programCommandHooks();
    // The same read, change and write back keeps the detachSharedMedia hook. The item pointer
    // serves only to get the guid; the command finds the item again by itself.
    program.seekFile = [](VProgramFileItemBase* item, qint64 position) {
        if (item)
            VCMD::runCommand(std::make_shared<Seek>(item->guid(), position));
    };
    setProgramCommands(program);
}

}  // namespace CmdImpl::ProgramFile
