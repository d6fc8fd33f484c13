#pragma once
// The list of canvases, found by name or by engine render target, with a current
// canvas. The manager owns the canvases. Changes of the list are announced after
// the list lock is released, so receivers may look canvases up.

#include "model/canvasitem.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>

#include <memory>

class VCanvasManager : public QObject
{
    Q_OBJECT
public:
    // The program's manager, created on first use and never destroyed.
    static VCanvasManager* instance();

    VCanvasManager();
    ~VCanvasManager() override;

    // The canvas with that name when there is one on the current engine;
    // otherwise a new named canvas, which takes the place of a canvas of the
    // name made on another engine (whose render target the current engine
    // cannot use; the old canvas stays alive for whoever still holds it).
    // The first canvas becomes current. "EditCanvas" and "OutputCanvas" are
    // announced on 2101.
    VCanvasItem* createCanvas(const QString& guid, const QString& name, quint32 width, quint32 height);
    // The canvases of the start: output, edit, processor output and processor
    // edit, each with its fixed guid, the largest canvas size and the background
    // of the play page.
    void createStartCanvases();

    VCanvasItem* canvasByName(const QString& name) const;
    VCanvasItem* canvasByTarget(const VEngineObject* target) const;
    QList<VCanvasItem*> canvases() const;

    VCanvasItem* currentCanvas() const;
    // Announces 2103 when the current canvas changed.
    void setCurrentCanvas(VCanvasItem* canvas);

private:
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QList<std::shared_ptr<VCanvasItem>> m_canvases;
    // Canvases replaced by a canvas of their name on a later engine.
    QList<std::shared_ptr<VCanvasItem>> m_replaced;
    VCanvasItem* m_current = nullptr;
};
