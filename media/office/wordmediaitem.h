#pragma once
// A text document (media kind 8192): the runner converts it to page pictures
// "1.png", "2.png", … with "done.txt" in the item's folder of the media file
// cache; the item shows them as pages with the 2 s cross-fade. An unchanged
// document opens from the cache without the runner.

#include "media/office/officemedia.h"

#include <QSharedPointer>

class VOfficeClient;

class VWordImageMediaItem final : public VOfficeMedia
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 8192;

    VWordImageMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs);
    ~VWordImageMediaItem() override;

    bool openDocument() override;
    int pageCount() const override;
    void showSettings(QWidget* parent) override;
    QImage currentImage(bool force) const override;
    // Reads the first page's size and ends the opening (ready, or failed when
    // it cannot be read after a few tries); false when it failed at once.
    bool loadFirstPage();

private:
    bool loadFirstPage(int opening, int triesLeft);

    struct Private;
    std::unique_ptr<Private> d;
};
