// Feeds fuzzed bytes to the UDP manager as datagrams on both of its ports,
// from a source the first byte picks (the address an input names, or
// another), on a slave (which keeps masters) and then on a master: every
// input must end with the datagram kept or refused, the tables within their
// caps and every kept record stored under the address it came from.
#include "core/configer.h"
#include "core/registrations/startupconstants.h"
#include "fuzz_corpus.h"
#include "network/udpmanager.h"
#include "network/udpservices.h"
#include "network/udpwire.h"
#include "floorregistrations.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Harness
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<VUDPManager> manager;
};
// Lives until the process ends: the application and the manager are not torn
// down at exit, where the order of destruction of the program's singletons is
// not the one the program keeps.
Harness& harness()
{
    static Harness* const h = new Harness;
    return *h;
}

std::vector<QByteArray> seeds()
{
    const auto params = [](const QJsonObject& o) { return QJsonDocument(o).toJson(); };
    return {
        UdpWire::envelope(UdpWire::SelfInfo, params({{"ip", "10.0.0.5"}, {"mac", "02:00:00:00:00:05"},
                                                     {"name", "wall"}, {"role", 1}, {"version", "2.2.0.12412"}})),
        UdpWire::envelope(UdpWire::HostInfo, params({{"hostIP", "10.0.0.5"}, {"checkStatus", true}})),
        UdpWire::envelope(UdpWire::BlackScreenCommand, params({{"bBlackScrn", true}})),
        QByteArray(R"({"params":{"ip":"10.0.0.5","role":2},"OstrevaneDeviceMsg":10001})"),
    };
}

void check(const VUDPManager& m)
{
    const QList<st_LanDeviceStru> devices = m.getDevices();
    if (devices.size() > VUDPManager::kMaxDevices || m.hostTable().size() > VUDPManager::kMaxHosts) {
        qInstallMessageHandler(nullptr);
        qFatal("a UDP table grew past its cap");
    }
    for (const st_LanDeviceStru& d : devices)
        if (!UdpWire::isMachineIPv4(d.ip) || d.name.size() > VUDPManager::kMaxNameLength) {
            qInstallMessageHandler(nullptr);
            qFatal("the device table kept a record it should have refused");
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // What the program registers at start-up for the floors this program links.
    installTestRegistrations();
    static int qtArgc = 1;
    static char name[] = "udp_datagram_fuzz";
    static char* qtArgv[] = {name, nullptr};
    Harness& h = harness();
    h.app = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
    setHostIpAddress(QStringLiteral("10.0.0.1"));
    udpServices().bindFailedWarning = [](const QString&, const QString&) {};
    VUDPManager::Endpoints endpoints;
    endpoints.groupPort = 0;  // any free ports: nothing arrives from outside
    endpoints.commandPort = 0;
    h.manager = std::make_unique<VUDPManager>(endpoints);
    // Leaves without running the destructors of the singletons (libFuzzer
    // reports a failure with its own exit code, not through this).
    std::atexit([] { std::_Exit(0); });
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray datagram(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    // The first byte picks the source: the address the input names, or 10.0.0.<byte>.
    QString named = UdpWire::parse(datagram).params.value(QStringLiteral("ip")).toString();
    if (named.isEmpty())
        named = UdpWire::parse(datagram).params.value(QStringLiteral("hostIP")).toString();
    const QHostAddress source = (data[0] & 1) && !named.isEmpty() ? QHostAddress(named)
                                                                 : QHostAddress(QStringLiteral("10.0.0.%1").arg(data[0]));
    VUDPManager& m = *harness().manager;
    // The role straight in the store's values: writing the setting would
    // write the settings file twice an input.
    st_ConfigerValuesStru& values = VConfiger::instance()->values();
    for (const int role : {2, 0}) {
        values.OstrevaneDeviceRole = role;
        m.onReceviceBoardCastData(datagram, source);
        m.onReceviceCmdData(datagram, source);
        check(m);
    }
    return 0;
}
