#pragma once
// The update's worker thread: one run downloads and verifies the installer
// (VUpdateManager::downloadUpdate) and then ends, whatever the outcome.

#include <QThread>

class VUpdateManager;

class VUpdateCheckThread : public QThread
{
    Q_OBJECT

public:
    explicit VUpdateCheckThread(VUpdateManager* manager);

protected:
    void run() override;

private:
    VUpdateManager* m_manager;
};
