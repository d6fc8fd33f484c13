// The play-list kind's pages as the library's entries open them: the
// settings page of a list no program uses, and the read-only page of a list
// in use in its place.
#include "commands/playlistcommands.h"
#include "core/commandmanager.h"
#include "dialogs/playlistpropertywidget.h"
#include "dialogs/playlistsettingdlg.h"
#include "media/playlistmediaitem.h"
#include "panels/medialib/kindpages.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"

#include <QPointer>

namespace {

// A list no program uses: its settings page; on Ok with at least one entry the
// list takes the page's name, options and entries through the command (and on
// every LAN peer). A list removed while the page was open is left alone.
bool runPlayListSettingsPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    QPointer<VPlayListMediaItem> playlist = qobject_cast<VPlayListMediaItem*>(item);
    if (!playlist)
        return false;
    auto* page = new VPlayListSettingDlg;
    VFrameDialog dialog(frame.title, page, frame.buttons, parent);
    dialog.setContentData(playlist.data());
    if (dialog.exec(parent) != VFrameDialog::Ok || !playlist)
        return false;
    st_PlayListParam record;
    dialog.getContentData(&record);
    if (!record.entries.isEmpty())
        VCMD::runCommand(std::make_shared<CmdImpl::Media::PlaylistSetting>(playlist->guid(), record));
    return true;
}

// A list in use: its entries, read only; Ok changes nothing.
bool runPlayListPropertyPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* playlist = qobject_cast<VPlayListMediaItem*>(item);
    if (!playlist)
        return false;
    auto* page = new VPlayListPropertyWidget;
    VFrameDialog dialog(frame.title, page, frame.buttons, parent);
    dialog.setContentData(playlist);
    return dialog.exec(parent) == VFrameDialog::Ok;
}

}  // namespace

void registerPlayListPages()
{
    registerKindPage({VPlayListMediaItem::kMediaType, E_KindPage::Settings, "playListSettingsPage",
                      pageFrame(QStringLiteral("播放列表"), VFrameDialog::Ok | VFrameDialog::Cancel),
                      runPlayListSettingsPage, E_KindPageMenu::Edit});
    registerKindPage({VPlayListMediaItem::kMediaType, E_KindPage::SettingsInUse, "playListPropertyPage",
                      pageFrame(QStringLiteral("播放列表 [引用中]"), VFrameDialog::Ok), runPlayListPropertyPage});
}
