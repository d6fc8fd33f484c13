#pragma once
// A layer of a program: an ordered list of file items (the stacking order of
// the layer) with the layer attribute record.

#include "core/programrecords.h"
#include "core/safeobject.h"

#include <QList>
#include <QObject>
#include <QRecursiveMutex>

#include <functional>
#include <memory>

class VControlItem;
class VProgramLayerItem;
class VMediaItemBase;
class VProgramItem;
class VProgramFileItemBase;

// What the program manager, the media manager and the commands provide to
// layers, installed at start-up; an unset command is logged and left out.
struct VLayerServices
{
    // The media item with that resource id, or null.
    std::function<VMediaItemBase*(const QString& resourceId)> findMedia;
    // Builds, places and returns the file item of a saved record (null on failure).
    std::function<VProgramFileItemBase*(const st_ProgramFileStru& record, VProgramItem* program, int insertFlag)>
        addFileItemFromRecord;
    // Moves a file item to a place in its layer (the set-render-level command).
    std::function<void(VProgramFileItemBase* item, int index)> setRenderLevel;
    // Applies a changed layer record (the layer-change command).
    std::function<void(VProgramLayerItem* layer, const st_LayerInfoStru& record)> changeLayer;
    // Removes a control item (the control-remove command).
    std::function<void(VControlItem* item)> removeControlItem;
    // The settings store's run-time project-ready flag (a project is open and
    // loaded); unset counts as not ready, so items keep their arrival order.
    std::function<bool()> projectReady;
};
void setLayerServices(VLayerServices services);
// Changes some entries, as each part fills its own.
void updateLayerServices(const std::function<void(VLayerServices&)>& change);

// File items taken out of their layer and the engine are held here until they
// are placed again; one still here when the event loop comes back is released
// (its rects destroyed, its engine media let go).
void parkDetachedFileItem(std::shared_ptr<VProgramFileItemBase> item);
std::shared_ptr<VProgramFileItemBase> unparkDetachedFileItem(VProgramFileItemBase* item);
// Releases a parked item (deleted unless something else still holds it); false when not parked.
bool dropDetachedFileItem(VProgramFileItemBase* item);

// How long a layer waits for a medium that is still being opened.
constexpr int kMediaOpenWaitMs = 10000;

class VProgramLayerItem : public QObject, public VSafeObject
{
    Q_OBJECT
public:
    VProgramLayerItem(const st_LayerInfoStru& record, VProgramItem* program);
    VProgramLayerItem(const QString& guid, const QString& name, VProgramItem* program);
    ~VProgramLayerItem() override;

    VProgramItem* program() const { return m_program; }
    QList<std::shared_ptr<VProgramFileItemBase>> fileItemList() const;
    QList<VProgramFileItemBase*> fileItems() const;
    const st_LayerInfoStru& layerInfo() const { return m_record; }
    QString name() const { return m_record.name; }
    bool isLocked() const { return m_record.lock; }
    bool isMuted() const { return m_record.mute; }
    bool isVisible() const { return m_record.visible; }
    int index() const;
    int indexOf(const VProgramFileItemBase* item) const;
    // True when the layer holds neither file items nor control items.
    bool isEmpty() const;

    VProgramFileItemBase* addFileItem(const VDataPack& node, int insertFlag);
    bool takeFileItem(VProgramFileItemBase* item);
    std::shared_ptr<VProgramFileItemBase> takeOut(VProgramFileItemBase* item);
    bool removeFileItem(VProgramFileItemBase* item);
    void removeAllFileItems();
    // The set-render-level change itself: a target outside the list does nothing.
    bool setRenderLevel(VProgramFileItemBase* item, int index);
    void moveFileItemTo(VProgramFileItemBase* item, int index);
    void moveFileItemToFirst(VProgramFileItemBase* item);
    void moveFileItemToLast(VProgramFileItemBase* item);
    void moveFileItemBackward(VProgramFileItemBase* item);
    void moveFileItemForward(VProgramFileItemBase* item);

    // Control items (not owned while their commands manage them; the layer
    // deletes those still on it when it goes, a cue never outlives its layer).
    QList<VControlItem*> controlItems() const { return m_controls; }
    void addControlItem(VControlItem* item);
    void removeControlItem(VControlItem* item);
    void removeAllControlItems();

    void setLayerInfo(const st_LayerInfoStru& record);
    // Each changes one field of a copy of the record and runs the layer change.
    void setMuted(bool on);
    void rename(const QString& name);
    void setVisible(bool on);
    void saveToPack(VDataPack node, bool full);

protected:
    void customEvent(QEvent* event) override;

private:
    void runLayerChange(const st_LayerInfoStru& record);
    void runMove(VProgramFileItemBase* item, int index);

    st_LayerInfoStru m_record;
    VProgramItem* m_program;
    mutable QRecursiveMutex m_mutex;
    QList<std::shared_ptr<VProgramFileItemBase>> m_items;
    QList<VControlItem*> m_controls;
};
