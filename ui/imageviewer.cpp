/*
 * Draws a picture through a view rectangle in picture coordinates, which the painter stretches
 * over the whole widget. The view is derived from a base rectangle with the widget's proportions,
 * a zoom exponent and a centre. The wheel and mouse handlers change the exponent or the centre,
 * clamp the centre and request a repaint, while a new picture or widget size goes back to the
 * fitted view.
 */
#include "ui/imageviewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

VImageViewer::VImageViewer(QWidget* parent) : QWidget(parent)
{
}

void VImageViewer::setImage(const QImage& image)
{
    m_image = image;
    resetView();
}

QRect VImageViewer::imageRect() const
{
    return QRect(m_image.width() / -2, m_image.height() / -2, m_image.width(), m_image.height());
}

void VImageViewer::resetView()
{
    if (!m_image.isNull()) {
        const int w = m_image.width();
        const int h = m_image.height();
        const int W = std::max(1, width());
        const int H = std::max(1, height());
        if (w > W || h > H) {
            // The base rectangle encloses the picture and has the widget's proportions, so one
            // side is the picture's and the other is derived. A 4000x1000 picture in an 800x600
            // widget takes the else branch: b = 600 * 4000 / 800 = 3000. The products are 64-bit
            // because large sizes would overflow an int.
            if (qint64(H) * w < qint64(h) * W) {
                const int a = int(qint64(h) * W / H);
                m_baseRect = QRect(a / -2, h / -2, a, h);
            } else {
                const int b = int(qint64(H) * w / W);
                m_baseRect = QRect(w / -2, b / -2, w, b);
            }
        } else {
            // A picture that fits is shown unscaled, one picture pixel to one widget pixel.
            m_baseRect = QRect(-(W / 2), -(H / 2), W, H);
        }
        m_center = QPoint(0, 0);
        m_zoomExponent = 0;
    }
    update();
}

void VImageViewer::setOverlayPainter(OverlayPainter painter)
{
    m_overlayPainter = std::move(painter);
}

QRect VImageViewer::viewRect() const
{
    // Magnifying lowers the exponent: at -1 the view is half the base size, so the picture appears
    // twice as large.
    const double s = std::pow(2.0, m_zoomExponent);
    const QSize size(int(m_baseRect.width() * s), int(m_baseRect.height() * s));
    return QRect(m_center - QPoint(int(m_baseRect.width() * s * 0.5), int(m_baseRect.height() * s * 0.5)), size);
}

QRect VImageViewer::navigatorRect() const
{
    const int W = std::max(1, width());
    const int H = std::max(1, height());
    const QSize size = H < W ? QSize(W * 200 / H, 200) : QSize(200, H * 200 / W);
    return QRect(QPoint(W - size.width(), H - size.height()), size);
}

QPoint VImageViewer::mapToWindow(const QPoint& p) const
{
    const QRect v = viewRect();
    const double W = std::max(1, width());
    // The view's width scales both axes, which works because the view keeps the widget's
    // proportions.
    return v.topLeft() + QPoint(int(std::lround(v.width() * p.x() / W)), int(std::lround(v.width() * p.y() / W)));
}

bool VImageViewer::navigatorShown() const
{
    // Repeated steps of 0.2 can leave a tiny rounding residue, so an exponent this close to zero
    // counts as unmagnified.
    return m_zoomExponent + 0.01 < 0;
}

void VImageViewer::clampCenter()
{
    if (m_zoomExponent >= 0)
        return;
    const QRect v = viewRect();
    // Keeps the view inside the base rectangle: with a base from -2000 to 1999 and a view 2000
    // wide, the centre stays between -1000 and 999.
    m_center.setX(std::min(m_baseRect.right() - v.width() / 2, std::max(m_baseRect.left() + v.width() / 2, m_center.x())));
    m_center.setY(
        std::min(m_baseRect.bottom() - v.height() / 2, std::max(m_baseRect.top() + v.height() / 2, m_center.y())));
}

void VImageViewer::zoomAt(const QPoint& pos, int steps)
{
    if (!(m_options & 1) || m_image.isNull())
        return;
    const QPoint before = mapToWindow(pos);
    m_zoomExponent = std::clamp(m_zoomExponent - steps * 0.2, m_minExponent, m_maxExponent);
    if (m_zoomExponent >= 0) {
        m_center = QPoint(0, 0);
    } else {
        // Moves the centre by the drift the new scale caused, so the picture point under the
        // pointer stays there unless the clamp shifts it.
        m_center += before - mapToWindow(pos);
        clampCenter();
    }
    update();
}

void VImageViewer::zoomIn()
{
    zoomAt(rect().center(), 1);
}

void VImageViewer::zoomOut()
{
    zoomAt(rect().center(), -1);
}

void VImageViewer::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
    // From here on painting is in picture coordinates; the restore after the navigator brings this
    // mapping back for the overlay painter.
    painter.setWindow(viewRect());
    painter.setViewport(rect());
    painter.drawImage(imageRect(), m_image);
    if (navigatorShown()) {
        painter.save();
        painter.setWindow(m_baseRect);
        painter.setViewport(navigatorRect());
        painter.fillRect(m_baseRect, m_navigatorColor);
        painter.translate(m_baseRect.center());
        painter.drawImage(imageRect(), m_image);
        painter.translate(-m_baseRect.center());
        painter.fillRect(viewRect(), QColor(0, 255, 0, 128));
        painter.restore();
    }
    if (m_overlayPainter)
        m_overlayPainter(painter, imageRect());
}

void VImageViewer::wheelEvent(QWheelEvent* event)
{
    zoomAt(event->position().toPoint(), event->angleDelta().y() / 120);
}

void VImageViewer::mousePressEvent(QMouseEvent* event)
{
    if (!(m_options & 2) || m_image.isNull())
        return;
    m_lastMousePos = event->pos();
    const QRect nav = navigatorRect();
    if (navigatorShown() && nav.contains(event->pos())) {
        m_dragMode = 1;
        const QPoint r = event->pos() - nav.topLeft();
        m_center = m_baseRect.topLeft() + QPoint(int(std::lround(double(m_baseRect.width()) * r.x() / nav.width())),
                                                 int(std::lround(double(m_baseRect.width()) * r.y() / nav.width())));
        clampCenter();
        update();
    } else {
        m_dragMode = 2;
    }
}

void VImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!(m_options & 2) || m_zoomExponent >= 0 || !(event->buttons() & Qt::LeftButton) || m_dragMode == 0)
        return;
    const QPoint offset = event->pos() - m_lastMousePos;
    if (m_dragMode == 2) {
        const double scale = double(viewRect().width()) / std::max(1, width());
        // Subtracted so that the picture follows the pointer; in the navigator the offset is
        // added, because there the box follows it.
        m_center -= QPoint(int(std::lround(offset.x() * scale)), int(std::lround(offset.y() * scale)));
    } else {
        const double scale = double(m_baseRect.width()) / navigatorRect().width();
        m_center += QPoint(int(std::lround(offset.x() * scale)), int(std::lround(offset.y() * scale)));
    }
    clampCenter();
    update();
    m_lastMousePos = event->pos();
}

void VImageViewer::mouseReleaseEvent(QMouseEvent*)
{
    m_dragMode = 0;
}

void VImageViewer::resizeEvent(QResizeEvent* event)
{
    // The base rectangle depends on the widget's size, so resizing also discards the current zoom
    // and position.
    resetView();
    QWidget::resizeEvent(event);
}
