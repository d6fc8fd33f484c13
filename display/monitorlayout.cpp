// The display layout in the project: "Ostrevane" with "Monitors" (one
// "monitor" per display port) and "Screens" (one "screen" per screen).

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitormanager.h"
#include "model/projectmanager.h"

#include <QApplication>
#include <QDebug>

namespace {

VDataPack namedPack(const char* name)
{
    VDataPack pack;
    pack.setName(QLatin1String(name));
    return pack;
}

// The first child of node with that name; a null pack when there is none.
VDataPack firstChildNamed(const VDataPack& node, const char* name)
{
    for (const VDataPack& child : node.children()) {
        if (child.name() == QLatin1String(name))
            return child;
    }
    // Built from an empty pointer on purpose: a default-constructed pack is a usable node, as
    // namedPack shows, and callers tell "not found" by isValid().
    return VDataPack(std::shared_ptr<_Package>());
}

}  // namespace

VDataPack VMonitorManager::save(bool all)
{
    VDataPack root = namedPack("Ostrevane");
    root.appendChild(saveMonitors(all));
    root.appendChild(saveScreens(all));
    return root;
}

VDataPack VMonitorManager::saveMonitors(bool)
{
    // Runs before the ports are written, so that each port's isLocal is brought up to date with
    // the attached displays first.
    refreshLocalFlags();
    VDataPack monitors = namedPack("Monitors");
    // The loop walks a copy of the list, which also holds a share of every port until the nodes
    // are built.
    const VMonitorItemList ports = m_ports;
    for (const auto& port : ports) {
        VDataPack node = namedPack("monitor");
        port->save(node);
        monitors.appendChild(node);
    }
    return monitors;
}

VDataPack VMonitorManager::saveScreens(bool)
{
    VDataPack screensNode = namedPack("Screens");
    const VScreenItemList screens = m_screens;
    for (const auto& screen : screens) {
        VDataPack node = namedPack("screen");
        screen->save(node);
        screensNode.appendChild(node);
    }
    return screensNode;
}

// Expects the node that encloses "Ostrevane", not that node itself. Either part may be absent and
// is then skipped. Items are appended to what the manager already holds, so a caller that wants
// only the loaded layout must clear first.
void VMonitorManager::load(const VDataPack& layout, bool flag)
{
    if (!layout.isValid())
        return;
    const VDataPack root = firstChildNamed(layout, "Ostrevane");
    if (!root.isValid())
        return;
    const VDataPack monitors = firstChildNamed(root, "Monitors");
    if (monitors.isValid())
        loadMonitors(monitors, flag);
    const VDataPack screens = firstChildNamed(root, "Screens");
    if (screens.isValid())
        loadScreens(screens, flag);
}

void VMonitorManager::loadMonitors(const VDataPack& node, bool)
{
    m_lockEdid = node.attribute(QStringLiteral("lockEdid")).toBool();
    st_MonitorInfoStru record;
    for (const VDataPack& child : node.children()) {
        record.load(child);
        // The saved guid is reused instead of a fresh one, so a port keeps its identity across
        // saving and loading.
        auto port = std::make_shared<VMonitorItem>(record.guid);
        port->setInfo(record);
        {
            // The lock covers just the append and is released before the message is posted.
            std::lock_guard<std::mutex> lock(m_lock);
            m_ports.append(port);
        }
        VMsgEngine::instance()->postData(MsgId::MonitorAdded, port.get(), true);
    }
    // Sent once, after the messages for the single ports, and also when the node has no children.
    VMsgEngine::instance()->postMessage(MsgId::MonitorsLoaded, true);
}

void VMonitorManager::loadScreens(const VDataPack& node, bool)
{
    st_MonitorInfoStru record;
    for (const VDataPack& child : node.children()) {
        record.load(child);
        auto screen = std::make_shared<VScreenItem>(record.guid);
        screen->setInfo(record);
        // Held to the end of the loop pass, so the post below runs under it. The message must
        // therefore stay queued: a receiver called at once that asks the manager would block on
        // the same mutex.
        std::lock_guard<std::mutex> lock(m_lock);
        m_screens.append(screen);
        VMsgEngine::instance()->postData(MsgId::ScreenAdded, screen.get(), true);
    }
    VMsgEngine::instance()->postMessage(MsgId::ScreensLoaded, true);
}

// ---- start-up wiring ---------------------------------------------------------------------

void installDisplayProjectServices()
{
    // The managers are widgets: a process without a widget application (a
    // tool, a test of other parts) keeps the project without displays.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning() << "VMonitorManager: no widget application; the project keeps no display layout";
        return;
    }
    // The callbacks below keep this raw pointer, so the manager has to live as long as they can be
    // called.
    VMonitorManager* displays = VMonitorManager::instance();
    // The processor's manager follows the same project messages from the start.
    R6MonitorManager::instance();

    VProjectManager* projects = VProjectManager::instance();
    // Works on the current set and puts it back at the end, so services installed by others are
    // kept.
    VProjectManagerServices services = projects->services();
    // The root made by save() is not added as a child: out itself takes over its name and its
    // children. That adds no extra level to the tree, and load() later finds the node by this
    // name.
    services.saveMonitorLayout = [displays](VDataPack out, bool all) {
        const VDataPack layout = displays->save(all);
        out.setName(layout.name());
        for (const VDataPack& child : layout.children())
            out.appendChild(child);
    };
    services.loadMonitorLayout = [displays](const VDataPack& layout, bool startup) {
        displays->load(layout, startup);
    };
    // Both managers keep items of their own, so emptying the project has to clear the two of them.
    services.clearMonitors = [displays] {
        displays->clear();
        R6MonitorManager::instance()->clear();
    };
    services.createDefaultMonitors = [displays](bool addScreens) { displays->createDefaultMonitors(addScreens); };
    projects->setServices(services);

    // A project created or opened rebuilds the output rects with the line-drawing test value.
    VConfiger::hooks().updateAnalogMonitors = [displays](bool drawLine) {
        // The filter lets only screens through, so display ports are not touched. The last
        // argument is 1 when lines are to be drawn, else 0.
        displays->updateAllAnalogMonitor([](VMonitorItem* item) { return isScreenItem(item); }, drawLine ? 1 : 0);
    };
}

