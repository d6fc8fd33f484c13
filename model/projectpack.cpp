// The "Project" pack: built from the managers for a save, and the parts of a
// loaded pack that the document itself reads back.
#include "model/projectmanager.h"

#include "core/configer.h"
#include "core/registrations/startuptables.h"
#include "core/version.h"
#include "media/mediamanager.h"
#include "model/programmanager.h"
#include "model/projectupgrade.h"
#include "model/videorecordmanager.h"

#include <QDebug>
#include <QUuid>

namespace {

// Gives the same spelling as the guids used in backup names: braces and lower case.
QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toLower(); }

}  // namespace

// Appends the children in a fixed order, which loaded packs must share because they are read by
// position: display layout 0, programs 1, media library 2, preplans 3, scheduled tasks 4, video
// record 5, saved states 6. The all flag reaches only the layout and the programs.
VDataPack VProjectManager::buildProjectPack(bool all)
{
    // The guid is made on the first build and kept in the member, so later saves of the same
    // project carry the same one.
    if (m_guid.isEmpty())
        m_guid = newGuid();
    VConfiger* settings = VConfiger::instance();
    int canvasWidth = 0;
    int canvasHeight = 0;
    VConfiger::getCanvasMaxSize(canvasWidth, canvasHeight);

    VDataPack root;
    root.setName(QStringLiteral("Project"));
    // loadAndUpgrade compares this text with the same constant, and a file with another product is
    // questioned or refused.
    root.setAttribute(QStringLiteral("product"), QString::fromUtf8(kProductNameAndEdition));
    root.setAttribute(QStringLiteral("version"), QString::fromLatin1(kProgramVersion));
    // The newest layout the upgrade knows is the one every file is written in.
    root.setAttribute(QStringLiteral("project_version"), VProjectUpgrade::instance()->newestVersion().toString());
    root.setAttribute(QStringLiteral("guid"), m_guid);
    root.setAttribute(QStringLiteral("canvasWidth"), canvasWidth);
    root.setAttribute(QStringLiteral("canvasHeight"), canvasHeight);
    root.setAttribute(QStringLiteral("mute"), settings->getBool(QStringLiteral("Mute")));
    root.setAttribute(QStringLiteral("volume"), settings->getInt(QStringLiteral("Volume")));
    root.setAttribute(QStringLiteral("black"), settings->getBool(QStringLiteral("RT_BlackOutput")));

    VDataPack layout;
    layout.setName(QStringLiteral("MonitorLayout"));
    if (m_services.saveMonitorLayout) {
        // Copies of a VDataPack share one node, which is why a callback that takes its argument by
        // value can still fill this one.
        VDataPack monitors;
        m_services.saveMonitorLayout(monitors, all);
        layout.appendChild(monitors);
    } else {
        qWarning() << "VProjectManager: no monitor manager saves the display layout; it is left empty";
    }
    root.appendChild(layout);

    VDataPack programs;
    VProgramManager::instance()->saveToPack(programs, all);
    root.appendChild(programs);

    VDataPack medialibs;
    VMediaManager::instance()->saveMedialibs(medialibs);
    root.appendChild(medialibs);

    VDataPack preplans;
    VMediaManager::instance()->savePrePlanGroups(preplans);
    root.appendChild(preplans);

    VDataPack tasks;
    // Named before the callback is looked at, so the node keeps its name and its place at index 4
    // even when nobody fills it.
    tasks.setName(QStringLiteral("ScheduledTasks"));
    if (m_services.saveScheduledTasks)
        m_services.saveScheduledTasks(tasks);
    else
        qWarning() << "VProjectManager: no scheduled-task manager saves its tasks; they are left empty";
    root.appendChild(tasks);

    VDataPack record;
    VVideoRecordManager::instance()->saveToPack(record);
    root.appendChild(record);

    // The states are collected at this moment through a bus message, so the items must still be
    // alive and subscribed when a pack is built.
    VDataPack serialization;
    serialization.setName(QStringLiteral("Serialization"));
    serialization.setAttribute(QStringLiteral("data"), gatherSerialization());
    root.appendChild(serialization);
    return root;
}


// A missing callback is only logged. The caller gets no result, so loading goes on without a
// display layout.
void VProjectManager::loadMonitorLayout(const VDataPack& layout, bool startup)
{
    if (m_services.loadMonitorLayout)
        m_services.loadMonitorLayout(layout, startup);
    else
        qWarning() << "VProjectManager: no monitor manager takes the display layout of the project";
}

// Same rule as for the layout: without a callback the tasks are dropped with a warning.
void VProjectManager::loadScheduledTasks(const VDataPack& tasks)
{
    if (m_services.loadScheduledTasks)
        m_services.loadScheduledTasks(tasks);
    else
        qWarning() << "VProjectManager: no scheduled-task manager takes the tasks of the project";
}
