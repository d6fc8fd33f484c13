// The cases run on an Xvfb of their own whose screen holds two RandR monitors
// (see splitmonitors.h). Without Xvfb or xrandr the cases skip.
#include "splitmonitors.h"
#include "privatehome.h"
#include "xserverprocess.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace SplitMonitors {
bool running = false;
}

namespace {

bool listingTests(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

bool runXrandr(const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), arguments);
    if (!xrandr.waitForFinished(60000) || xrandr.exitStatus() != QProcess::NormalExit || xrandr.exitCode() != 0)
        return false;
    if (out)
        *out = xrandr.readAllStandardOutput();
    return true;
}

QString monitorArgument(const QRect& r)
{
    // Width/millimetres x height/millimetres + x + y, at about 96 dots an inch.
    return QStringLiteral("%1/%2x%3/%4+%5+%6")
        .arg(r.width())
        .arg(r.width() * 254 / 960)
        .arg(r.height())
        .arg(r.height() * 254 / 960)
        .arg(r.x())
        .arg(r.y());
}

std::unique_ptr<QProcess> startServer()
{
    auto server = std::make_unique<QProcess>();
    const QRect whole = SplitMonitors::kLeft.united(SplitMonitors::kRight);
    const int display = XServerProcess::start(
        *server, QStringLiteral("Xvfb"),
        {"-nolisten", "tcp", "-noreset", "+extension", "RANDR", "-br", "-screen", "0",
         QStringLiteral("%1x%2x24").arg(whole.width()).arg(whole.height())},
        60000);
    if (display < 0)
        return nullptr;
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    // The server's one output covers the screen: the first monitor takes it,
    // the second is a monitor of its own.
    QByteArray listed;
    if (!runXrandr({"--setmonitor", "left", monitorArgument(SplitMonitors::kLeft), "screen"})
        || !runXrandr({"--setmonitor", "right", monitorArgument(SplitMonitors::kRight), "none"})
        || !runXrandr({"--listmonitors"}, &listed) || !listed.contains("1:")) {
        server->kill();
        server->waitForFinished(10000);
        return nullptr;
    }
    return server;
}

}  // namespace

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QApplication> app;
    if (!listingTests(argc, argv)) {
        server = startServer();
        SplitMonitors::running = server != nullptr;
        if (SplitMonitors::running)
            qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    app.reset();
    if (server) {
        server->terminate();
        if (!server->waitForFinished(10000))
            server->kill();
        server->waitForFinished(10000);
    }
    return result;
}
