#pragma once
// Render rects: the placement of one engine render object (a media file, a render
// target such as a canvas, or an engine frame) on a render target. A rect owns one
// engine render item, binds it to the object with a source quadrilateral (the
// part shown) and a destination quadrilateral (where it is shown), and carries
// the item's name, enabled state, rotation and an optional titled frame.
//
// Rects are made and destroyed only through VRenderRectManager, which finds them
// again by their engine render item. Objects that list rects derive from
// VRenderRectOwner.

#include "core/msgkinds.h"
#include "core/pointrect.h"
#include "core/safeobject.h"
#include "effects/effectcatalogue.h"
#include "model/engineapi.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class VPointRectMapper;
class VRenderRectBase;
class VRenderRectFrame;
class VRenderRectOwner;
class VCoverMask;
class VRenderEffectObj;
class VRenderEffectorBase;

// Owner kinds of a rect.
enum RenderRectOwnerKind : int {
    OwnerEditFileItem = 1,    // file item of a program on the edit canvas
    OwnerOutputFileItem = 2,  // file item of a program on the output canvas
    OwnerEchoRect = 3,        // echo rect of a display port
    OwnerOutputRect = 4,      // output rect of a display port
    OwnerPanelRect = 5,       // laid by a panel for itself (port, screen and region rects), not saved
};

// Parts of a rect in the next switch effect.
enum RenderRectSwitchRole : int { SwitchNone = 0, SwitchEnters = 1, SwitchLeaves = 2 };

// The attributes of a render rect: a creator fills one and hands it to the manager.
struct st_RenderRectInfoStru
{
    qint64 number = 0;  // assigned by the rect
    QString name = QStringLiteral("RenderRect");
    VRenderRectOwner* owner = nullptr;
    VEngineRenderItem* engineItem = nullptr;  // filled by the rect
    VEngineObject* engineObject = nullptr;    // the object shown
    VEngineObject* targetObject = nullptr;    // where the item is placed
    int objectKind = 0;                       // VEngineObjectKind of engineObject
    int framePlacement = 0;  // 0 frame through the mapper, 1 same destination, else left alone
    PointRect sourceRect;
    PointRect destRect;
    int switchRole = 0;
    VPointRectMapper* mapper = nullptr;
    VRenderRectFrame* frameRect = nullptr;
    VEngineObject* frameTarget = nullptr;  // non-null asks for a frame drawn there
    VFrameStyle frameStyle;
    bool frameVisible = true;
    PLAY_PROPERTY playProperty{};
    bool enabled = true;
    bool frameEnabled = false;
    int ownerKind = 0;
    float rotation = 0;  // degrees
    int contentWidth = 0;
    int contentHeight = 0;
    bool locked = false;
    bool surfaceSpace = false;  // destRect in the target's pixels, not mapped through a view
};

class VRenderRectBase : public QObject, public VSafeObject
{
    Q_OBJECT
    friend class VRenderRectManager;

public:
    ~VRenderRectBase() override;

    virtual PointRect& sourceRect() { return m_info.sourceRect; }
    virtual PointRect& destRect() { return m_info.destRect; }
    // Sends placement, frame placement and frame style to the engine; with notify
    // the owner hears of it (1451).
    virtual void applyToEngine(bool notify);

    qint64 number() const { return m_info.number; }
    const st_RenderRectInfoStru& info() const { return m_info; }
    VEngineRenderItem* engineItem() const { return m_info.engineItem; }
    VEngineObject* engineObject() const { return m_info.engineObject; }
    // The object shown; takes effect with the next applyToEngine.
    void setEngineObject(VEngineObject* object) { m_info.engineObject = object; }
    VEngineObject* targetObject() const { return m_info.targetObject; }
    int objectKind() const { return m_info.objectKind; }
    VRenderRectOwner* owner() const { return m_info.owner; }
    int ownerKind() const { return m_info.ownerKind; }
    int switchRole() const { return m_info.switchRole; }
    void setSwitchRole(int role) { m_info.switchRole = role; }
    float rotation() const { return m_info.rotation; }
    int contentWidth() const { return m_info.contentWidth; }
    int contentHeight() const { return m_info.contentHeight; }
    void setContentSize(int width, int height)
    {
        m_info.contentWidth = width;
        m_info.contentHeight = height;
    }
    const VFrameStyle& frameStyle() const { return m_info.frameStyle; }
    // The style the rect's frame is made with (sent when the frame is next made or styled).
    void setFrameStyle(const VFrameStyle& style) { m_info.frameStyle = style; }
    const PLAY_PROPERTY& playProperty() const { return m_info.playProperty; }
    bool ownsEngineObject() const { return m_ownsEngineObject; }
    // Where the rect is drawn and how its frame is placed; each takes effect
    // with the next applyToEngine (createFrame for the frame target).
    void setTargetObject(VEngineObject* target) { m_info.targetObject = target; }
    VPointRectMapper* mapper() const { return m_info.mapper; }
    void setMapper(VPointRectMapper* mapper) { m_info.mapper = mapper; }
    void setFrameTarget(VEngineObject* target) { m_info.frameTarget = target; }
    void setFramePlacement(int placement) { m_info.framePlacement = placement; }
    bool isSurfaceSpace() const { return m_info.surfaceSpace; }
    void setSurfaceSpace(bool on) { m_info.surfaceSpace = on; }

    QString name() const { return m_info.name; }
    void setName(const QString& name);
    bool isEnabled() const { return m_info.enabled; }
    void setEnabled(bool enabled);
    bool isLocked() const { return m_info.locked; }
    void setLocked(bool locked, bool updateFrame);

    void setRotation(float angle, bool notify);
    void clearRotation();
    void setSizeCentered(float width, float height);
    void setSelected(bool selected);
    void setModeBits(int handleFlags);

    VRenderRectFrame* frame() const { return m_info.frameRect; }
    void createFrame(const VFrameStyle& style);
    bool isFrameVisible() const { return m_info.frameVisible; }
    void setFrameVisible(bool visible, bool force);
    bool isFrameEnabled() const { return m_info.frameEnabled; }
    void setFrameEnabled(bool enabled);
    void setFrameTitleVisible(bool visible);
    void setFrameText(const QString& text);
    // Adds or replaces the title entry with that text, sized to it; c and d
    // place it on the frame. A rect with a frame rect puts it on that frame,
    // the one drawn over the target, and gives it again to a frame made later;
    // a frame rect puts it on its own frame.
    void setFrameTitle(const QString& text, quint32 textColor, quint32 backColor, int c, int d, bool visible);
    // Renames a title entry and sizes it to the new text, on the same frame.
    void renameFrameTitle(const QString& oldText, const QString& newText);

    void setOwnsEngineObject(bool owns) { m_ownsEngineObject = owns; }
    bool setPlayProperty(const PLAY_PROPERTY& property);
    void setEngineItemFlag(bool flag);
    void setYCStretch(bool stretch);

    // The switch effector of a key (1 cut, 2 fade, 3 push, 4 cover, 5 black),
    // or null. Made with the rect and never changed: readable from any thread.
    std::shared_ptr<VRenderEffectorBase> effector(int key) const;

    // Applied catalogue effects, one per id, in the order they were added.
    QList<std::shared_ptr<VRenderEffectObj>> effectInstances() const;
    std::shared_ptr<VRenderEffectObj> effectInstance(int id) const;
    // An effect with that id already applied is returned unchanged; otherwise a
    // new one gets the parameters and joins the engine render item. A cover
    // mask, when given, is the owner's own: the engine takes its picture.
    std::shared_ptr<VRenderEffectObj> addEffectInstance(int id, const EffectParams& params,
                                                        const VCoverMask* cover = nullptr);
    bool setEffectInstanceParams(int id, const EffectParams& params, const VCoverMask* cover = nullptr);
    bool setEffectInstanceEnabled(int id, bool on);
    bool setEffectInstanceLineEdit(int id, bool on);
    bool removeEffectInstance(int id);
    void clearEffectInstances();

    // Removes and releases the rect's effects, engine item, frame and, when owned, object.
    void releaseEngineObjects();

    // Width and height of a frame entry for the text ("Arial", 16 pixels).
    static QSize frameEntrySize(const QString& text);

protected:
    explicit VRenderRectBase(const st_RenderRectInfoStru& info);

    // The engine frame of the frame rect, or null.
    VEngineObject* engineFrame() const;
    // The rect's own object when it is an engine frame (on frame rects), or null.
    VEngineObject* ownEngineFrame() const;
    void sendFrameStyle(bool withHandles);
    void postRectMessage(DataMsg<VRenderRectBase*> id, VRenderRectBase* rect);

    VEngineApi* m_api;
    st_RenderRectInfoStru m_info;
    bool m_ownsEngineObject = false;
    bool m_destroying = false;  // set by the manager when destruction begins
    std::map<int, std::shared_ptr<VRenderEffectorBase>> m_effectors;
    struct FrameTitle {
        QString text;
        quint32 textColor = 0;
        quint32 backColor = 0;
        int c = 0;
        int d = 0;
        bool visible = true;
    };
    std::optional<FrameTitle> m_frameTitle;  // the title as last given, for a frame made again
    mutable QReadWriteLock m_effectsLock;
    QList<std::shared_ptr<VRenderEffectObj>> m_effects;
};

// The frame drawn around a rect: its object is an engine frame.
class VRenderRectFrame : public VRenderRectBase
{
    Q_OBJECT
public:
    explicit VRenderRectFrame(const st_RenderRectInfoStru& info) : VRenderRectBase(info) {}
};

// A rect placed through a view mapper: canvasRect is the place in canvas
// coordinates, destRect the same place in view coordinates.
class VRenderRectWindowDelegate : public VRenderRectBase
{
    Q_OBJECT
    friend class VRenderRectManager;

public:
    PointRect& destRect() override { return m_canvasRect; }
    void applyToEngine(bool notify) override;

protected:
    explicit VRenderRectWindowDelegate(const st_RenderRectInfoStru& info);

private:
    PointRect m_canvasRect;
};

// An object that lists render rects (not owned).
class VRenderRectOwner
{
public:
    virtual ~VRenderRectOwner() = default;
    // Appends the rect, also when it is listed already.
    virtual bool addRenderRect(VRenderRectBase* rect);
    // Removes the first occurrence of the rect.
    virtual bool removeRenderRect(VRenderRectBase* rect);

    VRenderRectBase* rectAt(int index) const;
    int rectCount() const;
    // The rects the predicate accepts, in list order; all of them without a predicate.
    QList<VRenderRectBase*> rectsMatching(const std::function<bool(VRenderRectBase*)>& pred = {}) const;

private:
    mutable QRecursiveMutex m_rectsMutex;
    QList<VRenderRectBase*> m_rects;
};
