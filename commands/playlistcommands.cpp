#include "commands/playlistcommands.h"

#include "commands/programfileservices.h"
#include "core/globalinitializer.h"
#include "media/playlistengine.h"
#include "media/playlistlibrary.h"
#include "model/projectmanager.h"

#include <QDebug>

namespace CmdImpl::Media {

AddPlaylist::AddPlaylist(const QString& resourceId, const st_PlayListParam& record)
    : m_resourceId(resourceId), m_record(record)
{
    m_thumbnail = VPlayListMediaItem::playListThumbnail(record).toImage();
    VDataPack::packArgs(m_arguments, resourceId, record, m_thumbnail);
}

AddPlaylist::AddPlaylist(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    VDataPack::unpackRecordArg<1>(m_arguments, m_record);
    VDataPack::unpackArg<2>(m_arguments, m_thumbnail);
}

void AddPlaylist::redo()
{
    m_created = nullptr;
    if (!guidIsFree(Type, m_resourceId))
        return;
    VProjectManager::instance()->thumbnailMap().insert(m_resourceId, m_thumbnail);
    VPlayListMediaItem* playlist = PlayListLibrary::addPlayList(m_resourceId, m_record);
    if (!playlist)
        return;
    playlist->setMatchingSystemTime(m_record.matchingSystemTime);
    playlist->setUseSamePlayTime(m_record.useSamePlayTime);
    m_created = playlist;
}

Any AddPlaylist::result() const
{
    return Any(m_created);
}

VMediaItemBase* AddPlaylist::runForRecordText(const QString& resourceId, const QString& recordText)
{
    st_PlayListParam record;
    record.load(VDataPack::fromBase64(recordText));
    auto command = std::make_shared<AddPlaylist>(resourceId, record);
    return VCMD::runCommand(command).cast<VMediaItemBase*>();
}

void installPlayListCommandServices()
{
    updateProgramFileCommandServices([](VProgramFileCommandServices& s) {
        s.switchPlayListEntry = [](VEngineObject* playList, int entry) {
            VPlayListEngine* engine = VPlayListEngine::current();
            if (!engine || !engine->isPlayList(playList))
                return false;
            return engine->switchPlayListEntry(playList, entry) >= 0;
        };
    });
}

namespace {

CMDIMPL_REGISTER(AddPlaylist);

const bool g_playListCommandServicesRegistered [[maybe_unused]] = [] {
    VGlobalInitializer::instance()->appendInit(installPlayListCommandServices);
    return true;
}();

}  // namespace

}  // namespace CmdImpl::Media
