/*
 * Shows one output window: a frameless dialog that paints a background picture with a slogan until
 * its play area is shown, into which the engine then presents. The engine's render target is made
 * on the first call of renderTarget, bound to the play area's native window, and kept until the
 * port is set to null or the window is destroyed. Messages arrive through customEvent and refresh
 * the slogan, the canvas size or the play area. Whether a window can be dragged depends on one
 * lock flag that all these windows share.
 */
#include "display/analogmonitor.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "model/engineapi.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"
#include "ui/framelessmouse.h"
#include "ui/windowplacement.h"
#include "ui/widgetsubclasses.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <QDebug>
#include <xcb/xcb.h>

namespace {

constexpr Qt::WindowFlags kOutputFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
const char* const kSloganKey = "OutputSlogan";

} // namespace

// Static, so unlocking from one window's menu unlocks every output window; they start locked.
bool VAnalogMonitor::s_locked = true;

VAnalogMonitor::VAnalogMonitor(QWidget* parent) : QDialog(parent)
{
    setupUi();
    // Kept from before the output flags are added, so that placeOnDisplay can build either set of
    // flags from a clean start.
    m_baseFlags = windowFlags();
    setWindowFlags(m_baseFlags | kOutputFlags);
    // An output window lies on its display, not over the main window.
    setProperty(VWindowPlacement::kOwnPlace, true);
    // The engine presents into the play area; the toolkit never paints it.
    playarea->setUpdatesEnabled(false);
    setWindowTitle(QCoreApplication::translate("VAnalogMonitor", "输出窗口"));

    const QString custom = VFileIniManager::instance()->value(QStringLiteral("output image"), 0);
    // The conditions run left to right: with no path set, a missing file or an image that fails to
    // load, the built-in picture is used.
    if (custom.isEmpty() || !QFileInfo::exists(custom) || !m_background.load(custom))
        m_background.load(QStringLiteral(":/Ostrevane/Resources/DisplayBackground2.png"));

    // Hidden at first so that the painted background can be seen; updatePlayErea brings it up.
    playarea->hide();
    m_slogan = VConfiger::instance()->getString(QString::fromLatin1(kSloganKey));

    for (int id : {int(MsgId::FileItemAdded), int(MsgId::MonitorChanged), int(MsgId::SettingsApplied)})
        VMsgEngine::instance()->subscribe(this, id);
}

VAnalogMonitor::~VAnalogMonitor()
{
    // Messages are stopped first, so none reaches a window that is being taken apart. The play
    // area is a child and is deleted only after this body, so the native window still exists while
    // its render target is removed.
    VMsgEngine::instance()->unsubscribeAll(this);
    VRenderRectManager::instance()->destroyRenderRectsOf(this);
    dropRenderTarget();
}

void VAnalogMonitor::setupUi()
{
    setObjectName(QStringLiteral("VSimulationMonitor"));
    resize(477, 347);
    setWindowTitle(QString());
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    playarea = new VPlayareaFrame(this);
    playarea->setObjectName(QStringLiteral("playarea"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    playarea->setSizePolicy(policy);
    playarea->setStyleSheet(QStringLiteral("background:rgb(0, 0, 0)"));
    playarea->setFrameShape(QFrame::NoFrame);
    playarea->setFrameShadow(QFrame::Plain);
    verticalLayout->addWidget(playarea);
}

void VAnalogMonitor::dropRenderTarget()
{
    if (!m_renderTarget)
        return;
    // With no engine running there is nothing to call and the pointer is just forgotten. Clearing
    // it makes a second call harmless and lets renderTarget create a new target later.
    if (VEngineApi* api = VEngineApi::current()) {
        api->removeRenderTarget(m_renderTarget);
        api->release(m_renderTarget);
    }
    m_renderTarget = nullptr;
}

void VAnalogMonitor::setMonitorItem(VMonitorItem* port)
{
    if (port) {
        // A change of port keeps the render target and only adapts its canvas; passing null also
        // gives the target up. The port is not owned here.
        m_monitorItem = port;
        updateCanvasSize();
        VRenderRectManager::instance()->destroyRenderRectsOf(this);
        return;
    }
    m_monitorItem = nullptr;
    VRenderRectManager::instance()->destroyRenderRectsOf(this);
    dropRenderTarget();
}

void VAnalogMonitor::renderTarget(VEngineObject*& target, PointRect& area)
{
    // A failed attempt leaves the member null, so the caller gets a null target and the next call
    // tries again.
    if (!m_renderTarget) {
        VEngineApi* api = VEngineApi::current();
        if (!api) {
            qWarning() << "VAnalogMonitor: no engine to present into";
        } else if (!(m_renderTarget = api->createRenderTarget())) {
            qWarning() << "VAnalogMonitor: the engine gave no render target";
        } else {
            // winId() makes the play area a native window if it is not one yet, which gives the
            // engine a handle to bind to.
            api->targetBindWindow(m_renderTarget, quint64(playarea->winId()));
            api->targetSetName(m_renderTarget, QCoreApplication::translate("VAnalogMonitor", "显示器窗口"));
        }
    }
    target = m_renderTarget;
    const double w = width(), h = height();
    // Four corners as x,y pairs: top left, top right, bottom left, bottom right. A window of 477
    // by 347 gives 0,0, 477,0, 0,347 and 477,347.
    area = PointRect{0, 0, w, 0, 0, h, w, h};
    // The port may have been set before the target existed, when updateCanvasSize had nothing to
    // work on, so the size is passed on here.
    if (m_monitorItem)
        updateCanvasSize();
}

void VAnalogMonitor::updateCanvasSize()
{
    if (!m_renderTarget || !m_monitorItem)
        return;
    VEngineApi* api = VEngineApi::current();
    if (!api)
        return;
    float w = 0, h = 0;
    m_monitorItem->getInfo().posInSrceenMangeDlg.size(w, h);
    // Fractions are cut off, 1919.9 to 1919, and negative sizes become 0; converted directly to
    // unsigned, -1 would turn into 4294967295.
    api->targetSetCanvasSize(m_renderTarget, quint32(qMax(0, int(w))), quint32(qMax(0, int(h))));
}

void VAnalogMonitor::placeOnDisplay(const QRect& rect)
{
    const QPoint centre = rect.center();
    const QRect primary = VMonitorManager::instance()->primaryScreenRect();
    // The centre decides which display counts. With a primary screen of 1920 by 1080 at 0,0, an
    // equal rectangle at 1920,0 has its centre at 2879,539 and stays on top; on the primary screen
    // the window can be covered by others. Changing the flags hides a visible window, so the
    // caller has to show it afterwards.
    if (primary.contains(centre))
        setWindowFlags((m_baseFlags & ~Qt::WindowStaysOnTopHint) | Qt::Tool | Qt::FramelessWindowHint);
    else
        setWindowFlags(m_baseFlags | kOutputFlags);
    setGeometry(rect);
}

void VAnalogMonitor::updatePlayErea(bool force)
{
    // Unless forced, the play area stays as it is while the program has no file items, which
    // leaves the background visible.
    if (!force && VProgramManager::instance()->fileItemCount() <= 0)
        return;
    playarea->setGeometry(rect());
    playarea->setVisible(true);
}

void VAnalogMonitor::onMenuToggled(bool)
{
    // The menu action is not checkable, so its bool says nothing and the flag is simply flipped.
    s_locked = !s_locked;
}

bool VAnalogMonitor::isLocked()
{
    return s_locked;
}

void VAnalogMonitor::setLocked(bool locked)
{
    s_locked = locked;
}

void VAnalogMonitor::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::SettingsApplied: {
        QStringList names;
        // A payload that does not hold a string list throws, and the message is then dropped.
        try {
            names = VMsgEngine::anyData(MsgId::SettingsApplied, event);
        } catch (const Any::bad_cast_exception&) {
            return;
        }
        if (names.contains(QString::fromLatin1(kSloganKey))) {
            m_slogan = VConfiger::instance()->getString(QString::fromLatin1(kSloganKey));
            update();
        }
        return;
    }
    case MsgId::MonitorChanged: {
        // The message reaches every output window; only the one showing the changed port reacts.
        if (m_monitorItem && VMsgEngine::dataOf(MsgId::MonitorChanged, event) == m_monitorItem)
            updateCanvasSize();
        return;
    }
    case MsgId::FileItemAdded:
        updatePlayErea(true);
        return;
    default:
        QDialog::customEvent(event);
    }
}

void VAnalogMonitor::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_pressPos = event->pos();
    }
}

void VAnalogMonitor::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    m_dragging = false;
}

void VAnalogMonitor::mouseMoveEvent(QMouseEvent* event)
{
    QDialog::mouseMoveEvent(event);
    // Positions are relative to the window. Pressed at 10,10 and moved to 15,12, the window shifts
    // by 5,2, which puts the pointer back at 10,10, so m_pressPos stays valid for the whole drag.
    if (m_dragging && !s_locked)
        move(pos() + (event->pos() - m_pressPos));
}

void VAnalogMonitor::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handler would close the window on Escape, so it is not called.
    event->ignore();
}

void VAnalogMonitor::closeEvent(QCloseEvent* event)
{
    // A close request is refused; the window goes away only when code hides or deletes it.
    event->ignore();
}

QPixmap VAnalogMonitor::composedPicture() const
{
    // The copy shares its data until it is painted on, so the slogan never ends up in m_background
    // and a changed slogan starts from a clean picture.
    QPixmap picture = m_background;
    if (picture.isNull() || m_slogan.isEmpty())
        return picture;
    QPainter painter(&picture);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(85);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#FFDC5B")));
    // Measured in the picture's pixels, before paintEvent scales it: with a picture 2160 high in a
    // window 1080 high, the band starts at 890.
    const QRect band(0, 1780, picture.width(), painter.fontMetrics().height());
    painter.drawText(band, Qt::AlignHCenter, m_slogan);
    painter.restore();
    return picture;
}

void VAnalogMonitor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is stretched to the window without keeping its proportions.
    painter.drawPixmap(rect(), composedPicture());
}

void VAnalogMonitor::contextMenuEvent(QContextMenuEvent*)
{
    // The menu has no parent, so it is deleted by hand once exec returns.
    auto* menu = new QMenu;
    QAction* action = menu->addAction(s_locked ? QCoreApplication::translate("VAnalogMonitor", "解锁窗口")
                                               : QCoreApplication::translate("VAnalogMonitor", "锁定窗口"));
    connect(action, &QAction::triggered, this, &VAnalogMonitor::onMenuToggled);
    menu->exec(QCursor::pos());
    disconnect(action, &QAction::triggered, this, &VAnalogMonitor::onMenuToggled);
    delete menu;
}

void VAnalogMonitor::showEvent(QShowEvent* event)
{
    if (event->type() == QEvent::Show)
        updatePlayErea(false);
    QDialog::showEvent(event);
}

bool VAnalogMonitor::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    if (eventType == "xcb_generic_event_t" && !s_locked) {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client, so it is masked out: 0x84 and 0x04
        // are both button presses.
        if ((event->response_type & ~0x80) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            const auto button = press->detail;
            // The window system moves the window with the pointer, as if its
            // caption had been grabbed. Without a window manager that can,
            // the press goes on to the toolkit's own drag.
            if ((button == XCB_BUTTON_INDEX_1 || button == XCB_BUTTON_INDEX_3) &&
                VFrameless::handMoveOver(this, QPoint(press->root_x, press->root_y))) {
                *result = 0;
                // Returning true ends the handling here, so mousePressEvent does not start a
                // second drag alongside the window system's.
                return true;
            }
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}
