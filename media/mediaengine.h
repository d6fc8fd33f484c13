#pragma once
// What media items and the file items that show them need of the playback
// engine: creating, opening and closing engine media objects ("cores"), moving
// them and reading their video size. The engine binding installs the real one;
// tests install a stand-in. Engine objects stay opaque handles here.

#include "engine/playrecords.h"

#include <QRect>
#include <QString>
#include <QtGlobal>

struct VEngineObject;

// The payload of 1614: one play status of an engine media object, posted by
// the engine binding.
struct _PlayEventCode_Stru
{
    void* core = nullptr;
    qint32 code = 0;
    qint64 value = 0;
    // The registration of the core the report was addressed to (see
    // VCoreRegistry::serialOf); 0 for a report not tied to one.
    quint64 serial = 0;
};

// The payload of 1615: a copy of the engine's play-list event, owned by the receiver.
struct _PlaylistEventStru
{
    quint32 code = 0;
    quint32 reserved1 = 0;
    void* playlist = nullptr;  // the engine play-list object (the core)
    quint32 entryId = 0;       // 0 when the event concerns no entry; read as signed
    quint32 reserved2 = 0;
};
static_assert(sizeof(_PlaylistEventStru) == 24, "the engine's play-list event record");

class VMediaEngine
{
public:
    virtual ~VMediaEngine() = default;

    // The installed engine, or null when there is none.
    static VMediaEngine* current();
    static void install(VMediaEngine* engine);

    // A new media object with one reference for the caller; null when refused.
    virtual VEngineObject* createFile() = 0;
    // Closes the object and drops the engine's own reference to it.
    virtual void closeFile(VEngineObject* file) = 0;
    virtual void removeFile(VEngineObject* file) = 0;
    virtual void release(VEngineObject* file) = 0;
    // True when the object is a media file object (the only kind opened here).
    virtual bool isFile(VEngineObject* object) = 0;
    // Negative on failure. The open result arrives later as a play status event.
    virtual int openFile(VEngineObject* file, const QString& path) = 0;
    virtual int play(VEngineObject* file, qint64 time) = 0;
    virtual int pause(VEngineObject* file, qint64 time) = 0;
    virtual int seek(VEngineObject* file, qint64 position, qint64 time) = 0;
    virtual int playStatus(VEngineObject* file) = 0;
    // Negative when no position is known.
    virtual int currentPosition(VEngineObject* file, qint64& position) = 0;
    virtual int setVolume(VEngineObject* file, int volume) = 0;
    virtual int enableStream(VEngineObject* file, bool video, bool audio) = 0;
    // Opens the object as a memory image that the engine fills by asking the
    // item's image producer for pictures.
    virtual int openMemoryImage(VEngineObject* file, const QString& name, int width, int height, int live,
                                int pushMode) = 0;
    // Opens the object as a grab of a region of the screen (window 0: the whole
    // desktop) at fps pictures a second. Negative when the engine has no grabber.
    virtual int openScreenCapture(VEngineObject* file, const QString& name, quintptr window, const QRect& region,
                                  int fps)
    {
        Q_UNUSED(file);
        Q_UNUSED(name);
        Q_UNUSED(window);
        Q_UNUSED(region);
        Q_UNUSED(fps);
        return -1;
    }
    // Keeps the medium open while no render item needs it.
    virtual int setKeepOpen(VEngineObject* file, bool on) = 0;
    // The engine's own small pictures of a file as it plays (a live thumbnail):
    // their size, whether the engine makes them, and the oldest one made
    // (width x height x 4 bytes, premultiplied ARGB; false when none waits).
    // An engine without them answers negative and false.
    virtual int setRealThumbnailSize(VEngineObject* file, int width, int height)
    {
        Q_UNUSED(file);
        Q_UNUSED(width);
        Q_UNUSED(height);
        return -1;
    }
    virtual int enableRealThumbnail(VEngineObject* file, bool on)
    {
        Q_UNUSED(file);
        Q_UNUSED(on);
        return -1;
    }
    virtual bool takeRealThumbnail(VEngineObject* file, uchar* pixels, int bytes)
    {
        Q_UNUSED(file);
        Q_UNUSED(pixels);
        Q_UNUSED(bytes);
        return false;
    }
    // Negative for an object without video; the aspect is the sample aspect.
    virtual int videoInfo(VEngineObject* file, int& width, int& height, float& aspect) = 0;
    // Whether the medium is loaded (loaded non-zero); negative when the engine cannot tell.
    virtual int isLoaded(VEngineObject* file, int& loaded) = 0;

    // Developer views of the media objects in use (the output debug window).
    // The file object a media object plays now: the object itself when it is a
    // file, the entry now playing when it is a play list; null for anything
    // else and for a play list without a current entry. No reference is added.
    virtual VEngineObject* playingFile(VEngineObject* media) = 0;
    // One more reference to a file object, given back with release().
    virtual void retain(VEngineObject* file) = 0;
    // The engine's status text of a file object (empty while the file is not
    // open); false when the engine cannot answer, text then untouched.
    virtual bool statusText(VEngineObject* file, QString& text) = 0;
};
