// Repeated faults in the operation log: a run's first line, its count while it
// goes on, its end once it has been quiet or its cause went away; a line that
// came once is one line.
#include "core/repeatedfaults.h"

#include "core/logmsgmanage.h"
#include "platform/machineload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kQuietMs = 300;
constexpr int kCountIntervalMs = 900;

class RepeatedFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        VLogMsgManage::Options options;
        options.folder = folder.path();
        log = std::make_unique<VLogMsgManage>(options);
        faults = std::make_unique<VRepeatedFaults>(VRepeatedFaults::toLog(log.get()), nullptr, kQuietMs, kCountIntervalMs);
    }
    void TearDown() override
    {
        faults.reset();
        log.reset();
    }

    // (level, module, text) of the log's records, oldest first.
    QList<std::tuple<int, int, QString>> lines() const
    {
        QList<std::tuple<int, int, QString>> out;
        for (const VLogMsgInfoPtr& r : log->records())
            out.append({r->level, r->module, r->text});
        return out;
    }

    // Runs the event loop until the log holds count records (or the limit, following the load, passes).
    QList<std::tuple<int, int, QString>> waitForLines(int count) const
    {
        QElapsedTimer timer;
        timer.start();
        const int limit = OstPlatform::MachineLoad::stretchedMs(10000);
        while (lines().size() < count && timer.elapsed() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return lines();
    }

    // Runs the event loop for ms (the faults' quiet time passing).
    static void pass(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }

    QTemporaryDir folder;
    std::unique_ptr<VLogMsgManage> log;
    std::unique_ptr<VRepeatedFaults> faults;
};

const QString kLost = QStringLiteral("网络屏幕没有应答：studio");

}  // namespace

TEST_F(RepeatedFaults, ARunIsItsFirstLineAndOneEndLineWithItsCount)
{
    // An 18-second loss retried twice a second, compressed: 36 times in a row.
    for (int i = 0; i < 36; ++i)
        faults->note(4, 2048, kLost);
    EXPECT_EQ(faults->openRuns(), 1);
    const auto seen = waitForLines(2);
    const QList<std::tuple<int, int, QString>> expected = {
        {4, 2048, kLost}, {1, 2048, QStringLiteral("已不再重复（共36次）：%1").arg(kLost)}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(faults->openRuns(), 0);
}

TEST_F(RepeatedFaults, OnceIsOneLineAndTwoFaultsAreTwoRuns)
{
    faults->note(2, 4, QStringLiteral("素材无法打开：a.mp4"));
    faults->note(4, 2048, kLost);
    faults->note(4, 2048, kLost);
    pass(kQuietMs * 3);
    const auto seen = waitForLines(3);
    const QList<std::tuple<int, int, QString>> expected = {
        {2, 4, QStringLiteral("素材无法打开：a.mp4")},
        {4, 2048, kLost},
        {1, 2048, QStringLiteral("已不再重复（共2次）：%1").arg(kLost)}};
    EXPECT_EQ(seen, expected);
}

TEST_F(RepeatedFaults, ALongRunTellsItsCountInBetweenAndEndsWhenItsCauseGoes)
{
    QElapsedTimer running;
    running.start();
    int count = 0;
    // Comes again well within the quiet time, for longer than the count interval.
    while (running.elapsed() < kCountIntervalMs + kQuietMs) {
        faults->note(4, 2048, kLost);
        ++count;
        pass(kQuietMs / 6);
    }
    faults->end(kLost);
    const auto seen = waitForLines(3);
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), std::make_tuple(4, 2048, kLost));
    EXPECT_TRUE(std::get<2>(seen.at(1)).startsWith(QStringLiteral("仍在重复（已"))) << std::get<2>(seen.at(1)).toStdString();
    EXPECT_TRUE(std::get<2>(seen.at(1)).endsWith(kLost));
    EXPECT_EQ(seen.last(), std::make_tuple(1, 2048, QStringLiteral("已不再重复（共%1次）：%2").arg(count).arg(kLost)));
    EXPECT_EQ(faults->openRuns(), 0);
    // Gone, it starts a new run when it comes back.
    faults->note(4, 2048, kLost);
    EXPECT_EQ(waitForLines(int(seen.size()) + 1).last(), std::make_tuple(4, 2048, kLost));
}
