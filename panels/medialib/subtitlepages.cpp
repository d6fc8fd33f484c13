// The subtitle kind's editor as the library opens it: for a new subtitle from
// the add menu, and as the settings page of an existing one from its entry.
// The editor runs in its frame on a copy of the settings; what Ok yields goes
// to the item through the subtitle setting command (and so to every LAN
// peer), after the entry's re-fit rule decided whether the text is fitted to
// its area again. An item removed while its editor was open is left alone.
#include "dialogs/subtitledlg.h"
#include "media/subtitlemediaitem.h"
#include "panels/medialib/itempage.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/mediadisplaywidget.h"
#include "panels/panelsinstall.h"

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

std::optional<VSubtitleEdit> runSubtitlePage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(item);
    if (!subtitle)
        return std::nullopt;
    std::optional<VSubtitleEdit> edit;
    runPageOnItem(parent, new VSubtitle, subtitle, frame, [&](VFrameDialog& dialog) {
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

// The entry's settings action on a subtitle: the page (through its hook), the
// re-fit rule, then the setting command (through its hook).
bool runSubtitleSettings(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    VMediaPageServices& pages = mediaPageServices();
    if (!pages.subtitlePage) {
        MediaPages::logUnset("subtitlePage");
        return false;
    }
    const std::optional<VSubtitleEdit> edit = pages.subtitlePage(parent, item, frame);
    if (!edit)
        return false;
    bool refit = false;
    const QVariant settings = VMediaDisplayWidget::subtitleSettingsToSend(*edit, refit);
    if (!pages.subtitleSetting) {
        MediaPages::logUnset("subtitleSetting");
        return false;
    }
    pages.subtitleSetting(item, settings, refit);
    return true;
}

}  // namespace

void installSubtitlePages()
{
    mediaAddServices().subtitleEditor = runNewSubtitle;
    mediaPageServices().subtitlePage = runSubtitlePage;
}

void registerSubtitlePage()
{
    registerKindPage({VSubtitleMediaItem::kMediaType, E_KindPage::Settings, "subtitlePage",
                      pageFrame(QStringLiteral("字幕"),
                                VFrameDialog::Ok | VFrameDialog::Cancel | VFrameDialog::Apply),
                      runSubtitleSettings, E_KindPageMenu::Edit});
}
