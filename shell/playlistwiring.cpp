// The media library's play lists: the settings page that builds or edits one,
// the commands that add it or change it, its options, the read-only page of a
// list in use, and the entry kinds a tile asks about.
#include "shell/shellinstall.h"

#include "commands/playlistcommands.h"
#include "dialogs/playlistpropertywidget.h"
#include "dialogs/playlistsettingdlg.h"
#include "media/playlistmediaitem.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "ui/framedialog.h"

#include <QPointer>

#include <optional>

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

void connectPlayLists()
{
    VMediaAddServices& add = mediaAddServices();
    add.playlistDialog = [](QWidget* parent, const QString& title) -> std::optional<VPlaylistAnswer> {
        auto* page = new VPlayListSettingDlg;
        page->setPlayList(nullptr);
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel, parent);
        if (frame.exec(parent) != VFrameDialog::Ok)
            return std::nullopt;
        st_PlayListParam record;
        page->getData(&record);
        VDataPack node;
        record.save(node);
        VPlaylistAnswer answer;
        answer.record = node.toBase64();
        answer.entryCount = record.entries.size();
        answer.matchingSystemTime = record.matchingSystemTime;
        answer.useSamePlayTime = record.useSamePlayTime;
        return answer;
    };
    add.addPlaylist = [](const QString& guid, const QVariant& record) {
        return CmdImpl::Media::AddPlaylist::runForRecordText(guid, record.toString());
    };
    add.setPlaylistTimes = [](VMediaItemBase* item, bool matchingSystemTime, bool useSamePlayTime) {
        if (auto* playlist = qobject_cast<VPlayListMediaItem*>(item)) {
            playlist->setMatchingSystemTime(matchingSystemTime);
            playlist->setUseSamePlayTime(useSamePlayTime);
        }
    };
    VMediaPageServices& pages = mediaPageServices();
    pages.playListSettingsPage = runPlayListSettingsPage;
    pages.playListPropertyPage = runPlayListPropertyPage;
    mediaTileServices().playlistEntryTypes = [](VMediaItemBase* item) {
        QList<int> types;
        if (auto* playlist = qobject_cast<VPlayListMediaItem*>(item))
            for (const VPlayListMediaItem::EntryPtr& entry : playlist->entries())
                types << (entry->media ? entry->media->type() : 0);
        return types;
    };
}
