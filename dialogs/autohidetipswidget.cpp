/*
 * Shows a short notice that closes itself. The constructor subscribes the dialog to the switch-end
 * messages and starts a one-shot timer; customEvent looks for the same messages, and both paths
 * end in accept().
 */
#include "dialogs/autohidetipswidget.h"

#include "core/msgengine.h"
#include "core/msgids.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The ends of the switches the switch detector counts.
constexpr int kSwitchEnds[] = {MsgId::PreplanSwitchRefused, MsgId::OutputSwitchEnd, MsgId::BlackSwitchEnd,
                               MsgId::ReplaceEnd};

}  // namespace

VAutoHideTipsWidget::VAutoHideTipsWidget(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VAutoHideTipsWidget"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    resize(209, 37);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_label = new QLabel(tr("预案正在切换中，请稍等！"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("background-color: rgb(33, 37, 46);\ncolor: rgb(255, 255, 255);"));
    layout->addWidget(m_label);

    // customEvent tests the same table, so an id added there is both subscribed and acted on.
    for (int id : kSwitchEnds)
        VMsgEngine::instance()->subscribe(this, id);
    // The countdown starts when the tip is made, not when it is shown, so create it right before
    // running it.
    QTimer::singleShot(kAutoHideMs, Qt::PreciseTimer, this, &QDialog::accept);
}

VAutoHideTipsWidget::~VAutoHideTipsWidget()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VAutoHideTipsWidget::setTipText(const QString& text)
{
    m_label->setText(text);
}

void VAutoHideTipsWidget::customEvent(QEvent* event)
{
    const int id = int(event->type());
    for (int end : kSwitchEnds) {
        // A message arrives as an event whose type is the message id.
        if (id == end) {
            // Synchronous posts may arrive on the poster's thread; the dialog is ended on its own.
            QMetaObject::invokeMethod(this, &QDialog::accept, Qt::AutoConnection);
            return;
        }
    }
    QDialog::customEvent(event);
}

void VAutoHideTipsWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Alpha 100 of 255 is about 39 percent black; the window attribute set in the constructor lets
    // what lies behind show through.
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    QDialog::paintEvent(event);
}
