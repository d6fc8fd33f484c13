/*
 * Puts one small numbered square on each detected display and takes them all down again. markAll
 * asks the display manager for the detected displays, lets markGeometries turn their desktop
 * rectangles and the screens' pixel ratios into squares, and opens one window per square. The
 * windows are held as raw pointers in m_marks, and a non-empty list is what counts as marking, so
 * markAll does nothing until clearMarks has emptied it. A change in the number of screens runs the
 * two in that order, but only while marks are shown.
 */
#include "display/monitormark.h"

#include "display/monitormanager.h"
#include "display/desktopdetector.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <mutex>

namespace {
const char* const logoPath = ":/monitor/Resources/monitor/icon_biaoshilogo.png";
const int baseMarkSize = 356;
}  // namespace

VMarkScreen::VMarkScreen(QWidget* parent) : QSplashScreen(QPixmap(), Qt::WindowFlags())
{
    if (parent)
        setParent(parent, windowFlags());
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VMarkScreen"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("VMarkScreen"));
}

void VMarkScreen::setNumber(int number)
{
    m_logo = QImage(QString::fromLatin1(logoPath));
    m_number = QImage(QStringLiteral(":/monitor/Resources/monitor/icon_%1.png").arg(number));
}

void VMarkScreen::mousePressEvent(QMouseEvent*)
{
}

void VMarkScreen::paintEvent(QPaintEvent* event)
{
    QRect r = rect();
    const int numberX = (r.width() - m_number.width()) / 2;
    QPainter painter(this);
    painter.fillRect(r, QColor(57, 106, 164));
    // The second fill is inset by 4 pixels, so the first one stays visible as a border.
    r.adjust(4, 4, -4, -4);
    painter.fillRect(r, QColor(42, 46, 58));
    if (!m_number.isNull())
        painter.drawImage(QPoint(numberX, 54), m_number);
    if (!m_logo.isNull())
        painter.drawImage(QPoint((r.width() - m_logo.width()) / 2, r.height() - m_logo.height() - 30), m_logo);
    event->ignore();
}

VMonitorMark* VMonitorMark::instance()
{
    static VMonitorMark* mark = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { mark = new VMonitorMark; });
    return mark;
}

VMonitorMark::VMonitorMark()
{
    connect(VDesktopDetector::instance(), &VDesktopDetector::screenCountChanged, this,
            &VMonitorMark::screenCountChanged);
}

VMonitorMark::~VMonitorMark()
{
    clearMarks();
}

QList<QRect> VMonitorMark::markGeometries(const QList<QRect>& displays, const QList<qreal>& ratios)
{
    QList<QRect> out;
    int size = baseMarkSize;
    for (int i = 0; i < displays.size(); ++i) {
        if (i < ratios.size())
            size = int(baseMarkSize * ratios.at(i));
        const QRect& d = displays.at(i);
        // QRect::right() and bottom() are the last pixel inside the rectangle. For a 1920 x 1080
        // display at 0,0 with ratio 1 the square starts at 1919 - 356 = 1563 and 1079 - 356 = 723;
        // at ratio 1.5 its side is 534.
        out << QRect(d.right() - size, d.bottom() - size, size, size);
    }
    return out;
}

void VMonitorMark::markAll()
{
    if (isMarking())
        return;
    QList<QRect> displays;
    const VMonitorItemList detected = VMonitorManager::instance()->getRealMonitorList();
    for (const auto& item : detected)
        displays << item->getInfo().originalrect;
    QList<qreal> ratios;
    for (QScreen* screen : QGuiApplication::screens())
        ratios << screen->devicePixelRatio();
    const QList<QRect> geometries = markGeometries(displays, ratios);
    for (int i = 0; i < geometries.size(); ++i) {
        auto* mark = new VMarkScreen(nullptr);
        mark->setGeometry(geometries.at(i));
        mark->setNumber(i + 1);
        mark->show();
        m_marks.append(mark);
    }
}

void VMonitorMark::clearMarks()
{
    // The list is emptied before the windows are deleted, so isMarking() is already false while
    // they go.
    const QList<VMarkScreen*> marks = m_marks;
    m_marks.clear();
    qDeleteAll(marks);
}

void VMonitorMark::screenCountChanged(int)
{
    if (!isMarking())
        return;
    clearMarks();
    markAll();
}
