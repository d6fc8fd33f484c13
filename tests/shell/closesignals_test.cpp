// SIGTERM and SIGINT in forked children: the handler hands the signal to the
// main thread's event loop, where the connected close runs; with nothing
// connected any more (the main window gone) the signal takes its default
// action and ends the process, so that it is never swallowed.
#include "shell/closesignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

constexpr int kClosed = 42;

}  // namespace

TEST(CloseSignals, TermAndIntReachTheMainThreadAndWithNobodyLeftEndTheProcess)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                int argc = 0;
                QCoreApplication app(argc, nullptr);
                VCloseSignals* closeSignals = VCloseSignals::install();
                if (!closeSignals)
                    std::_Exit(2);
                QObject::connect(closeSignals, &VCloseSignals::closeRequested,
                                 [signalNumber](int received) { std::_Exit(received == signalNumber ? kClosed : 3); });
                ::raise(signalNumber);
                QCoreApplication::exec();
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(kClosed), "");
        EXPECT_EXIT(
            {
                int argc = 0;
                QCoreApplication app(argc, nullptr);
                VCloseSignals* closeSignals = VCloseSignals::install();
                if (!closeSignals)
                    std::_Exit(2);
                {
                    QObject window;
                    QObject::connect(closeSignals, &VCloseSignals::closeRequested, &window, [] { std::_Exit(3); });
                }
                ::raise(signalNumber);
                QCoreApplication::exec();
                std::_Exit(4);
            },
            ::testing::KilledBySignal(signalNumber), "");
    }
}
