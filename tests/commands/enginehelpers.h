#pragma once
// What the command tests on the real engine share: the engine stopped once
// after the last test, media made by ffmpeg, waits that keep the event loop
// turning, and loose colour comparison of read-back pixels.

#include "core/invoker.h"
#include "core/pointrect.h"
#include "core/safeobject.h"
#include "media/mediaengine.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programengine.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"

#include <QCoreApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRgb>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace enginetest {

class StopEngine final : public ::testing::Environment
{
public:
    void TearDown() override { VVideoPlayerLoader::instance()->shutdown(); }
};
inline const auto* const g_stopEngine = ::testing::AddGlobalTestEnvironment(new StopEngine);

inline bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    // The condition is asked once a turn: a picture that showed once is not
    // asked for a second time, when a later frame may differ.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (done())
            return true;
        if (waited.elapsed() >= ms)
            return false;
        drain();
        QThread::msleep(5);
    }
}

// Has the models work on the real engine (the invoker turning on the main
// thread) and answers the engine's interface, null when the engine did not start.
inline VEngineApi* installRealEngine()
{
    InvokerHelper::instance()->enable();
    VVideoPlayerLoader* loader = VVideoPlayerLoader::instance();
    if (!loader->mediaEngine())
        return nullptr;
    VMediaEngine::install(loader->mediaEngine());
    VProgramEngine::install(loader->programEngine());
    return VEngineApi::current();
}

// Adds a media file to the library's media group (made when missing) and
// waits until it is probed; null when the library refused it.
inline VMediaItemBase* addLibraryFile(const QString& path)
{
    VMediaManager* media = VMediaManager::instance();
    if (!media->getMediaGroup(1))
        media->createDefaultGroups();
    VMediaItemBase* item =
        media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), path, QFileInfo(path).size(), false);
    media->initPool()->waitForDone();
    drain();
    return item;
}

// Ends a case on the real engine: its programs and library items go, and the
// wait lasts until the registry holds none of them any more (their engine
// objects are released with them), so that the next case, or the engine's
// stop, finds nothing of this one.
inline ::testing::AssertionResult clearCase(int ms = 30000)
{
    QStringList guids;
    for (VProgramItem* program : VProgramManager::instance()->programList()) {
        guids << program->guid();
        for (VProgramFileItemBase* item : program->fileItems(-1))
            guids << item->guid();
    }
    VMediaManager* library = VMediaManager::instance();
    QList<VMediaItemBase*> media;
    library->allMediaItems(media);
    for (VMediaItemBase* item : media)
        guids << item->guid();
    VProgramManager::instance()->setSelectedFileItem(nullptr);
    VProgramManager::instance()->clearAll();
    library->initPool()->waitForDone();
    library->clear();
    library->initPool()->waitForDone();
    QStringList left;
    const bool gone = waitFor(
        [&] {
            left.clear();
            for (const QString& guid : guids)
                if (VSafeObjectRegistry::instance().contains(guid))
                    left << guid;
            return left.isEmpty();
        },
        ms);
    if (!gone)
        return ::testing::AssertionFailure() << "still registered: " << left.join(' ').toStdString();
    return ::testing::AssertionSuccess();
}

// A new program with one layer, for the output.
inline VProgramItem* onAirProgram()
{
    return VProgramManager::instance()->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
}

// The library's media group (the default groups made when missing).
inline VMediaGroup* materialGroup()
{
    VMediaManager* media = VMediaManager::instance();
    if (!media->getMediaGroup(1))
        media->createDefaultGroups();
    return media->getMediaGroup(1);
}

// A new canvas of the name with a black background, made the current one.
inline VCanvasItem* blackCurrentCanvas(const QString& name, int width, int height)
{
    VCanvasManager* canvases = VCanvasManager::instance();
    VCanvasItem* canvas = canvases->createCanvas(VSafeObjectRegistry::createGuid(), name, width, height);
    canvas->setBackColor(QColor(0, 0, 0));
    canvases->setCurrentCanvas(canvas);
    return canvas;
}

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

inline bool near(QRgb a, QRgb e)
{
    return std::abs(qRed(a) - qRed(e)) <= 40 && std::abs(qGreen(a) - qGreen(e)) <= 40 &&
           std::abs(qBlue(a) - qBlue(e)) <= 40;
}

// A canvas's render target shown 1:1 in an off-screen window of its size, so
// a test reads back what the canvas shows.
class ShownCanvas
{
public:
    ShownCanvas(VEngineApi* api, VEngineObject* canvasTarget, int width, int height)
        : m_api(api), m_window(VVideoPlayerLoader::createOffscreenWindow(width, height))
    {
        m_screen = api->createRenderTarget();
        if (!m_screen)
            return;
        api->targetBindWindow(m_screen, m_window);
        api->targetSetBackColor(m_screen, 0xFF000000);
        st_RenderRectInfoStru show;
        show.engineObject = canvasTarget;
        show.objectKind = int(VEngineObjectKind::RenderTarget);
        show.sourceRect = axisRect(0, 0, width, height);
        show.targetObject = m_screen;
        show.destRect = axisRect(0, 0, width, height);
        m_shown = m_rects.createRenderRect(show) != nullptr;
    }

    ~ShownCanvas() { close(); }
    ShownCanvas(const ShownCanvas&) = delete;
    ShownCanvas& operator=(const ShownCanvas&) = delete;

    bool isValid() const { return m_shown; }

    // Redraws and reads the window; a null image when nothing came back.
    const QImage& read()
    {
        m_api->requestRedraw();
        m_last = VVideoPlayerLoader::readOffscreenWindow(m_window);
        return m_last;
    }

    // Reads until each point shows (nearly) its colour or the wait ends.
    bool waitShows(const std::vector<std::pair<QPoint, QRgb>>& expected, int ms = 60000)
    {
        const bool shown = waitFor(
            [&] {
                if (read().isNull())
                    return false;
                for (const auto& [at, colour] : expected)
                    if (!near(m_last.pixel(at), colour))
                        return false;
                return true;
            },
            ms);
        if (!shown) {
            // What the canvas showed instead, for the failure's report.
            QString seen = m_last.isNull() ? QStringLiteral("no picture") : QString();
            for (const auto& [at, colour] : expected)
                if (!m_last.isNull())
                    seen += QStringLiteral(" (%1,%2) #%3 not #%4").arg(at.x()).arg(at.y())
                                .arg(m_last.pixel(at) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            std::fprintf(stderr, "canvas after %d ms:%s\n", ms, qPrintable(seen));
        }
        return shown;
    }

    // Takes the window's render target out of the engine and closes the window.
    void close()
    {
        if (m_screen) {
            m_api->removeRenderTarget(m_screen);
            m_api->release(m_screen);
            m_screen = nullptr;
        }
        if (m_window) {
            VVideoPlayerLoader::destroyOffscreenWindow(m_window);
            m_window = 0;
        }
    }

    // The last picture read, saved beside the test program for a person to see.
    const QImage& last() const { return m_last; }
    void saveLast(const QString& fileName) const
    {
        if (!m_last.isNull())
            m_last.save(QCoreApplication::applicationDirPath() + "/" + fileName);
    }

private:
    VEngineApi* m_api;
    quint64 m_window;
    VEngineObject* m_screen = nullptr;
    VRenderRectManager m_rects;
    bool m_shown = false;
    QImage m_last;
};

}  // namespace enginetest
