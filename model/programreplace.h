#pragma once
// What the replacement of a file item's media needs from others: the two
// replacement commands and the file play command (installed by the command
// framework, so that LAN peers repeat them) and the wait for the LAN peers
// (installed by the network layer).

#include "core/pointrect.h"

#include <QStringList>

#include <functional>

class VMediaItemBase;
class VProgramFileItemBase;
class VProgramLayerItem;

struct VFileReplaceServices
{
    // Makes the replacing item after the old one (or at placement without an
    // old one); the new item or null.
    std::function<VProgramFileItemBase*(const QString& newGuid, const QString& oldGuid, VProgramLayerItem* layer,
                                        VMediaItemBase* media, const QString& programGuid,
                                        const PointRect& placement, bool flag)>
        replaceBegin;
    // Brings the new item (may be null) in and takes the old one away.
    std::function<void(const QString& oldGuid, VProgramFileItemBase* created)> replaceEnd;
    // Plays or pauses one file item at an engine time.
    std::function<void(const QString& guid, bool play, qint64 time)> playPause;
    // Waits for the LAN peers (kind, guids, timeout, first phase); true when
    // the time ran out before they were ready, false when they are ready.
    // Unset, this machine runs without peers.
    std::function<bool(int kind, const QStringList& guids, int timeoutMs, bool firstPhase)> waitPeersReady;
};
void setFileReplaceServices(VFileReplaceServices services);
// Changes some entries, as each provider fills its own.
void updateFileReplaceServices(const std::function<void(VFileReplaceServices&)>& change);
VFileReplaceServices fileReplaceServices();
