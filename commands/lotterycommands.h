#pragma once
// The steps of a prize draw as commands, so that a LAN peer that plays the
// same draw follows it step by step: each carries the draw (argument 0, its
// guid) and at most one value, and calls one operation of the draw.

#include "commands/commandpattern.h"
#include "media/lottery/lotterysettings.h"

class VLotteryMediaItem;

namespace CmdImpl::Media {

// Starts the draw afresh: every participant back in a freshly shuffled pool.
class LotteryReset : public VCommand
{
public:
    enum { Type = 236 };
    explicit LotteryReset(VLotteryMediaItem* item);
    explicit LotteryReset(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

protected:
    VLotteryMediaItem* m_item = nullptr;
};

// One more place for the current prize.
class LotteryAddOne final : public LotteryReset
{
public:
    enum { Type = 237 };
    using LotteryReset::LotteryReset;
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    int typeId() const override { return Type; }
};

// Makes another prize current (argument 1: its name).
class LotteryChangeAward final : public VCommand
{
public:
    enum { Type = 238 };
    LotteryChangeAward(VLotteryMediaItem* item, const QString& prize);
    explicit LotteryChangeAward(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VLotteryMediaItem* m_item = nullptr;
    QString m_prize;
};

// Starts (argument 1 true) or stops (false) the roll.
class LotteryPick final : public VCommand
{
public:
    enum { Type = 239 };
    LotteryPick(VLotteryMediaItem* item, bool start);
    explicit LotteryPick(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VLotteryMediaItem* m_item = nullptr;
    bool m_start = false;
};

// A winner gives the prize up (argument 1: the participant's key).
class LotteryGiveup : public VCommand
{
public:
    enum { Type = 240 };
    LotteryGiveup(VLotteryMediaItem* item, const QString& person);
    explicit LotteryGiveup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

protected:
    VLotteryMediaItem* m_item = nullptr;
    QString m_person;
};

// Records the participant (argument 1) as a winner of the current prize; the
// draw issues it host-only when its roll stops, and its peers follow.
class LotteryFinishOnce final : public LotteryGiveup
{
public:
    enum { Type = 241 };
    using LotteryGiveup::LotteryGiveup;
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    int typeId() const override { return Type; }
};

// What a peer's draw settings may hold at most.
constexpr int kMaxLotteryPersons = 10000;
constexpr int kMaxLotteryPrizes = 1000;
constexpr int kMaxLotteryPlaces = 100000;
constexpr int kMaxLotteryText = 1024;

// New settings for a draw (argument 1: a child holding the settings' own
// arguments: 0 name, 1 picture folder, 2 participant keys, 3 prizes).
//
// Built from a peer's pack, the pictures are read only from this program's
// participants folder or the open project's folder: any other folder is
// replaced by the participants folder (logged).
class LotterySetting final : public VCommand
{
public:
    enum { Type = 235 };
    LotterySetting(VLotteryMediaItem* item, const st_LotterySettingStru& settings);
    explicit LotterySetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    // Refuses settings past the limits above.
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    const st_LotterySettingStru& settings() const { return m_settings; }

private:
    VLotteryMediaItem* m_item = nullptr;
    st_LotterySettingStru m_settings;
};

// This program's folder of participant pictures: "LotteryPersons" beside the
// executable.
QString lotteryPersonsFolder();

// Whether a peer may name folder for participant pictures: an absolute path
// that, with its links resolved, is the participants folder, the open
// project's folder, or lies inside one of them.
bool isAllowedLotteryFolder(const QString& folder);

// Makes the tool tile of the prize draw run AddLottery.
void installLotteryCommands();

}  // namespace CmdImpl::Media
