#include "commands/weathercommands.h"

#include "core/commandmanager.h"
#include "media/mediamanager.h"
#include "media/weatherinfo.h"
#include "media/weathermediaitem.h"

namespace CmdImpl::Media {

QString WeatherSetting::checkValues(const VDataPack& pack)
{
    return settingsArgumentProblem(pack, &weatherSettingsProblem);
}

void registerWeatherCommands()
{
    registerCommand<AddWeather>();
    registerCommand<WeatherSetting>();
}

void installWeatherCommands()
{
    registerKindAdder(AddWeather::Type, [](const QString& resourceId, VMediaGroup* group, const VDataPack&) {
        VCMD::VCommandWait wait;
        return VMediaManager::instance()->addWeather(resourceId, group);
    });
    registerSettingsApplier(WeatherSetting::Type, [](VMediaItemBase* item, const VDataPack& arguments, bool) {
        auto* weather = dynamic_cast<VWeatherMediaItem*>(item);
        if (!weather) {
            qCWarning(lcCmdImpl) << "weather settings for" << item->guid() << ": the item is no weather item";
            return;
        }
        st_WeatherMediaStru record;
        record.info = _WeatherInfo::itemDefaults();
        VDataPack node;
        VDataPack::unpackArg<1>(arguments, node);
        if (node.isValid())
            record.loadInfoPresent(node);
        VCMD::VCommandWait wait;
        // A failed or timed-out fetch still applies the look and is logged by the item.
        weather->fetchAndApply(record.info);
    });
    // The weather tool tile makes its item through the adding command, so
    // that every LAN peer makes the same item under the same id.
    VMediaManager::registerEntranceCommand(VWeatherMediaItem::kMediaType,
                                           [](const QString& resourceId, VMediaGroup* group) {
                                               return runAddCommand(std::make_shared<AddWeather>(resourceId, group));
                                           });
}

}  // namespace CmdImpl::Media
