#pragma once
// Commands on whole canvases: taking the edit canvas to the output.

#include "commands/commandpattern.h"

#include <QMap>

namespace CmdImpl::Canvas {

// Old guid -> new guid for every program of the edit canvas, each of its
// layers, and the file items and control items on them, chosen when the
// command is built so that a peer copies under the same guids.
QMap<QString, QString> editCanvasGuidMap();

// The output switch with the given switch effect (-100: the configured one).
class PreeditOutput : public VCommand
{
public:
    enum { Type = 603 };
    PreeditOutput(int effectLength, int effectType);
    explicit PreeditOutput(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Child}, {ArgKind::Int, false}, {ArgKind::Int, false}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

    QMap<QString, QString> guidMap() const { return m_guidMap; }

private:
    QMap<QString, QString> m_guidMap;
    int m_effectLength = -100;
    int m_effectType = -100;
};

}  // namespace CmdImpl::Canvas
