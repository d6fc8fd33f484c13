#include "ui/uilib/piccolordlg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

VPicColorDlg::VPicColorDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowOpacity(0.006);
    setMouseTracking(true);
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    setGeometry(desktop);
    const QPixmap pipette(QStringLiteral(":/settingPanel/Resources/settingPanel/icon_xiguan.png"));
    if (!pipette.isNull())
        setCursor(QCursor(pipette, pipette.width() / 2, pipette.height() / 2));
    else
        setCursor(Qt::CrossCursor);
}

VPicColorDlg::~VPicColorDlg() = default;

QColor VPicColorDlg::desktopColorAt(const QPoint& globalPos)
{
    const QPoint at = globalPos + QPoint(-10, 10);
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QColor(Qt::black);
    const QRect geometry = screen->geometry();
    const QImage pixel = screen->grabWindow(0, at.x() - geometry.x(), at.y() - geometry.y(), 1, 1).toImage();
    if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1)
        return QColor(Qt::black);
    return QColor(pixel.pixel(0, 0));
}

void VPicColorDlg::mousePressEvent(QMouseEvent* event)
{
    const QColor colour = desktopColorAt(event->globalPos());
    emit curPointColor(QColor(colour.red(), colour.green(), colour.blue()).name());
    setCursor(Qt::ArrowCursor);
    accept();
}
