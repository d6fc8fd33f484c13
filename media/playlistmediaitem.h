#pragma once
// The play list of the library: a media item that plays other media items of
// the library one after another, each for a fixed play time, as one source on
// a layer. Its engine media is an engine play list with one fixed-length entry
// per entry of the list, made for each user that asks. The list observes the
// media items of its entries and turns missing when one of them is missing or
// failed.

#include "media/mediaitembase.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QReadWriteLock>

#include <memory>

// The play-list record: the base record, the two play options and the entries.
struct st_PlayListParam final : st_MediaInfoStru
{
    struct _PlayItemInfo
    {
        // The live media item of the entry; null when it is gone or unknown.
        QPointer<VMediaItemBase> media;
        QString resourceid;
        QString path;
        qint64 playTime = 0;  // ms

        // One "file" node; false (nothing written) without a live media item.
        bool save(VDataPack node) const;
        void load(const VDataPack& node);
    };

    bool matchingSystemTime = false;
    bool useSamePlayTime = false;
    QList<_PlayItemInfo> entries;

    // The base keys, the two options, then one "file" child per entry with a
    // live media item.
    void save(VDataPack node) const override;
    // The base keys, every child as one entry (whatever its name), the options.
    void load(const VDataPack& node) override;
};

class VPlayListMediaItem : public VMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = MediaType::PlayList;
    using Entry = st_PlayListParam::_PlayItemInfo;
    using EntryPtr = std::shared_ptr<Entry>;

    VPlayListMediaItem(const QString& resourceId, const QString& name);
    ~VPlayListMediaItem() override;

    // Appends an entry for media playing playTime ms (cut to whole seconds).
    // A media item still opening is waited for, at most entryOpenWaitMs; one
    // that goes away meanwhile adds nothing.
    void addEntry(VMediaItemBase* media, qint64 playTime);
    // Takes the record's name, options and entries in place of the current ones.
    void setParam(const st_PlayListParam& param);
    // The list's record as the settings dialog and the commands carry it.
    st_PlayListParam param() const;

    // Missing (6) when an entry's medium is missing or failed, else present (7).
    void updateSourceState();

    bool matchingSystemTime() const { return m_matchingSystemTime; }
    void setMatchingSystemTime(bool on) { m_matchingSystemTime = on; }
    bool useSamePlayTime() const { return m_useSamePlayTime; }
    void setUseSamePlayTime(bool on) { m_useSamePlayTime = on; }

    // ---- entries (any thread) ----
    QList<EntryPtr> entries() const;
    int entryCount() const;
    // Whether some entry's media item is alive and of a known kind.
    bool hasValidEntry() const;
    bool hasPlayableEntry() const { return hasValidEntry(); }
    // The index of the entry that plays at time ms of the list (the last one
    // past the end); -1 without entries.
    int entryIndexAt(qint64 timeMs) const;
    // base plus the play times of the first count entries that are playable.
    qint64 playTimeBefore(int count, qint64 base) const;
    // The sum of the entries' play times (ms).
    qint64 totalPlayTime() const { return m_info->duration; }

    // Whether the engine play list has no entry files (or is not this list's).
    bool isCoreEmpty(VEngineObject* core) const;
    // The entry the engine play list plays now; -1 when none.
    int currentEntry(VEngineObject* core) const;

    // The collage of the entries' cached thumbnails (waits a bounded time for
    // missing ones); null without entries.
    static QPixmap playListThumbnail(const st_PlayListParam& param);
    void refreshThumbnail();

    void save(VDataPack node) override;

    VEngineObject* createCore() override;
    int openCore(VEngineObject* core) override;
    bool closeCore(VEngineObject* core) override;

    void onInitStateChanged(VCoreMediaCreator* creator, int state) override;
    void onSourceStateChanged(VCoreMediaCreator* creator, int state) override;
    void onCoreEvent(VEngineObject* core, int code) override;

    // How long addEntry waits for an opening medium.
    static int entryOpenWaitMs();
    static void setEntryOpenWaitMs(int ms);

signals:
    // The entries, name or options changed (setParam).
    void entriesChanged();

private:
    void clearEntries();

    mutable QMutex m_entriesMutex;
    QList<EntryPtr> m_entries;
    bool m_matchingSystemTime = false;
    bool m_useSamePlayTime = false;
    mutable QReadWriteLock m_coreFilesLock;
    QMap<VEngineObject*, QList<VEngineObject*>> m_coreFiles;
};

// The record as a command argument (a child node of the pack).
inline void packRecord(const st_PlayListParam& record, VDataPack& node)
{
    record.save(node);
}
inline void unpackRecord(st_PlayListParam& record, const VDataPack& node)
{
    record.load(node);
}
