/*
 * Turns the stored connection settings into a target for the processor link, either a network
 * address or a serial port. linkTargetFromSettings picks the branch from the connect mode and
 * passes the stored text to the strict parsers, which hand back plain numbers. The target's kind
 * is set only after the required values of its branch have passed, and otherwise a text explains
 * the problem. A missing local adapter address is not a failure and gives only a note.
 */
#include "display/processor/r6linksettings.h"

#include "core/configer.h"
#include "core/networkadapters.h"

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// Valid indexes are 0 to 7; the message in linkTargetFromSettings spells out that range and has to
// change with this number.
constexpr int kBaudIndexCount = 8;

bool parseIpv4(const QString& text, int address[4])
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(ipv4AddressPattern()));
    if (!pattern.match(text).hasMatch())
        return false;
    // Indexing four parts relies on the pattern having accepted only four numbers separated by
    // dots. The output array is untouched when the match fails.
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        address[i] = parts[i].toInt();
    return true;
}

QString addressText(const int address[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
}

}  // namespace

QString R6LinkTarget::describe() const
{
    switch (kind) {
    case Kind::Network:
        return QStringLiteral("network %1:%2 from %3").arg(addressText(device)).arg(port).arg(addressText(local));
    case Kind::Serial:
        return QStringLiteral("serial COM%1, baud index %2").arg(serialPort).arg(baudIndex);
    case Kind::None:
        break;
    }
    return QStringLiteral("none");
}

bool parseProcessorAddress(const QString& text, int address[4], int& port)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(processorAddressPattern()));
    if (!pattern.match(text).hasMatch())
        return false;
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // toInt gives 0 for text it cannot convert, so the test below refuses that as well.
    const int value = text.mid(colon + 1).toInt();
    // Port 0 names no port a datagram can be sent to.
    if (value <= 0 || !parseIpv4(text.left(colon), address))
        return false;
    // Written after the address has been parsed, so the caller gets both values or neither.
    port = value;
    return true;
}

// Gives a port number counted from 1, with 0 meaning the name is not usable. COM names match in
// any case but take no leading zero; ttyS names are case-sensitive and may omit /dev/.
int serialPortNumber(const QString& name)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9]\\d{0,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ttyS(QStringLiteral("^(/dev/)?ttyS(\\d{1,3})$"));
    const QString trimmed = name.trimmed();
    if (const QRegularExpressionMatch m = com.match(trimmed); m.hasMatch())
        return m.captured(1).toInt();
    // ttyS devices count from 0, so one is added: /dev/ttyS0 gives 1 and ttyS2 gives 3, the same
    // as COM3.
    if (const QRegularExpressionMatch m = ttyS.match(trimmed); m.hasMatch())
        return m.captured(2).toInt() + 1;
    return 0;
}

R6LinkTarget linkTargetFromSettings(QString* problem, QString* note)
{
    VConfiger* settings = VConfiger::instance();
    R6LinkTarget target;
    QString why;
    // Mode 0 selects the network; any other value selects the serial port.
    if (settings->getInt(QStringLiteral("N2ConnectModeWithR6")) == 0) {
        const QString address = settings->getString(QStringLiteral("R6OfIpAddressSplitPort"));
        if (!parseProcessorAddress(address, target.device, target.port)) {
            why = QStringLiteral("the processor address \"%1\" is not an IPv4 address with a port 1-65535 "
                                 "(a.b.c.d:port)")
                      .arg(address);
        } else {
            const QString mac = settings->getString(QStringLiteral("N2AdapterMacAddressWithR6"));
            const QString local = adapterIpv4Address(mac);
            if (local.isEmpty() || !parseIpv4(local, target.local)) {
                // All zeros stand for a local address left to the system, and the target still
                // becomes a network one below.
                std::fill(std::begin(target.local), std::end(target.local), 0);
                if (note)
                    *note = QStringLiteral("no adapter with the hardware address \"%1\" has an IPv4 address; "
                                           "the system chooses the local address")
                                .arg(mac);
            }
            target.kind = R6LinkTarget::Kind::Network;
        }
    } else {
        const QString name = settings->getString(QStringLiteral("N2COMNameWithR6"));
        const int baud = settings->getInt(QStringLiteral("N2BaudRateWithR6"));
        const int number = serialPortNumber(name);
        if (number == 0) {
            // The placeholder is compared in its translated form, so it counts as no choice only
            // when the saved text matches the current language.
            why = name.trimmed().isEmpty() || name == QObject::tr("无")
                      ? QStringLiteral("no serial port is chosen")
                      : QStringLiteral("the serial port \"%1\" is not one the processor link can open "
                                       "(COMn or /dev/ttySn)")
                            .arg(name);
        } else if (baud < 0 || baud >= kBaudIndexCount) {
            why = QStringLiteral("the baud index %1 is not one of 0 to 7").arg(baud);
        } else {
            target.kind = R6LinkTarget::Kind::Serial;
            target.serialPort = number;
            target.baudIndex = baud;
        }
    }
    // Written on success too, as an empty text, whereas note is set only when the local address
    // falls back; a caller should start with an empty note.
    if (problem)
        *problem = why;
    return target;
}
