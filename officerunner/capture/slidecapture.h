#pragma once
// One live slide show: a presentation played slide by slide into the frame
// block of its capture key.
//
// The start (worker thread) exports the presentation to PDF with the office
// suite (private profile, macros off, its own process group), narrows the
// screen size of the open message to the slide's aspect, makes the block and
// draws the first slide; it then replies "slidesXwidthXheight" with the key.
// The slide commands previous, next and go-to draw the new slide on the worker
// thread; while the capture is shown the runner's 30 ms tick writes each new
// picture into the block (with the slide number and the taken flag 0), and
// while it is hidden nothing is written. The show loops: next after the last
// slide shows the first, previous before the first shows the last.
//
// Thread-safe: the start and the slide commands run on the worker thread, the
// tick, shown, hidden and close on the main thread; the converters hold each
// capture through a shared pointer, so work still queued for a closed capture
// finds it closed rather than gone.

#include "officerunner/capture/frameblock.h"

#include <QImage>
#include <QMutex>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QTemporaryDir;
class VOfficeConverterBase;

namespace Poppler {
class Document;
}

// The part of a screen of the given size that a slide of the given size (in
// points) fills: the side that would stretch the slide is cut evenly on both
// ends, each cut a whole number of pixels. The whole screen when a slide side
// is 0.01 or less.
QRect narrowedCaptureRect(QSize screen, QSizeF slide);

class VSlideCapture
{
public:
    // The document, the capture key and the screen size of the open message.
    VSlideCapture(const QString& path, const QString& key, int screenWidth, int screenHeight);
    ~VSlideCapture();
    VSlideCapture(const VSlideCapture&) = delete;
    VSlideCapture& operator=(const VSlideCapture&) = delete;

    // Worker thread: opens the show and replies once through replier (the
    // capture key with every reply but the one for a missing office suite).
    // True when the show runs.
    bool start(VOfficeConverterBase* replier);

    // Worker thread: 2 previous, 3 next, 4 go to the slide in value
    // (1-based; outside the show it is ignored). Ignored before the start.
    void move(int type, const QVariant& value);
    // Main thread: shown (frames are written again, a new one at the next
    // tick) and hidden (nothing is written).
    void setShown(bool shown);
    bool isShown() const;
    // Main thread, every 30 ms while a capture is shown: writes the picture
    // drawn since the last write, if any.
    void tick();

    // Any thread: nothing is written any more, the block is released; a start
    // still exporting is stopped by stopOwnProcesses on the worker thread.
    void close();
    bool isClosed() const;
    // Worker thread: stops the office suite this capture started (its process
    // group, by pid) when its export still runs.
    void stopOwnProcesses();

    QString key() const { return m_key; }
    // The capture rectangle within the screen; empty before the start.
    QRect captureRect() const;
    int slideCount() const;

private:
    // Worker thread: draws slide number (1-based) and hands it to the tick.
    bool showSlide(int number);

    const QString m_path;
    const QString m_key;
    const QSize m_screen;

    // Worker thread only: the exported presentation and its renderer.
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<Poppler::Document> m_document;

    mutable QMutex m_lock;  // everything below
    QList<std::function<void()>> m_stopExport;
    VFrameBlock m_block;
    QRect m_rect;
    int m_slides = 0;
    int m_current = 0;
    QImage m_picture;      // the current slide, drawn into the capture size
    bool m_pending = false;  // m_picture not yet written
    bool m_ready = false;
    bool m_shown = false;
    bool m_closed = false;
};
