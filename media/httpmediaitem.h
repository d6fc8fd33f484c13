#pragma once
// A network stream of the library: one shared engine media object that opens
// the stream address as the engine opens a file. Addresses are checked before
// an item is made, whoever hands them over (the operator, a saved project, a
// LAN peer), and again before the engine is asked to open one.

#include "media/corebases.h"

// Empty when the address may become a stream item; otherwise why not. An
// address must parse as a URL in full (no blanks or control characters, at
// most kMaxStreamUrlLength characters), name a host and use one of the
// schemes http, https, rtsp, rtmp, udp or srt (letter case ignored).
QString streamUrlProblem(const QString& address);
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
};

// The creator of streams from a saved "file" node; null (logged) for an
// address that fails the check. The saved name is kept.
VMediaItemBase* createHttpMediaItem(VDataPack node);
