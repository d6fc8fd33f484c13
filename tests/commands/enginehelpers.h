#pragma once
// What the command tests on the real engine share: the engine stopped once
// after the last test, media made by ffmpeg, waits that keep the event loop
// turning, and loose colour comparison of read-back pixels.

#include "core/pointrect.h"
#include "model/videoplayerloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRgb>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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

inline bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) {
        drain();
        QThread::msleep(5);
    }
    return done();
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

}  // namespace enginetest
