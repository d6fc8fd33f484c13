/*
 * Each start of this thread carries out one installer download of the update manager, which brings
 * its own event loop.
 */
#include "shell/update/updatecheckthread.h"

#include "shell/update/updatemanager.h"

VUpdateCheckThread::VUpdateCheckThread(VUpdateManager* manager) : QThread(manager), m_manager(manager) {}

void VUpdateCheckThread::run()
{
    m_manager->downloadUpdate();
}
