#pragma once
// The output window: puts the show on one display port. The display manager
// keeps a pool of these windows; it binds a free one to a port, places it on
// the port's part of the desktop, shows it and asks it for its engine render
// target, on which it lays the render rects that carry the output canvas.
//
// The window is a frameless tool window whose whole client area is one black
// play area, a native child window into which the engine presents. While no
// program holds a file item the play area is hidden and the window paints the
// background picture with the operator's slogan. All output windows share one
// lock: unlocked windows can be dragged by their client area.
//
// Main thread only. Bus: 1102 (settings applied), 1203 (object modified),
// 1256 (file item added to a layer).

#include "core/pointrect.h"
#include "model/renderrect.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QVBoxLayout;
class VMonitorItem;
class VPlayareaFrame;
struct VEngineObject;

class VAnalogMonitor : public QDialog, public VRenderRectOwner
{
    Q_OBJECT
public:
    explicit VAnalogMonitor(QWidget* parent = nullptr);
    ~VAnalogMonitor() override;

    // Binds the window to a port (null frees it). Either way the window's
    // render rects go; freeing also drops the render target.
    void setMonitorItem(VMonitorItem* port);
    VMonitorItem* monitorItem() const { return m_monitorItem; }

    // The render target presenting into the play area (made on the first
    // call) and the whole window as a quad in window pixels.
    void renderTarget(VEngineObject*& target, PointRect& area);
    VEngineObject* currentRenderTarget() const { return m_renderTarget; }
    // Gives the render target the size of the bound port's mapping quad.
    void updateCanvasSize();
    // Puts the window on the rectangle; kept on top unless its centre lies
    // on the primary screen.
    void placeOnDisplay(const QRect& rect);

    VPlayareaFrame* playArea() const { return playarea; }
    const QString& slogan() const { return m_slogan; }
    const QPixmap& background() const { return m_background; }
    // The picture as painted: the background with the slogan over it.
    QPixmap composedPicture() const;

    // The lock shared by every output window (set at start).
    static bool isLocked();
    static void setLocked(bool locked);

public slots:
    void onMenuToggled(bool);
    void updatePlayErea(bool force = false);

protected:
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    void setupUi();
    void dropRenderTarget();

    // The form "VSimulationMonitor".
    QVBoxLayout* verticalLayout = nullptr;
    VPlayareaFrame* playarea = nullptr;

    VEngineObject* m_renderTarget = nullptr;  // one reference held
    VMonitorItem* m_monitorItem = nullptr;    // not owned; null while free
    bool m_dragging = false;
    QPoint m_pressPos;
    QPixmap m_background;
    Qt::WindowFlags m_baseFlags;
    QString m_slogan;

    static bool s_locked;
};
