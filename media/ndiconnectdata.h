#pragma once
// One network video source as the operator chose it: its name on the network,
// the name shown in the library, its address ("host:port") and its picture
// size, with the key/value form in which it travels in command arguments and
// the project file.

#include "core/datapack.h"

#include <QString>

struct st_NDIConnectDataStru
{
    QString netName;
    QString uiName;
    QString ip;
    int width = 0;
    int height = 0;

    virtual ~st_NDIConnectDataStru() = default;

    // Merges the five keys into the node's attributes (a key the node holds is
    // overwritten).
    virtual void save(VDataPack node) const;
    // Reads the five keys; a missing key gives an empty text or 0.
    virtual void load(const VDataPack& node);
};

// The record as a command argument (a child node of the pack).
inline void packRecord(const st_NDIConnectDataStru& record, VDataPack& node)
{
    record.save(node);
}
inline void unpackRecord(st_NDIConnectDataStru& record, const VDataPack& node)
{
    record.load(node);
}
