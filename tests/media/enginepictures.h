#pragma once
// The engine's memory-image thread in the race tests of the generated kinds.
// The engine asks an item for its next picture on a thread of its own (not a
// Qt thread) and copies the pixels after the call returned; here a thread
// does the same and sorts every picture by the look it shows. The main
// thread meanwhile changes the item's settings between looks that give
// pictures told apart at a glance (other colours, another size). A picture
// that shows no look, or more than one, is torn: part of it was made from
// one state of the settings and part from another. The first torn picture is
// saved into the build folder.

#include "media/corebases.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace EnginePictures {

// What a look's pictures are: their size (width or height 0: any), and a
// test of their pixels.
struct Look
{
    std::string name;
    QSize size;
    std::function<bool(const QImage&)> pixels;

    bool shows(const QImage& picture) const
    {
        if (size.width() > 0 && picture.width() != size.width())
            return false;
        if (size.height() > 0 && picture.height() != size.height())
            return false;
        return pixels(picture);
    }
};

// Every pixel opaque and a blend of the background and the text colour (each
// channel between the two, as on anti-aliased edges); with showingBoth, there
// are pixels of both colours too.
inline bool blendOf(const QImage& picture, const QColor& background, const QColor& text, bool showingBoth = true,
                    int tolerance = 3)
{
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    auto between = [tolerance](int value, int a, int b) {
        return value >= qMin(a, b) - tolerance && value <= qMax(a, b) + tolerance;
    };
    auto near = [tolerance](QRgb pixel, const QColor& c) {
        return qAbs(qRed(pixel) - c.red()) <= 4 * tolerance && qAbs(qGreen(pixel) - c.green()) <= 4 * tolerance &&
               qAbs(qBlue(pixel) - c.blue()) <= 4 * tolerance;
    };
    bool sawBackground = false, sawText = false;
    for (int y = 0; y < p.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) < 255 - tolerance || !between(qRed(pixel), background.red(), text.red()) ||
                !between(qGreen(pixel), background.green(), text.green()) ||
                !between(qBlue(pixel), background.blue(), text.blue()))
                return false;
            sawBackground = sawBackground || near(pixel, background);
            sawText = sawText || near(pixel, text);
        }
    }
    return !showingBoth || (sawBackground && sawText);
}

// Every pixel in one channel family: no pixel has more than a trace of the
// channels left out (red, green, blue as 0xRRGGBB flags), and some pixel shows
// the family strongly.
inline bool onlyChannels(const QImage& picture, QRgb family, int tolerance = 3)
{
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    const int want[3] = {qRed(family), qGreen(family), qBlue(family)};
    bool strong = false;
    for (int y = 0; y < p.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            const int channel[3] = {qRed(row[x]), qGreen(row[x]), qBlue(row[x])};
            for (int c = 0; c < 3; ++c) {
                if (!want[c] && channel[c] > tolerance)
                    return false;
                strong = strong || (want[c] && channel[c] > 160);
            }
        }
    }
    return strong;
}

// One picture asked for on the calling thread and copied once the call
// returned, as the engine copies it (the producer keeps the pixels alive until
// its next request); null when the producer handed out none.
inline QImage pictureNow(VMemoryImageProducer* producer, VEngineObject* core)
{
    VMemoryImageRequest request;
    producer->produceMemoryImage(core, request, true);
    if (!request.pixels || request.width <= 0 || request.height <= 0)
        return QImage();
    return QImage(request.pixels, request.width, request.height, request.rowLength * 4, QImage::Format_ARGB32).copy();
}

// The engine's thread asking one producer for pictures until stopped.
class EngineThread
{
public:
    EngineThread(VMemoryImageProducer* producer, VEngineObject* core, std::vector<Look> looks, std::string name)
        : m_looks(std::move(looks)), m_name(std::move(name)), m_counts(m_looks.size())
    {
        m_thread = std::thread([this, producer, core] { run(producer, core); });
    }
    ~EngineThread() { stop(); }
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    int pictures() const { return m_pictures.load(); }
    int torn() const { return m_torn.load(); }
    int picturesOf(size_t look) const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_counts.at(look);
    }
    // The look of the newest picture (-1 for a torn one or none yet) and its number.
    std::pair<int, int> newest() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return {m_newestLook, m_pictures.load()};
    }
    bool sawEveryLook(int each) const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (int n : m_counts)
            if (n < each)
                return false;
        return true;
    }
    std::string summary() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        std::ostringstream text;
        text << m_name << ": " << m_pictures.load() << " pictures,";
        for (size_t i = 0; i < m_looks.size(); ++i)
            text << ' ' << m_counts[i] << ' ' << m_looks[i].name << ',';
        text << ' ' << m_torn.load() << " torn";
        if (!m_firstTorn.isNull())
            text << " (the first, " << m_firstTorn.width() << 'x' << m_firstTorn.height() << ", saved as "
                 << tornPath().toStdString() << ')';
        return text.str();
    }

private:
    QString tornPath() const
    {
        return QCoreApplication::applicationDirPath() + "/torn_" + QString::fromStdString(m_name) + ".png";
    }

    void run(VMemoryImageProducer* producer, VEngineObject* core)
    {
        while (!m_stop.load()) {
            const QImage picture = pictureNow(producer, core);
            if (picture.isNull()) {
                QThread::msleep(1);
                continue;
            }
            int look = -1, shown = 0;
            for (size_t i = 0; i < m_looks.size(); ++i)
                if (m_looks[i].shows(picture)) {
                    look = int(i);
                    ++shown;
                }
            std::lock_guard<std::mutex> locker(m_mutex);
            if (shown == 1) {
                ++m_counts[look];
            } else {
                look = -1;
                if (m_torn.fetch_add(1) == 0) {
                    m_firstTorn = picture;
                    m_firstTorn.save(tornPath());
                }
            }
            m_newestLook = look;
            m_pictures.fetch_add(1);
        }
    }

    const std::vector<Look> m_looks;
    const std::string m_name;
    mutable std::mutex m_mutex;  // guards the counts, the newest look and the first torn picture
    std::vector<int> m_counts;
    int m_newestLook = -1;
    QImage m_firstTorn;
    std::atomic<int> m_pictures{0};
    std::atomic<int> m_torn{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs change(round) on the main thread round after round, with the events
// in between, until every thread took `each` pictures of every look or the
// deadline passed; true when they did.
inline bool changeUntilEveryLookSeen(const std::vector<const EngineThread*>& threads,
                                     const std::function<void(int round)>& change, int each = 5,
                                     int deadlineMs = 180000)
{
    QElapsedTimer running;
    running.start();
    for (int round = 0;; ++round) {
        bool seen = true;
        for (const EngineThread* t : threads)
            seen = seen && t->sawEveryLook(each);
        if (seen)
            return true;
        if (running.elapsed() > deadlineMs)
            return false;
        change(round);
        QCoreApplication::processEvents();
    }
}

// Waits (running the events) until a picture taken after this call shows the look.
inline bool waitForNewPictureOf(const EngineThread& thread, int look, int deadlineMs = 60000)
{
    const int before = thread.newest().second;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < deadlineMs) {
        const auto [newestLook, count] = thread.newest();
        if (count > before + 1 && newestLook == look)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

}  // namespace EnginePictures
