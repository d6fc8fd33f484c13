// Host B's calls for the subtitle and weather tests: the stored settings of
// every subtitle and weather item of the library. Host B also makes and sets
// these items through their commands, as the program does after its start-up.

#include "peerops_textmedia.h"

#include "commands/textmediakinds.h"
#include "commands/weathercommands.h"

void registerTextMediaPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    CmdImpl::Media::installTextMediaKinds();
    CmdImpl::Media::installWeatherCommands();
    ops["textmedia.state"] = [](const QVariantMap&) { return QVariantMap{{"items", TextMediaState::dump()}}; };
}
