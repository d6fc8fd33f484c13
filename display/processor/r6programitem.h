#pragma once
// A program on one of the processor canvases: besides what every program does,
// it mirrors each of its file items as a window of the video processor and
// sends the processor's play and pause with its own.
//
// A file item becomes one window record of the device library (R6Window):
//   left, top, right, bottom  the item's place on the canvas (its first render
//                             rect's destination, whole pixels);
//   sourceCard, sourcePort    the tile column and row of the processor input the
//                             item shows (its media item's split range; an item
//                             whose range has a negative value gets no window);
//   layer                     the item's engine layer index in the program;
//   sourceArea[0..3]          the crop of the input: left, top, right, bottom;
//   flag                      the item's lost-signal state is set (false when
//                             the window is first added);
//   tag                       the item's opacity, 0 to 255 (255 when added).
// Processor output programs (use flag 4) have window group 0, processor
// pre-edit programs (use flag 8) group 1.
//
// Every processor command goes through R6Manager's command object; without one
// the program works on the engine alone.

#include "model/programitem.h"

#include <QHash>
#include <QStringList>

struct R6Window;
class R6Func;

// The crop of a processor input, in input pixels.
struct R6Crop
{
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const R6Crop&, const R6Crop&) = default;
};

class R6ProgramItem : public VProgramItem
{
    Q_OBJECT
public:
    explicit R6ProgramItem(const QString& guid, const QString& name = QString(), QObject* parent = nullptr);
    ~R6ProgramItem() override;

    // With the processor commands on, the processor plays (or pauses) first.
    // Stopping pauses: the engine program keeps its position.
    int play(qint64 time) override;
    int pause(qint64 time) override;
    int stop(qint64 time) override;
    // Places the item as every program does; with the processor commands on
    // and no output switch running, its window is added. An item placed while
    // a file replacement runs gets no window updates until the replacement
    // announces it placed. False when the item could not be placed.
    bool insertFileItem(VProgramLayerItem* layer, VProgramFileItemBase* item, const PointRect& placement,
                        bool enabled) override;

    // Adds the item's window to the library's window group; false when the
    // item has no window (no render rect, no processor input) or there is no
    // command object.
    bool addWindow(VProgramFileItemBase* item);
    // Replaces the item's window in the group and sends the window tables;
    // nothing for null or an item held back by a file replacement.
    void updateWindow(VProgramFileItemBase* item);
    // The crop of the input the item shows.
    static R6Crop cropMargins(VProgramFileItemBase* item);
    // Replaces the program's window group by the windows of all its file items
    // and sends the window tables.
    void sendAllWindows();

    void setProcessorControl(bool on) { m_processorControl = on; }
    bool processorControl() const { return m_processorControl; }
    // The window group of the program: 0 processor output, 1 processor pre-edit.
    int processorScreen() const { return (useFlag() & UseFlagProcessorPreedit) ? 1 : 0; }
    bool isHeldBack(const QString& fileItemGuid) const { return m_heldBack.contains(fileItemGuid); }

protected:
    void customEvent(QEvent* event) override;

private:
    // A file item the program follows on the bus: its guid and the render rect
    // its geometry notices are filtered by, as they were when it was placed.
    struct Watched
    {
        QString guid;
        const void* rect = nullptr;      // the render rect's address
        void* rectFilter = nullptr;      // the same rect as the filter it posts with
    };

    static R6Func* processor();
    // The window of a live item, without alpha and lost-signal state; false
    // when it has none.
    bool buildWindow(VProgramFileItemBase* item, R6Window& window) const;
    void watch(VProgramFileItemBase* item);
    void unwatch(const void* address);
    // The item at that address when it is one this program follows and it is
    // still alive (looked up by its guid, never through the address itself);
    // null otherwise.
    VProgramFileItemBase* watchedItem(const void* address) const;
    // The followed item whose render rect that is, alive and in this program.
    VProgramFileItemBase* itemOfRect(const void* rect) const;
    bool ownsLive(VProgramFileItemBase* item) const;

    bool m_processorControl = true;
    // Guids of items placed during a file replacement, not updated until the
    // replacement announces them placed.
    QStringList m_heldBack;
    QHash<const void*, Watched> m_watched;
};

// Has the program manager make processor programs of this kind and switch
// their processor commands. Run at start-up.
void installProcessorProgramServices();
