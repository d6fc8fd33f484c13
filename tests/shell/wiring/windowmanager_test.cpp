// The program's frameless main window under a real window manager, on an X
// server of the test's own: the pointer, driven through the X test
// extension, drags the caption and the window moves; it drags the bottom
// right corner and the window grows; it drags a dialog by its title and the
// dialog moves. Pictures of the screen go into the build folder.
#include "privatehome.h"
#include "xserverprocess.h"
#include "toolrun.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool haveTools()
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// An X server with a window manager, both ended with the session.
class Desktop
{
public:
    ~Desktop()
    {
        stop(m_program);
        stop(m_manager);
        stop(m_server);
    }

    // Starts the server, then the window manager until it has taken the
    // screen; a manager that ends early is started again, as a loaded machine
    // sometimes loses the first one.
    bool start()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        QByteArray why;
        const int number = XServerProcess::start(m_server, QStringLiteral("Xvfb"),
                                                 {QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp")},
                                                 60000, &why);
        if (number < 0) {
            m_failure = "Xvfb gave no display: " + why;
            return false;
        }
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
        m_env.remove(QStringLiteral("XAUTHORITY"));
        m_manager.setProcessEnvironment(m_env);
        m_manager.setProcessChannelMode(QProcess::MergedChannels);
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            const bool ready = QTest::qWaitFor([&] {
                return m_manager.state() == QProcess::NotRunning
                       || runTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, m_env)
                              .contains("window id");
            }, 60000);
            m_failure += "openbox (attempt " + QByteArray::number(attempt + 1) + "): " + m_manager.readAll() + "\n";
            if (ready && m_manager.state() != QProcess::NotRunning)
                return true;
            stop(m_manager);
        }
        return false;
    }

    QByteArray failure() const { return m_failure; }

    // Starts the program on this desktop; true once its main window is shown.
    bool startProgram()
    {
        QProcessEnvironment env = m_env;
        const QString home = QString::fromStdString(TestEnv::privateHome());
        const QString runtime = home + QStringLiteral("/run-wm");
        QDir().mkpath(runtime);
        ::chmod(runtime.toLocal8Bit().constData(), 0700);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_program, &QProcess::readyRead, [this] { m_output += m_program.readAll(); });
        m_program.start(QStringLiteral(OST_PROGRAM_PATH), QStringList());
        return QTest::qWaitFor([&] {
            return m_output.contains("Main window shown") || m_program.state() == QProcess::NotRunning;
        }, 60000) && m_output.contains("Main window shown");
    }

    QByteArray output() const { return m_output; }

    // The program's visible windows.
    QStringList windows()
    {
        const QByteArray ids = runTool(QStringLiteral("xdotool"),
                                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                        QString::number(m_program.processId())}, m_env);
        QStringList found;
        for (const QByteArray& line : ids.split('\n'))
            if (!line.trimmed().isEmpty())
                found << QString::fromLatin1(line.trimmed());
        return found;
    }

    // The program's largest visible window (of those not left out) and its
    // geometry on the screen.
    bool mainWindow(QString& id, QRect& geometry, const QStringList& leftOut = QStringList())
    {
        int bestArea = 0;
        for (const QString& candidate : windows()) {
            QRect r;
            if (leftOut.contains(candidate) || !windowGeometry(candidate, r))
                continue;
            if (r.width() * r.height() > bestArea) {
                bestArea = r.width() * r.height();
                id = candidate;
                geometry = r;
            }
        }
        return bestArea > 0;
    }

    bool windowGeometry(const QString& id, QRect& r)
    {
        const QString text = QString::fromLatin1(runTool(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, m_env));
        auto value = [&](const char* key) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(key)),
                                   QRegularExpression::MultilineOption)
                    .match(text);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        r = QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
        return r.width() > 0 && r.height() > 0;
    }

    void pointer(const QStringList& steps) { runTool(QStringLiteral("xdotool"), steps, m_env); }
    void moveTo(const QPoint& p) { pointer({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }

    // Drags with the left button from one point to another in small steps at
    // an operator's pace, holding the button until the condition holds or
    // the time is up, then releases it.
    bool drag(const QPoint& from, const QPoint& to, const std::function<bool()>& done)
    {
        moveTo(from);
        moveTo(from + QPoint(1, 0));
        QTest::qWait(300);  // the hover reaches the program before the press
        pointer({QStringLiteral("mousedown"), QStringLiteral("1")});
        // A hand's first motion is a pixel or two: the window manager takes
        // the drag from there.
        moveTo(from + QPoint(2, 1));
        QTest::qWait(100);
        const int steps = 20;
        for (int i = 1; i <= steps; ++i) {
            moveTo(from + (to - from) * i / steps);
            QTest::qWait(40);
        }
        const bool reached = QTest::qWaitFor([&] {
            moveTo(to + QPoint(1, 0));
            moveTo(to);
            return done();
        }, 10000);
        pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
        return reached;
    }

    void screenshot(const char* name)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        runTool(QStringLiteral("import"),
                {QStringLiteral("-window"), QStringLiteral("root"),
                 QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name)}, m_env);
    }

private:
    QProcess m_server;
    QProcess m_manager;
    QProcess m_program;
    QProcessEnvironment m_env;
    QByteArray m_output;
    QByteArray m_failure;
};

}  // namespace

TEST(WindowManager, TheCaptionMovesTheWindowAndTheCornerResizesIt)
{
    if (!haveTools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool and xprop are needed";
    Desktop desktop;
    ASSERT_TRUE(desktop.start()) << "no X server with a window manager\n" << desktop.failure().toStdString();
    ASSERT_TRUE(desktop.startProgram()) << desktop.output().toStdString();

    QString id;
    QRect start;
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.mainWindow(id, start) && start.width() >= 1500; }, 20000))
        << "the window comes up maximised";
    desktop.screenshot("wm_maximised.png");

    // A double click on the caption restores the window to its normal size.
    const QPoint captionPoint(start.x() + start.width() / 2 + 200, start.y() + 20);
    desktop.moveTo(captionPoint);
    desktop.pointer({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                     QStringLiteral("80"), QStringLiteral("1")});
    QRect normal;
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.windowGeometry(id, normal) && normal.width() < 1500; }, 10000))
        << "the double click restores the window";
    desktop.screenshot("wm_restored.png");

    // Dragging the caption moves the window with the pointer.
    const QPoint grab(normal.x() + normal.width() / 2 + 150, normal.y() + 20);
    // To near the top left corner, so that the corner drag below stays on the screen.
    const QPoint target = normal.x() > 150 ? QPoint(60, 50) : QPoint(260, 160);
    const QPoint offset = target - normal.topLeft();
    QRect moved;
    EXPECT_TRUE(desktop.drag(grab, grab + offset, [&] {
        return desktop.windowGeometry(id, moved) && (moved.topLeft() - normal.topLeft() - offset).manhattanLength() <= 8;
    })) << "moved from " << normal.x() << "," << normal.y() << " to " << moved.x() << "," << moved.y();
    EXPECT_EQ(moved.size(), normal.size()) << "a move keeps the size";
    desktop.screenshot("wm_moved.png");

    // Dragging the bottom right corner moves those edges with the pointer.
    ASSERT_TRUE(desktop.windowGeometry(id, moved));
    const QPoint corner(moved.right() - 1, moved.bottom() - 1);
    const QPoint growth(150, 90);
    QRect resized;
    EXPECT_TRUE(desktop.drag(corner, corner + growth, [&] {
        return desktop.windowGeometry(id, resized)
               && qAbs(resized.width() - moved.width() - growth.x()) <= 8
               && qAbs(resized.height() - moved.height() - growth.y()) <= 8;
    })) << "size " << moved.width() << "x" << moved.height() << " became " << resized.width() << "x" << resized.height();
    EXPECT_EQ(resized.topLeft(), moved.topLeft()) << "the top left corner stays";
    desktop.screenshot("wm_resized.png");

    // A dialog's frame moves with its title band as well: Ctrl+K in the
    // active main window opens the settings, a window the program had not.
    const QStringList before = desktop.windows();
    desktop.pointer({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    desktop.pointer({QStringLiteral("key"), QStringLiteral("ctrl+k")});
    QString dialogId;
    QRect dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.mainWindow(dialogId, dialog, before); }, 20000))
        << "Ctrl+K opens the settings";
    desktop.screenshot("wm_dialog.png");
    // The title band: the 38 pixels below the frame's top (no shadow margin
    // surrounds the frame without a compositing manager).
    const QPoint title(dialog.center().x(), dialog.y() + 20);
    const QPoint shift(-80, 60);
    QRect shifted;
    EXPECT_TRUE(desktop.drag(title, title + shift, [&] {
        return desktop.windowGeometry(dialogId, shifted)
               && (shifted.topLeft() - dialog.topLeft() - shift).manhattanLength() <= 8;
    })) << "the dialog moved from " << dialog.x() << "," << dialog.y() << " to " << shifted.x() << "," << shifted.y();
    EXPECT_EQ(shifted.size(), dialog.size()) << "a move keeps the dialog's size";
    desktop.screenshot("wm_dialog_moved.png");
    desktop.pointer({QStringLiteral("key"), QStringLiteral("Escape")});
}
