// A second machine for the UDP tests: a process with settings of its own
// running the program's UDP manager on the standard group and ports, as the
// program's start-up installs it.
//
//     network_udp_peer <host address> <role> <linkage 0|1> <name> [chosen slave address...]
//
// Prints "ready" once running, "devices ip=name/role,..." whenever its device
// table changes and "master <text>" for each 2402 it sees; ends on "quit" on
// its standard input or when that closes.
#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/startupconstants.h"
#include "network/customdevicemanager.h"
#include "network/udpmanager.h"
#include "network/udpservices.h"
#include "tests/floorregistrations.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class MasterSeen : public QObject
{
public:
    MasterSeen() { VMsgEngine::instance()->subscribe(this, MsgId::LanMasterSeen); }
    ~MasterSeen() override { VMsgEngine::instance()->unsubscribeAll(this); }

protected:
    void customEvent(QEvent* event) override
    {
        if (auto* e = dynamic_cast<VStringDataEvent*>(event))
            say(QStringLiteral("master ") + QString::fromStdString(e->text()));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    installTestRegistrations();
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4) {
        say(QStringLiteral("usage: network_udp_peer <host address> <role> <linkage 0|1> <name> [chosen...]"));
        return 2;
    }
    const QString host = args[0];
    VConfiger* config = VConfiger::instance();
    config->setValue(QStringLiteral("OstrevaneDeviceRole"), args[1].toInt());
    config->setValue(QStringLiteral("PrePlanLinkAgeEnable"), args[2] == QLatin1String("1"));
    config->setValue(QStringLiteral("OstrevaneName"), args[3]);
    QList<st_LanDeviceStru> chosen;
    for (const QString& ip : args.mid(4)) {
        st_LanDeviceStru device;
        device.ip = ip;
        device.role = OstrevaneRole_Slave;
        chosen << device;
    }
    setHostIpAddress(host);
    udpServices().localMacAddress = [] { return QStringLiteral("02:00:00:00:00:02"); };
    // The chosen slaves as the slave-management page stores them.
    VCustomDeviceManager::instance()->setCustomDevices(chosen);
    installUdpServices();
    udpServices().bindFailedWarning = [](const QString& title, const QString&) { say(QStringLiteral("bindfailed ") + title); };

    MasterSeen masterSeen;
    QString lastDevices;
    QTimer devices;
    QObject::connect(&devices, &QTimer::timeout, [&lastDevices] {
        QStringList parts;
        for (const st_LanDeviceStru& d : VUDPManager::instance()->getDevices())
            parts << QStringLiteral("%1=%2/%3").arg(d.ip, d.name).arg(d.role);
        const QString line = QStringLiteral("devices ") + parts.join(QLatin1Char(','));
        if (line != lastDevices)
            say(line);
        lastDevices = line;
    });
    devices.start(100);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("quit")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
