#pragma once
// Media kinds whose users all share one core (capture devices, streams, clocks
// and other generated pictures), and the kinds whose core is an engine memory
// image fed from the item's current picture.

#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/mediaitembase.h"

#include <QImage>

#include <mutex>

// The engine's request for one picture of a memory image, filled by the item.
struct VMemoryImageRequest
{
    qint64 time1 = 0;
    qint64 time2 = 0;
    const uchar* pixels = nullptr;
    qint32 width = 0;
    qint32 rowLength = 0;  // in pixels
    qint32 height = 0;
    quint8 flag = 0;
    qint32 trailing = 0;
};

class VMemoryImageProducer
{
public:
    virtual ~VMemoryImageProducer() = default;
    // Called on the engine's memory-image thread. The pixels handed out stay
    // valid until the next request to the same producer.
    virtual void produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool flag) = 0;
};

// Runs call(item) on the main thread, queued when called from another thread
// (the engine's thread asks for pictures of items the main thread may delete
// meanwhile), and only when the item still lives when the call arrives: found
// under its guid as the same object. unique: at most one such call of the
// item waits at a time.
template <class Item, class Call>
void onMainThreadWhileAlive(const Item* item, bool unique, Call call)
{
    auto* self = const_cast<Item*>(item);
    const QString guid = self->guid();
    Action action = [self, guid, call] {
        if (VSafeObjectRegistry::instance().find(guid) == static_cast<VSafeObject*>(self))
            call(self);
    };
    if (unique)
        InvokerHelper::instance()->invokeUnique(self, std::move(action));
    else
        InvokerHelper::instance()->invoke(std::move(action));
}

// Fills the request with one frame of width x height pixels (rows without
// padding) that the caller keeps alive until the next request.
void fillFrameRequest(VMemoryImageRequest& request, const uchar* pixels, int width, int height, bool flag);

// Fills the request with a still picture (times 0, flag 1, no end) whose
// pixels the caller keeps alive until the next request.
void fillStillImageRequest(VMemoryImageRequest& request, const QImage& picture);

// Opens a core as an engine memory image named after the medium, of the
// description's size, live, not push mode; 1 when it is no engine file.
int openMemoryImageCore(VEngineObject* core, const st_MediaInfoStru& info);

class VCoreSingleCoreMediaItemBase : public VCoreFileMediaItemBase
{
    Q_OBJECT
public:
    VCoreSingleCoreMediaItemBase(int type, const QString& guid, const QString& name);

    using VMediaItemBase::acquireCore;
    using VMediaItemBase::releaseCore;
    VEngineObject* acquireCore(VCoreMediaUser* user) override;
    void releaseCore(VCoreMediaUser* user, VEngineObject* core) override;

    // The shared core, or null.
    VEngineObject* core() const;
    bool isSingleCore() const override { return true; }
    bool isAlwaysOpen() const override { return m_alwaysOpen; }
    void setAlwaysOpen(bool on);

private:
    bool m_alwaysOpen = false;
};

class VCoreImageMediaItemBase : public VCoreSingleCoreMediaItemBase, public VMemoryImageProducer
{
    Q_OBJECT
public:
    VCoreImageMediaItemBase(int type, const QString& guid, const QString& name);

    int openCore(VEngineObject* core) override;
    virtual bool memoryImageFlag() const { return true; }
    // The picture to hand out now; kinds return a copy of what they drew (the
    // copy shares the pixels, so the main thread may draw the next one meanwhile).
    virtual QImage currentImage(bool flag) const;
    // Pixels of currentImage(), kept alive until the next call; null for no picture.
    const uchar* imageBits(bool flag, int& width, int& height);

    void produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool flag) override;

private:
    std::mutex m_handedMutex;
    QImage m_handed;  // the picture whose pixels the engine holds
};
