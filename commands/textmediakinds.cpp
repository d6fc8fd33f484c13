// How the adding and settings commands make subtitle items and hand them
// their settings, registered at start-up.
//
// Settings arrive as the subtitle writes them; a key the pack lacks keeps the
// value a new subtitle has.

#include "commands/textmediakinds.h"

#include "commands/mediaaddcommands.h"
#include "commands/mediasettingcommands.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"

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

    registerSettingsApplier(SubtitleSetting::Type, [](VMediaItemBase* item, const VDataPack& arguments, bool) {
        auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(item);
        if (!subtitle) {
            qCWarning(lcCmdImpl) << "subtitle settings for" << item->guid() << ": the item is no subtitle";
            return;
        }
        subtitle->applyProperties(subtitleSettingsAt(arguments, 1));
    });
    // The subtitle tool tile makes a subtitle with a new subtitle's settings
    // through the adding command, so that every LAN peer makes the same item
    // under the same id.
    VMediaManager::registerEntranceCommand(VSubtitleMediaItem::kMediaType,
                                           [](const QString& resourceId, VMediaGroup* group) {
                                               return runAddCommand(
                                                   std::make_shared<AddSubtitle>(resourceId, group, VDataPack()));
                                           });
}

}  // namespace CmdImpl::Media
