#pragma once
// Commands on whole canvases: emptying one, taking the edit canvas to the
// output, copying the output back to the edit canvas.

#include "commands/commandpattern.h"

#include <QMap>

class VCanvasItem;

namespace CmdImpl::Canvas {


// Old guid -> new guid for every program of the canvas, each of its layers,
// and the file items and control items on them, chosen when the command is
// built so that a peer copies under the same guids. Empty for no canvas.
QMap<QString, QString> canvasGuidMap(const VCanvasItem* canvas);
QMap<QString, QString> editCanvasGuidMap();

// Removes every file item and cue of the canvas's layers, keeping programs
// and layers; locked layers and locked file items stay. Null: the current
// canvas. Result (bool): something locked was left in place.
class ClearCanvas : public VCommand
{
public:
    enum { Type = 602 };
    explicit ClearCanvas(VCanvasItem* canvas);
    explicit ClearCanvas(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

private:
    VCanvasItem* m_canvas = nullptr;
    QString m_canvasGuid;
    bool m_lockedLeft = false;
};

// The output switch with the given switch effect (-100: the configured one).
class PreeditOutput : public VCommand
{
public:
    enum { Type = 603 };
    PreeditOutput(int effectLength, int effectType);
    explicit PreeditOutput(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Child}, {ArgKind::Int, false}, {ArgKind::Int, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    QMap<QString, QString> guidMap() const { return m_guidMap; }

private:
    QMap<QString, QString> m_guidMap;
    int m_effectLength = -100;
    int m_effectType = -100;
};

// Copies the programs of a canvas (the output) onto the edit canvas, which
// loses its own first; the processor edit canvas when the source's state
// flag is set.
class CopyOutputToPreedit : public VCommand
{
public:
    enum { Type = 604 };
    explicit CopyOutputToPreedit(VCanvasItem* source);
    explicit CopyOutputToPreedit(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    QMap<QString, QString> guidMap() const { return m_guidMap; }

private:
    VCanvasItem* m_source = nullptr;
    QMap<QString, QString> m_guidMap;
};

}  // namespace CmdImpl::Canvas
