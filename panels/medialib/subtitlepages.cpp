// The editors of the subtitle and weather kinds as the library opens them:
// the subtitle editor for a new subtitle from the add menu and for an
// existing one from its entry, the weather editor for a weather item. Each
// editor runs in its frame on a copy of the settings; what Ok yields goes to
// the item through the kind's setting command (and so to every LAN peer),
// which the library runs with it. An item removed while its editor was open
// is left alone.
#include "commands/mediasettingcommands.h"
#include "core/commandmanager.h"
#include "dialogs/pageform.h"
#include "dialogs/subtitledlg.h"
#include "dialogs/weatherdlg.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"

#include <functional>
#include <optional>

namespace {

using SubtitleProp = st_SubtitleMediaStru::_SubtitleProp;

std::optional<VSubtitleAnswer> runNewSubtitle(QWidget* parent, const QString& title)
{
    auto* page = new VSubtitle;
    VFrameDialog dialog(title, page, VFrameDialog::Ok | VFrameDialog::Cancel, parent);
    if (dialog.exec(parent) != VFrameDialog::Ok)
        return std::nullopt;
    SubtitleProp record;
    dialog.getContentData(&record);
    return VSubtitleAnswer{record.text, QVariant::fromValue(record)};
}

// Runs the page on the item in the frame; when it was closed with Ok and the
// item is still in the library, hands the frame to onOk and returns true.
template <class Kind>
bool runOnItem(QWidget* parent, VDialogContentBase* page, Kind* item, const VPageFrame& frame,
               const std::function<void(VFrameDialog&)>& onOk)
{
    const QString guid = item->guid();
    VFrameDialog dialog(frame.title, page, frame.buttons, parent);
    if (frame.defaultButton)
        dialog.setDefaultButton(frame.defaultButton, true);
    dialog.setContentData(item);
    if (dialog.exec(parent) != VFrameDialog::Ok || PageForm::liveItem<Kind>(guid) != item)
        return false;
    onOk(dialog);
    return true;
}

std::optional<VSubtitleEdit> runSubtitlePage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(item);
    if (!subtitle)
        return std::nullopt;
    std::optional<VSubtitleEdit> edit;
    runOnItem(parent, new VSubtitle, subtitle, frame, [&](VFrameDialog& dialog) {
        const SubtitleProp old = subtitle->settings();
        SubtitleProp edited;
        dialog.getContentData(&edited);
        edit.emplace();
        edit->oldSettings = QVariant::fromValue(old);
        edit->newSettings = QVariant::fromValue(edited);
        edit->oldText = old.text;
        edit->newText = edited.text;
        edit->newFont = edited.font;
        edit->scrollDirection = edited.scrollDirection;
        edit->area = QSize(edited.areaWidth, edited.areaHeight);
    });
    return edit;
}

bool runWeatherPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* weather = dynamic_cast<VWeatherMediaItem*>(item);
    if (!weather)
        return false;
    return runOnItem(parent, new VWeatherDlg, weather, frame, [weather](VFrameDialog& dialog) {
        st_WeatherMediaStru record;
        record.info = weather->settings();
        dialog.getContentData(&record.info);
        VDataPack settings;
        record.saveInfo(settings);
        VCMD::runCommand(std::make_shared<CmdImpl::Media::WeatherSetting>(weather, settings));
    });
}

}  // namespace

void installTextMediaPages()
{
    mediaAddServices().subtitleEditor = runNewSubtitle;
    VMediaPageServices& pages = mediaPageServices();
    pages.subtitlePage = runSubtitlePage;
    pages.weatherPage = runWeatherPage;
}

