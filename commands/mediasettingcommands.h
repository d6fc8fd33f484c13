#pragma once
// Commands that hand one media item of the library its complete new settings
// after the operator confirmed a settings page; peers replay them so that
// the same item there gets the same settings. Argument 0 is the item (found
// again before the command runs); argument 1 a child holding the settings as
// the item's kind writes them; further arguments are the class's own.
//
// What the settings mean is the kind's business: whoever builds the kind
// registers how its settings are applied, for the command's type id,
//
//     CmdImpl::Media::registerSettingsApplier(CmdImpl::Media::SubtitleSetting::Type,
//         [](VMediaItemBase* item, const VDataPack& arguments, bool local) {
//             VDataPack settings;  // VDataPack::unpackArg<1>(arguments, settings)
//             ...
//         });
//
// The clock kinds' settings commands are their own (commands/clockcommands.h);
// a kind's own settings command may derive from MediaSettingCommand in the
// kind's own file (commands/weathercommands.h).
//
// A type id with nothing registered changes nothing (logged).

#include "commands/commandpattern.h"

#include <functional>

class VMediaItemBase;

namespace CmdImpl::Media {

// Applies the settings the command carries (its whole argument pack) to the
// item; local is false for a command replayed from a peer.
using SettingsApplier = std::function<void(VMediaItemBase* item, const VDataPack& arguments, bool local)>;
void registerSettingsApplier(int typeId, SettingsApplier applier);
SettingsApplier settingsApplier(int typeId);

// What is wrong with the settings child at argument 1 of the pack, by the
// kind's check of its settings; empty when nothing is.
QString settingsArgumentProblem(const VDataPack& pack, QString (*kindProblem)(const VDataPack&));

class MediaSettingCommand : public VCommand
{
public:
    MediaSettingCommand(VMediaItemBase* item, const VDataPack& settings);
    explicit MediaSettingCommand(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}

protected:
    // After the settings were applied (the item exists).
    virtual void afterApply() {}
    VMediaItemBase* m_item = nullptr;
};

// Subtitle settings; the item's change is announced (1604, queued, the item
// as payload and filter).
class SubtitleSetting : public MediaSettingCommand
{
public:
    enum { Type = 222 };
    using MediaSettingCommand::MediaSettingCommand;
    // The settings (argument 1) must be there and be what a subtitle may hold.
    static QString checkValues(const VDataPack& pack);
    int typeId() const override { return Type; }

protected:
    void afterApply() override;
};

}  // namespace CmdImpl::Media
