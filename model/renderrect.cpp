/*
 * Ties a source and a target quadrilateral to one engine render item and keeps that item, its
 * optional frame rect and its effect instances in step with m_info. The constructor creates the
 * item and the frame; most geometry and style setters change m_info and then go through
 * applyToEngine, which also moves the frame, while others call the engine directly.
 * releaseEngineObjects takes everything down again and may be called repeatedly. Effects and the
 * owner's rect list are each guarded by a lock of their own. The window delegate holds its
 * position in canvas coordinates and derives the view position on every apply.
 */
#include "model/renderrect.h"

#include "effects/effectengine.h"
#include "effects/rendereffectobj.h"
#include "model/rendereffector.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/pointrectmapper.h"

#include <QFont>
#include <QFontMetrics>

#include <cmath>
#include <mutex>

namespace {

// Creation numbers of every rect, frames included; never reused.
std::mutex g_numberMutex;
qint64 g_numberCount = 0;

qint64 nextRectNumber()
{
    std::lock_guard<std::mutex> lock(g_numberMutex);
    return ++g_numberCount;
}

}  // namespace

VRenderRectBase::VRenderRectBase(const st_RenderRectInfoStru& info) : m_api(VEngineApi::current()), m_info(info)
{
    setGuidUnregistered(VSafeObjectRegistry::createGuid());
    m_info.number = nextRectNumber();
    m_effectors[EffectCut] = std::make_shared<VCutEffector>(this);
    m_effectors[EffectFade] = std::make_shared<VFadeInOutEffector>(this);
    m_effectors[EffectPush] = std::make_shared<VPushEffector>(this);
    m_effectors[EffectCover] = std::make_shared<VPushEffector>(this);
    m_effectors[EffectBlack] = std::make_shared<VBlackEffector>(this);
    // An item pointer carried in by the given info is dropped, so this rect releases only the item
    // it creates itself.
    m_info.engineItem = nullptr;
    m_info.playProperty = PLAY_PROPERTY{};
    // For everything but files the content size comes from the source rect, with fractions cut
    // off: 1919.6 becomes 1919. A file keeps the size given in the info.
    if (m_info.objectKind != int(VEngineObjectKind::File)) {
        float w = 0, h = 0;
        m_info.sourceRect.size(w, h);
        m_info.contentWidth = int(w);
        m_info.contentHeight = int(h);
    }

    if (m_api)
        m_info.engineItem = m_api->createRenderItem();
    if (m_info.engineItem) {
        m_api->itemSetName(m_info.engineItem, m_info.name);
        m_api->itemSetEnable(m_info.engineItem, m_info.enabled);
        m_api->itemSetPlacement(m_info.engineItem, m_info.engineObject, m_info.sourceRect, m_info.targetObject,
                                m_info.destRect);
        // createFrame builds another rect through this same constructor but leaves frameTarget
        // unset in its info, which ends the recursion after one level.
        if (m_info.frameTarget)
            createFrame(m_info.frameStyle);
    }
    // Comes last so that the owner receives a rect whose engine item is already set up. A derived
    // class is not constructed yet here, so the owner may store the pointer but must not count on
    // overrides.
    if (m_info.owner)
        m_info.owner->addRenderRect(this);
}

VRenderRectBase::~VRenderRectBase()
{
    // Rects normally arrive here with their engine objects released by the
    // manager; a frame rect is released by its rect.
    releaseEngineObjects();
}

void VRenderRectBase::createFrame(const VFrameStyle& style)
{
    if (!m_api)
        return;
    VEngineObject* engineFrame = m_api->createFrame();
    if (!engineFrame)
        return;
    st_RenderRectInfoStru r;
    r.name = m_info.name;
    r.engineObject = engineFrame;
    r.targetObject = m_info.frameTarget;
    r.objectKind = int(VEngineObjectKind::Frame);
    r.framePlacement = 1;
    r.enabled = m_info.enabled;
    r.frameStyle = VFrameStyle{0, 0, 0, 0, 0, 0};
    // Placement 0 maps the rect to view coordinates, 1 copies it unchanged. Any other value, or 0
    // without a mapper, leaves the frame's rect at its default; applyToEngine makes the same
    // choice later.
    if (m_info.framePlacement == 0) {
        if (m_info.mapper)
            r.destRect = m_info.mapper->toView(m_info.destRect);
    } else if (m_info.framePlacement == 1) {
        r.destRect = m_info.destRect;
    }
    m_api->frameSetStyle(engineFrame, style);
    m_api->frameSetName(engineFrame, m_info.name);
    if (m_info.frameRect) {
        // A frame made again replaces the one before.
        m_info.frameRect->releaseEngineObjects();
        delete m_info.frameRect;
    }
    m_info.frameRect = new VRenderRectFrame(r);
    // Hands the engine frame over to the frame rect, whose releaseEngineObjects will then remove
    // and release it.
    m_info.frameRect->setOwnsEngineObject(true);
    // A newly made engine frame has not been given the title yet, so the one kept by setFrameTitle
    // is sent again.
    if (m_frameTitle) {
        const FrameTitle& t = *m_frameTitle;
        m_info.frameRect->setFrameTitle(t.text, t.textColor, t.backColor, t.c, t.d, t.visible);
    }
}

// Checks the kind as well as the pointer, so callers can use the result for frame calls without
// further tests. Null also covers a frame rect whose engine objects were already released.
VEngineObject* VRenderRectBase::engineFrame() const
{
    VRenderRectFrame* f = m_info.frameRect;
    if (!f || !m_api || !f->engineObject() || !m_api->isKind(f->engineObject(), VEngineObjectKind::Frame))
        return nullptr;
    return f->engineObject();
}

void VRenderRectBase::sendFrameStyle(bool withHandles)
{
    VEngineObject* f = engineFrame();
    if (!f)
        return;
    // Works on a copy: clearing the handles in m_info would lose the flags that must come back
    // when the frame is enabled again.
    VFrameStyle style = m_info.frameStyle;
    if (!withHandles)
        style.handleFlags = 0;
    m_api->frameSetStyle(f, style);
}

void VRenderRectBase::postRectMessage(DataMsg<VRenderRectBase*> id, VRenderRectBase* rect)
{
    VMsgEngine::instance()->postDataFiltered(static_cast<QObject*>(rect), id, rect, true);
}

void VRenderRectBase::applyToEngine(bool notify)
{
    // The item is created through m_api, so a non-null item means that m_api is set too.
    if (m_info.engineItem)
        m_api->itemSetPlacement(m_info.engineItem, m_info.engineObject, m_info.sourceRect, m_info.targetObject,
                                m_info.destRect);
    if (VRenderRectFrame* f = m_info.frameRect) {
        if (m_info.framePlacement == 0) {
            if (m_info.mapper) {
                // The frame's rect is written directly and applied without notification, so one
                // move of this rect posts at most one RenderRectApplied message.
                f->m_info.destRect = m_info.mapper->toView(m_info.destRect);
                f->applyToEngine(false);
            }
        } else if (m_info.framePlacement == 1) {
            f->m_info.destRect = m_info.destRect;
            f->applyToEngine(false);
        }
        if (engineFrame()) {
            // The engine frame gets its angle through the style, so the rotation must be copied in
            // before the style is sent.
            m_info.frameStyle.rotation = m_info.rotation;
            sendFrameStyle(m_info.frameEnabled);
        }
    }
    if (notify && m_info.owner)
        postRectMessage(MsgId::RenderRectApplied, this);
}

void VRenderRectBase::setName(const QString& name)
{
    if (m_info.engineItem)
        m_api->itemSetName(m_info.engineItem, name);
    if (VRenderRectFrame* f = m_info.frameRect) {
        f->setName(name);
        if (VEngineObject* ef = engineFrame())
            m_api->frameSetName(ef, name);
    }
    // Entries already shown on the frame keep their old text; renameFrameTitle is the call that
    // changes them.
    m_info.name = name;
}

void VRenderRectBase::setEnabled(bool enabled)
{
    if (enabled == m_info.enabled)
        return;
    if (m_info.engineItem)
        m_api->itemSetEnable(m_info.engineItem, enabled);
    m_info.enabled = enabled;
    // Posted after the new state is stored, so a receiver reading the rect sees the new value.
    // Setting the same state again returns early and posts nothing.
    postRectMessage(MsgId::RenderRectEnabledChanged, this);
}

void VRenderRectBase::setLocked(bool locked, bool updateFrame)
{
    if (locked == m_info.locked)
        return;
    m_info.locked = locked;
    // The frame is enabled exactly when the rect is unlocked. Locking with frameEnabled true gives
    // true != false, so the handles are dropped; if the frame already matches, nothing is sent.
    // With updateFrame false only the lock itself is recorded.
    if (updateFrame && m_info.frameRect && m_info.frameEnabled != !locked) {
        m_info.frameEnabled = !locked;
        sendFrameStyle(!locked);
        if (m_api)
            m_api->requestRedraw();
    }
}

void VRenderRectBase::setRotation(float angle, bool notify)
{
    // Anything below 1 counts as unrotated, negative angles included: 0.4 and -30 both become 0.
    if (angle < 1.0f)
        angle = 0.0f;
    // rotate needs the old angle as well as the new one, so it has to run before m_info.rotation
    // is overwritten.
    destRect().rotate(m_info.rotation, angle);
    m_info.rotation = angle;
    m_info.frameStyle.rotation = angle;
    applyToEngine(notify);
}

void VRenderRectBase::clearRotation()
{
    destRect().rotate(m_info.rotation, 0.0f);
    m_info.rotation = 0.0f;
    m_info.frameStyle.rotation = 0.0f;
    applyToEngine(true);
}

void VRenderRectBase::setSizeCentered(float width, float height)
{
    PointRect& q = m_info.destRect;
    const QPointF c = q.center();
    const double hw = double(width) / 2, hh = double(height) / 2;
    // The corners are laid out upright around the centre and then turned by the current angle, so
    // centre and rotation survive the resize. With centre (100, 100) and size 40 by 20, the top
    // left starts at (80, 90) and the bottom right at (120, 110).
    const QPointF tl = rotatePoint({c.x() - hw, c.y() - hh}, c, m_info.rotation);
    const QPointF tr = rotatePoint({c.x() + hw, c.y() - hh}, c, m_info.rotation);
    const QPointF bl = rotatePoint({c.x() - hw, c.y() + hh}, c, m_info.rotation);
    const QPointF br = rotatePoint({c.x() + hw, c.y() + hh}, c, m_info.rotation);
    q = {tl.x(), tl.y(), tr.x(), tr.y(), bl.x(), bl.y(), br.x(), br.y()};
    applyToEngine(true);
}

void VRenderRectBase::setSelected(bool selected)
{
    // The width reaches the engine through the style that applyToEngine sends; without a frame it
    // is just stored.
    m_info.frameStyle.outlineWidth = selected ? 3 : 1;
    applyToEngine(false);
}

void VRenderRectBase::setModeBits(int handleFlags)
{
    // While the frame is disabled the flags are kept here, but sendFrameStyle sends 0 in their
    // place until it is enabled again.
    m_info.frameStyle.handleFlags = handleFlags;
    applyToEngine(false);
}

void VRenderRectBase::setFrameVisible(bool visible, bool force)
{
    if (!force && visible == m_info.frameVisible)
        return;
    m_info.frameVisible = visible;
    if (VRenderRectFrame* f = m_info.frameRect) {
        // Tested separately because a forced call gets here with an unchanged state; the frame's
        // item and its message are then left alone, while the redraw and the visibility message
        // still follow.
        if (f->m_info.enabled != visible) {
            if (f->m_info.engineItem)
                m_api->itemSetEnable(f->m_info.engineItem, visible);
            f->m_info.enabled = visible;
            postRectMessage(MsgId::RenderRectEnabledChanged, f);
        }
        if (m_api)
            m_api->requestRedraw();
    }
    postRectMessage(MsgId::RenderRectFrameVisibility, this);
}

void VRenderRectBase::setFrameEnabled(bool enabled)
{
    // Without a frame rect the call changes nothing, not even the stored flag.
    if (!m_info.frameRect || enabled == m_info.frameEnabled)
        return;
    m_info.frameEnabled = enabled;
    sendFrameStyle(enabled);
    if (m_api)
        m_api->requestRedraw();
}

QSize VRenderRectBase::frameEntrySize(const QString& text)
{
    QFont font(QStringLiteral("Arial"));
    // A pixel size keeps the entry independent of the screen's point scaling. The padding is added
    // on top: text 80 wide with a font height of 18 gives 100 by 28.
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(text) + 20, metrics.height() + 10};
}

void VRenderRectBase::setFrameTitleVisible(bool visible)
{
    // The engine entry is addressed by the rect's name. The kept title follows only if it has the
    // same text, so that a frame made later starts with the same visibility.
    if (m_frameTitle && m_frameTitle->text == m_info.name)
        m_frameTitle->visible = visible;
    if (VEngineObject* f = engineFrame())
        m_api->frameSetEntryVisible(f, m_info.name, visible);
}

void VRenderRectBase::setFrameText(const QString& text)
{
    if (m_frameTitle && m_frameTitle->text == m_info.name)
        m_frameTitle->text = text;
    VEngineObject* f = engineFrame();
    if (!f)
        return;
    const QSize size = frameEntrySize(text);
    // Rename first: the size call below addresses the entry by its new text. The rect's own name
    // stays as it was, and later lookups by name depend on it.
    m_api->frameRenameEntry(f, m_info.name, text);
    m_api->frameSetEntrySize(f, text, size.width(), size.height());
}

// Looks at this rect's own engine object, which is a frame when the rect is itself a frame rect;
// engineFrame instead looks at the frame attached to an ordinary rect.
VEngineObject* VRenderRectBase::ownEngineFrame() const
{
    VEngineObject* o = m_info.engineObject;
    return o && m_api && m_api->isKind(o, VEngineObjectKind::Frame) ? o : nullptr;
}

void VRenderRectBase::setFrameTitle(const QString& text, quint32 textColor, quint32 backColor, int c, int d,
                                    bool visible)
{
    // The method works on two levels: an ordinary rect keeps the title and forwards it, and in the
    // frame rect the cast succeeds and the call goes on to the engine.
    if (!qobject_cast<VRenderRectFrame*>(this)) {
        // The frame drawn over the target carries the title; a rect whose
        // frame is not made yet keeps it for createFrame.
        m_frameTitle = FrameTitle{text, textColor, backColor, c, d, visible};
        if (m_info.frameRect)
            m_info.frameRect->setFrameTitle(text, textColor, backColor, c, d, visible);
        return;
    }
    VEngineObject* f = ownEngineFrame();
    if (!f)
        return;
    const QSize size = frameEntrySize(text);
    m_api->frameAddEntry(f, text, textColor, backColor, size.width(), size.height(), visible, c, d);
}

void VRenderRectBase::renameFrameTitle(const QString& oldText, const QString& newText)
{
    if (!qobject_cast<VRenderRectFrame*>(this)) {
        // Unlike setFrameText, this matches by the old text given, not by the rect's name.
        // Updating the kept copy makes a frame created again show the new text.
        if (m_frameTitle && m_frameTitle->text == oldText)
            m_frameTitle->text = newText;
        if (m_info.frameRect)
            m_info.frameRect->renameFrameTitle(oldText, newText);
        return;
    }
    VEngineObject* f = ownEngineFrame();
    if (!f)
        return;
    const QSize size = frameEntrySize(newText);
    m_api->frameRenameEntry(f, oldText, newText);
    m_api->frameSetEntrySize(f, newText, size.width(), size.height());
}

bool VRenderRectBase::setPlayProperty(const PLAY_PROPERTY& property)
{
    m_info.playProperty = property;
    // False can mean that the property was stored but there was no item to send it to.
    if (!m_info.engineItem)
        return false;
    return m_api->itemSetPlayProperty(m_info.engineItem, property);
}

void VRenderRectBase::setEngineItemFlag(bool flag)
{
    if (m_info.engineItem)
        m_api->itemSetFrame(m_info.engineItem, flag ? 0 : 1);
}

void VRenderRectBase::setYCStretch(bool stretch)
{
    if (m_info.engineItem)
        m_api->itemSetYCStretch(m_info.engineItem, stretch);
}

std::shared_ptr<VRenderEffectorBase> VRenderRectBase::effector(int key) const
{
    auto it = m_effectors.find(key);
    // An unknown key gives null. The shared pointer keeps the effector alive, but not the rect it
    // points back to.
    return it == m_effectors.end() ? nullptr : it->second;
}

QList<std::shared_ptr<VRenderEffectObj>> VRenderRectBase::effectInstances() const
{
    QReadLocker locker(&m_effectsLock);
    // Returns a copy, so the caller can walk it without the lock while effects are added or
    // removed.
    return m_effects;
}

std::shared_ptr<VRenderEffectObj> VRenderRectBase::effectInstance(int id) const
{
    QReadLocker locker(&m_effectsLock);
    for (const auto& effect : m_effects)
        if (effect->id() == id)
            return effect;
    return {};
}

std::shared_ptr<VRenderEffectObj> VRenderRectBase::addEffectInstance(int id, const EffectParams& params,
                                                                     const VCoverMask* cover)
{
    // An id already present wins: its effect is returned unchanged, and the given params and cover
    // are ignored.
    if (auto existing = effectInstance(id))
        return existing;
    auto effect = std::make_shared<VRenderEffectObj>(id);
    effect->setParams(params);
    if (cover)
        effect->setCover(*cover);
    VEffectEngine* engine = VEffectEngine::current();
    // Without an engine, an instance or an item the effect is still stored with its params, just
    // not attached.
    if (engine && effect->instance() && m_info.engineItem)
        engine->itemAddEffect(m_info.engineItem, effect->instance());
    QWriteLocker locker(&m_effectsLock);
    m_effects.append(effect);
    return effect;
}

bool VRenderRectBase::setEffectInstanceParams(int id, const EffectParams& params, const VCoverMask* cover)
{
    auto effect = effectInstance(id);
    if (!effect || !effect->instance())
        return false;
    effect->setParams(params);
    // A null cover leaves the present mask as it is.
    if (cover)
        effect->setCover(*cover);
    return true;
}

bool VRenderRectBase::setEffectInstanceEnabled(int id, bool on)
{
    auto effect = effectInstance(id);
    if (!effect || !effect->instance())
        return false;
    if (VEffectEngine* engine = VEffectEngine::current(); engine && m_info.engineItem)
        engine->itemSetEffectEnable(m_info.engineItem, effect->instance(), on);
    // The state is stored even if no engine or item was there to take it, and the call still
    // returns true.
    effect->setEnabled(on);
    return true;
}

bool VRenderRectBase::setEffectInstanceLineEdit(int id, bool on)
{
    auto effect = effectInstance(id);
    if (!effect || !effect->instance())
        return false;
    effect->setLineEdit(on);
    return true;
}

bool VRenderRectBase::removeEffectInstance(int id)
{
    // Holds the effect after it leaves the list, so its instance is still valid when the engine
    // detaches it below, outside the lock.
    std::shared_ptr<VRenderEffectObj> effect;
    {
        QWriteLocker locker(&m_effectsLock);
        for (int i = 0; i < m_effects.size(); ++i) {
            if (m_effects.at(i)->id() == id) {
                effect = m_effects.takeAt(i);
                break;
            }
        }
    }
    if (!effect)
        return false;
    if (VEffectEngine* engine = VEffectEngine::current(); engine && effect->instance() && m_info.engineItem)
        engine->itemRemoveEffect(m_info.engineItem, effect->instance());
    return true;
}

void VRenderRectBase::clearEffectInstances()
{
    QList<std::shared_ptr<VRenderEffectObj>> effects;
    {
        QWriteLocker locker(&m_effectsLock);
        // Empties the member in one step under the lock; the engine calls then work on the local
        // list, which drops the effects at the end of the method.
        effects.swap(m_effects);
    }
    VEffectEngine* engine = VEffectEngine::current();
    for (const auto& effect : effects)
        if (engine && effect->instance() && m_info.engineItem)
            engine->itemRemoveEffect(m_info.engineItem, effect->instance());
}

void VRenderRectBase::releaseEngineObjects()
{
    // Has to come before the item is released, because effects are detached from the engine only
    // while engineItem is set.
    clearEffectInstances();
    if (m_info.engineItem) {
        m_api->removeRenderItem(m_info.engineItem);
        m_api->release(m_info.engineItem);
        m_info.engineItem = nullptr;
    }
    if (m_info.frameRect) {
        m_info.frameRect->releaseEngineObjects();
        // The destructor calls releaseEngineObjects once more, which finds the pointers already
        // cleared and does nothing.
        delete m_info.frameRect;
        m_info.frameRect = nullptr;
    }
    // An engine object that is not owned is left untouched and merely forgotten at the end. For an
    // owned one the kind is confirmed with the engine before the calls specific to that kind.
    if (m_ownsEngineObject && m_info.engineObject && m_api) {
        VEngineObject* o = m_info.engineObject;
        switch (m_info.objectKind) {
        case int(VEngineObjectKind::File):
            if (m_api->isKind(o, VEngineObjectKind::File)) {
                m_api->closeFile(o);
                m_api->removeFile(o);
                m_api->release(o);
            }
            break;
        case int(VEngineObjectKind::RenderTarget):
            if (m_api->isKind(o, VEngineObjectKind::RenderTarget)) {
                m_api->removeRenderTarget(o);
                m_api->release(o);
            }
            break;
        case int(VEngineObjectKind::Frame):
            if (m_api->isKind(o, VEngineObjectKind::Frame)) {
                m_api->removeFrame(o);
                m_api->release(o);
            }
            break;
        default:
            break;
        }
    }
    // Together with the cleared item and frame pointers, this makes a second call harmless, such
    // as the one from the destructor.
    m_info.engineObject = nullptr;
}

VRenderRectWindowDelegate::VRenderRectWindowDelegate(const st_RenderRectInfoStru& info) : VRenderRectBase(info)
{
    // The given rect is in view coordinates, and the base constructor has already placed the item
    // with it. Without a mapper both coordinate systems are taken as the same.
    m_canvasRect = m_info.mapper ? m_info.mapper->fromView(m_info.destRect) : m_info.destRect;
}

void VRenderRectWindowDelegate::applyToEngine(bool notify)
{
    if (m_info.mapper)
        m_info.destRect = m_info.mapper->toView(m_canvasRect);
    VRenderRectBase::applyToEngine(notify);
}

bool VRenderRectOwner::addRenderRect(VRenderRectBase* rect)
{
    QMutexLocker lock(&m_rectsMutex);
    // Stores the plain pointer without a duplicate check: a rect added twice is listed twice, and
    // removeRenderRect takes out one entry per call.
    m_rects.append(rect);
    return true;
}

bool VRenderRectOwner::removeRenderRect(VRenderRectBase* rect)
{
    QMutexLocker lock(&m_rectsMutex);
    m_rects.removeOne(rect);
    // True is returned even if the rect was not in the list.
    return true;
}

VRenderRectBase* VRenderRectOwner::rectAt(int index) const
{
    QMutexLocker lock(&m_rectsMutex);
    // The list may shrink between rectCount and this call, so a loop over indexes must expect
    // null.
    return index >= 0 && index < m_rects.size() ? m_rects.at(index) : nullptr;
}

int VRenderRectOwner::rectCount() const
{
    QMutexLocker lock(&m_rectsMutex);
    return m_rects.size();
}

QList<VRenderRectBase*> VRenderRectOwner::rectsMatching(const std::function<bool(VRenderRectBase*)>& pred) const
{
    QMutexLocker lock(&m_rectsMutex);
    // An empty predicate selects everything. Otherwise it runs with the mutex held, so it should
    // be short and must not wait for a thread that needs this list.
    if (!pred)
        return m_rects;
    QList<VRenderRectBase*> out;
    for (VRenderRectBase* r : m_rects)
        if (pred(r))
            out << r;
    return out;
}
