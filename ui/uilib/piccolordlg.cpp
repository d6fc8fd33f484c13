#include "ui/uilib/piccolordlg.h"

#include "ui/windowplacement.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

VPicColorDlg::VPicColorDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VPicColorDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("border:1px solid #181c25;"));
    frame->setMouseTracking(true);
    layout->addWidget(frame);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setMouseTracking(true);
    // The picker covers the monitor of the window it was opened from, never
    // the others (the output displays): it takes the desktop's picture first
    // and shows it, so the operator picks from what was on the screen and no
    // display changes while the pipette is out.
    m_area = VWindowPlacement::monitorOf(parent);
    if (m_area.isEmpty())
        m_area = QRect(0, 0, 640, 480);
    setProperty(VWindowPlacement::kOwnPlace, true);
    setGeometry(m_area);
    // The pipette shows at once and again on every move.
    showPipette();
    grabDesktop();
}

VPicColorDlg::~VPicColorDlg() = default;

void VPicColorDlg::showPipette()
{
    const QPixmap dropper(QStringLiteral(":/settingPanel/Resources/settingPanel/icon_xiguan.png"));
    if (!dropper.isNull())
        setCursor(QCursor(dropper, dropper.width() / 2, dropper.height() / 2));
}

void VPicColorDlg::mouseMoveEvent(QMouseEvent* event)
{
    showPipette();
    QDialog::mouseMoveEvent(event);
}

void VPicColorDlg::grabDesktop()
{
    m_screens.clear();
    for (QScreen* screen : QGuiApplication::screens()) {
        QImage image = screen->grabWindow(0).toImage();
        m_screens.append({screen->geometry(), image});
    }
}

void VPicColorDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (const ScreenPicture& s : m_screens) {
        if (s.image.isNull() || !s.geometry.intersects(m_area))
            continue;
        painter.drawImage(QRect(s.geometry.topLeft() - m_area.topLeft(), s.geometry.size()), s.image);
    }
}

QColor VPicColorDlg::desktopColorAt(const QPoint& global) const
{
    for (const ScreenPicture& s : m_screens) {
        if (!s.geometry.contains(global) || s.image.isNull())
            continue;
        // The picture may hold device pixels.
        const double sx = double(s.image.width()) / double(qMax(1, s.geometry.width()));
        const double sy = double(s.image.height()) / double(qMax(1, s.geometry.height()));
        const int x = qBound(0, int((global.x() - s.geometry.x()) * sx), s.image.width() - 1);
        const int y = qBound(0, int((global.y() - s.geometry.y()) * sy), s.image.height() - 1);
        return s.image.pixelColor(x, y);
    }
    return QColor(Qt::black);
}

void VPicColorDlg::pickAt(const QPoint& global)
{
    QPoint at = global + QPoint(-10, 10);
    // Near a screen's edge the offset point would leave the screen: keep it on
    // the screen that was pressed.
    for (const ScreenPicture& s : m_screens) {
        if (s.geometry.contains(global)) {
            at.setX(qBound(s.geometry.left(), at.x(), s.geometry.right()));
            at.setY(qBound(s.geometry.top(), at.y(), s.geometry.bottom()));
            break;
        }
    }
    const QColor colour = desktopColorAt(at);
    emit curPointColor(QColor(colour.red(), colour.green(), colour.blue()).name());
    setCursor(Qt::ArrowCursor);
    accept();
}

void VPicColorDlg::mousePressEvent(QMouseEvent* event)
{
    pickAt(event->globalPos());
}
