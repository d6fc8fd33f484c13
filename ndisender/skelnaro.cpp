// The window's send path: the screen list, the chosen screen, starting and
// stopping the send, and the frame rate shown.
#include "ndisender/skelnaro.h"

#include "ndisender/sendthread.h"
#include "ndisender/xcapturethread.h"
#include "platform/displaysource.h"
#include "ui_skelnaro.h"

#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cmath>

Skelnaro::Skelnaro(QWidget* parent) : QWidget(parent), ui(new Ui::SkelnaroClass)
{
    // The translator comes first, so that every text below is built translated.
    loadLanguage();
    ui->setupUi(this);
    m_sendThread = new SendThread(this);

    // Only the inner frame is painted.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(QStringLiteral(":/Skelnaro/Resources/NDISender.ico")));
    ui->label_2->hide();
    ui->audioCmb->hide();

    connect(ui->sendButton, &QPushButton::clicked, this, &Skelnaro::OnSendBtn);
    connect(ui->closeButton, &QPushButton::clicked, this, &Skelnaro::OnCloseBtn);
    connect(m_sendThread, &SendThread::sendCurFPS, this, &Skelnaro::ShowCurFPS, Qt::QueuedConnection);
    connect(ui->screenCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, &Skelnaro::OnScreenChange);

    initScreenList();
    ui->closeButton->setImage(QStringLiteral(":/Skelnaro/Resources/btnClose.png"));
    ui->sendButton->setTextImage(QImage(QStringLiteral(":/Skelnaro/Resources/iconSendBtn.png")), {}, {});
    ui->sendButton->setText(tr("开始发送"));
    createTrayMenu();
}

Skelnaro::~Skelnaro()
{
    // The tray icon goes before the other children; the send thread, a
    // child, stops the send and releases the sender when it is destroyed.
    delete m_trayIcon;
    m_trayIcon = nullptr;
    delete ui;
}

void Skelnaro::setLossless(bool lossless)
{
    m_sendThread->setLossless(lossless);
}

void Skelnaro::initScreenList()
{
    // The desktop's monitors as the main program's display detection finds
    // them: the RandR monitors, so that one wide output split into monitors
    // ("xrandr --setmonitor") lists each of them; the toolkit's screens where
    // the server has no RandR monitors.
    QList<QRect> screens;
    QRect primary;
    if (const auto monitors = OstPlatform::listSourceDisplays(); monitors && !monitors->isEmpty()) {
        for (const OstPlatform::SourceDisplay& monitor : *monitors) {
            screens.append(monitor.monitorRect);
            if (monitor.primary && primary.isNull())
                primary = monitor.monitorRect;
        }
    } else {
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->geometry());
        if (const QScreen* first = QGuiApplication::primaryScreen())
            primary = first->geometry();
    }
    const int count = screens.size();
    m_screenRects.clear();
    // The default screen first (the system's primary), then the screens in
    // the system's order, each geometry once, at most four.
    if (primary.width() > 0)
        m_screenRects.append(primary);
    for (int i = 0; i < 4; ++i) {
        const QRect rect = i < count ? screens[i] : QRect();
        if (rect.width() <= 0 || m_screenRects.contains(rect))
            continue;
        m_screenRects.append(rect);
    }
    ui->screenCmb->clear();
    for (int i = 0; i < count; ++i)
        ui->screenCmb->insertItem(i, tr("屏幕 ") + QString::number(i + 1));
}

void Skelnaro::OnScreenChange(int index)
{
    if (index < 0)
        return;
    // An entry without a rectangle behind it (mirrored screens, more than
    // four screens) chooses nothing; the send does not start on it.
    m_chosenRect = index < m_screenRects.size() ? m_screenRects[index] : QRect();
}

void Skelnaro::OnSendBtn()
{
    if (!sendingFlag) {
        if (m_chosenRect.isEmpty()) {
            qWarning().noquote() << "send: the chosen entry" << ui->screenCmb->currentText()
                                 << "has no screen behind it";
            return;
        }
        sendingFlag = true;
        const bool created = m_sendThread->initSender();
        const bool started = created
            && m_sendThread->startSending(m_chosenRect.width(), m_chosenRect.height(), m_chosenRect.x(),
                                          m_chosenRect.y());
        if (!started) {
            // Nothing is sent, so the window does not claim it is.
            m_sendThread->stopSending();
            sendingFlag = false;
            if (!created)
                qWarning() << "send: the network video runtime publishes no source on this machine";
            return;
        }
        m_sentScreen = ui->screenCmb->currentText();
        ui->sendButton->setTextImage(QImage(QStringLiteral(":/Skelnaro/Resources/iconStopBtn.png")), {}, {});
        ui->sendButton->setText(tr("停止发送"));
        showTrayState();
        return;
    }
    sendingFlag = false;
    m_sendThread->stopSending();
    ui->sendButton->setTextImage(QImage(QStringLiteral(":/Skelnaro/Resources/iconSendBtn.png")), {}, {});
    ui->sendButton->setText(tr("开始发送"));
    QTimer::singleShot(500, this, [this] { ui->fpsLable->setText(QStringLiteral("0")); });
    showTrayState();
}

void Skelnaro::ShowCurFPS(float fps)
{
    if (!std::isfinite(fps) || fps < 0)
        return;
    // Cut toward zero: 29.97 shows 29.
    ui->fpsLable->setText(QString::number(static_cast<qint64>(std::min(fps, 1.0e6f))));
}
