// The library panel's subtitle commands: a new subtitle from the add menu and
// new settings from the subtitle page, connected at start-up. The pages hand
// the settings over as a QVariant holding st_SubtitleMediaStru::_SubtitleProp.

#include "commands/mediaaddcommands.h"
#include "commands/mediasettingcommands.h"
#include "core/commandmanager.h"
#include "media/subtitleinfo.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/panelsinstall.h"

#include <QDebug>

namespace {

using SubtitleProp = st_SubtitleMediaStru::_SubtitleProp;

bool holdsSubtitleSettings(const QVariant& value)
{
    return value.userType() == qMetaTypeId<SubtitleProp>();
}

}  // namespace

void installSubtitleHooks()
{
    mediaAddServices().addSubtitle = [](const QString& guid, VMediaGroup* group,
                                        const QVariant& properties) -> VMediaItemBase* {
        // No properties: the subtitle takes the settings of a new one, here and on the peers.
        VDataPack node;
        if (properties.isValid()) {
            if (!holdsSubtitleSettings(properties)) {
                qWarning() << "media library: a new subtitle needs subtitle settings, not" << properties.typeName();
                return nullptr;
            }
            properties.value<SubtitleProp>().save(node);
        }
        const Any result = VCMD::runCommand(std::make_shared<CmdImpl::Media::AddSubtitle>(guid, group, node));
        return result.type() == typeid(VMediaItemBase*) ? result.cast<VMediaItemBase*>() : nullptr;
    };

    // On every change of settings the item has the program file items that
    // show it take its new size, so the re-fit flag asks for nothing more.
    mediaPageServices().subtitleSetting = [](VMediaItemBase* item, const QVariant& settings, bool) {
        if (!item || !holdsSubtitleSettings(settings)) {
            qWarning() << "media library: subtitle settings not applied: no item or no settings";
            return;
        }
        VDataPack node;
        settings.value<SubtitleProp>().save(node);
        VCMD::runCommand(std::make_shared<CmdImpl::Media::SubtitleSetting>(item, node));
    };
}

