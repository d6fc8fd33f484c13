/*
 * Lets the users of an item share one engine core, and gives the engine pictures for items whose
 * core is a memory image. The first acquireCore() creates and registers the core; later ones
 * reopen it and add their user to its list in m_cores. The last releaseCore() closes it, unless
 * the item is always open and of a kind that allows this. For memory images produceMemoryImage()
 * hands out the current picture once the item is ready, and a fixed fail picture in any other
 * state.
 */
#include "media/corebases.h"

#include "media/mediaengine.h"


namespace {

// Bit masks tested with & against the item's type. They differ only in NetworkStream (0x80): such
// a core can stay open without users but is not paused before it closes.
constexpr int kKeepOpenKinds = MediaType::CaptureCard | MediaType::NetworkStream | MediaType::Ndi;  // 0x8000a0
constexpr int kPauseBeforeCloseKinds = MediaType::CaptureCard | MediaType::Ndi;                     // 0x800020

// A user that only exists to open or close an unused single core.
class TemporaryUser : public VCoreMediaUser
{
};

} // namespace

VCoreSingleCoreMediaItemBase::VCoreSingleCoreMediaItemBase(int type, const QString& guid, const QString& name)
    : VCoreFileMediaItemBase(type, guid, name)
{
    m_info->duration = 60000;
    m_defaultPlayProperty.llPlayTime = 60000;
    m_iconPath.clear();
    m_renderBlock.alpha = 1.0f;
}

VEngineObject* VCoreSingleCoreMediaItemBase::core() const
{
    QReadLocker locker(&m_lock);
    return m_cores.empty() ? nullptr : m_cores.begin()->first;
}

VEngineObject* VCoreSingleCoreMediaItemBase::acquireCore(VCoreMediaUser* user)
{
    if (!user)
        return nullptr;
    // core() takes and drops the read lock itself; m_lock is not recursive, so the write lock may
    // only be taken after it returns.
    if (VEngineObject* existing = core()) {
        openCore(existing);
        QWriteLocker locker(&m_lock);
        m_cores[existing].append(user);
        return existing;
    }
    VEngineObject* made = createCore();
    if (!made)
        return nullptr;
    {
        QWriteLocker locker(&m_lock);
        m_cores[made].append(user);
    }
    VCoreRegistry::instance().registerCore(made, this);
    return made;
}

void VCoreSingleCoreMediaItemBase::releaseCore(VCoreMediaUser* user, VEngineObject* core)
{
    if (!user || !core)
        return;
    bool close = false;
    {
        QWriteLocker locker(&m_lock);
        auto it = m_cores.find(core);
        if (it == m_cores.end())
            return;
        it->second.removeOne(user);
        if (!it->second.isEmpty())
            return;
        // The entry stays with an empty list, so core() still finds it and the next acquireCore()
        // reopens the same core instead of making one.
        if (m_alwaysOpen && (m_info->type & kKeepOpenKinds))
            return;  // kept open with no user
        if (m_info->type & kPauseBeforeCloseKinds)
            if (auto* engine = VMediaEngine::current())
                engine->pause(core, 0);
        m_cores.erase(it);
        VCoreRegistry::instance().unregisterCore(core);
        close = true;
    }
    if (close)
        closeCore(core);
}

void VCoreSingleCoreMediaItemBase::setAlwaysOpen(bool on)
{
    if (on == m_alwaysOpen)
        return;
    // Set first because releaseCore() reads it: the temporary user below then leaves the core open
    // for the kinds in kKeepOpenKinds, while for other kinds it is closed again and core() is null
    // further down.
    m_alwaysOpen = on;
    if (!hasUsers()) {
        if (on) {
            TemporaryUser user;
            user.acquireCore(this);
            user.releaseAllCores();
        } else {
            // With no users, what can be left is a core kept open with an empty list; the base
            // forgets and closes it.
            VCoreMediaCreator::releaseAllCores();
        }
    }
    if (VEngineObject* c = core())
        if (auto* engine = VMediaEngine::current())
            engine->setKeepOpen(c, on);
}

// ---- memory images -------------------------------------------------------------

VCoreImageMediaItemBase::VCoreImageMediaItemBase(int type, const QString& guid, const QString& name)
    : VCoreSingleCoreMediaItemBase(type, guid, name)
{
}

void fillFrameRequest(VMemoryImageRequest& request, const uchar* pixels, int width, int height, bool flag)
{
    request.time1 = request.time2 = 0;
    request.width = width;
    request.height = height;
    // Counted in pixels, not bytes: a 32-bit picture 1920 wide gives 1920, not 7680.
    request.rowLength = width;
    request.flag = flag;
    request.trailing = 0;
    request.pixels = pixels;
}

void fillStillImageRequest(VMemoryImageRequest& request, const QImage& picture)
{
    fillFrameRequest(request, picture.constBits(), picture.width(), picture.height(), true);
}

int openMemoryImageCore(VEngineObject* core, const st_MediaInfoStru& info)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    return engine->openMemoryImage(core, info.name, info.width, info.height, 1, 0);
}

int VCoreImageMediaItemBase::openCore(VEngineObject* core)
{
    return openMemoryImageCore(core, *m_info);
}

QImage VCoreImageMediaItemBase::currentImage(bool) const
{
    // A null picture makes imageBits() return null, and a ready item then leaves the engine's
    // request as it came.
    static const QImage empty;
    return empty;
}

const uchar* VCoreImageMediaItemBase::imageBits(bool flag, int& width, int& height)
{
    QImage image = currentImage(flag);
    if (image.isNull())
        return nullptr;
    std::lock_guard<std::mutex> locker(m_handedMutex);
    // Holding the picture keeps its pixels valid for the engine whatever the
    // main thread draws meanwhile; the previous picture is let go only now.
    m_handed = image;
    width = m_handed.width();
    height = m_handed.height();
    // constBits() does not detach, so this points at the very pixels m_handed shares; bits() could
    // copy them first.
    return m_handed.constBits();
}

namespace {

const QImage& openFailPicture()
{
    // Built once, on first use, and kept, so its pixels outlast the request. ARGB32 takes four
    // bytes a pixel, so rows need no padding and the width can serve as row length.
    static const QImage picture = [] {
        QImage image(QStringLiteral(":/public/Resources/public/openfail.png"));
        if (image.isNull()) {
            // Without the picture the engine still gets a valid (black) frame.
            image = QImage(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::black);
        }
        return image.convertToFormat(QImage::Format_ARGB32);
    }();
    return picture;
}

} // namespace

void VCoreImageMediaItemBase::produceMemoryImage(VEngineObject*, VMemoryImageRequest& request, bool flag)
{
    if (initState() == InitReady) {
        int width = request.width, height = request.height;
        const uchar* pixels = imageBits(flag, width, height);
        if (pixels)
            fillFrameRequest(request, pixels, width, height, memoryImageFlag());
        return;
    }
    fillStillImageRequest(request, openFailPicture());
}
