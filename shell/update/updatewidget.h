#pragma once
// The progress page of the installer download ("在线升级"): a label, a bar
// refreshed every 300 ms from the update manager, and "取消". At 100 the page
// closes its frame; when the download failed it says so and stays until the
// operator closes it. Cancel stops the download.

#include "ui/dialogcontentbase.h"

#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class VUpdateManager;

class VUpdateWidget : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VUpdateWidget(VUpdateManager* manager, QWidget* parent = nullptr);
    ~VUpdateWidget() override;

    QLabel* label() const { return m_label; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool timerActive() const { return m_timer.isActive(); }

public slots:
    void getDialogSize(int& width, int& height) override;
    void Cancel();
    void updateProgress();

private:
    VUpdateManager* m_manager;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer m_timer;
};
