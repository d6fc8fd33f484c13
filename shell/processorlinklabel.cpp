/*
 * Keeps a label in step with the processor mode setting and the device link by reading both afresh
 * on each change, so neither the message nor the signal has to carry the state.
 */
#include "shell/processorlinklabel.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/processor/r6manager.h"

#include <QLabel>

// Being a child of the label, this object is deleted along with it, so m_label stays valid for as
// long as messages arrive.
VProcessorLinkLabel::VProcessorLinkLabel(QLabel* label) : QObject(label), m_label(label)
{
    VMsgEngine::instance()->subscribe(this, MsgId::ProcessorModeChanged);
    // The binding reports from the device library's threads: the label
    // follows on the main thread.
    connect(R6Manager::instance(), &R6Manager::Signal_R6Connected, this, [this](bool) { refresh(); });
    refresh();
}

VProcessorLinkLabel::~VProcessorLinkLabel()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VProcessorLinkLabel::refresh()
{
    if (!VConfiger::instance()->getBool(QStringLiteral("R6Mode"))) {
        m_label->hide();
        return;
    }
    if (R6Manager::instance()->isConnected()) {
        m_label->setStyleSheet(QStringLiteral("color:rgb(46,204,113);"));
        m_label->setText(tr("已连接到R6设备"));
    } else {
        m_label->setStyleSheet(QStringLiteral("color:red;"));
        m_label->setText(tr("未连接到R6设备"));
    }
    m_label->show();
}

void VProcessorLinkLabel::customEvent(QEvent* event)
{
    // The bus message arrives as a custom event; other types are ignored.
    if (int(event->type()) == MsgId::ProcessorModeChanged)
        refresh();
}
