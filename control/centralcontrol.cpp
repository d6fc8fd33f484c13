/*
 * Reads the settings that switch central control on and owns the one UDP controller of the run.
 * startCentralControl turns the settings into a started controller and puts it in a static holder,
 * which networkControl reads and releaseCentralControl empties. The services the controllers call
 * on, the window lookup and the power-off, are filled separately by installCentralControlServices.
 */
#include "control/centralcontrol.h"

#include "control/networkcontrol.h"
#include "core/configer.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDebug>
#include <QRegularExpression>

#include <memory>

namespace {

// The holder is built on its first use, so the order in which globals start does not matter.
// Callers get a reference and can fill or empty it.
std::unique_ptr<CNetworkControl>& heldControl()
{
    static std::unique_ptr<CNetworkControl> control;
    return control;
}

}  // namespace

VCentralControlSettings VCentralControlSettings::read()
{
    VCentralControlSettings s;
    // A value that is not a number converts to 0 and so counts as off.
    s.udpEnabled = readRegistryValue(QStringLiteral("CentralControlUdpEnable"), 0).toInt() != 0;
    const QVariant peers = readRegistryValue(QStringLiteral("CentralControlUdpPeers"), QString());
    // A list may come back as a list (an INI value with commas) or as one text.
    const QString text = peers.type() == QVariant::StringList ? peers.toStringList().join(QLatin1Char(','))
                                                              : peers.toString();
    // A run of separators counts as one and empty parts are dropped: "a, b;" gives a and b, and an
    // empty value gives an empty list.
    s.udpPeers = text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    s.shutdownEnabled = readRegistryValue(QStringLiteral("CentralControlShutdownEnable"), 0).toInt() != 0;
    return s;
}

bool powerOffThroughLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qWarning() << "central control: no system bus to ask logind to power off";
        return false;
    }
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), bus);
    // false: no interactive authorisation; the system's policy decides.
    const QDBusMessage reply = logind.call(QStringLiteral("PowerOff"), false);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning().noquote() << "central control: logind refused to power off:" << reply.errorMessage();
        return false;
    }
    // True means logind answered without an error, not that the machine is already off.
    return true;
}

void installCentralControlServices(std::function<QWidget*()> keyWindow)
{
    VCentralControlServices& services = centralControlServices();
    services.keyWindow = std::move(keyWindow);
    services.powerOff = powerOffThroughLogind;
}

CNetworkControl* startCentralControl(VMachineLoadSource loads)
{
    // A second call leaves the running controller and its settings as they are; networkControl()
    // is the way to reach it.
    if (heldControl())
        return nullptr;
    const VCentralControlSettings settings = VCentralControlSettings::read();
    if (!settings.udpEnabled) {
        qInfo() << "central control over UDP is off (CentralControlUdpEnable)";
        return nullptr;
    }
    auto control = std::make_unique<CNetworkControl>(CNetworkControl::kPort);
    // Peers and load source are set before start(), so the controller never runs without them.
    control->setAllowedPeers(settings.udpPeers);
    control->setLoadSource(std::move(loads));
    if (control->allowedPeers().isEmpty())
        qWarning() << "central control over UDP is on, but no peer is allowed (CentralControlUdpPeers)";
    control->start();
    qInfo().noquote() << "central control over UDP on port" << control->boundPort() << "for"
                      << settings.udpPeers.join(QStringLiteral(", "));
    // The holder takes ownership. The returned pointer is borrowed and dangles once
    // releaseCentralControl has run.
    heldControl() = std::move(control);
    return heldControl().get();
}

CNetworkControl* networkControl()
{
    return heldControl().get();
}

void releaseCentralControl()
{
    heldControl().reset();
}
