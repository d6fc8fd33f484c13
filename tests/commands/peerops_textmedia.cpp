// Host B's calls for the subtitle and weather tests: the stored settings of
// every subtitle and weather item of the library. Host B also makes and sets
// these items through their commands, as the program does after its start-up.

#include "peerops_textmedia.h"

#include "commands/textmediakinds.h"

void registerTextMediaPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    CmdImpl::Media::installTextMediaKinds();
    ops["textmedia.state"] = [](const QVariantMap&) { return QVariantMap{{"items", TextMediaState::dump()}}; };
}
