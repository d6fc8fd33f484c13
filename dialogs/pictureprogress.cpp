/*
 * Starts a picture run when the task arrives and follows it in two ways: a timer polls the counts
 * to move the bar, and the run's dealFinished signal tells when to look for the end. Both share
 * the latch m_ended. Completion, an empty task and Cancel set it, and after that neither a late
 * tick nor a late signal changes the page or closes it again.
 */
#include "dialogs/pictureprogress.h"

#include "ui/framedialog.h"

#include <QLabel>
#include <QProgressBar>

VPictureProgress::VPictureProgress(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VPictureProgress"));
    resize(549, 64);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setGeometry(1, 3, 531, 23);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: #FFFFFF; border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background-color: #02C8AA; border-radius: 2px; }"));
    m_label = new QLabel(tr("正在优化"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(20, 30, 51, 21);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("pathLabel"));
    m_path->setGeometry(80, 30, 281, 21);
    connect(&m_timer, &QTimer::timeout, this, &VPictureProgress::onTimerOut);
    connect(&m_run, &VPictureOptimizeRun::dealFinished, this, &VPictureProgress::onOptimizeDealFinish);
}

VPictureProgress::~VPictureProgress()
{
    m_timer.stop();
}

std::unique_ptr<VFrameDialog> VPictureProgress::startInFrame(const st_PictureOptimizeStru& task)
{
    auto* page = new VPictureProgress;
    if (!task.optimise)
        page->useRestoreCaption();
    auto frame = std::make_unique<VFrameDialog>(tr("素材优化"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
    frame->setButtonsVisible(VFrameDialog::Cancel);
    // The task is const but setData() takes a pointer to non-const, so a local copy is handed
    // over.
    st_PictureOptimizeStru record = task;
    frame->setContentData(&record);
    return frame;
}

void VPictureProgress::useRestoreCaption()
{
    m_label->setText(tr("取消优化"));
}

void VPictureProgress::getDialogSize(int& width, int& height)
{
    width = 549;
    height = 64;
}

void VPictureProgress::setData(void* record)
{
    const auto* task = static_cast<const st_PictureOptimizeStru*>(record);
    if (!task)
        return;
    m_simulated = 0;
    m_run.start(*task);
    // A single picture gets the quick tick for its simulated bar: ten steps of 50 ms fill it in
    // about half a second.
    m_timer.start(m_run.onePicture() ? 50 : 200);
}

void VPictureProgress::onTimerOut()
{
    if (m_ended)
        return;
    if (m_run.total() == 0) {
        // Nothing to do: the page closes itself.
        m_ended = true;
        m_timer.stop();
        done(VFrameDialog::Ok);
        return;
    }
    if (m_run.onePicture()) {
        // One picture has no steps to count: the bar fills in ten ticks and
        // stays full until its deal is done.
        if (m_simulated <= 100)
            m_simulated += 10;
        // The count ends at 110, but QProgressBar ignores a value beyond its range, so the bar
        // rests at 100.
        m_bar->setValue(m_simulated);
        return;
    }
    // The total cannot be 0 here, as that case returned above. The division rounds down: 3 of 8
    // finished shows 37.
    m_bar->setValue(m_run.finished() * 100 / m_run.total());
    // The finished count doubles as an index into the names: after 3 finished the fourth name is
    // shown, and past the last one the label is emptied.
    const int index = m_run.finished();
    m_path->setText(index >= 0 && index < m_run.names().size() ? m_run.names().at(index) : QString());
}

void VPictureProgress::onOptimizeDealFinish()
{
    if (m_ended || !m_run.isComplete())
        return;
    m_ended = true;
    m_timer.stop();
    m_bar->setValue(100);
    m_label->setText(tr("优化完成"));
    m_path->clear();
    setButtonsVisible(VFrameDialog::Ok);
    done(VFrameDialog::Ok);
}

void VPictureProgress::onCancel()
{
    m_timer.stop();
    // Set before the run is cancelled, so a deal that signals during or after cancel() cannot show
    // the completed state or close the page with Ok.
    m_ended = true;
    m_run.cancel(2000);
}

void VPictureProgress::onClose()
{
    m_timer.stop();
}
