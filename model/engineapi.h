#pragma once
// The model's view of the playback engine. Canvases and render rects reach the
// engine only through VEngineApi::current(): the engine binding in the program,
// or a stand-in that records the calls in tests. Engine objects are opaque
// handles here; only the binding knows what they are.
//
// Every handle the api hands out carries one reference, which the holder gives
// back with release().

#include "core/pointrect.h"
#include "engine/playrecords.h"

#include <QString>
#include <QtGlobal>

// A drawable engine object: a media file, a render target or a frame.
struct VEngineObject;
// An engine render item: one placement of an object on a render target.
struct VEngineRenderItem;

using PLAY_PROPERTY = pellumar::PLAY_PROPERTY;

// Kinds of VEngineObject (the render rect's objectKind values).
// Play lists are media objects too but never placed by a render rect.
enum class VEngineObjectKind : int { File = 0, RenderTarget = 1, Frame = 2, Playlist = 3 };

// The 24-byte style of an engine frame.
struct VFrameStyle
{
    quint32 outlineColor = 0xFF00FFFFu;  // ARGB
    qint32 outlineWidth = 1;             // 1 normal, 3 selected
    qint32 outlineKind = 1;              // 1 solid, 2 dotted, 3 and 4 filled
    float rotation = 0;                  // degrees the handles are turned by
    qint32 handleFlags = 0;              // 1 corner handles, 2 rotation handle
    qint32 extra = 0;                    // passed through
    friend bool operator==(const VFrameStyle&, const VFrameStyle&) = default;
};
static_assert(sizeof(VFrameStyle) == 24, "the frame style is six 32-bit values");

class VEngineApi
{
public:
    virtual ~VEngineApi() = default;

    // The api in use: the one installed, else the engine binding (which starts
    // the engine on first use). Null when there is no engine.
    static VEngineApi* current();
    // Installs an api in place of the binding (null goes back to the binding).
    static void install(VEngineApi* api);
    // The installed api, or null.
    static VEngineApi* installed();

    // Player.
    virtual VEngineObject* createRenderTarget() = 0;
    virtual bool removeRenderTarget(VEngineObject* target) = 0;
    virtual VEngineRenderItem* createRenderItem() = 0;
    virtual bool removeRenderItem(VEngineRenderItem* item) = 0;
    virtual VEngineObject* createFrame() = 0;
    virtual void removeFrame(VEngineObject* frame) = 0;
    virtual void closeFile(VEngineObject* file) = 0;
    virtual void removeFile(VEngineObject* file) = 0;
    // Has the engine write the source area of a render item (or, with a null
    // item, of a render target) as a picture file of that size; false when the
    // engine cannot.
    virtual bool captureImage(VEngineRenderItem* item, VEngineObject* target, const PointRect& source, int width,
                              int height, const QString& path)
    {
        return false;
    }
    virtual void requestRedraw() = 0;
    // The master clock: 0 the hardware time device, 1 the network clock;
    // false when the engine did not take it.
    virtual bool setClockType(int type) { return false; }
    // On, the render thread presents at every tick; off, only when something
    // changed, on a redraw request or after a second. False when the engine
    // did not take it.
    virtual bool setContinuousRender(bool on) { return false; }
    // The engine's log of base-time changes and frame statistics, on or off;
    // false when the engine did not take it.
    virtual bool enableSyncLog(bool on) { return false; }
    // The base time within the second (ms) a backup aligns its render ticks
    // to; false when the engine refused it (it does on a master).
    virtual bool setRenderBaseTime(int ms) { return false; }
    // Master time in ms of the frame that many frames ahead; 0 when unknown.
    virtual qint64 alignedTime(int framesAhead) = 0;
    virtual bool isKind(VEngineObject* object, VEngineObjectKind kind) = 0;
    virtual void release(VEngineObject* object) = 0;
    virtual void release(VEngineRenderItem* item) = 0;

    // Render targets.
    virtual void targetBindCanvas(VEngineObject* target) = 0;
    // Presents the target into a host window.
    virtual void targetBindWindow(VEngineObject* target, quint64 window) = 0;
    virtual void targetSetCanvasSize(VEngineObject* target, quint32 width, quint32 height) = 0;
    virtual void targetSetName(VEngineObject* target, const QString& name) = 0;
    virtual void targetSetBackColor(VEngineObject* target, quint32 argb) = 0;
    // Output windows on displays that need the slower, safe present path.
    virtual void targetSetPreventCrash(VEngineObject* target, int on) = 0;
    // Non-zero draws the target's line test picture over the output.
    virtual void targetSetTestOutput(VEngineObject* target, int value) = 0;
    // Non-zero marks the target as the one whose picture the tablet preview captures.
    virtual void targetSetCaptureToMobile(VEngineObject* target, int on) = 0;

    // Render items.
    virtual void itemSetName(VEngineRenderItem* item, const QString& name) = 0;
    virtual void itemSetEnable(VEngineRenderItem* item, bool enabled) = 0;
    virtual void itemSetPlacement(VEngineRenderItem* item, VEngineObject* object, const PointRect& source,
                                  VEngineObject* target, const PointRect& dest) = 0;
    virtual void itemSetFrame(VEngineRenderItem* item, int frame) = 0;
    virtual void itemSetYCStretch(VEngineRenderItem* item, bool stretch) = 0;
    virtual bool itemSetPlayProperty(VEngineRenderItem* item, const PLAY_PROPERTY& property) = 0;

    // Frames.
    virtual void frameSetName(VEngineObject* frame, const QString& name) = 0;
    virtual void frameSetStyle(VEngineObject* frame, const VFrameStyle& style) = 0;
    virtual void frameAddEntry(VEngineObject* frame, const QString& text, quint32 textColor, quint32 backColor,
                               int width, int height, bool visible, int c, int d) = 0;
    virtual void frameSetEntryVisible(VEngineObject* frame, const QString& text, bool visible) = 0;
    virtual void frameSetEntrySize(VEngineObject* frame, const QString& text, int width, int height) = 0;
    virtual void frameRenameEntry(VEngineObject* frame, const QString& oldText, const QString& newText) = 0;
};
