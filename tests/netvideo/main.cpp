// The network video tests run with a QCoreApplication (their peers are
// QProcess runs) and on a D-Bus system bus of their own, made before anything
// talks to a system bus: senders announce there and never on the machine's.
#include "avahidaemon.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {
class PrivateBus : public ::testing::Environment
{
public:
    void SetUp() override { AvahiDaemon::shared(); }
};
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The encoder's statistics at every close say nothing the tests look at.
    av_log_set_level(AV_LOG_ERROR);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateBus);
    return RUN_ALL_TESTS();
}
