// Office documents in the running program: the library's page keys, the
// tablet's page requests and the main window's page menu turn pages through
// the office page command, so that peers follow.
#include "shell/shellinstall.h"

#include "commands/officecommands.h"
#include "core/commandmanager.h"
#include "media/office/officemedia.h"
#include "panels/medialib/medialistcontainer.h"
#include "shell/mainwindow.h"

namespace {

void turnPage(VMediaItemBase* item, bool previous)
{
    if (auto* document = dynamic_cast<VOfficeMedia*>(item))
        VCMD::runCommand(std::make_shared<CmdImpl::Media::OfficePrevNext>(document, previous));
}

}  // namespace

void connectOfficePages()
{
    mediaListServices().officePrevNext = &turnPage;
    OstrevaneWindow::menuServices().turnOfficePages = [](const QList<VMediaItemBase*>& items, bool next) {
        for (VMediaItemBase* item : items)
            turnPage(item, !next);
    };
}
