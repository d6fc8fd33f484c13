/*
 * Lays out the lock sheet with nested layouts that keep the picture centred, and paints the dark
 * fill and the two bars that run up to the picture.
 */
#include "shell/globallockframe.h"

#include "ui/uilib/toolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

VGlobalLockFrame::VGlobalLockFrame(QWidget* parent) : QFrame(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    // Without this the fill's alpha of 200 in paintEvent() would not let the main window show
    // through.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);

    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(QStringLiteral(":/Ostrevane/Resources/img_globallockingbg.png")));
    picture->setStyleSheet(QStringLiteral(".QLabel{background:transparent;}"));
    picture->setFixedSize(376, 376);

    m_unlockButton = new VUILIB::VToolButton(this);
    m_unlockButton->setObjectName(QStringLiteral("unlockButton"));
    m_unlockButton->setImage(QStringLiteral(":/Ostrevane/Resources/btn_globallock_dis_nor_hot_pre.png"));
    m_unlockButton->setFixedSize(80, 100);
    m_unlockButton->setFocusPolicy(Qt::NoFocus);

    auto* onPicture = new QHBoxLayout(picture);
    onPicture->addWidget(m_unlockButton);
    auto* onFrame = new QHBoxLayout(this);
    onFrame->addWidget(picture);
}

void VGlobalLockFrame::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.save();
    painter.fillRect(rect(), QColor(0, 1, 20, 200));
    // 188 is half the picture's 376 pixels, so the bars end at its edges: at a width of 1000 the
    // left one covers 0 to 312 and the right one starts at 688.
    const QRect leftBar(0, (h - 4) / 2, w / 2 - 188, 4);
    const QColor bar(0, 37, 68, 255);
    painter.fillRect(leftBar, bar);
    painter.fillRect(leftBar.translated(w / 2 + 188, 0), bar);
    painter.restore();
}
