#pragma once
// The datagrams of the LAN's UDP side: one JSON object per datagram,
// {"OstrevaneDeviceMsg": type, "params": {...}}, in the toolkit's indented
// form. Reading is bounded: a datagram past kMaxDatagramSize, one that does
// not parse whole or names a key twice in one object, or one without a
// numeric type is refused with a reason.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

namespace UdpWire {

inline constexpr const char kGroupAddress[] = "238.255.43.21";
inline constexpr quint16 kGroupPort = 45454;    // self-information, multicast
inline constexpr quint16 kCommandPort = 50006;  // host information, unicast

// Announcements are a few hundred bytes; anything past this is refused unread.
inline constexpr int kMaxDatagramSize = 4096;

enum MessageType
{
    SelfInfo = 10001,
    HostInfo = 10002,
    PlayCommand = 10003,
    PauseCommand = 10004,
    StopCommand = 10005,
    VolumeCommand = 10006,
    MuteCommand = 10007,
    BlackScreenCommand = 10008,
    LockCommand = 10009,
    EditModeCommand = 10011,
    ProgramOutputCommand = 10012,
};

// The envelope's text for a type and the JSON text of its parameter object
// (anything that is not the text of an object gives empty parameters).
QByteArray envelope(int type, const QByteArray& paramsText);

struct Message
{
    bool ok = false;
    int type = 0;
    QJsonObject params;  // empty when missing or not an object
    QString refusal;     // why it was refused, when not ok
};
Message parse(const QByteArray& datagram);

// A plain dotted IPv4 address of one machine, written as the toolkit writes
// it (no leading zeros or other forms): not the any, broadcast or a
// multicast address.
bool isMachineIPv4(const QString& text);
// Whether the datagram's source is the IPv4 address the text names.
bool cameFrom(const QHostAddress& source, const QString& text);

}  // namespace UdpWire
