// The library panel's web pages: a new web page around the browser the
// operator picked a page in, and the settings of a web page, which run the
// item's own browser as a window and then hand it back to the item through
// the browser setting command. Connected at start-up.

#include "commands/webpagecommands.h"
#include "core/commandmanager.h"
#include "media/mediamanager.h"
#include "media/web/browsermediaitem.h"
#include "media/web/browserview.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/kindpages.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"

#include <QDebug>
#include <QWidget>

void installWebPageHooks()
{
    mediaAddServices().addWebBrowser = [](const QString& guid, VMediaGroup* group,
                                          QWidget* browser) -> VMediaItemBase* {
        auto* view = dynamic_cast<VBrowserView*>(browser);
        if (!view) {
            qWarning() << "media library: a new web page needs a browser; nothing added";
            if (browser)
                browser->deleteLater();
            return nullptr;
        }
        VCMD::runCommand(std::make_shared<CmdImpl::Media::AddWebBrowser>(guid, group, view));
        return VMediaManager::instance()->getMediaItem(guid);
    };

}

void registerBrowserPage()
{
    // The web page's settings are its own browser window, which brings its
    // own frame; afterwards the item takes the browser back through its
    // setting command.
    const auto runBrowserWindow = [](QWidget* parent, VMediaItemBase* item, const VPageFrame&) {
        auto* page = dynamic_cast<VBrowserMediaItem*>(item);
        VBrowserView* browser = page ? page->browser() : nullptr;
        auto* window = browser ? qobject_cast<VFrameDialog*>(browser->browserWidget()) : nullptr;
        if (!window)
            return false;
        // On screen the page may ask the operator again (the off-screen mark
        // has its prompts refused); hiding it again sets the mark anew.
        window->setProperty("offscreen", false);
        const int answer = window->exec(parent);
        // Whatever closed the window, the item takes the browser back as it is now.
        VCMD::runCommand(std::make_shared<CmdImpl::Media::BrowserSetting>(page, browser));
        return answer == VFrameDialog::Ok;
    };
    registerKindPage({VBrowserMediaItem::kMediaType, E_KindPage::Settings, "browserWindow", VPageFrame{},
                      runBrowserWindow, E_KindPageMenu::Settings});
}

