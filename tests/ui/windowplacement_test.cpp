// Dialogs, message boxes and tool windows open over the main window, on its
// monitor, never on an output display: windows without a parent (which the
// toolkit centres on the whole desktop), windows their owner put elsewhere
// and tool windows never placed (which open at the desktop's corner) are
// moved there when shown; windows that belong elsewhere keep their place.
#include "guitestkit.h"

#include "platform/displaysource.h"
#include "ui/windowplacement.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The desktop of an operator: the main monitor on the left, an output
// display to its right.
const QRect kMain(0, 0, 1280, 720);
const QRect kOutput(1280, 0, 640, 360);

class WindowPlacement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OstPlatform::setDisplayListSource([] {
            OstPlatform::SourceDisplay main;
            main.outputName = QStringLiteral("Main");
            main.monitorRect = main.workRect = kMain;
            main.primary = true;
            OstPlatform::SourceDisplay output;
            output.outputName = QStringLiteral("Output");
            output.monitorRect = output.workRect = kOutput;
            return QVector<OstPlatform::SourceDisplay>{main, output};
        });
        window = std::make_unique<QWidget>();
        window->setWindowFlags(Qt::FramelessWindowHint);
        window->setGeometry(100, 80, 900, 560);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        VWindowPlacement::install(qApp, window.get());
    }
    void TearDown() override
    {
        window.reset();
        OstPlatform::setDisplayListSource({});
    }

    // Shows the window, waits for it and gives where it lies.
    static QRect shown(QWidget* w)
    {
        w->show();
        (void)QTest::qWaitForWindowExposed(w);
        return w->frameGeometry();
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(WindowPlacement, EveryDialogAndToolWindowOpensOverTheMainWindow)
{
    const QPoint overMain = window->frameGeometry().center();
    auto sized = [](QWidget* w) {
        w->resize(320, 180);
        return w;
    };
    const struct
    {
        const char* what;
        std::function<QWidget*(QWidget* main)> make;
        bool centred;  // else: left where its owner put it
    } cases[] = {
        {"a dialog without a parent", [sized](QWidget*) { return sized(new QDialog); }, true},
        {"a tool window never placed (it would open at the corner)",
         [sized](QWidget*) { return sized(new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)); }, true},
        {"a dialog its owner put on the output display",
         [sized](QWidget*) {
             QWidget* w = sized(new QDialog);
             w->move(kOutput.topLeft() + QPoint(40, 40));
             return w;
         },
         true},
        {"a dialog its owner put half over the output display",
         [sized](QWidget*) {
             QWidget* w = sized(new QDialog);
             w->move(kMain.right() - 100, 200);
             return w;
         },
         true},
        {"a dialog of the main window (the toolkit centres it there)",
         [sized](QWidget* main) { return sized(new QDialog(main)); }, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> w(c.make(window.get()));
        const QRect at = shown(w.get());
        EXPECT_TRUE(kMain.contains(at)) << c.what << ": at " << at.x() << "," << at.y();
        if (c.centred) {
            EXPECT_LE((at.center() - overMain).manhattanLength(), 4) << c.what;
        }
        if (!w->parentWidget()) {
            EXPECT_EQ(w->windowHandle()->transientParent(), window->windowHandle()) << c.what;
        }
    }
    // The screenshot of a dialog opened without a parent, over the main window.
    window->setStyleSheet(QStringLiteral("background: #1d1d1d;"));
    QDialog lone;
    lone.setStyleSheet(QStringLiteral("background: #3c3d41; color: white;"));
    lone.resize(320, 180);
    (new QVBoxLayout(&lone))->addWidget(new QLabel(QStringLiteral("没有父窗口的对话框")));
    shown(&lone);
    if (QScreen* screen = window->screen())
        screen->grabWindow(0, 0, 0, kMain.width(), kMain.height()).save(UiTest::screenshotPath("windowplacement.png"));
}

TEST_F(WindowPlacement, WindowsThatBelongElsewhereKeepTheirPlace)
{
    // An output window on its display, and a window placed by its owner over the main window.
    QWidget output(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    output.setProperty(VWindowPlacement::kOwnPlace, true);
    output.setGeometry(kOutput);
    EXPECT_EQ(shown(&output), kOutput);

    QDialog near;
    near.resize(200, 100);
    near.move(140, 120);
    EXPECT_EQ(shown(&near).topLeft(), QPoint(140, 120));

    // A window moved by the operator after it was placed stays where it was put.
    QWidget tool(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    tool.resize(300, 200);
    shown(&tool);
    tool.hide();
    tool.move(20, 20);
    EXPECT_EQ(shown(&tool).topLeft(), QPoint(20, 20));

    // Menus are no dialogs: they open where they are asked to.
    QMenu menu;
    menu.addAction(QStringLiteral("一项"));
    menu.popup(kOutput.topLeft() + QPoint(10, 10));
    (void)QTest::qWaitForWindowExposed(&menu);
    EXPECT_TRUE(kOutput.contains(menu.frameGeometry().topLeft()));
    menu.close();
}

TEST(WindowPlacementGeometry, APlaceOverTheOwnerStaysInsideTheMonitor)
{
    const struct
    {
        const char* what;
        QRect owner;
        QSize size;
        QRect expected;
    } cases[] = {
        {"centred", QRect(100, 100, 800, 600), QSize(200, 100), QRect(400, 350, 200, 100)},
        {"an owner at the right edge", QRect(1100, 100, 400, 300), QSize(300, 200), QRect(980, 150, 300, 200)},
        {"larger than the monitor", QRect(0, 0, 1280, 720), QSize(1500, 900), QRect(0, 0, 1500, 900)},
        {"an owner off the monitor", QRect(2000, 0, 100, 100), QSize(200, 100), QRect(540, 310, 200, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VWindowPlacement::placeOver(c.owner, kMain, c.size), c.expected) << c.what;
}

}  // namespace
