#pragma once
// The page that runs a picture optimisation and shows how far it got: a bar,
// what it does ("正在优化", "取消优化", "优化完成") and the file being worked
// on. Handed its task with setData, it starts at once; it closes its frame
// with Ok when every picture is done, and Cancel drops what has not started.

#include "media/pictureoptimizerun.h"
#include "ui/dialogcontentbase.h"

#include <QTimer>

#include <memory>

class QLabel;
class VFrameDialog;
class QProgressBar;

class VPictureProgress : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VPictureProgress(QWidget* parent = nullptr);
    // Stops the timer and keeps what the finished pictures made (the run
    // waits for the deals still running).
    ~VPictureProgress() override;

    // The frame "素材优化" around a new page with the task started: Ok and
    // Cancel are built, only Cancel is shown, a switch back is captioned
    // "取消优化". Run it with exec().
    static std::unique_ptr<VFrameDialog> startInFrame(const st_PictureOptimizeStru& task);

    // "取消优化": the page switches pictures back to their source files.
    void useRestoreCaption();

    QProgressBar* progressBar() const { return m_bar; }
    QLabel* stateLabel() const { return m_label; }
    QLabel* pathLabel() const { return m_path; }
    const VPictureOptimizeRun& run() const { return m_run; }
    bool timerActive() const { return m_timer.isActive(); }

public slots:
    void getDialogSize(int& width, int& height) override;
    // record: an st_PictureOptimizeStru; starts the work.
    void setData(void* record) override;
    void onCancel() override;
    void onClose() override;

    void onTimerOut();
    void onOptimizeDealFinish();

private:
    QTimer m_timer;
    VPictureOptimizeRun m_run;
    QProgressBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_path = nullptr;
    int m_simulated = 0;
    bool m_ended = false;
};
