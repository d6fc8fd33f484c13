/*
 * Shows a download by polling: every 300 ms updateProgress reads the manager's two values, and no
 * signal links the worker to the page. A failure and 100 percent both stop the timer. Completion
 * and Cancel post UpdateDownloadStop before they close the frame.
 */
#include "shell/update/updatewidget.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "shell/update/updatemanager.h"
#include "ui/framedialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Tall enough for the cancel button below the bar.
constexpr int kPageWidth = 459;
// The button ends at 80 + 21 = 101, which leaves 10 pixels below it.
constexpr int kPageHeight = 111;
}  // namespace

VUpdateWidget::VUpdateWidget(VUpdateManager* manager, QWidget* parent)
    : VDialogContentBase(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("VUpdateWidget"));
    resize(kPageWidth, kPageHeight);
    m_label = new QLabel(tr("升级中......"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(30, 10, 421, 16);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setGeometry(30, 40, 411, 23);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_cancel = new QPushButton(tr("取消"), this);
    m_cancel->setObjectName(QStringLiteral("pushButton"));
    m_cancel->setGeometry(340, 80, 71, 21);
    connect(m_cancel, &QPushButton::clicked, this, &VUpdateWidget::Cancel);
    connect(&m_timer, &QTimer::timeout, this, &VUpdateWidget::updateProgress);
    m_timer.start(300);
}

VUpdateWidget::~VUpdateWidget()
{
    m_timer.stop();
}

void VUpdateWidget::getDialogSize(int& width, int& height)
{
    width = kPageWidth;
    height = kPageHeight;
}

void VUpdateWidget::updateProgress()
{
    int ok = 0;
    int percent = 0;
    m_manager->progress(ok, percent);
    // Tested before the percentage, which keeps its last value after a failure. The button stays
    // usable and closes the page.
    if (!ok) {
        m_timer.stop();
        m_label->setText(tr("升级失败，请检测网络是否正常，然后重试！"));
        return;
    }
    if (percent < 100) {
        m_bar->setValue(percent);
        return;
    }
    // The manager sets 100 only after the installer was started, so the stop posted below no
    // longer holds it back.
    m_bar->setValue(100);
    m_timer.stop();
    VMsgEngine::instance()->postMessage(MsgId::UpdateDownloadStop, false);
    done(VFrameDialog::No);
}

void VUpdateWidget::Cancel()
{
    // No further tick may change the page once it is closing.
    m_timer.stop();
    VMsgEngine::instance()->postMessage(MsgId::UpdateDownloadStop, false);
    done(VFrameDialog::No);
}
