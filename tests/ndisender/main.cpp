// The sender's cases run on a nested X server of their own (Xephyr on the
// display the test is given) that shows two screens side by side through
// Xinerama: the window lists the system's screens, and a known picture can be
// put on either of them. RandR is left out of the nested server, so that the
// toolkit takes its screens from Xinerama. Without a display or without
// Xephyr the cases skip.
#include "privatehome.h"
#include "twoscreens.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace TwoScreens {
bool running = false;
}

namespace {

QProcess* g_server = nullptr;

QString screenArgument(const QRect& r)
{
    return QStringLiteral("%1x%2x24").arg(r.width()).arg(r.height());
}

bool startNestedServer()
{
    if (!std::getenv("DISPLAY"))
        return false;
    g_server = new QProcess;
    g_server->setProgram(QStringLiteral("Xephyr"));
    g_server->setArguments({"-displayfd", "1", "+xinerama", "-screen", screenArgument(TwoScreens::kFirst),
                            "-screen", screenArgument(TwoScreens::kSecond), "-extension", "RANDR", "-br",
                            "-nolisten", "tcp", "-noreset"});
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

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<QApplication> app;
    if (!listing) {
        TwoScreens::running = startNestedServer();
        if (TwoScreens::running)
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
