#pragma once
// Host B's calls for the file item settings and effect commands.

#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

using PeerOps = std::map<QString, std::function<QVariantMap(const QVariantMap&)>>;

// "fileitem.create" (program, layer, media, item guids; type; path): a file
// item as fileitemsetup.h makes it, on stand-in media and effect engines;
// "fileitem.effects" (item): the item's applied effects as text.
void addFileSettingPeerOps(PeerOps& ops);
