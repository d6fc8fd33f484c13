/*
 * Installs the question service first and the shortcut services after it.
 */
#include "ui/uiinstall.h"

#include "ui/questionbox.h"
#include "ui/shortcutmanager.h"

void installUi()
{
    installQuestionService();
    installShortcutServices();
}
