#pragma once
// The live preview stream a controlling tablet watches: opened and closed on
// the engine's player object, for the tablet's address alone. The engine
// listens for the stream at the host it is given, so only a literal address
// of one of this machine's interfaces is handed on: a name, a wildcard or a
// foreign address opens no stream.

#include <QHostAddress>
#include <QString>

namespace TabletPreview {

// The address in its canonical text when it is written as a literal IPv4 or
// IPv6 address (IPv6 in brackets, without a scope) that one of this
// machine's interfaces carries; empty otherwise.
QString localHostLiteral(const QString& ip);
// Asks the engine for a new stream at that host for one receiver: only
// connections from the receiver's address are served, anyone else is closed
// at once. Its URL ("tcp://host:port?listen=1"), empty when the host or the
// receiver is refused, no engine runs or the engine gives none.
QString open(const QString& ip, const QHostAddress& receiver);
// The address a player connects to for the stream at that engine URL: the
// URL without the engine's own "listen" option (a player given
// "?listen=1" would listen itself instead of connecting); empty for empty.
QString playerAddress(const QString& engineUrl);
// The receiver's address as the engine takes it: IPv4 for an IPv4 peer
// reached through IPv6, IPv6 without a scope; empty for none.
QString receiverText(const QHostAddress& receiver);
// Closes the stream of that URL (nothing for an empty URL or without an engine).
void close(const QString& url);

}  // namespace TabletPreview
