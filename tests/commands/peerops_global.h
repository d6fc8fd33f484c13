#pragma once
// Host B's calls for the global-control, clock and time-line effect commands.

#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

using PeerOps = std::map<QString, std::function<QVariantMap(const QVariantMap&)>>;

void registerGlobalPeerOps(PeerOps& ops);
