// The window's frame: language, tray icon and menu, hiding to the tray,
// leaving the program and dragging the frameless window.
#include "ndisender/skelnaro.h"

#include "ndisender/vregistry.h"
#include "ui_skelnaro.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTranslator>

namespace {

const QString& trayIconPath()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString path = QStringLiteral(":/Skelnaro/Resources/NDISender.ico");
    return path;
}

// The tray icon while a screen is sent: the program's icon with a green dot.
QIcon sendingIcon()
{
    const QIcon base(trayIconPath());
    QIcon icon;
    // One pixmap is painted for each size, so the outline keeps its proportion. At 32 pixels the
    // dot is 16 wide, spans 15.5 to 31.5 in both directions and has an outline 2 pixels thick.
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap = base.pixmap(size, size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal d = size * 0.5;
        painter.setPen(QPen(QColor(14, 18, 26), size / 16.0));
        painter.setBrush(QColor(47, 179, 109));
        painter.drawEllipse(QRectF(size - d - 0.5, size - d - 0.5, d, d));
        // The painter has to let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

void Skelnaro::loadLanguage()
{
    bool number = false;
    // An absent or non-numeric value leaves number false and falls back to index 0. An index other
    // than 0 or 1 loads no file, so the texts stay as they are written in the source.
    int index = VRegistry::getValue(QStringLiteral("Language"), QVariant()).toInt(&number);
    if (!number)
        index = 0;
    const QString dir = QCoreApplication::applicationDirPath();
    QString file;
    if (index == 0)
        file = dir + "//translations//qt_zh_CN.qm";
    else if (index == 1)
        file = dir + "//Language//en//skelnaro_en.qm";
    auto* translator = new QTranslator(this);
    if (!file.isEmpty())
        translator->load(file);
    QCoreApplication::installTranslator(translator);
}

// Runs once from the constructor. The icon must exist before showTrayState is called, which
// returns early without one, and it becomes visible last, when its picture, tooltip and menu are
// in place.
void Skelnaro::createTrayMenu()
{
    m_trayIcon = new QSystemTrayIcon(QIcon(trayIconPath()), this);
    m_trayMenu = new QMenu(this);
    // Closing the menu while the window is hidden must not end the program.
    m_trayMenu->setAttribute(Qt::WA_QuitOnClose, false);
    m_trayMenu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(42, 46, 58); border: 1px solid rgb(62, 68, 83); padding: 2px; }"
        "QMenu::item { color: rgb(238, 238, 238); font: 10pt \"微软雅黑\"; padding: 5px 24px 5px 16px; }"
        "QMenu::item:selected { background-color: rgb(38, 135, 254); color: white; }"));
    QAction* showAction = m_trayMenu->addAction(tr("显示主窗口"));
    showAction->setObjectName(QStringLiteral("actionShow"));
    connect(showAction, &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
    // Both send entries toggle, whatever their text says.
    QAction* startAction = m_trayMenu->addAction(tr("开始发送"));
    startAction->setObjectName(QStringLiteral("actionStart"));
    connect(startAction, &QAction::triggered, this, &Skelnaro::OnSendBtn);
    QAction* stopAction = m_trayMenu->addAction(tr("停止发送"));
    stopAction->setObjectName(QStringLiteral("actionStop"));
    connect(stopAction, &QAction::triggered, this, &Skelnaro::OnSendBtn);
    QAction* exitAction = m_trayMenu->addAction(tr("退出"));
    exitAction->setObjectName(QStringLiteral("actionExit"));
    connect(exitAction, &QAction::triggered, this, &Skelnaro::OnActionExit);

    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &Skelnaro::OnSystemActive);
    showTrayState();
    m_trayIcon->setVisible(true);
}

// Reads sendingFlag and m_sentScreen, so OnSendBtn sets both before it calls this. A start that
// fails does not come here, and the idle icon simply stays.
void Skelnaro::showTrayState()
{
    if (!m_trayIcon)
        return;
    if (sendingFlag) {
        m_trayIcon->setIcon(sendingIcon());
        m_trayIcon->setToolTip(QStringLiteral("NDI Sender - ") + tr("正在发送") + QLatin1Char(' ') + m_sentScreen);
    } else {
        m_trayIcon->setIcon(QIcon(trayIconPath()));
        m_trayIcon->setToolTip(QStringLiteral("NDI Sender"));
    }
}

// Hides the window and leaves a running send alone; the tray's show entry or a double click brings
// the window back.
void Skelnaro::OnCloseBtn()
{
    hide();
}

void Skelnaro::OnActionExit()
{
    close();
}

void Skelnaro::OnSystemActive(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Context) {
        // The menu is also set as the icon's context menu, so the system may have opened it
        // already; a second popup would move it.
        if (!m_trayMenu->isVisible())
            m_trayMenu->popup(QCursor::pos());
    } else if (reason == QSystemTrayIcon::DoubleClick) {
        show();
        raise();
        activateWindow();
    }
}

void Skelnaro::mousePressEvent(QMouseEvent* event)
{
    // The grab point inside the window. Pressed at (30, 10) and dragged to the global point (500,
    // 300), the window moves to (470, 290), and the same spot stays under the cursor.
    m_dragOffset = event->pos();
    m_dragging = true;
    event->accept();
}

void Skelnaro::mouseMoveEvent(QMouseEvent* event)
{
    // An exact comparison: with a second button held as well, the window stays where it is.
    if (m_dragging && event->buttons() == Qt::LeftButton)
        move(event->globalPos() - m_dragOffset);
    event->accept();
}

void Skelnaro::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    event->accept();
}
