#pragma once
// The media item of the library: one per medium the operator added. It owns the
// medium's description record, creates and shares the engine media objects of
// the medium (VCoreMediaCreator), follows the states of the items it observes
// (VCoreMediaUser: split children observe their parent) and is addressed by its
// guid, which is also the record's resource id.

#include "core/datapack.h"
#include "core/pointrect.h"
#include "core/safeobject.h"
#include "engine/playrecords.h"
#include "media/coremedia.h"
#include "media/medialistnode.h"
#include "media/mediainfo.h"

#include <QByteArray>
#include <QColor>
#include <QPixmap>

#include <functional>
#include <memory>

class VMediaGroup;

// The render parameter block of an engine render item (44 bytes, alpha first).
struct VRenderParamBlock
{
    float alpha = 0;
    float values[10] = {};
};
static_assert(sizeof(VRenderParamBlock) == 44);

// Media-type flags of the playable kinds used here.
namespace MediaType {
enum : int {
    Video = 0x1,
    Audio = 0x2,
    Picture = 0x4,
    CaptureCard = 0x20,
    PowerPoint = 0x40,
    NetworkStream = 0x80,
    PlayList = 0x400,
    Word = 0x2000,
    Excel = 0x8000,
    Ndi = 0x800000,
    FileKinds = 0xa047,
    OfficeKinds = 0xa040,
};
}

class VMediaItemBase;

// What the media manager and the command framework provide to media items;
// unset parts are logged and left out.
struct VMediaItemServices
{
    // The play-list items of the library whose entries include the item.
    std::function<QList<VMediaItemBase*>(VMediaItemBase* item)> playlistsHolding;
    // The always-open command (item guid, on).
    std::function<void(const QString& guid, bool on)> setAlwaysOpen;
};
void setMediaItemServices(VMediaItemServices services);
VMediaItemServices mediaItemServices();
// Keeps the item of guid open (or no longer) through the always-open
// command, which peers repeat; unset, it is logged and left out.
void runSetAlwaysOpen(const QString& guid, bool on);

class VMediaItemBase : public VCoreMediaCreator, public VCoreMediaUser, public VSafeObject, public VMediaListNodeItem
{
    Q_OBJECT
public:
    VMediaItemBase(int type, const QString& guid, const QString& name);
    ~VMediaItemBase() override;

    // The creator and user sides have operations of one name; both stay in reach.
    // releaseAllCores is named with its side (VCoreMediaCreator:: or VCoreMediaUser::).
    using VCoreMediaCreator::acquireCore;
    using VCoreMediaUser::acquireCore;
    using VCoreMediaCreator::attachCore;
    using VCoreMediaUser::attachCore;
    using VCoreMediaCreator::releaseCore;
    using VCoreMediaUser::releaseCore;

    // Both sides share one event handler: the creator's own core events and
    // those of the creators this item observes.
    void onCoreEvent(VEngineObject* core, int code) override;
    virtual void notifyUsers(bool first);
    // Looks for the reason a file or stream failed to open and makes it the
    // item's error text; the operation log tells the operator.
    void explainOpenFailure();
    virtual void save(VDataPack node);
    virtual QString path() const { return m_info->path; }
    virtual void splitRange(int& start, int& end) const { start = end = -1; }
    virtual void setPath(const QString& path) { m_info->path = path; }

    void onInitStateChanged(VCoreMediaCreator* creator, int state) override;
    void onSourceStateChanged(VCoreMediaCreator* creator, int state) override;
    bool isSplitChildObserver() const override { return m_splitParent != nullptr; }
    void setGuid(const QString& guid) override;

    st_MediaInfoStru& info() { return *m_info; }
    const st_MediaInfoStru& info() const { return *m_info; }
    int type() const { return m_info->type; }
    QString name() const { return m_info->name; }

    VMediaGroup* group() const { return m_group; }
    void setGroup(VMediaGroup* group) { m_group = group; }
    VMediaGroup* rootGroup() const override;

    QPixmap thumbnail() const { return m_thumbnail; }
    // Where the library's preview of the item stands (ms).
    qint64 previewPosition() const { return m_previewPosition; }
    void setPreviewPosition(qint64 ms) { m_previewPosition = ms; }
    void setThumbnail(const QPixmap& pixmap, bool notify);
    // Asks the thumbnail getter for the item's picture; it arrives later through
    // setThumbnail with notification.
    void loadThumbnail();

    PointRect region() const { return m_info->region; }
    void setRegion(const PointRect& region);
    void rename(const QString& name, bool notify);

    VMediaItemBase* splitParent() const { return m_splitParent; }
    void setSplitParent(VMediaItemBase* parent);
    bool isSplit() const { return m_splitParent != nullptr; }
    bool isSplitChild() const { return m_splitChild; }
    void setSplitChild(bool on) { m_splitChild = on; }
    bool hasSplitChildren() const { return m_hasSplitChildren; }

    // The moving thumbnail of a split source, from the engine's own small
    // pictures of the item's first core: the size they are made at (the
    // engine is told, the buffer made anew), and switching them on (a black
    // picture first, then the engine's newest every interval) or off. Nothing
    // while the item holds no core.
    void setLivePreviewSize(int width, int height);
    void setLivePreview(bool on, int intervalMs);
    bool isLivePreviewOn() const;
    QSize livePreviewSize() const { return QSize(m_livePreviewWidth, m_livePreviewHeight); }

    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);

    const pellumar::PLAY_PROPERTY& defaultPlayProperty() const { return m_defaultPlayProperty; }
    const VRenderParamBlock& renderBlock() const { return m_renderBlock; }
    QString mimeType() const { return m_mimeType; }
    QString iconPath() const { return m_iconPath; }
    QColor kindColor() const { return m_kindColor; }
    // The always-open switch of single-core kinds; false for the others.
    virtual bool isAlwaysOpen() const { return false; }
    // True for kinds whose users all share one core.
    virtual bool isSingleCore() const { return false; }

    QString mediaTypeDisplayText() const;
    // The picture that shows the item's state in lists: the lost-file picture
    // for a missing source, the thumbnail (or the default picture) when ready,
    // the failed picture when failed, else a null picture.
    QPixmap statusPixmap() const;

    // While a project is saved with its media, the project manager rewrites the
    // saved paths of file kinds (relative or absolute form).
    static void setMediaPathTransform(std::function<void(QString& path, QString& referPath)> transform);
    // Runs the transform above on a pair of paths (nothing when none is set).
    static void transformSavedPath(QString& path, QString& referPath);

signals:
    void thumbnailChangedSignal();
    void fileStateChangedSignal();
    void pitureOptChangeSignal(bool);
    void visibleChanged(bool);
    void splitParentChanged();
    void enableChanged(bool);

protected:
    void requestDeletion() override;

    std::shared_ptr<st_MediaInfoStru> m_info;
    pellumar::PLAY_PROPERTY m_defaultPlayProperty;
    VRenderParamBlock m_renderBlock;
    QString m_mimeType;
    QString m_iconPath;
    QColor m_kindColor;
    bool m_firstSizeReport = true;

private:
    // One tick of the live thumbnail: the engine's newest picture becomes the
    // thumbnail, also of the visible split children.
    void refreshLivePreview();

    VMediaItemBase* m_splitParent = nullptr;
    class QTimer* m_livePreviewTimer = nullptr;
    int m_livePreviewWidth = 0;
    int m_livePreviewHeight = 0;
    QByteArray m_livePreviewBuffer;
    VMediaGroup* m_group = nullptr;
    QPixmap m_thumbnail;
    qint64 m_previewPosition = 0;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_splitChild = false;
    bool m_hasSplitChildren = false;
    bool m_explaining = false;
};

// Kinds whose core is an engine media object made for each acquisition.
class VCoreFileMediaItemBase : public VMediaItemBase
{
    Q_OBJECT
public:
    using VMediaItemBase::VMediaItemBase;
    VEngineObject* createCore() override;
    bool closeCore(VEngineObject* core) override;
};
