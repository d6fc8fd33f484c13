#pragma once
// Shows one picture fitted to the widget; the wheel magnifies around the
// pointer, dragging moves the magnified picture, and a navigator in the
// bottom-right corner (a small copy with a box over the visible part) lets
// the user jump around. The owner may paint marks over the picture.
//
// Picture coordinates put the picture's centre at the origin.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

class VImageViewer : public QWidget
{
    Q_OBJECT

public:
    using OverlayPainter = std::function<void(QPainter&, const QRect& imageRect)>;

    explicit VImageViewer(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void resetView();
    void setOverlayPainter(OverlayPainter painter);
    // Positive steps magnify, each by 2 to the power 0.2.
    void zoomAt(const QPoint& pos, int steps);
    void zoomIn();
    void zoomOut();

    QRect baseRect() const { return m_baseRect; }
    QRect viewRect() const;
    QRect navigatorRect() const;
    QPoint center() const { return m_center; }
    double zoomExponent() const { return m_zoomExponent; }
    // The picture point under a widget position.
    QPoint mapToWindow(const QPoint& p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect imageRect() const;
    bool navigatorShown() const;
    void clampCenter();

    QImage m_image;
    QPoint m_lastMousePos;
    int m_dragMode = 0;  // 0 none, 1 in the navigator, 2 in the view
    OverlayPainter m_overlayPainter;
    QRect m_baseRect;
    double m_zoomExponent = 0;
    QPoint m_center;
    double m_minExponent = -4.0;
    double m_maxExponent = 4.0;
    int m_options = 3;  // bit 0 wheel zoom, bit 1 dragging and navigator
    QColor m_navigatorColor{0, 0, 0, 128};
};
