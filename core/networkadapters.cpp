/*
 * Asks Qt for the network interfaces anew in each lookup and links hardware addresses with IPv4
 * addresses. Both lookups judge an adapter by firstIpv4, so they agree on which ones count. The
 * two patterns carry no anchors, so matching a whole text is left to the code that uses them.
 */
#include "core/networkadapters.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

// The adapter's first non-zero IPv4 address; a null address for loopback and
// for an adapter without one.
QHostAddress firstIpv4(const QNetworkInterface& adapter)
{
    if (adapter.flags() & QNetworkInterface::IsLoopBack)
        return {};
    for (const QNetworkAddressEntry& entry : adapter.addressEntries()) {
        bool isIpv4 = false;
        const quint32 value = entry.ip().toIPv4Address(&isIpv4);
        if (isIpv4 && value != 0)
            return QHostAddress(value);
    }
    return {};
}

}  // namespace

QMap<QString, QString> collectAdapterMacAddresses()
{
    QMap<QString, QString> macs;
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        if (!firstIpv4(adapter).isNull())
            macs.insert(adapter.humanReadableName(), adapter.hardwareAddress());
    }
    return macs;
}

QString adapterIpv4Address(const QString& hardwareAddress)
{
    // An interface can report an empty hardware address, and an empty argument would match the
    // first such one.
    if (hardwareAddress.isEmpty())
        return {};
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        if (adapter.hardwareAddress() != hardwareAddress)
            continue;
        // Several interfaces can share a hardware address, so a match without IPv4 lets the search
        // go on.
        const QHostAddress address = firstIpv4(adapter);
        if (!address.isNull())
            return address.toString();
    }
    return {};
}

QString ipv4AddressPattern()
{
    return QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)");
}

QString processorAddressPattern()
{
    return ipv4AddressPattern() +
           QStringLiteral(":([0-9]|[1-9]\\d|[1-9]\\d{2}|[1-9]\\d{3}|[1-5]\\d{4}|6[0-4]\\d{3}|65[0-4]\\d{2}|655[0-2]\\d|"
                          "6553[0-5])");
}
