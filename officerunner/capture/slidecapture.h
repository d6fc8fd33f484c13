#pragma once
// One live slide show: the presentation's own slide show, played by the
// office suite in a window on an X server of the capture's own, copied into
// the frame block of its capture key.
//
// The start (worker thread) starts the X server (Xvfb, one screen of the
// open message's size, reachable only with its cookie), the office suite
// with its windows on it and the bridge to the suite's object API, opens the
// presentation, plays its slide show in the document's window over the whole
// screen, finds that window, takes the part of it that holds the slide's own
// pixels (the capture rectangle, of the slide's aspect),
// makes the block and replies "slidesXwidthXheight" with the key. The slide
// commands go to the show's controller on the worker thread: previous and
// next effect (an animation step, or the slide's transition into the next),
// go to slide. While the capture is shown the runner's 30 ms tick copies the
// window's capture rectangle into the block (through MIT-SHM the X server
// writes it there itself), with the slide number and the taken flag 0;
// while it is hidden nothing is copied. The show loops: next after the last
// slide's last step shows the first, previous before the first shows the
// last.
//
// Thread-safe: the start and the slide commands run on the worker thread, the
// tick, shown, hidden and close on the main thread; the converters hold each
// capture through a shared pointer, so work still queued for a closed capture
// finds it closed rather than gone. Closing ends the suite, the bridge and
// the X server at once, also while the start still waits for them.

#include "officerunner/capture/frameblock.h"
#include "officerunner/capture/windowgrab.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QTemporaryDir;
class VOfficeConverterBase;

namespace OfficeConversion {
class OfficeSession;
}
namespace OstPlatform {
class PrivateXServer;
}

// The part of the show's window (of the given size) that holds the slide's
// own pixels, the slide's size in 1/100 mm: the office suite's show scales the
// slide to the window's width or height keeping its aspect, centres it, and
// draws it one pixel narrower and lower than that; its background falls short
// of the slide's right and bottom edges by about half a millimetre, where the
// show leaves a white and a black line. Those lines and the window's black
// border are outside the rectangle. The whole window when a slide side is 0 or
// less.
QRect shownSlideRect(QSize window, QSize slide);

class VSlideCapture : public std::enable_shared_from_this<VSlideCapture>
{
public:
    // The document, the capture key and the screen size of the open message.
    VSlideCapture(const QString& path, const QString& key, int screenWidth, int screenHeight);
    ~VSlideCapture();
    VSlideCapture(const VSlideCapture&) = delete;
    VSlideCapture& operator=(const VSlideCapture&) = delete;

    // Worker thread: opens the show and replies once through replier, with
    // the capture key whatever the outcome (the office server matches the
    // reply to its request by that key). True when the show runs.
    bool start(VOfficeConverterBase* replier);

    // Worker thread: 2 previous, 3 next, 4 go to the slide in value
    // (1-based; outside the show it is ignored). Ignored before the start.
    void move(int type, const QVariant& value);
    // Main thread: shown (frames are written again, a new one at the next
    // tick) and hidden (nothing is written).
    void setShown(bool shown);
    bool isShown() const;
    // Main thread, every 30 ms while a capture is shown: copies the show's
    // picture into the block.
    void tick();

    // Any thread: nothing is written any more, the block is released, and
    // the suite, the bridge and the X server of this capture end.
    void close();
    bool isClosed() const;
    // Any thread: ends the processes this capture started (by their pids).
    void stopOwnProcesses();

    QString key() const { return m_key; }
    // The capture rectangle within the screen; empty before the start.
    QRect captureRect() const;
    int slideCount() const;


private:
    // Worker thread: one request to the show's bridge; logs a failure, and
    // gives its words in error when asked.
    std::optional<QJsonObject> call(const QJsonObject& request, int timeoutMs, QString* error = nullptr);
    // Worker thread: the slide the show is on, as the bridge answered.
    void follow(const std::optional<QJsonObject>& answer);
    // Worker thread: asks the show for its slide.
    void queryPosition();

    const QString m_path;
    const QString m_key;
    const QSize m_screen;

    // Made on the worker thread while the lock is held; deleted with the
    // capture. Ended (not deleted) by close() from any thread.
    std::unique_ptr<QTemporaryDir> m_work;
    std::shared_ptr<OstPlatform::PrivateXServer> m_xserver;
    std::shared_ptr<OfficeConversion::OfficeSession> m_session;

    mutable QMutex m_lock;  // everything below
    VWindowGrab m_grab;
    VFrameBlock m_block;
    QRect m_rect;
    int m_slides = 0;
    int m_current = 0;
    QElapsedTimer m_sinceQuery;  // the last slide query, for the tick
    std::atomic<bool> m_queryPending{false};  // (no lock) a slide query waits on the worker
    bool m_ready = false;
    bool m_shown = false;
    bool m_closed = false;
    bool m_copyFailing = false;  // the last copy of the window failed (logged once)
};
