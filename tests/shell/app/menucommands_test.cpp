// The main window's menu commands and keyboard shortcuts with the real
// project model: every command id does its action (the project ones on real
// project files, the pages of other parts through their services), the
// shortcuts are registered in their fixed order, and the preplan mask
// repaints the tile under it as soon as it is hidden.
#include "core/configer.h"
#include "core/configloader.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "panels/outputdebuginfo.h"
#include "shell/mainwindow.h"
#include "ui/maskwidget.h"
#include "shell/shellinstall.h"
#include "tests/shell/app/apptest.h"
#include "tests/desktopopenerstub.h"
#include "tests/ui/guitestkit.h"
#include "ui/dialogcontentbase.h"
#include "ui/shortcutmanager.h"
#include "ui/tipdlg.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Services = OstrevaneWindow::MenuServices;

// What a page saw of the frame it ran in.
struct PageVisit
{
    QString title;
    QList<int> buttons;
    QMargins margins;
    bool modal = false;
    int setDataCalls = 0;
};

// A content page that notes its frame, hands back a record and closes itself
// with a given button.
class RecordingPage : public VDialogContentBase
{
public:
    RecordingPage(PageVisit* visit, int closeWith, std::function<void(void*)> fill = {})
        : m_visit(visit), m_closeWith(closeWith), m_fill(std::move(fill))
    {
    }
    void getParam(void* record) override
    {
        if (m_fill)
            m_fill(record);
    }
    void setData(void*) override { ++m_visit->setDataCalls; }

protected:
    void showEvent(QShowEvent* event) override
    {
        VDialogContentBase::showEvent(event);
        VFrameDialog* frame = frameDialog();
        if (!frame)
            return;
        m_visit->title = frame->windowTitle();
        m_visit->buttons.clear();
        for (QAbstractButton* b : frame->buttons())
            if (!b->isHidden())
                m_visit->buttons << VFrameDialog::standardButtonOf(b);
        std::sort(m_visit->buttons.begin(), m_visit->buttons.end());
        m_visit->margins = parentWidget()->layout()->contentsMargins();
        m_visit->modal = window()->isModal();
        if (m_closeWith)
            QTimer::singleShot(0, this, [this] { done(m_closeWith); });
    }

private:
    PageVisit* m_visit;
    int m_closeWith;
    std::function<void(void*)> m_fill;
};

std::function<QWidget*()> recordingFactory(PageVisit* visit, int closeWith, std::function<void(void*)> fill = {})
{
    return [=] { return new RecordingPage(visit, closeWith, fill); };
}

class MenuCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = apptest::startedWindow();
        saved = OstrevaneWindow::menuServices();
    }
    void TearDown() override
    {
        OstrevaneWindow::menuServices() = saved;
        VProjectManager* projects = VProjectManager::instance();
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
    }

    OstrevaneWindow* w = nullptr;
    Services saved;
    apptest::ProjectFolder dir;
};

}  // namespace

TEST_F(MenuCommands, ShortcutsAreRegisteredInTheirFixedOrderWithTheirKeys)
{
    VShortCutHandler* handler = VShortCutManager::instance()->defaultHandler();
    ASSERT_NE(handler, nullptr);
    const QStringList expected = {"Ctrl+Shift+Alt+PageDown", "Ctrl+Shift+Alt+T", "Ctrl+Shift+Alt+L", "Ctrl+N",
                                  "Ctrl+O", "Ctrl+S", "Ctrl+W", "Ctrl+K", "Ctrl+L", "Ctrl+B", "Atl+V", "Space", "F7",
                                  "Up", "Down", "Left", "Right", "PageUp", "PageDown", "F6"};
    // The play page's program editor registers its own keys while the window
    // builds its pages; the window's follow, in their fixed order.
    const QStringList names = handler->names();
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(names.mid(names.size() - expected.size()), expected);
    // The keys as key codes, not as texts: a name Qt does not parse (it
    // spells the page keys "PgUp" and "PgDown") gives a shortcut no key reaches.
    const int ctrlShiftAlt = Qt::CTRL | Qt::SHIFT | Qt::ALT;
    const QList<int> keys = {ctrlShiftAlt | Qt::Key_PageDown, ctrlShiftAlt | Qt::Key_T, ctrlShiftAlt | Qt::Key_L,
                             Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::Key_S, Qt::CTRL | Qt::Key_W,
                             Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_L, Qt::CTRL | Qt::Key_B, Qt::ALT | Qt::Key_V,
                             Qt::Key_Space, Qt::Key_F7, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
                             Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_F6};
    ASSERT_EQ(keys.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString& name = expected.at(i);
        ShortCutItemPtr item = handler->shortcut(name);
        ASSERT_TRUE(item && item->keyShortcut) << name.toStdString();
        EXPECT_EQ(item->keyShortcut->key(), QKeySequence(keys.at(i))) << name.toStdString();
        EXPECT_TRUE(item->keyShortcut->autoRepeat()) << name.toStdString();
    }
    // The arrows follow the office page-turning setting as it was read at start; the page keys always work.
    const bool arrows = VConfiger::instance()->getBool("OfficeUltraTurning");
    for (const char* name : {"Up", "Down", "Left", "Right"})
        EXPECT_EQ(handler->shortcut(name)->keyShortcut->isEnabled(), arrows) << name;
    for (const char* name : {"PageUp", "PageDown"})
        EXPECT_TRUE(handler->shortcut(name)->keyShortcut->isEnabled()) << name;
}

TEST_F(MenuCommands, PagesOfOtherPartsRunInTheirFramesWithTitlesButtonsAndMargins)
{
    struct Row
    {
        int id;
        std::function<QWidget*()> Services::*page;
        const char* title;
        QList<int> buttons;
        bool noMargins;
    };
    const QList<Row> rows = {
        {2050, &Services::contactPage, "联系我们", {}, true},
        {2051, &Services::aboutPage, "关于产品", {}, true},
        {2052, &Services::feedbackPage, "问题反馈", {VFrameDialog::Ok}, false},
        {2085, &Services::linkageDevicePage, "设备联动", {VFrameDialog::Close}, false},
        {2087, &Services::lanDevicesPage, "从端管理", {VFrameDialog::Ok, VFrameDialog::Cancel}, false},
    };
    for (const Row& row : rows) {
        PageVisit visit;
        OstrevaneWindow::menuServices().*row.page = recordingFactory(&visit, VFrameDialog::Ok);
        EXPECT_TRUE(w->execMenuCommand(row.id)) << row.id;
        EXPECT_EQ(visit.title, QString::fromUtf8(row.title)) << row.id;
        EXPECT_EQ(visit.buttons, row.buttons) << row.id;
        EXPECT_TRUE(visit.modal) << row.id;
        EXPECT_EQ(visit.margins.isNull(), row.noMargins) << row.id;

        // Without the page the command says so in the log and does nothing.
        OstrevaneWindow::menuServices().*row.page = nullptr;
        EXPECT_TRUE(w->execMenuCommand(row.id)) << row.id;
    }
}

TEST_F(MenuCommands, ConnectionSettingsLeadToTheBackupDevicesOnlyWhenThePageAsksForThem)
{
    for (int tab : {0, 1}) {
        PageVisit settings, devices;
        Services& s = OstrevaneWindow::menuServices();
        s.connectionSettingsPage = recordingFactory(&settings, VFrameDialog::Ok, [tab](void* r) { *static_cast<int*>(r) = tab; });
        s.lanDevicesPage = recordingFactory(&devices, VFrameDialog::Cancel);
        EXPECT_TRUE(w->execMenuCommand(2086));
        EXPECT_EQ(settings.title, QStringLiteral("连接设置"));
        EXPECT_EQ(settings.buttons, (QList<int>{VFrameDialog::Ok, VFrameDialog::Cancel}));
        EXPECT_EQ(devices.title.isEmpty(), tab == 0) << tab;
    }
}

TEST_F(MenuCommands, ServiceCommandsReachTheirOwners)
{
    Services& s = OstrevaneWindow::menuServices();

    int taskWindows = 0;
    s.showScheduledTasks = [&] { ++taskWindows; };
    EXPECT_TRUE(w->execMenuCommand(268));
    EXPECT_EQ(taskWindows, 1);

    const bool sync = VConfiger::instance()->getBool("SyncCommandEnable");
    EXPECT_TRUE(w->execMenuCommand(1029));
    EXPECT_EQ(VConfiger::instance()->getBool("SyncCommandEnable"), !sync);
    w->execMenuCommand(1029);
    EXPECT_EQ(VConfiger::instance()->getBool("SyncCommandEnable"), sync);

    // 1028 fires F6, which sends the project to the backup machine; 2081 opens the settings at page 0,
    // the status bar's request for the connection settings (2404) at page 2.
    const VProjectBackupServices before = projectBackupServices();
    VProjectBackupServices b = before;
    int syncAsked = 0;
    QList<int> settingsRows;
    b.masterReplicaValid = [&] { ++syncAsked; return false; };
    b.showSettingsDialog = [&](int row, QVariantMap&) {
        settingsRows << row;
        return false;
    };
    setProjectBackupServices(b);
    EXPECT_TRUE(w->execMenuCommand(1028));
    EXPECT_EQ(syncAsked, 1);
    EXPECT_TRUE(w->execMenuCommand(2081));
    EXPECT_EQ(settingsRows, QList<int>{0});
    VMsgEngine::instance()->postMessage(MsgId::OpenConnectionSettings, false);
    EXPECT_EQ(settingsRows, (QList<int>{0, 2}));
    setProjectBackupServices(before);

    // The log panel is made once and shown as a window of its own.
    PageVisit log;
    int made = 0;
    s.logMessagesPage = [&] { ++made; return new RecordingPage(&log, 0); };
    EXPECT_TRUE(w->execMenuCommand(2054));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.title.isEmpty(); }, 3000));
    EXPECT_EQ(log.title, QStringLiteral("日志面板"));
    EXPECT_FALSE(log.modal);
    w->execMenuCommand(2054);
    EXPECT_EQ(made, 1);

    // Unknown ids do nothing and answer true.
    EXPECT_TRUE(w->execMenuCommand(9999));
}

TEST_F(MenuCommands, TheOutputDebugWindowIsMadeOnceAndShownAgainAfterClosing)
{
    connectOutputDebugInfo();
    w->showDebugInfo();
    auto* debugInfo = w->findChild<VOutPutDebugInfo*>();
    ASSERT_NE(debugInfo, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(debugInfo));
    debugInfo->close();
    EXPECT_FALSE(debugInfo->isVisible());
    w->showDebugInfo();
    EXPECT_EQ(w->findChildren<VOutPutDebugInfo*>().size(), 1) << "the same window comes back";
    EXPECT_TRUE(debugInfo->isVisible());
    debugInfo->close();
}

TEST_F(MenuCommands, DeveloperToolsComeUpOnlyWithTheMouseOnTheVersionLabel)
{
    int made = 0;
    QPointer<QWidget> tools;
    OstrevaneWindow::menuServices().createDevelopmentTools = [&] {
        ++made;
        tools = new QWidget;
        tools->resize(200, 100);
        return tools.data();
    };
    auto* label = w->findChild<QLabel*>(QStringLiteral("label_Version"));
    ASSERT_NE(label, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const auto press = [&] {
        QTest::keyClick(w, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QCoreApplication::processEvents();
    };

    QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)));
    press();
    EXPECT_EQ(made, 0) << "the mouse is not on the version label";

    QCursor::setPos(label->mapToGlobal(label->rect().center()));
    press();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made == 1; }, 10000));
    ASSERT_TRUE(tools);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tools));
    tools->hide();
    w->activateWindow();
    press();
    EXPECT_EQ(made, 1) << "the same window comes back";
    EXPECT_TRUE(tools->isVisible());
    delete tools.data();
}

// The text of a PDF as Poppler's pdftotext reads it; empty when it cannot.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(MenuCommands, ManualsShipBesideTheProgramAndOpenInTheDesktopsViewer)
{
    const int language = VConfiger::instance()->values().Language;
    const struct
    {
        int language;
        int id;
        const char* file;
        const char* title;  // what the PDF says of itself
    } cases[] = {
        {0, 2049, "zh_cn/Ostrevane.pdf", "Ostrevane 用户手册"},
        {0, 2053, "zh_cn/Hotkey.pdf", "Ostrevane 快捷键速查"},
        {1, 2049, "en/Ostrevane.pdf", "Ostrevane user manual"},
        {1, 2053, "en/Hotkey.pdf", "Ostrevane key sheet"},
    };
    for (const auto& c : cases) {
        // The build made the manual from its source, beside the program.
        const QString path = QCoreApplication::applicationDirPath() + "/Language/" + c.file;
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(pdfText(path).contains(QString::fromUtf8(c.title))) << c.file;
        // The desktop's viewer is asked to open it.
        DesktopOpenerStub viewer;
        ASSERT_TRUE(viewer.isReady());
        VConfiger::instance()->values().Language = c.language;
        UiTest::TipAnswers answers;
        EXPECT_TRUE(w->execMenuCommand(c.id));
        EXPECT_EQ(viewer.opened(), QStringList{path}) << c.file;
        EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(' ').toStdString();
    }

    // A desktop without a viewer for PDF (xdg-open ends with 3), and one
    // without xdg-open at all: the operator is told so, and where the file lies.
    const QString zhHotkey = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/Language/zh_cn/Hotkey.pdf");
    VConfiger::instance()->values().Language = 0;
    {
        DesktopOpenerStub noViewer(3);
        UiTest::TipAnswers answers;
        w->execMenuCommand(2053);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.seen.isEmpty(); }, 30000));
        EXPECT_EQ(answers.seen.first(),
                  "快捷键速查|没有可以打开PDF文档的程序，请安装PDF阅读器。\n文档位于：" + zhHotkey);
    }
    {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        UiTest::TipAnswers answers;
        w->execMenuCommand(2053);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.seen.isEmpty(); }, 30000));
        qputenv("PATH", path);
        EXPECT_TRUE(answers.seen.first().contains(zhHotkey)) << answers.seen.first().toStdString();
    }
    VConfiger::instance()->values().Language = language;
}

TEST_F(MenuCommands, ProjectCommandsWorkOnRealProjectFiles)
{
    VProjectManager* projects = VProjectManager::instance();
    Services& s = OstrevaneWindow::menuServices();
    const QString folder = dir.path() + "/shows";
    const QString path = folder + "/night.orv";

    // New project into a folder that does not exist yet: asked, made, created.
    PageVisit visit;
    s.projectNamePage = recordingFactory(&visit, VFrameDialog::Ok, [&](void* r) {
        auto* record = static_cast<OstrevaneWindow::ProjectNameRecord*>(r);
        record->folder = folder;
        record->name = "night";
        record->filePath = path;
    });
    apptest::answerNextQuestion(VFrameDialog::Yes);
    EXPECT_TRUE(w->execMenuCommand(259));
    EXPECT_EQ(visit.title, QStringLiteral("新建工程"));
    EXPECT_EQ(visit.buttons, (QList<int>{VFrameDialog::Ok, VFrameDialog::Cancel}));
    ASSERT_TRUE(projects->isProjectOpen());
    EXPECT_EQ(projects->projectPath(), path);
    EXPECT_TRUE(QFileInfo::exists(path));

    // The same name again: No asks for another name, whose page is cancelled.
    int pages = 0;
    s.projectNamePage = [&]() -> QWidget* {
        ++pages;
        if (pages == 1)
            apptest::answerNextQuestion(VFrameDialog::No);
        return new RecordingPage(&visit, pages == 1 ? VFrameDialog::Ok : VFrameDialog::Cancel, [&](void* r) {
            static_cast<OstrevaneWindow::ProjectNameRecord*>(r)->folder = folder;
            static_cast<OstrevaneWindow::ProjectNameRecord*>(r)->filePath = path;
        });
    };
    EXPECT_FALSE(w->execMenuCommand(259));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(projects->projectPath(), path);

    // Save: a second save of the unchanged project writes nothing and says so.
    w->execMenuCommand(261);
    EXPECT_FALSE(w->execMenuCommand(261));

    // Save as: the file dialog's choice is written.
    const QString copy = dir.path() + "/copy.orv";
    QString dialogTitle;
    apptest::chooseInNextFileDialog(copy, &dialogTitle);
    EXPECT_TRUE(w->execMenuCommand(262));
    EXPECT_EQ(dialogTitle, QStringLiteral("另存为"));
    EXPECT_TRUE(QFileInfo::exists(copy));

    // Pack without preplans in the library: the USB export refuses with a notice; packing runs its pages.
    QString notice;
    QPointer<QTimer> answer = apptest::answerNextQuestion(VFrameDialog::Ok, &notice);
    EXPECT_TRUE(w->execMenuCommand(264));
    EXPECT_EQ(notice, QStringLiteral("当前工程内无预案，不支持导出"));
    delete answer.data();
    PageVisit pack, packCopy;
    s.exportProjectPage = recordingFactory(&pack, VFrameDialog::Ok, [&](void* r) {
        static_cast<OstrevaneWindow::ProjectExportRecord*>(r)->path = dir.path();
    });
    s.exportCopyPage = recordingFactory(&packCopy, VFrameDialog::Cancel);
    EXPECT_TRUE(w->execMenuCommand(263));
    EXPECT_EQ(pack.title, QStringLiteral("工程打包"));
    EXPECT_EQ(packCopy.title, QStringLiteral("工程打包"));
    EXPECT_EQ(packCopy.buttons, QList<int>{VFrameDialog::Cancel});
    EXPECT_EQ(packCopy.setDataCalls, 1);

    // Close: the saved project closes without a question.
    w->execMenuCommand(261);
    QString question;
    answer = apptest::answerNextQuestion(VFrameDialog::No, &question);
    EXPECT_TRUE(w->execMenuCommand(260));
    EXPECT_TRUE(question.isEmpty()) << question.toStdString();
    delete answer.data();
    EXPECT_FALSE(projects->isProjectOpen());

    // Packing without a project does nothing.
    PageVisit none;
    s.exportProjectPage = recordingFactory(&none, VFrameDialog::Ok);
    w->execMenuCommand(263);
    EXPECT_TRUE(none.title.isEmpty());

    // Open through the file dialog.
    apptest::chooseInNextFileDialog(path, &dialogTitle);
    EXPECT_TRUE(w->execMenuCommand(257));
    EXPECT_EQ(dialogTitle, QStringLiteral("打开工程"));
    ASSERT_TRUE(projects->isProjectOpen());
    EXPECT_EQ(projects->projectPath(), path);
    projects->closeProjectCommand();

    // A recent-project entry opens its project.
    VConfigLoader::instance()->load();
    QString name, recent, cover, time;
    VConfigLoader::instance()->project(0, name, recent, cover, time);
    if (!recent.isEmpty()) {
        EXPECT_TRUE(w->execMenuCommand(277));
        EXPECT_TRUE(projects->isProjectOpen());
        EXPECT_TRUE(VProjectManager::sameProjectPath(projects->projectPath(), recent));
    }
}

TEST(PreplanMask, HidingRepaintsTheTileUnderItAtOnce)
{
    QWidget tile;
    tile.resize(200, 124);
    tile.setAutoFillBackground(true);
    QPalette palette = tile.palette();
    palette.setColor(QPalette::Window, Qt::green);
    tile.setPalette(palette);
    auto* mask = new VMaskWindget(&tile);
    mask->setGeometry(tile.rect());
    mask->QLabel::setVisible(false);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    ASSERT_FALSE(mask->pixmap(Qt::ReturnByValue).isNull()) << "the mask picture is in the resources";

    // What the window system shows, not a fresh rendering of the widgets.
    auto onScreen = [&tile] { return tile.screen()->grabWindow(tile.winId()).toImage(); };
    mask->setVisible(true);
    const QImage masked = onScreen();
    masked.save(QStringLiteral(OST_SCREENSHOT_DIR "/preplan_mask.png"));
    EXPECT_NE(masked.pixelColor(100, 62), QColor(Qt::green)) << "the mask dims the tile";

    // The slot hides it; the tile shows without another turn of the event loop.
    QMetaObject::invokeMethod(mask, "hide");
    EXPECT_FALSE(mask->isVisible());
    EXPECT_EQ(onScreen().pixelColor(100, 62), QColor(Qt::green));
}

