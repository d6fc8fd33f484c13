#pragma once
// Commands on the settings of one file item: the basic settings of its
// property page (one setting per command, chosen by a mask), the start page of
// an office document and the display mode of a lottery item.

#include "commands/commandpattern.h"
#include "core/programrecords.h"

#include <QMap>

#include <functional>

class VProgramFileItemBase;

namespace CmdImpl::ProgramFile {

// The masks of BaseSetting: which setting of the carried record is applied.
enum BaseSettingMask : int {
    SettingTimeCut = 1,
    SettingPlayMode = 2,
    SettingEndMode = 4,
    SettingYCStretch = 8,
    SettingStartAlpha = 16,
    SettingKeepAspect = 32,
    SettingContinueProgress = 64,
    SettingLostSignal = 256,
    SettingTransparency = 0x4000,
};

// Applies one setting of the carried attribute record to the file item; a
// value equal to the item's current one changes nothing. The map travels with
// the command and is not read.
class BaseSetting : public VCommand
{
public:
    enum { Type = 514 };
    BaseSetting(const QString& fileItemGuid, int mask, const st_ProgramFileStru& record,
                const QMap<int, bool>& flags = {});
    explicit BaseSetting(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Child, false}, {ArgKind::Int}, {ArgKind::Child, false}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    st_ProgramFileStru m_record;
    int m_mask = 0;
    QMap<int, bool> m_flags;
};

// Stores the start page of a Word, PowerPoint or Excel item (from 1) and
// whether it shows from there; no page is turned.
class OfficeSetting : public VCommand
{
public:
    enum { Type = 515 };
    OfficeSetting(const QString& fileItemGuid, int fromStartPage, int startPage);
    explicit OfficeSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    bool m_fromStartPage = false;
    int m_startPage = 1;
};

// A lottery item's display mode, as a peer's lottery item changed it; built
// only from a received pack. Announces 1621 (queued) whether or not it changed.
class LotteryModeChange : public VCommand
{
public:
    enum { Type = 524 };
    explicit LotteryModeChange(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramFileItemBase* m_item = nullptr;
    int m_mode = 0;
};

// What the lottery media provides to the mode change: gives the lottery item
// the engine media of its lottery media for the mode, keeping its paused or
// playing state, and releases the old one. Unset, the change is logged and
// only the mode is stored.
struct VLotteryModeServices
{
    std::function<void(VProgramFileItemBase* item, int mode)> switchEngineMedia;
};
void setLotteryModeServices(VLotteryModeServices services);
// Fills the services above from the program's lottery file items (start-up).
void installLotteryModeServices();

}  // namespace CmdImpl::ProgramFile
