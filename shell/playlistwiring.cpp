// The media library's play lists: the settings page that builds a new one,
// the command that adds it, its options, and the entry kinds a tile asks
// about. An existing list's pages register with the kinds' pages
// (panels/medialib/playlistpages.cpp).
#include "shell/shellinstall.h"

#include "commands/playlistcommands.h"
#include "dialogs/playlistsettingdlg.h"
#include "media/playlistmediaitem.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "ui/framedialog.h"

#include <optional>

// Assigns hooks and does no other work: the lambdas capture nothing and run later, when a caller
// asks for a new list, adds it or changes its options.
void connectPlayLists()
{
    VMediaAddServices& add = mediaAddServices();
    add.playlistDialog = [](QWidget* parent, const QString& title) -> std::optional<VPlaylistAnswer> {
        auto* page = new VPlayListSettingDlg;
        page->setPlayList(nullptr);
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel, parent);
        // Cancelling gives no answer, while Ok on an empty list gives an answer with entryCount 0,
        // so a caller can tell the two apart.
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
        // The cast gives null for a null item as well as for another kind of item, and both are
        // left unchanged.
        if (auto* playlist = qobject_cast<VPlayListMediaItem*>(item)) {
            playlist->setMatchingSystemTime(matchingSystemTime);
            playlist->setUseSamePlayTime(useSamePlayTime);
        }
    };
    // Gives one type per entry, in list order with repeats kept, so positions here match positions
    // in the list. An entry without media counts as 0, and an item that is no play list gives an
    // empty result.
    mediaTileServices().playlistEntryTypes = [](VMediaItemBase* item) {
        QList<int> types;
        if (auto* playlist = qobject_cast<VPlayListMediaItem*>(item))
            for (const VPlayListMediaItem::EntryPtr& entry : playlist->entries())
                types << (entry->media ? entry->media->type() : 0);
        return types;
    };
}
