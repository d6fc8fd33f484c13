#pragma once
// The web page of the library: the item owns an embedded browser, kept alive
// off screen, whose page it renders into a picture that the engine shows as a
// memory image. The page's address is the item's path, its title the item's
// name and its icon the item's small icon; the browser's own state is saved
// with the item as Base64 text ("browserStream").
//
// Each picture request of the engine (on its memory-image thread) asks the
// main thread for one render of the page, coalesced per item, and hands out
// the frame rendered before; the item's size follows the browser view's.
#include "media/corebases.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <mutex>

class VBrowserView;

class QTimer;

class VBrowserMediaItem final : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 4096;
    // How long a picture request waits (ms): about 33 pictures a second at most.
    static constexpr int kPaceMs = 30;
    static constexpr int kIconSide = 15;
    // A page loaded in a browser off screen (a project opened or recovered)
    // is painted a moment after its load ends: until the thumbnail shows more
    // than one colour it is rendered again this often, so many times.
    static constexpr int kThumbnailRetryMs = 500;
    static constexpr int kThumbnailTries = 20;

    // Takes the browser (deleted with the item); named after its page title.
    VBrowserMediaItem(const QString& resourceId, VBrowserView* browser);
    ~VBrowserMediaItem() override;

    VBrowserView* browser() const { return m_browser; }
    // Binds a browser, also in place of the current one, which the caller
    // then disposes of. Its view's size becomes the item's size.
    void setBrowser(VBrowserView* browser);
    // Renders the page at the item's size into the thumbnail; true when the
    // picture holds more than one colour (the page has been painted).
    bool updateThumbnail();
    // The page icon, 15 x 15; null when the page has none.
    QPixmap pageIcon() const { return m_pageIcon; }
    // The name the page gives the item: its title without surrounding blanks,
    // or tr("Loading") while it has none.
    QString pageName() const;

    // The address without user-info and the browser's state as Base64 text.
    void save(VDataPack node) override;
    // The browser's current address, without user-info.
    QString path() const override;
    // Opens the address (taken as typed input) when it is http or https;
    // anything else is refused and logged.
    void setPath(const QString& path) override;
    QImage currentImage(bool flag) const override;

    // Main thread: renders the page into the next frame and names the item
    // after the page's title.
    void refreshFrame();

private slots:
    void onLoadFinished(bool ok);
    void onIconChanged(const QIcon& icon);

private:
    // Queues a render on the main thread, at most one pending per item.
    void requestRefresh() const;
    // Main thread: the size the engine now gets becomes the item's, and the
    // users hear of it.
    void applyDeliveredSize(const QSize& size);
    void setPageIcon(const QIcon& icon);
    // Renders the thumbnail again until the page shows, within kThumbnailTries.
    void thumbnailUntilPainted();

    VBrowserView* m_browser = nullptr;
    QTimer* m_thumbnailTimer = nullptr;
    int m_thumbnailTries = 0;
    QPixmap m_pageIcon;
    mutable std::mutex m_frameMutex;  // guards the two frames below
    QImage m_rendered;            // what the page view last painted
    mutable QImage m_delivered;   // what the engine last received
};

// The creator of web pages from a saved "file" node: the browser is rebuilt
// from "browserStream" and "path" (only an http or https address is opened; a
// state past WebAddress::kMaxStateBytes is not read), the saved name kept.
VMediaItemBase* createBrowserMediaItem(VDataPack node);
