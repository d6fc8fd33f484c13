#pragma once
// The file item classes the program manager makes for the media kinds: the
// single-media item and the kinds that follow their media in their own way.

#include "model/programfileitem.h"
#include "model/programmanager.h"

// One engine media object, restarted from its beginning (frame-aligned) when
// it plays again after it completed.
class VProgramSingleFileItem : public VProgramFileItemBase
{
    Q_OBJECT
public:
    VProgramSingleFileItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                           VExpiredObjContainer* container = nullptr);

    bool play(qint64 time) override;
    void setAudioEnabled(bool on, bool notify) override;
    void setState(int status) override;

    // Seeks a video or audio item to the media's default in point, when above 0.
    void seekToMediaIn();
    // A picture switched to or from its reduced copy: the engine media reopens.
    void reloadCreatorMedia(VCoreMediaCreator* creator) override;

private:
    void restartFromBeginning();

    bool m_restartPending = false;
};

// The virtual kind for screen media: always counts as loaded.
class VProgramVirtualFileItem : public VProgramSingleFileItem
{
    Q_OBJECT
public:
    using VProgramSingleFileItem::VProgramSingleFileItem;
    bool isLoaded() override { return true; }
};

// A play list: its status, position and duration are the engine play list's.
class VPlayListFileItem : public VProgramSingleFileItem
{
    Q_OBJECT
public:
    VPlayListFileItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                      VExpiredObjContainer* container = nullptr);

    void mediaInfoChanged() override;
    void onMediaOpened() override;
    bool isLoaded() override { return true; }
    void setState(int status) override;
    qint64 playDuration() const override;
    qint64 position() override;
    // Play, pause and seek (a list time) steer the engine play list.
    bool play(qint64 time) override;
    bool pause(qint64 time) override;
    bool seek(qint64 position, qint64 time) override;

private:
    // The engine play list of the item; null when its engine object is none.
    VEngineObject* enginePlayList() const;
};

// The item of the class for a media kind (the program manager's default maker).
VProgramFileItemBase* makeFileItemOfClass(E_FileItemClass cls, const QString& guid, VMediaItemBase* media,
                                          VProgramItem* program, VExpiredObjContainer* container);
