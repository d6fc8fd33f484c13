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
//     CmdImpl::Media::registerSettingsApplier(CmdImpl::Media::NumClockSetting::Type,
//         [](VMediaItemBase* item, const VDataPack& arguments, bool local) {
//             st_ClockMediaStru settings;  // read from VDataPack::unpackArg<1>(arguments, node)
//             ...
//         });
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

class MediaSettingCommand : public VCommand
{
public:
    MediaSettingCommand(VMediaItemBase* item, const VDataPack& settings);
    explicit MediaSettingCommand(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child, false}}; }
    void redo() override;
    void undo() override {}

protected:
    // After the settings were applied (the item exists).
    virtual void afterApply() {}
    VMediaItemBase* m_item = nullptr;
};

#define OST_MEDIA_SETTING_COMMAND(NAME, TYPE)                                         \
    class NAME : public MediaSettingCommand                                           \
    {                                                                                 \
    public:                                                                           \
        enum { Type = TYPE };                                                         \
        using MediaSettingCommand::MediaSettingCommand;                               \
        int typeId() const override { return Type; }                                  \
    };

OST_MEDIA_SETTING_COMMAND(NumClockSetting, 223)
OST_MEDIA_SETTING_COMMAND(SimClockSetting, 224)
#undef OST_MEDIA_SETTING_COMMAND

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

// Weather settings; the settings (argument 1) must be there and be what a
// weather item may hold.
class WeatherSetting : public MediaSettingCommand
{
public:
    enum { Type = 228 };
    using MediaSettingCommand::MediaSettingCommand;
    static QString checkValues(const VDataPack& pack);
    int typeId() const override { return Type; }
};

// Count-down and count-up settings; argument 2 is the item's name before the
// edit, argument 3 the name the settings give it. The item takes the new name
// when it differs from the previous one and is not blank.
class TimerSetting : public MediaSettingCommand
{
public:
    enum { Type = 234 };
    TimerSetting(VMediaItemBase* item, const VDataPack& settings, const QString& previousName,
                 const QString& newName);
    explicit TimerSetting(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Child, false}, {ArgKind::Text, false}, {ArgKind::Text, false}};
    }
    int typeId() const override { return Type; }

protected:
    void afterApply() override;

private:
    QString m_previousName;
    QString m_newName;
};

}  // namespace CmdImpl::Media
