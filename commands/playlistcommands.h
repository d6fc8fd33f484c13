#pragma once
// The play-list commands of the media library: a new play list made from a
// record under the resource id the issuer chose, and new settings for an
// existing list, each with the thumbnail the issuer built, so that peers make
// the same list and show the same picture.

#include "commands/commandpattern.h"
#include "media/playlistmediaitem.h"

#include <QImage>
#include <QString>

class VMediaItemBase;

namespace CmdImpl::Media {

class AddPlaylist : public VCommand
{
public:
    enum { Type = 221 };
    AddPlaylist(const QString& resourceId, const st_PlayListParam& record);
    explicit AddPlaylist(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}, {ArgKind::Child}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    // The new play list (VMediaItemBase*), null when none was made.
    Any result() const override;

    // Runs the command with a fresh resource id for a record the settings
    // dialog wrote (st_PlayListParam::save, Base64); the new play list or null.
    static VMediaItemBase* runForRecordText(const QString& resourceId, const QString& recordText);

private:
    QString m_resourceId;
    st_PlayListParam m_record;
    QImage m_thumbnail;
    VMediaItemBase* m_created = nullptr;
};

// New name, options and entries for the play list of a resource id; a guid
// that names no play list changes nothing.
class PlaylistSetting : public VCommand
{
public:
    enum { Type = 242 };
    PlaylistSetting(const QString& resourceId, const st_PlayListParam& record);
    explicit PlaylistSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}, {ArgKind::Child}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_resourceId;
    st_PlayListParam m_record;
    QImage m_thumbnail;
};

// Fills the play-list hooks of the file item commands.
void installPlayListCommandServices();

}  // namespace CmdImpl::Media
