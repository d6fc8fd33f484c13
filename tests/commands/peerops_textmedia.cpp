// Host B's calls for the subtitle and weather tests: the stored settings of
// every subtitle and weather item of the library.

#include "peerops_textmedia.h"


void registerTextMediaPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    ops["textmedia.state"] = [](const QVariantMap&) { return QVariantMap{{"items", TextMediaState::dump()}}; };
}
