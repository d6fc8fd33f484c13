#include "peerops_commands.h"

#include "core/commandmanager.h"

void registerCommandManagerPeerOps(PeerOps& ops)
{
    // How deep the groups a peer opened nest now.
    ops["commands.groups"] = [](const QVariantMap&) {
        return QVariantMap{{"depth", VCMD::VCommandManager::instance()->groupDepth()}};
    };
}
