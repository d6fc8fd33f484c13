#pragma once
// A nested X server of a test program's own: Xephyr on the display the test
// is given (xvfb-run), started before the application object so that the
// toolkit connects to it. Cases that change or read the screen then touch no
// one else's display. Without a display to nest in, or without Xephyr, it
// does not start and the cases that need it skip.

#include "privatehome.h"
#include "xserverprocess.h"

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace NestedXephyr {

// Whether the program was started to list its cases (at build time): then
// no server and no application object are needed.
inline bool listingTests(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

// Starts Xephyr with the arguments (screens, extensions) on a display number
// of its own and points DISPLAY at it; null when it could not start.
inline std::unique_ptr<QProcess> start(const QStringList& arguments)
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    auto server = std::make_unique<QProcess>();
    server->setProcessChannelMode(QProcess::SeparateChannels);
    const int display = XServerProcess::start(*server, QStringLiteral("Xephyr"),
                                              QStringList{"-nolisten", "tcp", "-noreset"} + arguments, 60000);
    if (display < 0)
        return nullptr;
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    return server;
}

// Ends the server (after the application object is gone).
inline void stop(std::unique_ptr<QProcess>& server)
{
    if (!server)
        return;
    server->terminate();
    if (!server->waitForFinished(10000))
        server->kill();
    server->waitForFinished(10000);
    server.reset();
}

// The whole test program: a private home, the nested server with the
// arguments (running tells whether it came up), the application object on
// it, and every case.
inline int runTests(int argc, char** argv, const QStringList& arguments, bool& running)
{
    TestEnv::setUpPrivateHome();
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QApplication> app;
    if (!listingTests(argc, argv)) {
        server = start(arguments);
        running = server != nullptr;
        if (running)
            qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    app.reset();
    stop(server);
    return result;
}

}  // namespace NestedXephyr
