#pragma once
// Split inputs: media items that each show one region of a live source
// (regions measured in a 1920 x 1080 frame), the split-media group that
// follows the video processor's input ports, and the live thumbnail of a
// split source.

#include <QList>
#include <QString>

#include <functional>

class VMediaGroup;
class VMediaItemBase;
struct PointRect;

// One port of an input card of the video processor.
struct VSplitInputPort
{
    int card = 0;
    int port = 0;
    int active = 0;  // non-zero: a signal or device is on the port
    QString name;
    QString displayName;
};

// What split inputs need from parts built above the media library.
struct VSplitInputServices
{
    // The ports of the processor's input cards, in card and port order.
    std::function<QList<VSplitInputPort>()> processorInputPorts;
};
void setSplitInputServices(VSplitInputServices services);
VSplitInputServices splitInputServices();

namespace SplitInputs {

// One split child of source showing region, under that resource id and name,
// in the source's group; null when none could be made (no source, an id in
// use, no creator for the source's kind).
VMediaItemBase* cloneMediaItem(const QString& resourceId, const QString& name, VMediaItemBase* source,
                               const PointRect& region);
// A grid of rows x columns split children of source in group, columns first,
// under the fixed split ids (at most 20 cells). A single-core source is kept
// open and its thumbnail refreshed every second. The children made.
QList<VMediaItemBase*> cloneMediaItems(VMediaItemBase* source, int rows, int columns, VMediaGroup* group);
// Shows, names and enables the split-media group's children after the
// processor's input ports; hides the children no port stands for. Nothing
// without a split-media group.
void refreshSplitGroup();
// Starts or stops refreshing the item's thumbnail every intervalMs (main thread).
void setLivePreview(VMediaItemBase* item, bool on, int intervalMs);
bool hasLivePreview(VMediaItemBase* item);
// Fills the library's split hooks with the operations above.
void installServices();

}  // namespace SplitInputs
