#pragma once
// The render-rect editing surface. Render rects (placements of media, screens
// or display ports on a canvas) are shown, selected, moved, resized, rotated,
// snapped, aligned, zoomed and scrolled on it. The toolkit paints nothing in
// the render area: the surface owns an engine render target bound to the
// native window of its child frame, and the engine draws the bound canvas (cut
// to the visible area), the rects' frames, the snap guides and the selection
// band into it.
//
// Coordinates: surface points are the widget's logical pixels, target points
// render-target pixels (surface pixels times the pixel ratio), canvas points
// canvas units. Rects keep their destination quadrilaterals in canvas units,
// except those placed in surface space (target pixels).
//
// The code is split by responsibility:
//   rendereditwidget.cpp   the model: construction, canvas binding, rects,
//                          edit flags, selection, current rect, hit tests, bus
//   rendereditview.cpp     view, zoom, scrolling, tool-button column, mapping
//   rendereditgeometry.cpp moving, resizing, rotating, snapping, alignment
//   rendereditinput.cpp    mouse and keyboard editing

#include "commands/programfileplacement.h"
#include "core/pointrect.h"
#include "model/pointrectmapper.h"
#include "model/rectcollisiondetector.h"
#include "model/renderrect.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QReadWriteLock>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QGridLayout;
class QMenu;
class QMouseEvent;
class QScrollBar;
class VCanvasItem;
class VProgramFileItemBase;
class VShortCutHandler;

// One entry of the change command that records moved, resized or rotated file
// items: the file item's guid, its destination quadrilateral and its angle.
using RenderRectChange = CmdImpl::ProgramFile::ChangeRenderRect::Entry;

// Alignment modes; bits, so that a mask chooses the align buttons.
enum RenderAlignMode : int {
    AlignLeft = 1,
    AlignRight = 2,
    AlignHorizontalCenter = 4,
    AlignTop = 8,
    AlignBottom = 16,
    AlignVerticalCenter = 32,
    AlignRegionHorizontalCenter = 64,
    AlignRegionVerticalCenter = 128,
};

// What the surface keeps for each rect on it.
struct RenderExtraInfo
{
    int role = 0;              // opaque number of the owner
    bool selected = false;     // selected on this surface
    bool titleVisible = true;  // the frame's title is shown
    int editFlags = 0xFFFF;    // RenderEditFlag bits
    bool frozen = false;       // left out of picking, double clicks, handles, band and select-all
};

class VRenderEditWidget : public QWidget, public VRenderRectOwner, public VPointRectMapper
{
    Q_OBJECT

public:
    // What the surface may do with a rect (bits of RenderExtraInfo::editFlags);
    // all other bits are kept unchanged.
    enum RenderEditFlag : int {
        RectSelectable = 1,
        RectResizable = 32,  // corner handles (handle bit 0)
        RectRotatable = 64,  // rotation handle (handle bit 1)
        RectSnaps = 256,     // others snap to it and it snaps itself
    };

    // The drag a left press on a handle of the current rect starts.
    enum HandleMode : int {
        HandleNone = 0,
        HandleRotate = 1,
        HandleTopLeft = 2,
        HandleTopRight = 3,
        HandleBottomLeft = 4,
        HandleBottomRight = 5,
    };

    using RectPredicate = std::function<bool(VRenderRectBase*)>;
    using ContextMenuProvider = std::function<QMenu*()>;

    explicit VRenderEditWidget(QWidget* parent = nullptr);
    ~VRenderEditWidget() override;

    // ---- canvas binding --------------------------------------------------------
    // Binds a canvas (null unbinds): a view rect shows the canvas's own render
    // target in the surface's target; the zoom levels and scroll ranges follow.
    void setCanvas(VCanvasItem* canvas);
    VCanvasItem* canvas() const { return m_canvas; }
    // The bound canvas's engine render target, null without a canvas.
    VEngineObject* canvasObject() const;
    // The bound canvas's size; both left untouched without a canvas.
    void canvasSize(int& width, int& height) const;
    // Background colour of the surface's render target (a Windows colour value).
    void setBackColor(quint32 colour);
    // The surface's own engine render target, null when the engine made none.
    VEngineObject* renderTarget() const { return m_renderTarget; }
    VRenderRectBase* viewRect() const { return m_viewRect; }
    VRectCollisionDetector* collisionDetector() const { return m_detector; }

    // ---- rects on the surface ------------------------------------------------------
    // The owner-list forms of the base stay reachable.
    using VRenderRectOwner::addRenderRect;
    // Puts a rect on the surface; a rect already on it only gets the flags.
    bool addRenderRect(VRenderRectBase* rect, int role, int editFlags, bool mapToSurface, bool withFrame);
    bool addRenderRect(VRenderRectBase* rect, int role, int editFlags, bool withFrame);
    // Inserts a rect at index without changing its space or giving it a frame.
    bool insertRenderRect(VRenderRectBase* rect, int role, int editFlags, int index);
    // Takes a rect off the surface (false only for null). An adopted rect stays
    // in the list of rects destroyed with the surface, unless it is being destroyed.
    bool removeRenderRect(VRenderRectBase* rect) override;
    QList<VRenderRectBase*> renderRects(const RectPredicate& pred = {}) const;
    int renderRectIndex(VRenderRectBase* rect) const;
    void moveRenderRect(VRenderRectBase* rect, int index);
    void sendRenderRectToBack(VRenderRectBase* rect);
    void bringRenderRectToFront(VRenderRectBase* rect);
    void setRenderRectDestRect(VRenderRectBase* rect, const PointRect& quad);
    void setRenderRectVisible(VRenderRectBase* rect, bool visible);
    void updateCollisionShape(VRenderRectBase* rect, int mode);
    void setRenderRectFlags(VRenderRectBase* rect, int flags);
    int editFlags(VRenderRectBase* rect) const;
    bool hasEditFlag(VRenderRectBase* rect, int mask) const;
    int renderRectRole(VRenderRectBase* rect) const;
    void setRenderRectTitleVisible(VRenderRectBase* rect, bool visible);
    void setRenderRectName(VRenderRectBase* rect, const QString& name);
    void setRenderRectFrozen(VRenderRectBase* rect, bool frozen);
    bool isRenderRectFrozen(VRenderRectBase* rect) const;
    bool isRenderRectShown(VRenderRectBase* rect) const;

    // ---- selection and current rect ------------------------------------------------
    void setRenderRectSelected(VRenderRectBase* rect, bool selected, bool force = false);
    bool isRenderRectSelected(VRenderRectBase* rect) const;
    void toggleRenderRectSelected(VRenderRectBase* rect);
    // Deselects every selected rect that is not in the list (selects none).
    void setSelectedRenderRects(const QList<VRenderRectBase*>& list);
    void clearSelection() { setSelectedRenderRects({}); }
    QList<VRenderRectBase*> selectedRenderRects(const RectPredicate& pred = {}) const;
    int selectedCount(const RectPredicate& pred = {}) const;
    VRenderRectBase* firstSelectedRenderRect(const RectPredicate& pred = {}) const;
    void setCurrentRenderRect(VRenderRectBase* rect);
    VRenderRectBase* currentRenderRect() const { return m_currentRect; }

    // ---- hit tests (surface points) ------------------------------------------------
    VRenderRectBase* renderRectAt(const QPointF& point, const RectPredicate& pred = {}) const;
    VRenderRectBase* renderRectAtCursor(const RectPredicate& pred = {}) const;
    QList<VRenderRectBase*> renderRectsAt(const QPointF& point, const RectPredicate& pred = {}) const;
    bool isCursorOverRenderRect(VRenderRectBase* rect) const;
    bool isCursorInCanvas() const;

    // ---- modes and owner hooks -----------------------------------------------------
    void setFreeMove(bool on) { m_freeMove = on; }
    bool isFreeMove() const { return m_freeMove; }
    void setPanMode(bool on);
    bool isPanMode() const { return m_panMode; }
    void setUserFlag(bool flag) { m_userFlag = flag; }
    bool userFlag() const { return m_userFlag; }
    void setContextMenuProvider(ContextMenuProvider provider) { m_contextMenuProvider = std::move(provider); }

    // ---- coordinates, view and zoom -----------------------------------------------------
    // Canvas quadrilateral to render-target pixels.
    PointRect mapRect(const PointRect& quad) const;
    // Surface quadrilateral to canvas.
    PointRect unmapRect(const PointRect& quad) const;
    // Surface length to canvas units (truncated).
    int mapLength(int length) const;
    // Canvas quadrilateral to surface coordinates.
    PointRect mapRectToSurface(const PointRect& quad) const;
    // Surface point to canvas point.
    QPointF mapToCanvas(const QPointF& point) const;

    // The visible canvas area as a quadrilateral.
    void visibleCanvasQuad(PointRect& out) const;
    void setScrollPos(int x, int y);
    QPoint scrollPos() const { return {m_scrollX, m_scrollY}; }
    QSize visibleSize() const { return {m_visibleWidth, m_visibleHeight}; }
    // Fits the view to the rects (or to the default area without rects).
    void updateScrollRange();
    // Shows the part of the canvas in use (the bounding area of the rects on
    // it, the standard 1920 x 1080 frame without any) from its top-left corner
    // at the largest zoom level that holds it; a hidden surface does it when
    // it is shown next.
    void fitCanvasToView();
    // Shrinks and moves a canvas quadrilateral into the visible area.
    void fitRectIntoView(PointRect& quad) const;
    void setZoomNearest(float factor);
    void rebuildZoomLevels();
    void applyZoomLevel(int index);
    void updateScrollBars();
    void refreshView();

    float pixelRatio = 1.0f;
    QList<float> zoomLevels;
    int zoomIndex = 4;
    float zoomFactor() const;

    // ---- tool-button column ----------------------------------------------------------
    void createToolButtons();
    QWidget* addToolButton(const QString& image, const QString& tooltip, std::function<void()> onClick);
    void addToolWidget(QWidget* widget);
    void addToolSeparator();
    QList<QWidget*> toolButtons() const { return m_toolButtons; }

    QFrame* renderArea() const { return m_renderArea; }
    QScrollBar* xAxisScrollbar() const { return m_xAxisScrollbar; }
    QScrollBar* yAxisScrollbar() const { return m_yAxisScrollbar; }

    // ======== mouse and keyboard editing; moving, resizing, snapping, alignment ========
    // Defined in rendereditinput.cpp and rendereditgeometry.cpp.

    // Moves the selection by (dx, dy) canvas units and records the change.
    void nudgeSelection(int dx, int dy);
    // Selects every selectable rect that is not frozen (Ctrl+A).
    void selectAllRenderRects();
    // Answers and stores the handle mode under a target point.
    int hitTestHandles(const QPoint& targetPoint);
    // One entry per selected rect whose owner is a file item.
    QList<RenderRectChange> selectionChangeList() const;
    // Sends the change command for the selection (nothing for an empty list).
    void sendSelectionChange();
    // The file items owning the selected rects.
    QList<VProgramFileItemBase*> selectedFileItems() const;
    // Keeps the system cursor inside the canvas while a drag runs.
    void confineCursorToCanvas();
    void releaseCursorConfinement();

    // One step of a drag with several selected rects.
    void moveSelectedRenderRects(const QPoint& point);
    // One step of a drag with one selected rect (the current rect moves).
    void moveCurrentRenderRect(const QPoint& point);
    // One step of a corner-handle drag.
    void resizeByHandle(VRenderRectBase* rect, int handleMode, QMouseEvent* event);
    // One step of a rotation-handle drag.
    void rotateByMouse(VRenderRectBase* rect, QMouseEvent* event);
    // Places or hides the four guide rects for the current hit lists.
    void showSnapGuides();
    // Zeroes the offset component of every axis the quad spans across the canvas.
    void fullSpanAxes(const PointRect& quad, float& dx, float& dy) const;
    // Creates the align buttons whose RenderAlignMode bits are in the mask.
    void createAlignButtons(int mask);

signals:
    void currentRenderRectChanged(VRenderRectBase* pCurRenderRect);
    void renderRectSelectStateChangedSignal(VRenderRectBase* pRenderRect, bool bSelected);
    void renderRectPosChangedSignal(VRenderRectBase* pRenderRect);
    void renderRectAngleChangedSignal(VRenderRectBase* pRenderRect);
    void renderRectSizeChangedSignal(VRenderRectBase* pRenderRect);
    void rectDoubleClicked(VRenderRectBase* pRenderRect);

public slots:
    void onScrollPosChanged(int iPos);
    void onBtnBackToOrigin();
    void onBtnScaleAdd();
    void onBtnScaleSub();
    void onBtnAlign(RenderAlignMode align);

protected:
    // VPointRectMapper: rects and the collision detector reach the mapping here.
    PointRect toView(const PointRect& canvasRect) const override { return mapRect(canvasRect); }
    PointRect fromView(const PointRect& viewRect) const override { return unmapRect(viewRect); }
    int toCanvasLength(double viewLength) const override { return mapLength(int(viewLength)); }

    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Mouse and keyboard editing (rendereditinput.cpp).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void registerNudgeShortcuts();

private:
    void setupUi();
    void createGuideRects();
    void layoutToolButtons();
    void appendToolEntry(QWidget* entry);
    // The rect's extra info, or null when the rect is not on the surface.
    std::shared_ptr<RenderExtraInfo> extraInfo(VRenderRectBase* rect) const;
    bool containsRect(VRenderRectBase* rect) const;  // caller holds the list lock
    void registerWithDetector(VRenderRectBase* rect);
    static int detectorMaskFor(VRenderRectBase* rect);
    QPoint cursorInSurface() const;
    // Drops every rect from the surface (the project was closed).
    void dropAllRects();

    // Child widgets.
    QGridLayout* m_gridLayout = nullptr;
    QFrame* m_renderArea = nullptr;
    QScrollBar* m_yAxisScrollbar = nullptr;
    QScrollBar* m_xAxisScrollbar = nullptr;

    bool m_userFlag = false;
    VCanvasItem* m_canvas = nullptr;
    VEngineObject* m_renderTarget = nullptr;
    VRenderRectBase* m_viewRect = nullptr;

    // View, in canvas units.
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_visibleWidth = 0;
    int m_visibleHeight = 0;
    bool m_pendingFit = true;
    bool m_pendingCanvasFit = false;

    // The rects on the surface in stacking order (the last on top).
    mutable QReadWriteLock m_listLock{QReadWriteLock::NonRecursive};
    QList<VRenderRectBase*> m_surfaceRects;
    QReadWriteLock* m_extraLock = nullptr;  // recursive
    QMap<VRenderRectBase*, std::shared_ptr<RenderExtraInfo>> m_extraInfo;
    VRenderRectBase* m_currentRect = nullptr;
    VRenderRectBase* m_pressedRect = nullptr;
    mutable QReadWriteLock m_selectionLock{QReadWriteLock::NonRecursive};
    QList<VRenderRectBase*> m_selection;

    // Interaction (mouse and keyboard editing).
    int m_handleMode = HandleNone;
    bool m_pressedOnRect = false;
    bool m_moved = false;
    QPoint m_lastMousePos;
    bool m_readyToMove = false;
    bool m_bandActive = false;
    bool m_ctrlHeld = false;
    bool m_mouseInside = false;
    bool m_cursorConfined = false;

    // Snapping, from the first snapping step of a drag to the release.
    PointRect m_snapCandidate;
    bool m_snapped = false;
    QList<VCollisionRecord> m_edgeHits;
    QList<VSnapRecord> m_pointHits;

    QList<QWidget*> m_toolButtons;
    ContextMenuProvider m_contextMenuProvider;
    VRectCollisionDetector* m_detector = nullptr;
    VRenderRectBase* m_guideRects[4] = {nullptr, nullptr, nullptr, nullptr};
    VRenderRectBase* m_bandRect = nullptr;
    VShortCutHandler* m_shortcutHandler = nullptr;
    bool m_freeMove = false;
    bool m_panMode = false;
};
