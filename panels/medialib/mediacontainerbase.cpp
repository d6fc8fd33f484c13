/*
 * Decides, from the type bits of the shown group, which background-menu entries appear and which
 * drags may enter, and turns dropped files into add commands. The two views share this through the
 * group pointer, which may be null or change while commands run, so the methods test it before
 * use. A drop passes from dropEvent, which reduces it to local paths, to addDroppedPaths, which
 * expands folders, filters the files and runs one command for each.
 */
#include "panels/medialib/mediacontainerbase.h"

#include "commands/mediacommands.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "panels/medialib/folderexpand.h"
#include "ui/menumanager.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace {

// Group types of the library.
constexpr int kPlaylistGroup = 2;
constexpr int kPrePlanGroup = 8;
constexpr int kToolGroup = 16;
constexpr int kEffectGroup = 64;
constexpr int kScreenGroup = 128;
// Types without the add entries: playlists, sub-programs, preplans, tools, effects.
constexpr int kNoAddEntryTypes = 0x5E;

constexpr const char* kUriListFormat = "text/uri-list";

// Tests for a type bit the mask does not cover. With the mask 0x5E, a screen group (128) gives 128
// and passes, while a preplan group (8) gives 0 and fails; a null group or type 0 fails too.
bool hasTypeOutside(const VMediaGroup* group, int mask)
{
    return group && (group->type() & ~mask) != 0;
}

} // namespace

VMediaContainerBase::VMediaContainerBase(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

VMediaContainerBase::~VMediaContainerBase() = default;

VMediaListNodeItem* VMediaContainerBase::currentNode() const
{
    return m_group;
}

VMediaDisplayWidget* VMediaContainerBase::firstSelectedWidget() const
{
    return m_selection.value(0);
}

bool VMediaContainerBase::isMenuItemVisible(int id)
{
    if (!m_group)
        return false;
    switch (id) {
    case 1384:
        return false;
    case 1395:
        return m_group->type() == kPlaylistGroup;
    case 4129:
    case 4130:
    case 4131:
    case 4132:
        // These entries need both the tile view and a preplan group; the default rule below would
        // hide them there, since 8 lies inside the mask.
        return isTileView() && m_group->type() == kPrePlanGroup;
    default:
        return hasTypeOutside(m_group, kNoAddEntryTypes);
    }
}

VDynamicMenu* VMediaContainerBase::createBackgroundMenu(bool withCheckedCallback)
{
    return VMenuManager::instance()->createMediaSourceLibMenu(
        {}, [this](int id) { return isMenuItemVisible(id); },
        withCheckedCallback ? m_menuCheckedCallback : MenuCallback{}, m_menuTriggeredCallback);
}

void VMediaContainerBase::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_group || m_group->type() == kToolGroup || m_group->type() == kEffectGroup)
        return;
    // The menu belongs to this handler and is destroyed when it returns.
    std::unique_ptr<VDynamicMenu> menu(createBackgroundMenu(true));
    if (menu)
        menu->popup(QCursor::pos());
    event->accept();
}

bool VMediaContainerBase::isLibraryFormat(const QString& format)
{
    return (MediaDrag::isMediaFormat(format) && !MediaDrag::isEffectFormat(format) &&
            !MediaDrag::isEntranceFormat(format)) ||
           MediaDrag::isStructureFormat(format);
}

bool VMediaContainerBase::acceptsDrag(const QStringList& formats) const
{
    if (!m_group || m_group->type() == kScreenGroup)
        return false;
    // Tool and effect groups refuse library drags, but the loop still ends normally, so the file
    // rule after it decides the result.
    const bool libraryDragsTaken = m_group->type() != kToolGroup && m_group->type() != kEffectGroup;
    for (const QString& format : formats) {
        if (isLibraryFormat(format) && libraryDragsTaken && MediaDrag::passesPrePlanRule(format, m_group->acceptedMediaTypes()))
            return true;
    }
    // Reached when no library format was accepted; a drag that carries only file addresses is
    // judged by the group type alone, and the files themselves are checked after the drop.
    return hasTypeOutside(m_group, kNoAddEntryTypes) && formats.contains(QLatin1String(kUriListFormat));
}

void VMediaContainerBase::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && acceptsDrag(event->mimeData()->formats()))
        event->acceptProposedAction();
    else
        event->ignore();
}

int VMediaContainerBase::addDroppedPaths(const QStringList& paths)
{
    if (paths.isEmpty() || !m_group)
        return 0;
    const QStringList patterns = VMediaManager::fileFilters();
    auto* bus = VMsgEngine::instance();
    // Once this is posted the finishing message must follow, which is why a lost group only breaks
    // out of the inner loop and does not return from the method.
    bus->postMessage(MsgId::MediaBatchAddStarted, false);
    int added = 0;
    // The group pointer is read again for every file: a command may run the
    // library's messages, and the view may be shown another group meanwhile.
    for (const QString& dropped : paths) {
        const QStringList files =
            QFileInfo(dropped).isDir() ? expandFolder(dropped, patterns) : QStringList{dropped};
        for (const QString& path : files) {
            if (!m_group)
                break;
            // Checked just before each command, so a file that an earlier command of the same drop
            // has already put into the group is passed over.
            if (VMediaManager::mediaTypeOfFile(path) == 0 || m_group->containsPath(path))
                continue;
            VCMD::runCommand(std::make_shared<CmdImpl::Media::AddFile>(m_group->guid(), path,
                                                                        VSafeObjectRegistry::createGuid()));
            ++added;
        }
    }
    bus->postMessage(MsgId::MediaBatchAddFinished, false);
    return added;
}

void VMediaContainerBase::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls())
        return;
    // Addresses that are not local files are dropped here; if none remain, addDroppedPaths returns
    // at once without posting the batch messages.
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    addDroppedPaths(paths);
}
