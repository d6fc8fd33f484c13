#pragma once
// A still picture of the library. Besides its source file it can show a
// reduced copy made by the picture optimisation; the copy's path and the
// switch between the two travel with the item's record.

#include "media/filemediaitem.h"

#include <QMutex>

struct st_ImageMediaStru final : st_MediaInfoStru
{
    bool bPictureOpt = false;
    QString pictureOptPath;

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
};

class VImageMediaItem : public VFileMediaItem
{
    Q_OBJECT
public:
    VImageMediaItem(const QString& guid, const QString& path);

    // Whether the item shows its optimised copy.
    bool isPictureOptimized() const { return m_optimized.loadAcquire() != 0; }
    // Stores the flag only (no reopen, no signal).
    void setPictureOptFlag(bool on);
    QString optimizedPath() const;
    void setOptimizedPath(const QString& path);
    // Switches between the optimised copy and the source file; the users'
    // media are reopened so that they show the other file. Main thread.
    void setPictureOptimized(bool on);

    // The size the copy was made at (the library re-makes it at this size).
    int optimizeWidth() const { return m_optimizeWidth; }
    int optimizeHeight() const { return m_optimizeHeight; }
    void setOptimizeSize(int width, int height)
    {
        m_optimizeWidth = width;
        m_optimizeHeight = height;
    }

    // The file the engine opens now: the copy while it is switched on and
    // exists, else the source file.
    QString shownFile() const;

    int openCore(VEngineObject* core) override;
    void save(VDataPack node) override;

protected:
    ProbeFn makeProbe() override;

private:
    std::shared_ptr<st_ImageMediaStru> m_imageInfo;
    mutable QMutex m_pathMutex;
    QString m_optimizedPath;
    QAtomicInt m_optimized{0};
    int m_optimizeWidth = 0;
    int m_optimizeHeight = 0;
};

// What the library needs to run for pictures: the command that has a
// picture's reduced copy made (item guid, width, height).
struct VImageItemServices
{
    std::function<void(const QString& guid, int width, int height)> optimizeOneImage;
};
void setImageItemServices(VImageItemServices services);
VImageItemServices imageItemServices();

// The creator of pictures from a saved "file" node.
VMediaItemBase* createImageMediaItem(VDataPack node);
