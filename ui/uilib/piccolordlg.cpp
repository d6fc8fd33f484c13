#include "ui/uilib/piccolordlg.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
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
    setWindowOpacity(0.006);
    setMouseTracking(true);
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    setGeometry(desktop);
    // The pipette shows at once and again on every move.
    showPipette();
    // The desktop is taken before this dialog covers it: without a compositor
    // the window's opacity is not honoured and a later grab would show the dialog.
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
