// How the adding and settings commands make subtitle and weather items and
// hand them their settings, registered at start-up.
//
// Settings arrive as the kind writes them; a key the pack lacks keeps the
// value a new item of the kind has. The weather item asks its web service
// and waits for the answer in an event loop: commands arriving meanwhile are
// held until the command has ended, so none of them runs inside it.

#include "commands/textmediakinds.h"

#include "commands/mediaaddcommands.h"
#include "commands/mediasettingcommands.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"

namespace CmdImpl::Media {

namespace {

st_SubtitleMediaStru::_SubtitleProp subtitleSettingsAt(const VDataPack& arguments, int index)
{
    st_SubtitleMediaStru::_SubtitleProp settings;
    VDataPack node;
    PackArgs::readAt(arguments, index, node);
    if (node.isValid())
        settings.loadPresent(node);
    return settings;
}

}  // namespace

void installTextMediaKinds()
{
    registerKindAdder(AddSubtitle::Type,
                      [](const QString& resourceId, VMediaGroup* group, const VDataPack& arguments) {
                          return VMediaManager::instance()->addSubtitle(resourceId, group,
                                                                        subtitleSettingsAt(arguments, 2));
                      });
    registerKindAdder(AddWeather::Type, [](const QString& resourceId, VMediaGroup* group, const VDataPack&) {
        VCMD::VCommandWait wait;
        return VMediaManager::instance()->addWeather(resourceId, group);
    });

    registerSettingsApplier(SubtitleSetting::Type, [](VMediaItemBase* item, const VDataPack& arguments, bool) {
        auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(item);
        if (!subtitle) {
            qCWarning(lcCmdImpl) << "subtitle settings for" << item->guid() << ": the item is no subtitle";
            return;
        }
        subtitle->applyProperties(subtitleSettingsAt(arguments, 1));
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
}

}  // namespace CmdImpl::Media
