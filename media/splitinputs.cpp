/*
 * Makes split children of a source by saving the source to a node, changing the id and name in it
 * and loading the node as a new item. After a grid is made, refreshSplitGroup matches the split
 * group's children to the processor's ports by position. The ports come from a service set from
 * outside, kept behind a mutex. installServices puts cloneMediaItem and refreshSplitGroup into the
 * media library's hooks. Loading can turn the event loop, so a source is held by QPointer and
 * tested again after such calls.
 */
#include "media/splitinputs.h"

#include "core/hookledger.h"
#include "core/pointrect.h"
#include "core/registrations/mediatables.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>

namespace {

// Split regions are measured in this frame, whatever the source's size.
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kLivePreviewMs = 1000;
// The live thumbnail size of a split source made again from a project.
constexpr int kLoadedPreviewWidth = 240;
constexpr int kLoadedPreviewHeight = 112;

QMutex g_servicesMutex;
VSplitInputServices g_services;

QString tr(const char* text)
{
    return QCoreApplication::translate("VMediaManager", text);
}

// The node a split child is made from: the source's own keys, without its
// children (the source's split list would make the child split again).
VDataPack sourceNode(VMediaItemBase* source)
{
    VDataPack node;
    // save takes the pack by value, yet its writes appear in this node: copies of a pack share one
    // content. That is why cloneMediaItems needs clone() for each cell.
    source->save(node);
    node.clearChildren();
    return node;
}

// Whether a new split child may take id: not borne by a live object.
bool idIsFree(const QString& id)
{
    if (!id.isEmpty() && !VSafeObjectRegistry::instance().find(id))
        return true;
    qWarning() << "SplitInputs: the split child id" << id << "is empty or in use; that child is not made";
    return false;
}

}  // namespace

void setSplitInputServices(VSplitInputServices services)
{
    QMutexLocker locker(&g_servicesMutex);
    g_services = std::move(services);
}

VSplitInputServices splitInputServices()
{
    // The caller gets a copy and runs the function in it without holding the lock, so a service
    // may itself call setSplitInputServices.
    QMutexLocker locker(&g_servicesMutex);
    return g_services;
}

namespace SplitInputs {

VMediaItemBase* cloneMediaItem(const QString& resourceId, const QString& name, VMediaItemBase* source,
                               const PointRect& region)
{
    if (!source || !idIsFree(resourceId))
        return nullptr;
    VDataPack node = sourceNode(source);
    node.setAttribute(QStringLiteral("resourceid"), resourceId);
    node.setAttribute(QStringLiteral("name"), name);
    // The source may be deleted while the child loads. The child is then still returned, only
    // without a split parent.
    QPointer<VMediaItemBase> guard(source);
    VMediaItemBase* clone = VMediaManager::instance()->loadMediaItem(source->group(), node);
    if (!clone)
        return nullptr;
    clone->rename(name, true);
    clone->setRegion(region);
    if (guard)
        clone->setSplitParent(guard);
    clone->setSplitChild(true);
    return clone;
}

QList<VMediaItemBase*> cloneMediaItems(VMediaItemBase* source, int rows, int columns, VMediaGroup* group)
{
    QList<VMediaItemBase*> children;
    if (!source || rows < 1 || columns < 1)
        return children;
    const QStringList& ids = presetGuidList();
    // A grid that is too large is not refused: the loops run over all its cells and skip those
    // past the end of the id list.
    if (rows * columns > ids.size())
        qWarning() << "SplitInputs::cloneMediaItems: a grid of" << rows * columns << "cells; only the first"
                   << ids.size() << "are made";
    QPointer<VMediaItemBase> guard(source);
    if (source->isSingleCore()) {
        // The source can vanish during this call, hence the test before it is used again.
        runSetAlwaysOpen(source->guid(), true);
        if (guard) {
            // 48 x 28 per cell: 4 columns and 2 rows give 192 x 56. Because a size is set first,
            // setLivePreview does not put in its own default.
            source->setLivePreviewSize(columns * 48, rows * 28);
            setLivePreview(source, true, kLivePreviewMs);
        }
    }
    if (!guard)
        return children;
    // Whole-number division drops the remainder: 7 columns are 274 wide each and together cover
    // 1918 of the 1920.
    const int cellWidth = kFrameWidth / columns;
    const int cellHeight = kFrameHeight / rows;
    const VDataPack node = sourceNode(source);
    for (int i = 0; i < columns && guard; ++i) {
        for (int j = 0; j < rows && guard; ++j) {
            // Cells are counted down each column. With 2 rows and 3 columns, i = 1 and j = 1 give
            // cell 3, whose region starts at (640, 540) and whose name ends in "2b".
            const int cell = i * rows + j;
            // A cell whose id is taken is left out, and the others keep the id of their own
            // position.
            if (cell >= ids.size() || !idIsFree(ids.at(cell)))
                continue;
            const PointRect region = PointRect::fromOrigin(QPointF(i * cellWidth, j * cellHeight), 0.0f,
                                                           float(cellWidth), float(cellHeight));
            const QString name = tr("输入") + QString::number(i + 1) + QChar(char16_t(u'a' + j % 26));
            VDataPack cellNode = node.clone();
            cellNode.setAttribute(QStringLiteral("resourceid"), ids.at(cell));
            cellNode.setAttribute(QStringLiteral("name"), name);
            // Loading announces the child and turns the event loop.
            VMediaItemBase* clone = VMediaManager::instance()->loadMediaItem(group, cellNode);
            if (!clone)
                continue;
            clone->rename(name, true);
            clone->setRegion(region);
            if (guard)
                clone->setSplitParent(guard);
            children.append(clone);
        }
    }
    // Runs once for the whole grid, also when the source vanished halfway, so the children made so
    // far still follow the ports.
    refreshSplitGroup();
    return children;
}

void refreshSplitGroup()
{
    auto* group = VSafeObjectRegistry::instance().findAs<VMediaGroup>(kSplitMediaGroupGuid);
    if (!group)
        return;
    // The positions below refer to this copy of the list, so they stay fixed while children are
    // renamed and shown.
    const QList<VMediaListNodeItem*> children = group->nodes();
    QList<VMediaListNodeItem*> remaining = children;
    const VSplitInputServices services = splitInputServices();
    // With no service set the port list is empty, and each media item in the group ends up hidden.
    const QList<VSplitInputPort> ports =
        services.processorInputPorts ? services.processorInputPorts() : QList<VSplitInputPort>();
    for (const VSplitInputPort& port : ports) {
        // Four ports to a card, after one leading node: card 0, port 0 is node 1, and card 1, port
        // 2 is node 7. Ports beyond the list are skipped.
        const int position = port.card * 4 + port.port + 1;
        if (position < 0 || position >= children.size())
            continue;
        auto* child = dynamic_cast<VMediaItemBase*>(children.at(position));
        if (!child)
            continue;
        // A port without a signal disables its child but leaves it visible; hiding is for children
        // that no port stands for.
        child->setEnabled(port.active != 0);
        child->setVisible(true);
        child->rename(port.displayName.isEmpty() ? port.name : port.displayName, true);
        remaining.removeAll(child);
    }
    for (VMediaListNodeItem* node : remaining)
        if (auto* child = dynamic_cast<VMediaItemBase*>(node))
            child->setVisible(false);
}

void setLivePreview(VMediaItemBase* item, bool on, int intervalMs)
{
    if (!item)
        return;
    // A source switched on without a size of its own (a library row) shows
    // the engine's pictures at the size a loaded split source has.
    if (on && item->livePreviewSize().isEmpty())
        item->setLivePreviewSize(kLoadedPreviewWidth, kLoadedPreviewHeight);
    item->setLivePreview(on, intervalMs);
}

bool hasLivePreview(VMediaItemBase* item)
{
    return item && item->isLivePreviewOn();
}

void installServices()
{
    // The present services are read, two hooks are changed and the whole is put back, so hooks
    // filled by others survive.
    VMediaLibraryServices library = VMediaManager::libraryServices();
    library.cloneMediaItem = &cloneMediaItem;
    library.refreshSplitGroup = &refreshSplitGroup;
    VMediaManager::setLibraryServices(library);
}

}  // namespace SplitInputs

namespace {

// The lambda fetches the services when it is called. A copy taken here, during static
// initialisation, would miss whatever is set later.
const VHookGroup kSplitInputHooks("media.splitInputs", [] { return splitInputServices(); },
                                  OST_HOOK(VSplitInputServices, processorInputPorts));

}  // namespace
