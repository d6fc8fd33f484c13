#pragma once
// A presentation (media kind 64), shown in one of two modes. Picture mode:
// the runner exports every slide as "1.png", "2.png", … with "done.txt" into
// the item's folder of the media file cache and the item shows them as pages
// with the 2 s cross-fade. Live mode: the runner plays the presentation as a
// slide show and writes its frames into a shared-memory block named by the
// capture key; page commands go to the runner and the page follows the
// slide the show reports.

#include "media/office/officemedia.h"

#include <QSharedPointer>

class VOfficeClient;
class VOfficeServer;

class VPowerPointMediaItem final : public VOfficeMedia
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 64;

    VPowerPointMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs);
    ~VPowerPointMediaItem() override;

    bool openDocument() override;
    void readExtra(QDataStream& stream) override;
    void writeExtra(QDataStream& stream) override;
    int pageCount() const override;
    // Picture mode: the slide pictures' size. Live mode: that of the slide
    // pictures the media cache holds for the document, else the show's slide
    // at the size of the screen it is shown for (the copied frame is the
    // slide without the edge the show leaves, not the document's size).
    QSize documentResolution() const override;
    void setPage(int page) override;
    void previousPage() override;
    void nextPage() override;
    void showSettings(QWidget* parent) override;
    void setShown(bool shown) override;
    QImage currentImage(bool force) const override;
    void produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool flag) override;

    bool loadFirstPage();
    void setImageMode(bool imageMode);
    bool isImageMode() const;
    void reopen();

    // The item's current request to the office server; null before an opening.
    QSharedPointer<VOfficeClient> officeClient() const;
    // The live show's shared-memory key; empty in picture mode.
    QString captureKey() const;
    // Bytes held for the live show's frames (0 until a valid capture reply).
    qsizetype frameBufferBytes() const;

protected:
    void customEvent(QEvent* event) override;

private:
    bool onCaptureReply(bool success, const QString& reason);
    void onRunnerLost();
    // Closes the current request and opens the document again (init state 2 set).
    void openAgain();
    // The live show's newest frame from the shared block, or null for none.
    const uchar* pullFrame(bool force, int& width, int& height);

    struct Private;
    std::unique_ptr<Private> d;
};
