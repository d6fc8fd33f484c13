#include "commands/webpagecommands.h"

#include "commands/operationnotes.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/web/browsermediaitem.h"
#include "media/web/browserview.h"
#include "media/web/webaddress.h"

#include <utility>

namespace CmdImpl::Media {

namespace {

// What is wrong with a peer's address (at urlIndex) and state (the next argument).
QString browserArgumentsProblem(const VDataPack& pack, int urlIndex)
{
    if (const QString refused = WebAddress::refusal(pack.arg(urlIndex).toString()); !refused.isEmpty())
        return QStringLiteral("argument %1: %2").arg(urlIndex).arg(refused);
    const qsizetype size = pack.attribute(PackArgs::key(urlIndex + 1)).toByteArray().size();
    if (size > WebAddress::kMaxStateBytes)
        return QStringLiteral("argument %1: a browser state of %2 bytes, more than the %3 a web page takes")
            .arg(urlIndex + 1)
            .arg(size)
            .arg(WebAddress::kMaxStateBytes);
    return {};
}

QString addressOf(const VBrowserView* browser)
{
    return browser ? WebAddress::withoutUserInfo(browser->url()) : QString();
}

QByteArray stateOf(const VBrowserView* browser)
{
    return browser ? browser->saveState() : QByteArray();
}

// A browser of this host made from a peer's address and state; null (logged)
// when nothing makes browsers here.
VBrowserView* browserFromState(int typeId, const QByteArray& state, const QString& url)
{
    const auto& fromState = webPageServices().fromState;
    if (!fromState) {
        qCWarning(lcCmdImpl) << "command" << typeId << ": no browser is connected; nothing done";
        return nullptr;
    }
    return fromState(state, WebAddress::withoutUserInfo(QUrl(url)));
}

}  // namespace

// ---- AddWebBrowser -----------------------------------------------------------------

AddWebBrowser::AddWebBrowser(const QString& resourceId, VMediaGroup* group, VBrowserView* browser)
    : m_resourceId(resourceId), m_group(group), m_browser(browser), m_url(addressOf(browser)),
      m_state(stateOf(browser))
{
    VDataPack::packArgs(m_arguments, resourceId, group, m_url, m_state);
    addTarget(m_group, 1);
}

AddWebBrowser::AddWebBrowser(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    VDataPack::unpackArg<2>(m_arguments, m_url);
    VDataPack::unpackArg<3>(m_arguments, m_state);
    addTarget(m_group, 1);
}

AddWebBrowser::~AddWebBrowser()
{
    // A browser no item took (the group went before the command ran).
    if (m_browser)
        m_browser->browserObject()->deleteLater();
}

QString AddWebBrowser::checkValues(const VDataPack& pack)
{
    return browserArgumentsProblem(pack, 2);
}

void AddWebBrowser::redo()
{
    if (!m_group || !guidIsFree(Type, m_resourceId))
        return;
    VBrowserView* browser = std::exchange(m_browser, nullptr);
    if (!isLocal()) {
        if (browser)
            browser->browserObject()->deleteLater();
        browser = browserFromState(Type, m_state, m_url);
    }
    m_created = browser ? VMediaManager::instance()->addWebPage(m_resourceId, m_group, browser) : nullptr;
}

// ---- BrowserSetting ----------------------------------------------------------------

BrowserSetting::BrowserSetting(VBrowserMediaItem* item, VBrowserView* browser)
    : m_item(item), m_url(addressOf(browser)), m_state(stateOf(browser))
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), m_url, m_state);
    addRequiredTarget(m_item, 0);
}

BrowserSetting::BrowserSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_url);
    VDataPack::unpackArg<2>(m_arguments, m_state);
    addRequiredTarget(m_item, 0);
}

QString BrowserSetting::checkValues(const VDataPack& pack)
{
    return browserArgumentsProblem(pack, 1);
}

void BrowserSetting::redo()
{
    if (!isLocal()) {
        VBrowserView* browser = browserFromState(Type, m_state, m_url);
        if (!browser)
            return;
        VBrowserView* previous = m_item->browser();
        m_item->setBrowser(browser);
        // The previous browser may still be delivering the event that led here.
        if (previous)
            previous->browserObject()->deleteLater();
    }
    // On the issuing host the item's own browser was just run as a window.
    if (VBrowserView* browser = m_item->browser()) {
        if (const auto& hide = webPageServices().hideOffscreen)
            hide(browser);
        else
            qCWarning(lcCmdImpl) << "command" << int(Type) << ": no browser is connected to hide the page";
    }
    m_item->updateThumbnail();
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote AddWebBrowser::operationNote() const
{
    if (!m_created)
        return {};
    return note(NoteMedia, noteText("添加网页：%1").arg(addressText(m_url)));
}

VCMD::VOperationNote BrowserSetting::operationNote() const
{
    if (!m_item)
        return {};
    return note(NoteMedia, noteText("修改网页：%1").arg(addressText(m_url)));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerWebPageCommands()
{
    registerCommand<AddWebBrowser>();
    registerCommand<BrowserSetting>();
}

}  // namespace CmdImpl::Media
