#include "commands/projectcommands.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediamanager.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"

#include <QDir>

namespace CmdImpl::Project {

namespace {

const QString kSyncKey = QStringLiteral("__sync");
const QString kAutoOpenKey = QStringLiteral("__autoOpenProject");

}  // namespace

QString standbyProjectPath()
{
    const QString folder = mediaCacheDir();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/standby") + QStringLiteral(".orv");
}

VDataPack packThumbnails(const QMap<QString, QImage>& thumbnails)
{
    VDataPack node;
    VDataPack list;
    for (auto it = thumbnails.cbegin(); it != thumbnails.cend(); ++it) {
        VDataPack entry;
        VDataPack image;
        image.setImage(it.value());
        entry.appendChild(image);
        VDataPack::packArgs(entry, it.key(), 0);
        list.appendChild(entry);
    }
    node.appendChild(list);
    VDataPack::packArgs(node, 0);
    return node;
}

QMap<QString, QImage> unpackThumbnails(const VDataPack& node)
{
    QMap<QString, QImage> thumbnails;
    if (!node.isValid())
        return thumbnails;
    const VDataPack list = node.childAt(node.arg(0).toInt());
    if (!list.isValid())
        return thumbnails;
    for (int i = 0; i < list.childCount(); ++i) {
        const VDataPack entry = list.childAt(i);
        const QString key = entry.arg(0).toString();
        const VDataPack image = entry.childAt(entry.arg(1).toInt());
        // A repeated key keeps the last image.
        thumbnails.insert(key, image.isValid() ? image.image() : QImage());
    }
    return thumbnails;
}

// ---- Create ----------------------------------------------------------------------------

Create::Create(const QString& path) : m_path(path) { VDataPack::packArgs(m_arguments, path); }

Create::Create(VDataPack pack) : VCommand(std::move(pack)), m_path(standbyProjectPath()) {}

void Create::redo()
{
    VProjectManager* projects = VProjectManager::instance();
    const VProjectManagerServices services = projects->services();
    projects->newProject(m_path);
    VMediaManager::instance()->createDefaultGroups();
    VProgramManager::instance()->ensureDefaultPrograms();
    if (services.setWorkMode)
        services.setWorkMode(true, true);
    else
        VProjectManager::noteUnset("the work-mode command");
    if (isLocal()) {
        if (services.createDefaultMonitors)
            services.createDefaultMonitors(true);
        else
            VProjectManager::noteUnset("the default display ports");
        if (services.loadDemoMedia)
            services.loadDemoMedia();
        else
            VProjectManager::noteUnset("the demo media");
    }
    if (services.loadCardsFromDevice)
        services.loadCardsFromDevice();
    else
        VProjectManager::noteUnset("the processor's card model");
    VMsgEngine::instance()->postMessage(MsgId::MonitorsLoaded, false);
    projects->saveProject();
    projects->addToRecentProjects();
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, Any(true), false);
}

// ---- Open ------------------------------------------------------------------------------

Open::Open(const QString& path, const VDataPack& project, const QMap<QString, QImage>& thumbnails, bool autoOpen,
           bool sync)
    : m_path(path), m_project(project), m_thumbnails(thumbnails), m_sync(sync), m_autoOpen(autoOpen)
{
    // The project node itself travels, not a copy.
    m_arguments.appendChild(m_project);
    m_arguments.appendChild(packThumbnails(m_thumbnails));
    m_arguments.setAttribute(kSyncKey, sync);
    m_arguments.setAttribute(kAutoOpenKey, autoOpen);
}

Open::Open(VDataPack pack) : VCommand(std::move(pack)), m_path(standbyProjectPath())
{
    m_project = m_arguments.childAt(0);
    m_thumbnails = unpackThumbnails(m_arguments.childAt(1));
    m_sync = m_arguments.attribute(kSyncKey, false).toBool();
    m_autoOpen = m_arguments.attribute(kAutoOpenKey, false).toBool();
    // The received project is kept at the standby file (only while a project is open here).
    VProjectManager::instance()->saveProject(m_path, true, true, m_project);
}

VCMD::CommandPtr Open::create(VDataPack pack)
{
    if (!pack.isValid() || pack.childCount() < 2 || !pack.childAt(0).isValid()) {
        qCWarning(lcCmdImpl) << "command" << int(Type) << "refused: it carries no project and thumbnails";
        return {};
    }
    return std::make_shared<Open>(std::move(pack));
}

void Open::redo()
{
    VProjectManager* projects = VProjectManager::instance();
    VCMD::runCommand(std::make_shared<Close>());
    projects->setProjectPath(m_path);
    VMsgEngine::instance()->postMessage(MsgId::ProjectLoadStarted, false);
    VMediaManager::instance()->createDefaultGroups();
    // A project opened by itself (at start-up or as a peer's copy) is loaded
    // as at start-up: its black output is taken over, its scheduled tasks wait.
    if (!projects->applyProjectPack(m_project, m_thumbnails, m_sync || m_autoOpen))
        qCWarning(lcCmdImpl) << "Open: the project for" << m_path << "was not loaded";
    VProgramManager* programs = VProgramManager::instance();
    const QList<VProgramItem*> outputs = programs->outputCanvasPrograms();
    if (isLocal()) {
        QStringList guids;
        for (VProgramItem* program : outputs)
            guids << program->guid();
        const VProjectManagerServices services = projects->services();
        if (services.waitPeersReady) {
            services.waitPeersReady(0, guids, 20000, true);
            services.waitPeersReady(0, guids, 5000, false);
        } else {
            VProjectManager::noteUnset("the wait for the LAN peers");
        }
    }
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, Any(true), false);
    if (!m_sync && m_autoOpen) {
        const int role = VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole"));
        programs->playControl(true, 1, 2, false, false, role != 2);
    }
    projects->addToRecentProjects();
}

// ---- Close -----------------------------------------------------------------------------

void Close::redo()
{
    if (isLocal())
        VProjectManager::instance()->closeProject();
}

// ---- Save ------------------------------------------------------------------------------

Save::Save(const QString& path, const VDataPack& project) : m_path(path), m_project(project)
{
    VDataPack::packArgs(m_arguments, path);
}

Save::Save(VDataPack pack) : VCommand(std::move(pack)), m_path(standbyProjectPath())
{
    // The received pack carries no project: this host's own goes to its standby file.
    m_project = VProjectManager::instance()->buildProjectPack(false);
}

void Save::redo()
{
    QString error;
    m_written = VProjectManager::instance()->writeProjectFile(m_path, m_project, &error);
    if (!m_written)
        qCWarning(lcCmdImpl) << "Save:" << error;
}

// ---- installation ----------------------------------------------------------------------

void installProjectCommands()
{
    VProjectCommands commands;
    commands.create = [](const QString& path) { VCMD::runCommand(std::make_shared<Create>(path)); };
    commands.open = [](const QString& path, const VDataPack& project, const QMap<QString, QImage>& thumbnails,
                       bool autoOpen) {
        VCMD::runCommand(std::make_shared<Open>(path, project, thumbnails, autoOpen, false));
    };
    commands.close = [] { VCMD::runCommand(std::make_shared<Close>()); };
    commands.save = [](const QString& path, const VDataPack& project) {
        VCMD::runCommand(std::make_shared<Save>(path, project));
    };
    const VProjectCommands old = VProjectManager::instance()->commands();
    commands.synchronize = old.synchronize;
    commands.update = old.update;
    VProjectManager::instance()->setCommands(commands);
}

namespace {

CMDIMPL_REGISTER(Create);
CMDIMPL_REGISTER(Save);
CMDIMPL_REGISTER(Remove);
const bool g_openRegistered [[maybe_unused]] = VCMD::registerCommandFactory(Open::Type, &Open::create);

const bool g_commandsInstalled [[maybe_unused]] = [] {
    VGlobalInitializer::instance()->appendInit(installProjectCommands);
    return true;
}();

}  // namespace

}  // namespace CmdImpl::Project
