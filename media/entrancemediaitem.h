#pragma once
// A tile of the tools group: stands for a generated media kind and never opens
// an engine object. Using it makes the media manager create a real item of
// that kind.

#include "media/mediaitembase.h"

struct VEntranceDescription
{
    QString name;
    int kind = 0;
    QString iconPath;
    QString text;
    int number = 0;
};

class VEntranceMeidaItem : public VMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 0x10000;

    VEntranceMeidaItem(const QString& guid, const VEntranceDescription& description);

    const VEntranceDescription& description() const { return m_description; }
    int entranceKind() const { return m_description.kind; }

    VEngineObject* createCore() override { return nullptr; }
    int openCore(VEngineObject*) override { return 0; }
    bool closeCore(VEngineObject*) override { return true; }

private:
    VEntranceDescription m_description;
};

// Fills the tool-entry table with the tiles of the registered media kinds, in
// the order the kinds registered (media/mediakind.h); running it again
// rebuilds the same table.
void registerToolTiles();
