#include "core/sharedimage.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct SharedImageCache
{
    QMutex mutex;
    QHash<QString, std::weak_ptr<const QImage>> images;
};

SharedImageCache& cache()
{
    // Never destroyed: holders may let their pictures go during process exit.
    static SharedImageCache* instance = new SharedImageCache;
    return *instance;
}

}  // namespace

std::shared_ptr<const QImage> loadSharedImage(const QString& path)
{
    SharedImageCache& c = cache();
    QMutexLocker lock(&c.mutex);
    if (std::shared_ptr<const QImage> held = c.images.value(path).lock())
        return held;
    std::shared_ptr<const QImage> image(new QImage(path), [path](const QImage* released) {
        SharedImageCache& owner = cache();
        {
            QMutexLocker releaseLock(&owner.mutex);
            // Only the entry of this image goes: a newer one for the path stays.
            auto it = owner.images.find(path);
            if (it != owner.images.end() && it->expired())
                owner.images.erase(it);
        }
        delete released;
    });
    c.images.insert(path, image);
    return image;
}
