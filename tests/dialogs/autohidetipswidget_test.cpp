// The busy tip: any of the four switch ends closes it, whichever switch it
// announced, also when posted from another thread; a switch that ends after
// one second closes it after one second; with no end it closes itself after
// five seconds; an empty text shows an empty bar. Screenshot in the build folder.
#include "core/msgengine.h"
#include "core/msgids.h"
#include "dialogs/autohidetipswidget.h"
#include "tests/ui/guitestkit.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

TEST(BusyTip, EachSwitchEndClosesIt)
{
    const int ends[] = {MsgId::PreplanSwitchRefused, MsgId::OutputSwitchEnd, MsgId::BlackSwitchEnd,
                        MsgId::ReplaceEnd};
    for (int end : ends) {
        SCOPED_TRACE(end);
        auto tip = std::make_unique<VAutoHideTipsWidget>();
        tip->setTipText(QStringLiteral("黑屏切换中，请稍等！"));
        EXPECT_EQ(tip->objectName(), "VAutoHideTipsWidget");
        EXPECT_EQ(tip->size(), QSize(209, 37));
        EXPECT_EQ(tip->label()->text(), "黑屏切换中，请稍等！");
        EXPECT_TRUE(tip->windowFlags() & Qt::FramelessWindowHint);
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, [end] {
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 30000);
            VMsgEngine* bus = VMsgEngine::instance();
            if (end == MsgId::BlackSwitchEnd)
                bus->postData(MsgId::BlackSwitchEnd, false, false);
            else if (end == MsgId::ReplaceEnd)
                bus->postData(MsgId::ReplaceEnd, nullptr, false);
            else if (end == MsgId::OutputSwitchEnd)
                bus->postMessage(MsgId::OutputSwitchEnd, false);
            else
                bus->postMessage(MsgId::PreplanSwitchRefused, false);
        });
        EXPECT_EQ(tip->exec(), QDialog::Accepted);
        EXPECT_LT(clock.elapsed(), VAutoHideTipsWidget::kAutoHideMs);
    }
    // Unsubscribed with its destruction: a later end reaches no one.
    VMsgEngine::instance()->postData(MsgId::BlackSwitchEnd, false, false);
}

TEST(BusyTip, ASwitchEndingAfterOneSecondClosesItThenAndAnEndFromAnotherThreadToo)
{
    auto tip = std::make_unique<VAutoHideTipsWidget>();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(1000, [] { VMsgEngine::instance()->postMessage(MsgId::OutputSwitchEnd, false); });
    tip->exec();
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), VAutoHideTipsWidget::kAutoHideMs);

    // The switch's end posted synchronously from a worker thread.
    tip = std::make_unique<VAutoHideTipsWidget>();
    std::unique_ptr<QThread> worker(QThread::create([] {
        QThread::msleep(200);
        VMsgEngine::instance()->postData(MsgId::ReplaceEnd, nullptr, false);
    }));
    clock.restart();
    worker->start();
    tip->exec();
    EXPECT_LT(clock.elapsed(), VAutoHideTipsWidget::kAutoHideMs);
    worker->wait();
}

TEST(BusyTip, WithoutAnEndItClosesAfterFiveSecondsAndAnEmptyTextShowsAnEmptyBar)
{
    QElapsedTimer clock;
    clock.start();
    auto tip = std::make_unique<VAutoHideTipsWidget>();
    tip->setTipText(QString());
    tip->move(400, 300);
    bool shot = false;
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitForWindowExposed(tip.get()))
            return;
        QTest::qWait(50);
        EXPECT_TRUE(tip->label()->text().isEmpty());
        shot = tip->grab().save(UiTest::screenshotPath("busy_tip_empty.png"));
    });
    EXPECT_EQ(tip->exec(), QDialog::Accepted);
    EXPECT_GE(clock.elapsed(), VAutoHideTipsWidget::kAutoHideMs - 50);
    EXPECT_TRUE(shot);

    // With the detector's text, over a window, as the operator sees it.
    QWidget behind;
    behind.setStyleSheet(QStringLiteral("background: rgb(24, 28, 37);"));
    behind.setGeometry(300, 200, 420, 200);
    behind.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
    tip = std::make_unique<VAutoHideTipsWidget>();
    tip->setTipText(QStringLiteral("预案切换中，请稍等！"));
    tip->move(300 + (420 - 209) / 2, 200 + (200 - 37) / 2);
    QTimer::singleShot(0, [&] {
        if (QTest::qWaitForWindowExposed(tip.get()))
            QTest::qWait(100);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0, 280, 180, 460, 240).save(UiTest::screenshotPath("busy_tip.png"));
        VMsgEngine::instance()->postMessage(MsgId::PreplanSwitchRefused, false);
    });
    tip->exec();
}
