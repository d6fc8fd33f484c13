// The play page's media library panel and what the caption bar asks of it.
#include "shell/shellinstall.h"

#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "panels/medialib/medialibwidget.h"
#include "shell/captionwidget.h"
#include "shell/mainwindow.h"
#include "shell/playpage.h"

namespace {

// The library panel of the main window's play page; null before the window is made.
VMediaLibWidget* playPageLibrary()
{
    OstrevaneWindow* window = OstrevaneWindow::existingInstance();
    PlayPageWidget* page = window ? window->playPage() : nullptr;
    return page ? qobject_cast<VMediaLibWidget*>(page->mediaLibrary()) : nullptr;
}

}  // namespace

void connectMediaLibrary()
{
    VPlayPageServices& page = PlayPageWidget::services();
    page.createMediaLibrary = [](QWidget* parent, const VMediaLibraryPanelSetup& setup) -> QWidget* {
        auto* library = new VMediaLibWidget(parent);
        library->setPrePlanMode(setup.prePlanMode ? 1 : 0);
        library->setGroupKindMask(setup.groupKindMask);
        library->setMediaKindMask(int(setup.mediaKindMask));
        library->setThumbnailSize(setup.tileSize.width(), setup.tileSize.height());
        return library;
    };
    page.mediaLibraryPreferredHeight = [](QWidget* library, int rows) {
        if (auto* panel = qobject_cast<VMediaLibWidget*>(library))
            return panel->preferredHeight(rows);
        return rows * VMediaLibraryPanelSetup().tileSize.height();
    };

    // The media menu's group rules follow the group the library shows.
    VCaptionWidget::sources().currentMediaGroupType = [] {
        VMediaLibWidget* library = playPageLibrary();
        VMediaGroup* group = library ? library->currentGroup() : nullptr;
        return group ? group->type() : -1;
    };

    // A removable disk came or went: the library's files under its root are tested again.
    OstrevaneWindow::services().recheckMediaFolder = [](const QString& rootPath, bool) {
        VMediaManager::instance()->recheckFolder(rootPath);
    };
}
