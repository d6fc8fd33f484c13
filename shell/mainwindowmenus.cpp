// The main window's menu commands, the project dialogs run from them and the
// keyboard shortcuts registered on the default shortcut handler.
#include "core/appfolders.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/lanrole.h"
#include "dialogs/helppages.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "shell/mainwindow.h"
#include "ui/dialogcontentbase.h"
#include "ui/framedialog.h"
#include "ui/shortcutmanager.h"
#include "ui/tipdlg.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>

namespace {

constexpr int kPreplanType = 0x20000;
constexpr int kLotteryType = 0x1000000;
// PowerPoint, Word and Excel.
constexpr int kOfficeTypeMask = 41024;

// Makes the page of a service, or logs that it is missing; null then.
QWidget* makePage(const std::function<QWidget*()>& factory, const char* what)
{
    // An unconnected service is an expected state, so it is logged at info level and the command
    // ends quietly. The text in what completes the log sentence: "pack copy" gives "no pack copy
    // page is connected".
    if (!factory) {
        qInfo() << "OstrevaneWindow: no" << what << "page is connected; the command does nothing";
        return nullptr;
    }
    return factory();
}

// Tells a dismissed dialog from one that was confirmed. The 0 that runPage returns for a page that
// was not provided is not tested for here, so runExport checks the page pointer as well.
bool isCancel(int code)
{
    return code == VFrameDialog::Cancel || code == VFrameDialog::Close;
}

}  // namespace

// The one set of services, built with every entry empty on the first call and kept until the
// process ends. Callers get a reference and fill the entries in place. The commands read it each
// time they run, so a service connected late works from the next command on.
OstrevaneWindow::MenuServices& OstrevaneWindow::menuServices()
{
    static MenuServices services;
    return services;
}

bool OstrevaneWindow::onMenuExec(int id)
{
    return execMenuCommand(id);
}

// Cases that break out of the switch share the final return true, so their outcome is not
// reported: a cancelled save-as, a page that is not provided and an unknown id all answer true.
bool OstrevaneWindow::execMenuCommand(int id)
{
    VProjectManager* projects = VProjectManager::instance();
    const MenuServices& s = menuServices();
    switch (id) {
    case 257:
        return openProjectDialog();
    case 259:
        return newProjectDialog();
    case 260:
        // The save question comes before the project is closed; when it is not approved the
        // project stays open and the command answers false.
        if (!projects->askSaveProject())
            return false;
        projects->closeProjectCommand();
        return true;
    case 261:
        return saveProject();
    case 262:
        saveProjectAs();
        break;
    case 263:
        packProject();
        break;
    case 264:
        exportProjectToUsb();
        break;
    case 267:
        // The window may still be open afterwards, because onClose asks the save question first
        // and returns when it is refused.
        onClose();
        break;
    case 268:
        if (s.showScheduledTasks)
            s.showScheduledTasks();
        else
            qInfo() << "OstrevaneWindow: no scheduled-task window is connected";
        break;
    case 277:
    case 278:
    case 279:
    case 280:
    case 281:
    // Six consecutive ids stand for six entries of the stored project list: 277 reads entry 0 and
    // 282 reads entry 5. The ids must stay consecutive for the subtraction to hold.
    case 282: {
        QString name, path, cover, time;
        VConfigLoader::instance()->project(id - 277, name, path, cover, time);
        // Only the path is used; the other values are read because the call fills them all. An
        // entry without a path opens nothing.
        if (!path.isEmpty())
            saveAndOpenProject(path, 0);
        break;
    }
    case 1028:
        // Runs the action registered under the name "F6" in registerShortcuts, so the menu and the
        // key share one implementation. Renaming that shortcut means changing this string too.
        VShortCutManager::instance()->activate(QStringLiteral("F6"));
        break;
    case 1029: {
        const QString key = QStringLiteral("SyncCommandEnable");
        VConfiger::instance()->setValue(key, !VConfiger::instance()->getBool(key));
        break;
    }
    case 2049:
        openUserManual();
        break;
    case 2050:
        runPage(makePage(s.contactPage, "contact"), tr("联系我们"), VFrameDialog::NoButton, nullptr, true);
        break;
    case 2051:
        runPage(makePage(s.aboutPage, "about"), tr("关于产品"), VFrameDialog::NoButton, nullptr, true);
        break;
    case 2052:
        runPage(makePage(s.feedbackPage, "feedback"), tr("问题反馈"), VFrameDialog::Ok);
        break;
    case 2053:
        openHotkeyManual();
        break;
    case 2054:
        showLogPanel();
        break;
    case 2081:
        projects->openSettingsDialog(0);
        break;
    case 2083:
        runDisplaySwitch(QStringLiteral("/clone"));
        break;
    case 2084:
        runDisplaySwitch(QStringLiteral("/extend"));
        break;
    case 2085:
        runPage(makePage(s.linkageDevicePage, "linkage-device"), tr("设备联动"), VFrameDialog::Close);
        break;
    case 2086:
        openConnectionSettings();
        break;
    case 2087:
        openSlaveManagement();
        break;
    default:
        break;
    }
    return true;
}

// The frame lives on the stack, so the run is over and the frame is gone when this returns. The
// record is an untyped pointer: it must point to the very type the page fills, as listed beside
// each factory in MenuServices, since the compiler cannot check it.
int OstrevaneWindow::runPage(QWidget* page, const QString& title, int buttons, void* record, bool noMargins)
{
    if (!page)
        return 0;
    VFrameDialog frame(title, page, buttons, this);
    if (noMargins)
        frame.setContentMargins(0, 0, 0, 0);
    const int code = frame.exec();
    // The page's content has to be fetched here, while the frame still exists. After Cancel or
    // Close the caller's record keeps the values it had before the run.
    if (record && !isCancel(code))
        frame.getContentData(record);
    return code;
}

bool OstrevaneWindow::openProjectDialog()
{
    // The dialog starts in the folder remembered under ProjectPath, or in the documents folder
    // when none is remembered.
    QString folder = readRegistryValue(QStringLiteral("ProjectPath"), QString()).toString();
    if (folder.isEmpty())
        folder = documentsPath();
    const QString path = QFileDialog::getOpenFileName(this, tr("打开工程"), folder,
                                                      QStringLiteral("Projects Files (*%1)").arg(QStringLiteral(".orv")));
    if (path.isEmpty())
        return false;
    return saveAndOpenProject(path, 0);
}

bool OstrevaneWindow::newProjectDialog()
{
    const QString title = tr("新建工程");
    // Only a refused overwrite starts another round; every other outcome returns. Each round asks
    // the factory for a new page and starts with an empty record.
    for (;;) {
        QWidget* page = makePage(menuServices().projectNamePage, "new-project");
        if (!page)
            return false;
        ProjectNameRecord record;
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel, this);
        if (frame.exec() != VFrameDialog::Ok)
            return false;
        frame.getContentData(&record);

        // The question is asked only when the file exists. An empty path does not exist as a file,
        // so it passes here and is caught further down.
        if (QFileInfo::exists(record.filePath)
            && VTipDlg::question(this, title, tr("文件已存在，是否覆盖?"), VFrameDialog::Yes | VFrameDialog::No,
                                 VFrameDialog::Yes)
                   != VFrameDialog::Yes)
            continue;

        // This is also true when the path names an ordinary file or is empty, not only when
        // nothing is there. The later checks then refuse what cannot become a folder.
        if (!QFileInfo(record.folder).isDir()) {
            if (VTipDlg::question(this, title, tr("保存路径不存在，是否要新建?"), VFrameDialog::Yes | VFrameDialog::No)
                != VFrameDialog::Yes)
                return false;
            // One level only: the parent folder must exist.
            const QFileInfo folder(QDir::cleanPath(record.folder));
            // The path was cleaned first because a trailing slash would shift the parent: for
            // "/data/shows/new/" the parent must come out as "/data/shows", while the uncleaned
            // text would give "/data/shows/new", the folder that is still missing.
            if (record.folder.isEmpty() || !QFileInfo(folder.absolutePath()).isDir() ||
                !makeOperatorsFolders(folder.absoluteFilePath())) {
                VTipDlg::information(this, title, tr("创建保存路径失败，请重新选择路径"), VFrameDialog::Yes);
                return false;
            }
        }
        if (record.filePath.isEmpty())
            return false;
        // The open project is saved before the new one replaces it; one whose
        // save failed stays open (the operator has been told why).
        if (!saveProject() && !VProjectManager::instance()->lastSaveError().isEmpty())
            return false;
        // True tells that the command was issued; its own outcome is not looked at.
        VProjectManager::instance()->createProjectCommand(record.filePath);
        return true;
    }
}

bool OstrevaneWindow::saveProjectAs()
{
    VProjectManager* projects = VProjectManager::instance();
    // The dialog starts at the open project's own path. Cancelling it gives an empty string, which
    // ends the command without saving.
    const QString path = QFileDialog::getSaveFileName(this, tr("另存为"), projects->projectPath(),
                                                      QStringLiteral("XML (*%1)").arg(QStringLiteral(".orv")));
    if (path.isEmpty())
        return false;
    return projects->saveProject(path);
}

// Runs an export in two dialogs: the first page fills the record, the second receives it and does
// its work from it. The caller makes both pages beforehand, so a missing copy page is logged
// before the first dialog opens.
void OstrevaneWindow::runExport(QWidget* page, QWidget* copyPage, const QString& title)
{
    ProjectExportRecord record;
    const int code = runPage(page, title, VFrameDialog::Ok | VFrameDialog::Cancel, &record);
    // The page pointer is only compared with null here, never followed, because its frame has
    // already been destroyed. The copy page has not been put in a frame yet, so it must be deleted
    // by hand; deleting null does nothing.
    if (!page || isCancel(code)) {
        delete copyPage;
        return;
    }
    if (!copyPage)
        return;
    // Ok stays hidden until the copy page ends its run.
    VFrameDialog frame(title, copyPage, VFrameDialog::Ok | VFrameDialog::Cancel, this);
    frame.setButtonsVisible(VFrameDialog::Cancel);
    // The record goes in before exec, which does not return until the dialog has ended.
    frame.setContentData(&record);
    frame.exec(nullptr, true);
}

void OstrevaneWindow::packProject()
{
    if (!VProjectManager::instance()->isProjectOpen())
        return;
    const MenuServices& s = menuServices();
    QWidget* page = makePage(s.exportProjectPage, "pack");
    // Leaving here keeps the copy page from being created, and its absence from being logged, when
    // there is no first page to lead to it.
    if (!page)
        return;
    runExport(page, makePage(s.exportCopyPage, "pack copy"), tr("工程打包"));
}

void OstrevaneWindow::exportProjectToUsb()
{
    if (!VProjectManager::instance()->isProjectOpen())
        return;
    const QString title = tr("导出工程");
    QList<VMediaItemBase*> preplans;
    // The preplans are only counted, not exported here. Checking before the pages are made leaves
    // no unused page behind when the export is refused.
    VMediaManager::instance()->getMediaItemsByType(kPreplanType, preplans);
    if (preplans.isEmpty()) {
        VTipDlg::information(this, title, tr("当前工程内无预案，不支持导出"), VFrameDialog::Ok);
        return;
    }
    const MenuServices& s = menuServices();
    QWidget* page = makePage(s.exportUsbPage, "USB export");
    if (!page)
        return;
    runExport(page, makePage(s.exportUsbCopyPage, "USB export copy"), title);
}

QString OstrevaneWindow::manualPath(const QString& fileName)
{
    // Only the value 1 selects English; every other value falls back to Chinese.
    const QString language = VConfiger::instance()->values().Language == 1 ? QStringLiteral("en")
                                                                           : QStringLiteral("zh_cn");
    // With a program folder of "/opt/app", language 1 and "Hotkey.pdf" this gives
    // "/opt/app/Language/en/Hotkey.pdf". Nothing is checked here; openManual tests whether the
    // file exists.
    return QDir::cleanPath(appDirPath() + QStringLiteral("/Language/") + language + QLatin1Char('/') + fileName);
}

void OstrevaneWindow::openManual(const QString& fileName, const QString& title)
{
    // The manuals ship beside the program (built from manuals/ with it); the
    // desktop's viewer for PDF shows them. xdg-open ends with an error when the
    // desktop has no program for the type, and is missing on a bare system:
    // the operator is told so, with the file's place.
    const QString path = manualPath(fileName);
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << "OstrevaneWindow: the manual" << path << "is missing";
        VTipDlg::warning(this, title, tr("没有找到文档：%1").arg(QDir::toNativeSeparators(path)), VFrameDialog::Ok);
        return;
    }
    // The outcome arrives later through signals, when the window may be on its way out. The weak
    // pointer then reads null, and the failure is logged without a message box.
    const QPointer<OstrevaneWindow> self(this);
    auto tellNoViewer = [self, path, title](const QString& why) {
        qInfo().noquote() << "OstrevaneWindow: the manual" << path << "was not opened:" << why;
        if (self)
            VTipDlg::information(self, title,
                                 tr("没有可以打开PDF文档的程序，请安装PDF阅读器。\n文档位于：%1")
                                     .arg(QDir::toNativeSeparators(path)),
                                 VFrameDialog::Ok);
    };
    auto* opener = new QProcess(this);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({path});
    // Nobody reads the helper's output, so it is discarded instead of being collected in the
    // process object.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // A failed start is the one error after which finished does not follow. Other errors, such as
    // a crash, are left to the finished handler; reporting them here too would tell the operator
    // twice.
    connect(opener, &QProcess::errorOccurred, opener, [opener, tellNoViewer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // Deletion is deferred because the process object is still emitting this signal.
        opener->deleteLater();
        tellNoViewer(QStringLiteral("xdg-open could not be started"));
    });
    connect(opener, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), opener,
            [opener, tellNoViewer](int code, QProcess::ExitStatus status) {
                opener->deleteLater();
                // A crash counts as a failure whatever the exit code says, so both are tested. A
                // normal end with 0 is silent.
                if (status != QProcess::NormalExit || code != 0)
                    tellNoViewer(QStringLiteral("xdg-open ended with %1").arg(code));
            });
    // Started only after both handlers are connected, so that an early failure is not missed. The
    // call does not wait for the viewer, and the window stays usable.
    opener->start();
}

void OstrevaneWindow::openUserManual()
{
    openManual(QStringLiteral("Ostrevane.pdf"), tr("用户手册"));
}

void OstrevaneWindow::openHotkeyManual()
{
    openManual(QStringLiteral("Hotkey.pdf"), tr("快捷键速查"));
}

void OstrevaneWindow::showLogPanel()
{
    // The weak pointer becomes null when the panel is deleted, so the next call builds a new one;
    // a panel that was merely closed and still exists is shown again.
    if (!m_logPanel) {
        QWidget* page = makePage(menuServices().logMessagesPage, "log viewer");
        if (!page)
            return;
        auto* frame = new VFrameDialog(tr("日志面板"), page, VFrameDialog::Ok, nullptr);
        frame->setResizeBorder(15);
        m_logPanel = frame;
    }
    // The cast holds because the only object this function stores in m_logPanel is a VFrameDialog.
    // Storing another kind of widget there would break it.
    static_cast<VFrameDialog*>(m_logPanel.data())->showWindow();
}

void OstrevaneWindow::openConnectionSettings()
{
    // Starting at 0 means that a page which writes no tab does not lead on to slave management.
    int tab = 0;
    const int code = runPage(makePage(menuServices().connectionSettingsPage, "connection settings"), tr("连接设置"),
                             VFrameDialog::Ok | VFrameDialog::Cancel, &tab);
    // Cancel, Close and the 0 of a page that is not provided all stop here.
    if (code != VFrameDialog::Ok)
        return;
    // Closed on the master/slave tab, a machine that is not a slave manages its slaves next.
    if (tab == 1 && VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole")) != OstrevaneRole_Slave)
        openSlaveManagement();
}

void OstrevaneWindow::openSlaveManagement()
{
    runPage(makePage(menuServices().lanDevicesPage, "LAN device"), tr("从端管理"),
            VFrameDialog::Ok | VFrameDialog::Cancel);
}

void OstrevaneWindow::showDebugInfo()
{
    const MenuServices& s = menuServices();
    // Both entries are needed: a window that could be created but not shown would be of no use, so
    // neither is called unless both are set.
    if (!s.createOutputDebugInfo || !s.showOutputDebugInfo) {
        qInfo() << "OstrevaneWindow: no output debug window is connected";
        return;
    }
    if (!m_debugInfo)
        m_debugInfo = s.createOutputDebugInfo(this);
    // The factory may return null; the next call then tries again.
    if (m_debugInfo)
        s.showOutputDebugInfo(m_debugInfo);
}

void OstrevaneWindow::showDevelopmentTools()
{
    if (!m_developmentTools) {
        const MenuServices& s = menuServices();
        if (!s.createDevelopmentTools) {
            qInfo() << "OstrevaneWindow: no developer tools are connected";
            return;
        }
        m_developmentTools = s.createDevelopmentTools();
        if (!m_developmentTools)
            return;
    }
    if (!m_developmentTools->isActiveWindow())
        m_developmentTools->activateWindow();
    // Brings the window back when it is hidden or minimised; raise then puts it above the others.
    m_developmentTools->showNormal();
    m_developmentTools->raise();
}

void OstrevaneWindow::togglePlayPause()
{
    // Real mode works on the output canvas, otherwise on the edit canvas, and the same flag goes
    // to playControl so that the command and the state it was derived from belong together.
    const bool realMode = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
    VCanvasItem* canvas =
        VCanvasManager::instance()->canvasByName(realMode ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas"));
    if (!canvas)
        return;
    const QList<VProgramItem*> programs = canvas->programs();
    // Without a main program the canvas has nothing that decides between play and pause.
    for (VProgramItem* program : programs) {
        if (!program || !program->isMain())
            continue;
        // The first main program decides for the canvas: playing gives pause, anything else gives
        // play. Later programs are not examined because the function returns after the command.
        const E_PlayCommand command = program->isPlaying() ? PlayCommandPause : PlayCommandPlay;
        VProgramManager::instance()->playControl(realMode, command, 2, true, true, false);
        return;
    }
}

namespace {

// Collects the office media of the programs on the output canvas, in order of first appearance and
// each one once. A presentation used by two programs must be listed once, or a single key press
// could turn two pages.
QList<VMediaItemBase*> outputOfficeItems()
{
    QList<VMediaItemBase*> items;
    for (VProgramItem* program : VProgramManager::instance()->outputCanvasPrograms()) {
        // The mask 41024 is 32768 + 8192 + 64, three separate bits, so one call asks for all three
        // office kinds.
        for (VProgramFileItemBase* file : program->fileItems(kOfficeTypeMask)) {
            VMediaItemBase* media = file ? file->media() : nullptr;
            if (media && !items.contains(media))
                items.append(media);
        }
    }
    return items;
}

void turnOfficePages(bool next)
{
    const auto& turn = OstrevaneWindow::menuServices().turnOfficePages;
    if (!turn) {
        qInfo() << "OstrevaneWindow: no office page turning is connected";
        return;
    }
    // The list may be empty; it is passed on as it is.
    turn(outputOfficeItems(), next);
}

}  // namespace

void OstrevaneWindow::officeNextPage()
{
    turnOfficePages(true);
}

void OstrevaneWindow::officePreviousPage()
{
    turnOfficePages(false);
}

// The cursor is translated into the label's own coordinates because rect() starts at 0,0 there. A
// missing or hidden label answers false, which also disables the three shortcuts that depend on
// it.
bool OstrevaneWindow::versionLabelUnderMouse() const
{
    return m_labelVersion && m_labelVersion->isVisible()
           && m_labelVersion->rect().contains(m_labelVersion->mapFromGlobal(QCursor::pos()));
}

// The names given here are keys for later lookups, by activate in execMenuCommand and by
// setShortcutEnabled below, so they must match those strings exactly.
void OstrevaneWindow::registerShortcuts()
{
    VShortCutManager* keys = VShortCutManager::instance();
    auto add = [keys](const QString& name, const QKeySequence& key, std::function<void()> action) {
        keys->addShortcut(name, key, std::move(action), true);
    };
    // Flips a global setting through the service that carries out the change. The service is
    // chosen by a pointer to member, so one lambda serves both the black screen and the mute.
    auto globalToggle = [](const char* key, std::function<void(bool)> VProjectManagerServices::*command,
                           const char* what) {
        const QString setting = QLatin1String(key);
        const bool value = !VConfiger::instance()->getBool(setting);
        const auto run = VProjectManager::instance()->services().*command;
        if (run) {
            // The setting is not written here when a service runs. The next press reads it again,
            // so the service has to store the new value for the key to alternate: with Mute false
            // the first press sends true, and the second sends false only if true was stored.
            run(value);
            return;
        }
        // Without a service only the stored setting changes, and the gap is noted.
        VProjectManager::noteUnset(what);
        VConfiger::instance()->setValue(setting, value);
    };

    add(QStringLiteral("Ctrl+Shift+Alt+PageDown"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_PageDown),
        [this] {
            // The key works only while the mouse rests on the version label; elsewhere it does
            // nothing. The next two shortcuts follow the same rule.
            if (versionLabelUnderMouse())
                showDebugInfo();
        });
    add(QStringLiteral("Ctrl+Shift+Alt+T"), QKeySequence(QStringLiteral("Ctrl+Shift+Alt+T")), [this] {
        if (versionLabelUnderMouse())
            showDevelopmentTools();
    });
    add(QStringLiteral("Ctrl+Shift+Alt+L"), QKeySequence(QStringLiteral("Ctrl+Shift+Alt+L")), [this] {
        if (versionLabelUnderMouse())
            showLogPanel();
    });
    add(QStringLiteral("Ctrl+N"), QKeySequence(QStringLiteral("Ctrl+N")), [this] { newProjectDialog(); });
    add(QStringLiteral("Ctrl+O"), QKeySequence(QStringLiteral("Ctrl+O")), [this] { openProjectDialog(); });
    add(QStringLiteral("Ctrl+S"), QKeySequence(QStringLiteral("Ctrl+S")), [this] { saveProject(); });
    // No question is needed here, because onClose asks about unsaved changes itself.
    add(QStringLiteral("Ctrl+W"), QKeySequence(QStringLiteral("Ctrl+W")), [this] { onClose(); });
    add(QStringLiteral("Ctrl+K"), QKeySequence(QStringLiteral("Ctrl+K")),
        [] { VProjectManager::instance()->openSettingsDialog(0); });
    add(QStringLiteral("Ctrl+L"), QKeySequence(QStringLiteral("Ctrl+L")),
        [this] { runLock(!VConfiger::instance()->getBool(QStringLiteral("RT_Locked"))); });
    add(QStringLiteral("Ctrl+B"), QKeySequence(QStringLiteral("Ctrl+B")),
        [globalToggle] { globalToggle("RT_BlackOutput", &VProjectManagerServices::blackScreen, "the black screen command"); });
    add(QStringLiteral("Atl+V"), QKeySequence(QStringLiteral("Alt+V")),
        [globalToggle] { globalToggle("Mute", &VProjectManagerServices::setMute, "the mute command"); });
    add(QStringLiteral("Space"), QKeySequence(QStringLiteral("Space")), [this] { togglePlayPause(); });
    add(QStringLiteral("F7"), QKeySequence(QStringLiteral("F7")), [] {
        const auto& toggle = menuServices().toggleLotteryDraw;
        QList<VMediaItemBase*> lotteries;
        VMediaManager::instance()->getMediaItemsByType(kLotteryType, lotteries);
        for (VMediaItemBase* item : lotteries) {
            // Lotteries that nothing uses are skipped. The missing service is therefore reported
            // only when there is a draw to toggle, and just once, since the action returns after
            // the first report.
            if (!item || !item->hasUsers())
                continue;
            if (!toggle) {
                qInfo() << "OstrevaneWindow: no lottery draw is connected";
                return;
            }
            // Every lottery in use is toggled on its own, so with one idle and one rolling a
            // single press starts the first and stops the second.
            toggle(item);
        }
    });
    add(QStringLiteral("Up"), QKeySequence(QStringLiteral("Up")), [this] { officePreviousPage(); });
    add(QStringLiteral("Down"), QKeySequence(QStringLiteral("Down")), [this] { officeNextPage(); });
    add(QStringLiteral("Left"), QKeySequence(QStringLiteral("Left")), [this] { officePreviousPage(); });
    add(QStringLiteral("Right"), QKeySequence(QStringLiteral("Right")), [this] { officeNextPage(); });
    // This must come after the four arrow shortcuts are added, as they are addressed by name. The
    // setting is read once at registration and covers only the arrows; PageUp and PageDown below
    // turn pages regardless of it.
    if (VShortCutHandler* handler = keys->defaultHandler()) {
        const bool arrows = VConfiger::instance()->getBool(QStringLiteral("OfficeUltraTurning"));
        for (const char* name : {"Up", "Down", "Left", "Right"})
            handler->setShortcutEnabled(QLatin1String(name), arrows);
    }
    add(QStringLiteral("PageUp"), QKeySequence(Qt::Key_PageUp), [this] { officePreviousPage(); });
    add(QStringLiteral("PageDown"), QKeySequence(Qt::Key_PageDown), [this] { officeNextPage(); });
    // Menu id 1028 activates this same entry by its name.
    add(QStringLiteral("F6"), QKeySequence(QStringLiteral("F6")), [] { VProjectManager::instance()->syncProjectToBackup(); });
}
