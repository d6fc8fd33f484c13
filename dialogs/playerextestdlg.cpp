/*
 * Shows an item's thumbnail and plays its file through the engine's player in the same area.
 * m_opened decides who draws there: while it is false the dialog paints the thumbnail, while it is
 * true the player has the area. Play opens the file on demand, Stop closes it but keeps the player
 * object for the next Play, and the destructor closes what is open and releases the player.
 */
#include "dialogs/playerextestdlg.h"

#include "engine/include/pellumar.h"
#include "media/mediaitembase.h"

#include <QDebug>
#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

VPlayerExTestDlg::VPlayerExTestDlg(VMediaItemBase* item) : VDialogContentBase(nullptr), m_item(item)
{
    setObjectName(QStringLiteral("VPlayerExTestDlg"));
    m_video = new QFrame(this);
    m_video->setObjectName(QStringLiteral("videoArea"));
    // The dialog paints the thumbnail underneath this frame, so the frame has to let it show
    // through.
    m_video->setStyleSheet(QStringLiteral("background:transparent"));
    m_play = new QPushButton(QStringLiteral("PLAY"), this);
    m_pause = new QPushButton(QStringLiteral("PAUSE"), this);
    m_stop = new QPushButton(QStringLiteral("STOP"), this);
    connect(m_play, &QPushButton::clicked, this, &VPlayerExTestDlg::onPlaySlot);
    connect(m_pause, &QPushButton::clicked, this, &VPlayerExTestDlg::onPauseSlot);
    connect(m_stop, &QPushButton::clicked, this, &VPlayerExTestDlg::onStopSlot);
    setFixedSize(400, 250);
}

VPlayerExTestDlg::~VPlayerExTestDlg()
{
    if (!m_player)
        return;
    if (m_opened)
        m_player->Close();
    m_player->Release();
}

void VPlayerExTestDlg::onPlaySlot()
{
    // Opening happens on the first press and on one after Stop or a failed open; after Pause the
    // press goes straight to Play().
    if (!m_opened) {
        if (!m_item)
            return;
        const QByteArray path = m_item->path().toLocal8Bit();
        // The limit counts bytes in the local encoding, not characters, so a path with multi-byte
        // characters reaches it sooner.
        if (path.isEmpty() || path.size() > kMaxPathBytes) {
            qWarning() << "VPlayerExTestDlg: the item has no path the player can take";
            return;
        }
        // The player needs a native window to draw in; winId() creates one if the frame has none
        // yet.
        m_window = quint64(m_video->winId());
        const int width = m_video->width();
        const int height = m_video->height();
        if (!m_player)
            m_player = ::CreatePlayer();
        if (!m_player)
            return;
        m_player->SetVideoPostion(0, 0, width, height);
        m_opened = m_player->Open(path.constData(), pellumar::HWND(m_window), -1);
        if (!m_opened)
            return;
        // The player draws into the area's window from now on; the dialog's
        // own painting stays out of it until the file is closed.
        m_video->setUpdatesEnabled(false);
    }
    m_player->Play();
}

void VPlayerExTestDlg::onPauseSlot()
{
    if (m_opened)
        m_player->Pause();
}

void VPlayerExTestDlg::onStopSlot()
{
    if (m_opened)
        m_player->Close();
    // Cleared before the repaint that update() asks for, since paintEvent() skips the thumbnail
    // while this is set.
    m_opened = false;
    m_video->setUpdatesEnabled(true);
    update();
}

void VPlayerExTestDlg::paintEvent(QPaintEvent* event)
{
    // A widget with its own paintEvent() shows its style sheet background only when it draws this
    // primitive itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!m_item || m_opened)
        return;
    const QPixmap thumbnail = m_item->thumbnail();
    if (thumbnail.isNull())
        return;
    const QRect area = m_video->geometry();
    // The thumbnail is fitted whole and centred: 1920 x 1080 in an area of 400 x 215 becomes 382 x
    // 215, drawn 9 pixels from the left.
    const QSize size = thumbnail.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                       size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, thumbnail);
}

void VPlayerExTestDlg::resizeEvent(QResizeEvent* event)
{
    const int w = width();
    const int h = height();
    // At 400 x 250 the video gets 400 x 215, and the buttons fill the 35 pixels below it, starting
    // at 0, 133 and 266.
    m_video->setGeometry(0, 0, w, h - 35);
    m_play->setGeometry(0, h - 35, w / 3, 35);
    m_pause->setGeometry(w / 3, h - 35, w / 3, 35);
    m_stop->setGeometry(2 * w / 3, h - 35, w / 3 - 2, 35);
    VDialogContentBase::resizeEvent(event);
}
