/*
 * Sets up process-wide state for the web engine; a sandbox variable already in the environment is
 * left as it is.
 */
#include "core/webengineenv.h"

#include <QCoreApplication>
#include <QDebug>

#include <unistd.h>

void prepareWebEngineProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qWarning() << "running as root: the web engine's sandbox is switched off";
}
