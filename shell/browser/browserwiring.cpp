// The embedded browser in the running program: web-page items make their
// browsers from saved state through it, and the media library runs it to pick
// a page for a new web-page item (modal; on Ok it lives on off screen).
#include "media/web/browserview.h"
#include "panels/medialib/mediaaddservices.h"
#include "shell/browser/browser.h"
#include "shell/shellinstall.h"

void connectWebBrowser()
{
    VWebPageServices& web = webPageServices();
    web.fromState = [](const QByteArray& state, const QString& url) -> VBrowserView* {
        return VBrowser::fromState(state, url);
    };
    web.hideOffscreen = [](VBrowserView* view) { VBrowser::hideOffscreen(dynamic_cast<VBrowser*>(view)); };

    mediaAddServices().browserDialog = [](QWidget* parent) -> QWidget* { return VBrowser::pickPage(parent); };
}
