// The embedded browser in the running program: web-page items make their
// browsers from saved state through it.
#include "media/web/browserview.h"
#include "shell/browser/browser.h"
#include "shell/startup.h"

void connectWebBrowser()
{
    VWebPageServices& web = webPageServices();
    web.fromState = [](const QByteArray& state, const QString& url) -> VBrowserView* {
        return VBrowser::fromState(state, url);
    };
    web.hideOffscreen = [](VBrowserView* view) { VBrowser::hideOffscreen(dynamic_cast<VBrowser*>(view)); };
}
