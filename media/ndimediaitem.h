#pragma once
// The network video source item: a screen another machine publishes on the LAN
// (see netvideo/), shown as a live source. All layers that show it share one
// engine media object, kept open while the item is always open. Its path is
// the source text the engine opens: "NDI:" + the source's name + "," + its
// address ("host:port"); the engine looks the name up on the LAN when the
// address is missing or does not answer.

#include "media/corebases.h"

struct st_NDIConnectDataStru;

// "NDI:" + the entry's network name + "," + its address.
QString ndiSourceText(const st_NDIConnectDataStru& source);

class VNdiMediaItem : public VCoreSingleCoreMediaItemBase
{
    Q_OBJECT
public:
    VNdiMediaItem(const QString& resourceId, const QString& sourceText);

    // Opens the path only when it is a source text of this kind.
    int openCore(VEngineObject* core) override;

    static bool isSourceText(const QString& path);
};

// The creator of NDI items from a saved node: the saved path and name; the size
// stays 1920 x 1000 until the source opens.
VMediaItemBase* createNdiMediaItem(VDataPack node);
