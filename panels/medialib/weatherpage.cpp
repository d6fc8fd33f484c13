// The weather kind's settings page as the library's entries open it: the
// weather editor runs in its frame on a copy of the item's settings; what Ok
// yields goes to the item through the weather setting command (and so to
// every LAN peer). An item removed while its editor was open is left alone.
#include "commands/weathercommands.h"
#include "core/commandmanager.h"
#include "dialogs/weatherdlg.h"
#include "media/weathermediaitem.h"
#include "panels/medialib/itempage.h"
#include "panels/medialib/kindpages.h"
#include "panels/panelsinstall.h"

namespace {

bool runWeatherPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* weather = dynamic_cast<VWeatherMediaItem*>(item);
    if (!weather)
        return false;
    return runPageOnItem(parent, new VWeatherDlg, weather, frame, [weather](VFrameDialog& dialog) {
        st_WeatherMediaStru record;
        record.info = weather->settings();
        dialog.getContentData(&record.info);
        VDataPack settings;
        record.saveInfo(settings);
        VCMD::runCommand(std::make_shared<CmdImpl::Media::WeatherSetting>(weather, settings));
    });
}

}  // namespace

void registerWeatherPage()
{
    registerKindPage({VWeatherMediaItem::kMediaType, E_KindPage::Settings, "weatherPage",
                      pageFrame(QStringLiteral("天气"),
                                VFrameDialog::Ok | VFrameDialog::Cancel | VFrameDialog::Apply),
                      runWeatherPage, E_KindPageMenu::Edit});
}
