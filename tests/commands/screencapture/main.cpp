// The screen capture cases run on a nested X server of their own (Xephyr on
// the display the test is given), so that the screen they grab can be resized
// with xrandr without touching anyone else's display. Without a display or
// without Xephyr the cases skip.
#include "nestedx.h"
#include "privatehome.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QProcess* g_server = nullptr;

bool startNestedServer()
{
    if (!std::getenv("DISPLAY"))
        return false;
    g_server = new QProcess;
    g_server->setProgram(QStringLiteral("Xephyr"));
    g_server->setArguments({"-displayfd", "1", "-screen", "1600x1200", "-resizeable", "-nolisten", "tcp",
                            "-noreset"});
    g_server->setProcessChannelMode(QProcess::SeparateChannels);
    g_server->start();
    if (!g_server->waitForStarted(10000))
        return false;
    QByteArray number;
    while (!number.contains('\n') && g_server->waitForReadyRead(30000))
        number += g_server->readAllStandardOutput();
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok)
        return false;
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    return true;
}

}  // namespace

namespace NestedX {
bool running = false;
}

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<QApplication> app;
    if (!listing) {
        NestedX::running = startNestedServer();
        if (NestedX::running)
            qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    app.reset();
    if (g_server) {
        g_server->terminate();
        if (!g_server->waitForFinished(10000))
            g_server->kill();
        g_server->waitForFinished(10000);
        delete g_server;
    }
    return result;
}
