#pragma once
// A network stream of the library: one shared engine media object that opens
// the stream address as the engine opens a file. Addresses are checked before
// an item is made, whoever hands them over (the operator, a saved project, a
// LAN peer), and again before the engine is asked to open one.

#include "media/corebases.h"

// Empty when the address may become a stream item; otherwise why not. An
// address must parse as a URL in full (no blanks or control characters, at
// most kMaxStreamUrlLength characters), name a host and use one of the
// schemes of streamSchemes() (letter case ignored).
QString streamUrlProblem(const QString& address);
// The schemes of the network streams the engine plays, in the order the
// operator is told them: http, https, rtsp, rtmp, rtp, udp, tcp, srt.
const QStringList& streamSchemes();
// The operator's note on them: "支持的协议：http、https、…".
QString streamSchemesNote();
inline bool isValidStreamUrl(const QString& address)
{
    return streamUrlProblem(address).isEmpty();
}
constexpr int kMaxStreamUrlLength = 4096;

class VHttpMediaItem : public VCoreSingleCoreMediaItemBase
{
    Q_OBJECT
public:
    // The caller has checked the address (isValidStreamUrl).
    VHttpMediaItem(const QString& guid, const QString& address);

    int openCore(VEngineObject* core) override;
    void splitRange(int& start, int& end) const override;

protected:
    // Off the main thread: an address that cannot be reached (streamReachProblem)
    // fails the item at once with the reason, before anyone places it.
    ProbeFn makeProbe() override;
};

// Why a stream address cannot be reached, as far as that is known without
// connecting to its server (a server that serves one client would serve the
// check instead of the player): its host name does not resolve, this machine
// has no route to it, or, for a server on this machine, nothing listens on
// its TCP port (http, https, rtsp, rtmp and tcp, the default port where the
// address names none). Empty when nothing speaks against it. Blocks on the
// name lookup: run it off the main thread.
QString streamReachProblem(const QString& address);

// The creator of streams from a saved "file" node; null (logged) for an
// address that fails the check. The saved name is kept.
VMediaItemBase* createHttpMediaItem(VDataPack node);
