// The model's engine calls on the real player.
#include "model/playerengineapi.h"

#include "media/mediaengine.h"
#include "media/playlistengine.h"
#include "media/mediamanager.h"
#include "model/engineapi.h"
#include "model/rendereffectcontroller.h"
#include "core/configer.h"
#include "core/instance.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "effects/covermask.h"
#include "effects/effectengine.h"
#include "engine/include/pellumar.h"
#include "media/corebases.h"
#include "media/coremedia.h"
#include "model/programengine.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <cstring>
#include <vector>

using namespace pellumar;

// Turns the model's four corners into the engine's rect, pairing them by name: ltx and lty become
// topLeft, rbx and rby become bottomRight. The global qualifier on the parameter is needed because
// the using directive above makes a bare PointRect ambiguous.
pellumar::PointRect enginePointRect(const ::PointRect& q)
{
    pellumar::PointRect r;
    r.topLeft = {q.ltx, q.lty};
    r.topRight = {q.rtx, q.rty};
    r.bottomLeft = {q.lbx, q.lby};
    r.bottomRight = {q.rbx, q.rby};
    return r;
}

namespace {

// Gives the string's own UTF-16 buffer without copying it. The pointer holds only while that
// QString lives unchanged, so use it inside the engine call's argument list and do not store it.
const char16_t* wide(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// The model's engine calls on the real player: canvases and render rects, media
// objects and engine programs. Render objects travel as their
// IOstrevaneRenderObject base; the kind of every object made here is kept so
// that it is turned back into the right interface. Engine programs travel as
// themselves.
class VPlayerEngineApi final : public VEngineApi,
                               public VMediaEngine,
                               public VPlayListEngine,
                               public VProgramEngine,
                               public VEffectEngine
{
public:
    // Keeps the player as a plain pointer: no reference is taken here and none is given back. The
    // player has to stay valid until detach() has been called.
    explicit VPlayerEngineApi(IVideoPlayerCOM* player) : m_player(player) {}

    // After the engine is shut down every call does nothing and gives nothing.
    void detach() { m_detached.store(true, std::memory_order_release); }
    // Pairs with the release store in detach(). Calls test it at their start, before they touch
    // the player; it does not wait for a call that is already past the test.
    bool live() const { return !m_detached.load(std::memory_order_acquire); }

    VEngineObject* createRenderTarget() override
    {
        if (!live())
            return nullptr;
        IOstrevaneRenderTarget* t = nullptr;
        if (failed(m_player->CreateRenderTarget(&t)) || !t)
            return nullptr;
        // The cast to the common base comes before the handle is made. With several bases an
        // interface pointer can change its address in a cast, and as() later starts from exactly
        // this base address.
        return remember(static_cast<IOstrevaneRenderObject*>(t), VEngineObjectKind::RenderTarget);
    }
    bool removeRenderTarget(VEngineObject* target) override
    {
        if (!live())
            return false;
        IOstrevaneRenderTarget* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget);
        // Takes the target out of the player but leaves its handle in m_kinds. The kind is
        // forgotten in release(), when the last reference goes, so a removed target still has to
        // be released.
        return t && succeeded(m_player->RemoveRenderTarget(t));
    }
    VEngineRenderItem* createRenderItem() override
    {
        if (!live())
            return nullptr;
        IOstrevaneRenderItem* i = nullptr;
        if (failed(m_player->CreateRenderItem(&i)))
            return nullptr;
        // Render items have a handle type of their own and are not entered in m_kinds, so nothing
        // can check them later. A null from the engine comes out as a null handle.
        return reinterpret_cast<VEngineRenderItem*>(i);
    }
    bool removeRenderItem(VEngineRenderItem* item) override
    {
        if (!live())
            return false;
        return item && succeeded(m_player->RemoveRenderItem(engineItem(item)));
    }
    VEngineObject* createFrame() override
    {
        if (!live())
            return nullptr;
        IOstrevaneFrame* f = nullptr;
        if (failed(m_player->CreateFrame(&f)) || !f)
            return nullptr;
        return remember(static_cast<IOstrevaneRenderObject*>(f), VEngineObjectKind::Frame);
    }
    void removeFrame(VEngineObject* frame) override
    {
        if (!live())
            return;
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            m_player->RemoveFrame(f);
    }
    void closeFile(VEngineObject* file) override
    {
        if (!live())
            return;
        // Closes the medium only: the file object and its handle stay usable for further calls. A
        // play list handle does nothing here, since as() asks for a file.
        if (auto* f = as<IOstrevaneFile>(file, VEngineObjectKind::File))
            f->Close();
    }
    void removeFile(VEngineObject* file) override
    {
        if (!live())
            return;
        if (auto* f = as<IOstrevaneFile>(file, VEngineObjectKind::File))
            m_player->RemoveFile(f);
    }
    void requestRedraw() override { if (live()) m_player->RequestRedraw(); }
    // The engine answers with a signed result code in which zero and above mean success. The three
    // setters below use the same test, and all of them give false after detach().
    bool setClockType(int type) override { return live() && m_player->SetClockType(type) >= 0; }
    bool setRenderBaseTime(int ms) override { return live() && m_player->SetRenderBaseTime(ms) >= 0; }
    bool setContinuousRender(bool on) override { return live() && m_player->SetContinuousRender(on ? 1 : 0) >= 0; }
    bool enableSyncLog(bool on) override { return live() && m_player->EnableSyncLog(on ? 1 : 0) >= 0; }
    qint64 alignedTime(int framesAhead) override
    {
        if (!live())
            return 0;
        // The result code is not looked at, so a call that writes nothing gives 0, the same answer
        // as after detach().
        std::int64_t ms = 0;
        m_player->GetAlignedTime(framesAhead, &ms);
        return ms;
    }
    bool isKind(VEngineObject* object, VEngineObjectKind kind) override
    {
        if (!live())
            return false;
        // The lookup compares addresses only and does not touch the object, so an unknown or
        // forgotten handle just gives false. QMutex is not recursive: never call isKind() or as()
        // while already holding m_kindsMutex.
        QMutexLocker lock(&m_kindsMutex);
        auto it = m_kinds.constFind(object);
        return it != m_kinds.cend() && *it == kind;
    }
    void release(VEngineObject* object) override
    {
        if (!live())
            return;
        if (!object)
            return;
        // The kind is forgotten only when the count reaches 0. With two references, the first
        // release gives 1 and the handle must stay known for the other holder. Leaving the entry
        // behind after 0 would let a new object at the same address pass for the old kind. The
        // handle's kind is not checked, so it must be a living render object.
        if (object_(object)->Release() == 0) {
            QMutexLocker lock(&m_kindsMutex);
            m_kinds.remove(object);
        }
    }
    void release(VEngineRenderItem* item) override
    {
        if (!live())
            return;
        // Nothing to forget here: render items are not in m_kinds.
        if (item)
            engineItem(item)->Release();
    }

    void targetBindCanvas(VEngineObject* target) override
    {
        if (!live())
            return;
        // The target calls below all go through as() in this way, so a null handle or one of
        // another kind, such as a frame, is ignored rather than cast to the wrong interface.
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->BindCanvas();
    }
    void targetBindWindow(VEngineObject* target, quint64 window) override
    {
        if (!live())
            return;
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->BindWindow(HWND(window));
    }
    void targetSetCanvasSize(VEngineObject* target, quint32 width, quint32 height) override
    {
        if (!live())
            return;
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->SetCanvasSize(std::int32_t(width), std::int32_t(height));
    }
    void targetSetName(VEngineObject* target, const QString& name) override
    {
        if (!live())
            return;
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->SetName(wide(name));
    }
    void targetSetPreventCrash(VEngineObject* target, int on) override
    {
        if (!live())
            return;
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->SetPreventCrash(on);
    }
    void targetSetTestOutput(VEngineObject* target, int value) override
    {
        if (!live())
            return;
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->SetTestOutput(value);
    }
    void targetSetCaptureToMobile(VEngineObject* target, int on) override
    {
        if (!live())
            return;
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->SetCaptureToMobile(on);
    }
    void targetSetBackColor(VEngineObject* target, quint32 argb) override
    {
        if (!live())
            return;
        if (auto* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget))
            t->SetBackColor(argb);
    }

    // The item must not be null in the item calls from here to itemSetPlayProperty, except in
    // captureImage: engineItem() only casts, and the engine method is then called straight through
    // the pointer.
    void itemSetName(VEngineRenderItem* item, const QString& name) override { if (live()) engineItem(item)->SetName(wide(name)); }
    void itemSetEnable(VEngineRenderItem* item, bool enabled) override { if (live()) engineItem(item)->SetEnable(enabled ? 1 : 0); }
    bool captureImage(VEngineRenderItem* item, VEngineObject* target, const ::PointRect& source, int width,
                      int height, const QString& path) override
    {
        if (!live())
            return false;
        // The item wins when both are given, and the target is used only when the item is null.
        // Both sides are cast to IUnknown so that the conditional has one type. With neither given
        // the object is null and the capture gives false.
        IUnknown* object = item ? static_cast<IUnknown*>(engineItem(item)) : static_cast<IUnknown*>(object_(target));
        return object && succeeded(m_player->Capture(object, enginePointRect(source), width, height, wide(path)));
    }
    IOstrevaneRenderObject* nativeRenderTarget(VEngineObject* target)
    {
        if (!live())
            return nullptr;
        // The result is borrowed: no reference is added, so it is good only while the target's own
        // reference is held.
        return as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget);
    }
    IOstrevaneMedia* nativeMedia(VEngineObject* media)
    {
        if (!live())
            return nullptr;
        // Tries the file kind first, then the play list; each is converted to the media interface
        // they share. A frame or a render target gives null. As above, no reference is added.
        if (auto* f = as<IOstrevaneFile>(media, VEngineObjectKind::File))
            return f;
        return as<IOstrevanePlaylist>(media, VEngineObjectKind::Playlist);
    }
    void itemSetPlacement(VEngineRenderItem* item, VEngineObject* object, const ::PointRect& source,
                          VEngineObject* target, const ::PointRect& dest) override
    {
        if (!live())
            return;
        // The shown object and the target are passed without a kind check, because what an item
        // shows may be any render object, a file, a play list, a frame or another target. A null
        // handle reaches the engine as a null pointer.
        engineItem(item)->SetPlacement(object_(object), enginePointRect(source), object_(target),
                                       enginePointRect(dest));
    }
    void itemSetFrame(VEngineRenderItem* item, int frame) override { if (live()) engineItem(item)->SetFrame(frame); }
    void itemSetYCStretch(VEngineRenderItem* item, bool stretch) override
    {
        if (!live())
            return;
        engineItem(item)->SetYCStretch(stretch ? 1 : 0);
    }
    bool itemSetPlayProperty(VEngineRenderItem* item, const PLAY_PROPERTY& property) override
    {
        if (!live())
            return false;
        return succeeded(engineItem(item)->SetPlayProperty(&property));
    }

    void frameSetName(VEngineObject* frame, const QString& name) override
    {
        if (!live())
            return;
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            f->SetName(wide(name));
    }
    void frameSetStyle(VEngineObject* frame, const VFrameStyle& style) override
    {
        if (!live())
            return;
        // The two structs name their fields differently, so they are copied one by one. The
        // assertion stops the build when one of them grows alone; it does not notice fields that
        // merely change places or meaning, so check the pairs below when either struct changes.
        static_assert(sizeof(FrameStyle) == sizeof(VFrameStyle));
        FrameStyle s;
        s.color = style.outlineColor;
        s.lineWidth = style.outlineWidth;
        s.kind = style.outlineKind;
        s.markAngle = style.rotation;
        s.markFlags = std::uint32_t(style.handleFlags);
        s.drawPass = style.extra;
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            f->SetStyle(&s);
    }
    void frameAddEntry(VEngineObject* frame, const QString& text, quint32 textColor, quint32 backColor, int width,
                       int height, bool visible, int c, int d) override
    {
        if (!live())
            return;
        // The last two numbers go to the engine as they come, without any check or conversion
        // here.
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            f->AddEntry(wide(text), textColor, backColor, width, height, visible ? 1 : 0, c, d);
    }
    void frameSetEntryVisible(VEngineObject* frame, const QString& text, bool visible) override
    {
        if (!live())
            return;
        // Entries have no handles: this call and the two after it name an entry by its text, so
        // the caller must pass the text under which the engine knows it.
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            f->SetEntryVisible(wide(text), visible ? 1 : 0);
    }
    void frameSetEntrySize(VEngineObject* frame, const QString& text, int width, int height) override
    {
        if (!live())
            return;
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            f->SetEntrySize(wide(text), width, height);
    }
    void frameRenameEntry(VEngineObject* frame, const QString& oldText, const QString& newText) override
    {
        if (!live())
            return;
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            f->SetEntryText(wide(oldText), wide(newText));
    }

    // Media objects.
    VEngineObject* createFile() override
    {
        if (!live())
            return nullptr;
        IOstrevaneFile* f = nullptr;
        if (failed(m_player->CreateFileW(&f)) || !f)
            return nullptr;
        return remember(static_cast<IOstrevaneRenderObject*>(f), VEngineObjectKind::File);
    }
    bool isFile(VEngineObject* object) override { return isKind(object, VEngineObjectKind::File); }
    int openFile(VEngineObject* file, const QString& path) override
    {
        // The result is the engine's own code, or one made by onFile(): E_FAIL after detach(),
        // E_INVALIDARG when the handle is not a file. The other onFile() calls answer in the same
        // way.
        return onFile(file, [&](IOstrevaneFile* f) { return f->OpenFile(wide(path)); });
    }
    int play(VEngineObject* file, qint64 time) override
    {
        // Despite the parameter's name a play list is accepted too, as in the other calls that go
        // through onMedia().
        return onMedia(file, [&](IOstrevaneMedia* f) { return f->Play(time); });
    }
    int pause(VEngineObject* file, qint64 time) override
    {
        return onMedia(file, [&](IOstrevaneMedia* f) { return f->Pause(time); });
    }
    int seek(VEngineObject* file, qint64 position, qint64 time) override
    {
        return onMedia(file, [&](IOstrevaneMedia* f) { return f->Seek(position, time); });
    }
    int playStatus(VEngineObject* file) override
    {
        std::int32_t status = 0;
        const int hr = onMedia(file, [&](IOstrevaneMedia* f) { return f->GetPlayStatus(&status); });
        // Failure and status share one int: a negative result is the error code, anything else is
        // the status. A status of 2 comes back as 2, while a null handle comes back as the
        // negative E_INVALIDARG, so callers must test the sign first.
        return hr < 0 ? hr : status;
    }
    int currentPosition(VEngineObject* file, qint64& position) override
    {
        std::int64_t ms = 0;
        const int hr = onMedia(file, [&](IOstrevaneMedia* f) { return f->GetCurrentPosition(&ms); });
        // On failure the caller's position keeps its old value, so the result has to be checked
        // before the position is taken as current.
        if (hr >= 0)
            position = ms;
        return hr;
    }
    int setVolume(VEngineObject* file, int volume) override
    {
        // Only the volume is filled in; any other field stays as the type's own construction
        // leaves it.
        AUDIO_PROPERTY property;
        property.volume = volume;
        return onMedia(file, [&](IOstrevaneMedia* f) { return f->SetAudioProperty(property); });
    }
    int enableStream(VEngineObject* file, bool video, bool audio) override
    {
        return onMedia(file, [&](IOstrevaneMedia* f) { return f->EnableStream(video ? 1 : 0, audio ? 1 : 0); });
    }
    int openMemoryImage(VEngineObject* file, const QString& name, int width, int height, int live_,
                        int pushMode) override
    {
        return onFile(file,
                      [&](IOstrevaneFile* f) { return f->OpenMemoryImage(wide(name), width, height, live_, pushMode); });
    }
    int openScreenCapture(VEngineObject* file, const QString& name, quintptr window, const QRect& region,
                          int fps) override
    {
        // The RECT edges are computed as start plus size, since QRect::right() and bottom() lie
        // one pixel short of that. A region at left 100 with width 1920 needs a right edge of
        // 2020, where right() gives 2019.
        const RECT r{region.left(), region.top(), region.left() + region.width(), region.top() + region.height()};
        return onFile(file, [&](IOstrevaneFile* f) { return f->OpenScreenCapture(wide(name), window, r, fps); });
    }
    int setKeepOpen(VEngineObject* file, bool on) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->SetKeepOpen(on ? 1 : 0); });
    }
    int setRealThumbnailSize(VEngineObject* file, int width, int height) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->SetRealThumbnailSize(width, height); });
    }
    int enableRealThumbnail(VEngineObject* file, bool on) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->EnableRealThumbnail(on ? 1 : 0); });
    }
    bool takeRealThumbnail(VEngineObject* file, uchar* pixels, int bytes) override
    {
        // Compared with S_OK itself, not by sign: S_FALSE is also a success code, but it counts as
        // no thumbnail here. The buffer must really hold the given number of bytes, because the
        // engine is told that size.
        return onFile(file, [&](IOstrevaneFile* f) { return f->GetRealThumbnail(pixels, bytes); }) == S_OK;
    }
    int videoInfo(VEngineObject* file, int& width, int& height, float& aspect) override
    {
        std::int32_t w = 0, h = 0, third = 0;
        const int hr = onFile(file, [&](IOstrevaneFile* f) { return f->GetVideoInfo(&w, &h, &third); });
        // Width, height and aspect are written only after success, so the caller's old values
        // survive a failed call.
        if (hr < 0)
            return hr;
        width = w;
        height = h;
        // Copies the bits instead of converting the number. The integer 0x3F800000 becomes 1.0
        // this way, while an assignment would give about 1065353216.
        std::memcpy(&aspect, &third, sizeof aspect);  // the engine hands the sample aspect as float bits
        return hr;
    }

    int isLoaded(VEngineObject* file, int& loaded) override
    {
        std::int32_t value = 0;
        const int hr = onFile(file, [&](IOstrevaneFile* f) { return f->IsLoaded(&value); });
        // Written even when the call fails, and then 0 unless the engine stored something. The
        // program overload further down differs: it leaves the caller's value alone on failure.
        loaded = value;
        return hr;
    }
    VEngineObject* playingFile(VEngineObject* media) override
    {
        if (!live() || !media)
            return nullptr;
        // A file is its own answer. For a play list the current entry's id is asked first and the
        // entry fetched by it; a failed call or a negative id means that no file is playing and
        // gives null.
        if (isKind(media, VEngineObjectKind::File))
            return media;
        auto* list = as<IOstrevanePlaylist>(media, VEngineObjectKind::Playlist);
        std::int32_t id = -1;
        if (!list || failed(list->GetCurrentFileId(&id)) || id < 0)
            return nullptr;
        IOstrevaneFile* f = nullptr;
        if (list->GetFile(id, &f) != S_OK || !f)
            return nullptr;
        // The entry is the play list's own object: known from now on as a file.
        return remember(static_cast<IOstrevaneRenderObject*>(f), VEngineObjectKind::File);
    }
    void retain(VEngineObject* file) override
    {
        // Adds a reference that one release() has to balance. Until then the count cannot reach 0,
        // so the handle also stays in m_kinds. Play lists are not retained by this call.
        if (auto* f = live() ? as<IOstrevaneFile>(file, VEngineObjectKind::File) : nullptr)
            f->AddRef();
    }
    bool statusText(VEngineObject* file, QString& text) override
    {
        auto* f = live() ? as<IOstrevaneFile>(file, VEngineObjectKind::File) : nullptr;
        if (!f)
            return false;
        BSTR info = nullptr;
        // Three outcomes reach the caller: false for a failure or a handle that is no file, true
        // with a text for S_OK, and true with an empty text for S_FALSE.
        const HRESULT hr = f->GetInfoText(&info);
        if (failed(hr))
            return false;
        // S_FALSE: the file is not open and has no status.
        text = hr == S_OK && info ? QString::fromUtf16(info) : QString();
        // The text was copied by fromUtf16 above, so the engine's buffer can go. It goes back
        // through the engine's own function because the engine allocated it.
        PellumarFreeString(info);
        return true;
    }

    // Play lists.
    VEngineObject* createPlayList() override
    {
        if (!live())
            return nullptr;
        IOstrevanePlaylist* list = nullptr;
        if (failed(m_player->CreatePlayList(&list)) || !list)
            return nullptr;
        return remember(static_cast<IOstrevaneRenderObject*>(list), VEngineObjectKind::Playlist);
    }
    bool isPlayList(VEngineObject* object) override { return isKind(object, VEngineObjectKind::Playlist); }
    VEngineObject* addPlayListFile(VEngineObject* list, const QString& path, const PLAY_PROPERTY& property,
                                   int id) override
    {
        auto* l = live() ? as<IOstrevanePlaylist>(list, VEngineObjectKind::Playlist) : nullptr;
        if (!l)
            return nullptr;
        // A local copy, since the engine takes the id by address. Whatever it may store there is
        // dropped, and the caller keeps using the id it passed in.
        std::int32_t entryId = id;
        IOstrevaneFile* f = nullptr;
        if (failed(l->CreateAndAddFile(wide(path), &property, &entryId, &f)) || !f)
            return nullptr;
        // The entry belongs to the list: known as a file, never released here.
        return remember(static_cast<IOstrevaneRenderObject*>(f), VEngineObjectKind::File);
    }
    void removePlayList(VEngineObject* list) override
    {
        auto* l = live() ? as<IOstrevanePlaylist>(list, VEngineObjectKind::Playlist) : nullptr;
        if (!l)
            return;
        std::int32_t count = 0;
        // Must run before Close(): the entries are found by asking the list for them, which needs
        // a list that still holds them. When the count cannot be read, the entries are left in
        // m_kinds. The list's own handle stays known until release().
        if (succeeded(l->GetFileCount(&count)))
            forgetEntries(l, count);
        l->Close();
        m_player->RemovePlayList(l);
    }
    int switchPlayListEntry(VEngineObject* list, int id) override
    {
        auto* l = live() ? as<IOstrevanePlaylist>(list, VEngineObjectKind::Playlist) : nullptr;
        // Gives E_INVALIDARG both for a handle that is no play list and after detach(), where
        // onFile() and onMedia() would give E_FAIL. Both are negative, so a test of the sign
        // covers them.
        return l ? int(l->SwitchPlayFile(id)) : int(E_INVALIDARG);
    }
    int currentPlayListEntry(VEngineObject* list) override
    {
        auto* l = live() ? as<IOstrevanePlaylist>(list, VEngineObjectKind::Playlist) : nullptr;
        std::int32_t id = -1;
        // A failed query, a wrong handle and a detached player all give -1, which cannot be an
        // entry id because ids count from 0.
        if (!l || failed(l->GetCurrentFileId(&id)))
            return -1;
        return id;
    }
    int playListEntryPosition(VEngineObject* list, int id, qint64& position) override
    {
        auto* l = live() ? as<IOstrevanePlaylist>(list, VEngineObjectKind::Playlist) : nullptr;
        std::int64_t ms = 0;
        const int hr = l ? int(l->GetFilePosition(id, &ms)) : int(E_INVALIDARG);
        // As with currentPosition(), the caller's value is left alone on failure.
        if (hr >= 0)
            position = ms;
        return hr;
    }

    // Engine programs.
    VEngineProgram* createProgram() override
    {
        if (!live())
            return nullptr;
        IOstrevaneProgram* p = nullptr;
        if (failed(m_player->CreateProgram(&p)) || !p)
            return nullptr;
        // Programs have their own handle type and stay out of m_kinds, so later calls can test
        // them only for null. Passing a program after its last release() is not caught.
        return reinterpret_cast<VEngineProgram*>(p);
    }
    void removeProgram(VEngineProgram* program) override
    {
        if (live() && program)
            m_player->RemoveProgram(engineProgram(program));
    }
    void release(VEngineProgram* program) override
    {
        if (live() && program)
            engineProgram(program)->Release();
    }
    int setProgramLayer(VEngineProgram* program, int index) override
    {
        // The bare -1 is negative like a failed result code, so callers can test all program calls
        // by sign. The layer is set through the player, not through the program.
        if (!live() || !program)
            return -1;
        return m_player->ProgramSetLayer(engineProgram(program), index);
    }
    int setSyncMode(VEngineProgram* program, bool on) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->SetSyncMode(on ? 1 : 0); });
    }
    int addRenderItem(VEngineProgram* program, VEngineRenderItem* item) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->AddRenderItem(engineItem(item)); });
    }
    int deleteRenderItem(VEngineProgram* program, VEngineRenderItem* item) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->DeleteRenderItem(engineItem(item)); });
    }
    int setRenderItemLayer(VEngineProgram* program, VEngineRenderItem* item, int level) override
    {
        return onProgram(program,
                         [&](IOstrevaneProgram* p) { return p->SetRenderItemLayer(engineItem(item), level); });
    }
    int play(VEngineProgram* program, qint64 time) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->Play(time); });
    }
    int pause(VEngineProgram* program, qint64 time) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->Pause(time); });
    }
    int stop(VEngineProgram* program, qint64 time) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->Stop(time); });
    }
    int seek(VEngineProgram* program, qint64 position, qint64 time) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->Seek(position, time); });
    }
    int playFiles(VEngineProgram* program, qint64 time, int flag, const QList<VEngineObject*>& media) override
    {
        // Built before the call and kept in a local so that the array outlives it. The count is
        // taken from the filtered array: three handles of which one is a frame are sent as 2
        // files, and an empty list is sent as a count of 0. The pause and seek versions work
        // alike.
        std::vector<IOstrevaneMedia*> files = mediaOf(media);
        return onProgram(program, [&](IOstrevaneProgram* p) {
            return p->PlayFile(time, flag, std::int32_t(files.size()), files.data());
        });
    }
    int pauseFiles(VEngineProgram* program, qint64 time, int flag, const QList<VEngineObject*>& media) override
    {
        std::vector<IOstrevaneMedia*> files = mediaOf(media);
        return onProgram(program, [&](IOstrevaneProgram* p) {
            return p->PauseFile(time, flag, std::int32_t(files.size()), files.data());
        });
    }
    int seekFiles(VEngineProgram* program, qint64 position, qint64 time, const QList<VEngineObject*>& media) override
    {
        std::vector<IOstrevaneMedia*> files = mediaOf(media);
        return onProgram(program, [&](IOstrevaneProgram* p) {
            return p->SeekFile(position, time, std::int32_t(files.size()), files.data());
        });
    }
    int isLoaded(VEngineProgram* program, int& loaded) override
    {
        std::int32_t value = 0;
        const int hr = onProgram(program, [&](IOstrevaneProgram* p) { return p->IsLoaded(&value); });
        // The caller's value changes only on success, so a failed query does not look like a
        // program that is not loaded.
        if (hr >= 0)
            loaded = value;
        return hr;
    }
    qint64 duration(VEngineProgram* program) override
    {
        std::int64_t ms = 0;
        // The result code is dropped: a failed call, a null program and a detached player give 0,
        // just as a program of no length does. currentPosition() below behaves the same.
        onProgram(program, [&](IOstrevaneProgram* p) { return p->GetDuration(&ms); });
        return ms;
    }
    int setDuration(VEngineProgram* program, qint64 duration) override
    {
        return onProgram(program, [&](IOstrevaneProgram* p) { return p->SetDuration(duration); });
    }
    qint64 currentPosition(VEngineProgram* program) override
    {
        std::int64_t ms = 0;
        onProgram(program, [&](IOstrevaneProgram* p) { return p->GetCurrentPosition(&ms); });
        return ms;
    }

    // Render item settings of file items.
    int setRenderParams(VEngineRenderItem* item, const void* block, int size) override
    {
        // The block arrives untyped, so its size is the only check that it is the engine's
        // parameter struct. Even one byte more or less is refused, which also catches a caller
        // built around a different layout. After detach() the answer is E_INVALIDARG as well.
        if (!live() || !item || !block || size != int(sizeof(DisplayParams)))
            return E_INVALIDARG;
        DisplayParams params;
        // Copied into a real struct so that the engine gets properly aligned data, whatever the
        // alignment of the caller's bytes.
        std::memcpy(&params, block, sizeof params);
        return engineItem(item)->SetDisplayParams(&params);
    }
    int setFileAlpha(VEngineRenderItem* item, bool on) override
    {
        if (!live() || !item)
            return E_INVALIDARG;
        return engineItem(item)->SetFileAlpha(on ? 1 : 0);
    }
    int setVideoRatioInfo(VEngineRenderItem* item, float ratio, quint32 barColor) override
    {
        if (!live() || !item)
            return E_INVALIDARG;
        return engineItem(item)->SetVideoRatioInfo(ratio, barColor);
    }
    int setVideoRatio(VEngineRenderItem* item, bool keepAspect, bool transparent) override
    {
        if (!live() || !item)
            return E_INVALIDARG;
        return engineItem(item)->SetVideoRatio(keepAspect ? 1 : 0, transparent ? 1 : 0);
    }

    // Effect instances.
    VEngineEffect* createEffect(const QString& key) override
    {
        if (!live())
            return nullptr;
        IOstrevaneEffectInstance* instance = nullptr;
        if (failed(m_player->CreateEffectInstance(wide(key), &instance)))
            return nullptr;
        // Like render items, effects are not kept in m_kinds. The null tests in the calls below
        // are the only check on their handles.
        return reinterpret_cast<VEngineEffect*>(instance);
    }
    void setEffectParam(VEngineEffect* effect, const QString& name, int kind, const QString& value) override
    {
        if (live() && effect)
            engineEffect(effect)->SetParam(wide(name), kind, wide(value));
    }
    // The engine gets the address of a record that belongs to the mask, so the mask must live
    // through the call. The cast checks nothing: a change to either layout has to be made in both.
    void setEffectCover(VEngineEffect* effect, const VCoverMask& mask) override
    {
        // The record has the engine's descriptor layout (effects/covermask.h).
        if (live() && effect)
            engineEffect(effect)->SetCoverImage(reinterpret_cast<const ImageDescriptor*>(&mask.record()));
    }
    void removeEffect(VEngineEffect* effect) override
    {
        if (!live() || !effect)
            return;
        // The player lets go of the instance first, while the reference held here still keeps it
        // alive for that call. Unlike programs and render items, removal includes the release, so
        // the handle is dead afterwards and must not be used or released again.
        m_player->RemoveEffectInstance(engineEffect(effect));
        engineEffect(effect)->Release();
    }
    bool itemAddEffect(VEngineRenderItem* item, VEngineEffect* effect) override
    {
        return live() && item && effect && succeeded(engineItem(item)->AddEffectInstance(engineEffect(effect)));
    }
    bool itemRemoveEffect(VEngineRenderItem* item, VEngineEffect* effect) override
    {
        return live() && item && effect && succeeded(engineItem(item)->RemoveEffectInstance(engineEffect(effect)));
    }
    bool itemSetEffectEnable(VEngineRenderItem* item, VEngineEffect* effect, bool on) override
    {
        return live() && item && effect &&
               succeeded(engineItem(item)->SetEffectInstanceEnable(engineEffect(effect), on ? 1 : 0));
    }

private:
    static IOstrevaneEffectInstance* engineEffect(VEngineEffect* effect)
    {
        return reinterpret_cast<IOstrevaneEffectInstance*>(effect);
    }
    // Runs one engine call on a file handle after the checks that all such calls share. The two
    // error codes keep a shut-down engine (E_FAIL) apart from a wrong handle (E_INVALIDARG).
    template <class Call>
    int onFile(VEngineObject* file, Call call)
    {
        if (!live())
            return E_FAIL;
        auto* f = as<IOstrevaneFile>(file, VEngineObjectKind::File);
        return f ? int(call(f)) : int(E_INVALIDARG);
    }
    // A call of the media interface that files and play lists share.
    template <class Call>
    int onMedia(VEngineObject* media, Call call)
    {
        if (!live())
            return E_FAIL;
        // Each kind is first turned back into its own interface and only then cast to the shared
        // one. Casting the handle straight to IOstrevaneMedia would skip the address change that a
        // cast between bases may need.
        if (auto* f = as<IOstrevaneFile>(media, VEngineObjectKind::File))
            return int(call(static_cast<IOstrevaneMedia*>(f)));
        if (auto* l = as<IOstrevanePlaylist>(media, VEngineObjectKind::Playlist))
            return int(call(static_cast<IOstrevaneMedia*>(l)));
        return int(E_INVALIDARG);
    }
    // The list's entry objects go with the list: their handles are forgotten
    // so that a later object at one of their addresses is not taken for them.
    void forgetEntries(IOstrevanePlaylist* list, std::int32_t count)
    {
        // Collected first and removed afterwards, so that m_kindsMutex is not held during calls
        // into the engine. A count of 3 asks for ids 0, 1 and 2; an id that gives no file is
        // skipped.
        QList<VEngineObject*> entries;
        // Entry ids are the entries' positions (see VPlayListMediaItem::createCore).
        for (std::int32_t i = 0; i < count; ++i) {
            IOstrevaneFile* f = nullptr;
            // The key must be formed as in remember(), through IOstrevaneRenderObject. Another
            // cast could give another address, and the removal would then miss the entry.
            if (list->GetFile(i, &f) == S_OK && f)
                entries.append(reinterpret_cast<VEngineObject*>(static_cast<IOstrevaneRenderObject*>(f)));
        }
        QMutexLocker lock(&m_kindsMutex);
        for (VEngineObject* entry : entries)
            m_kinds.remove(entry);
    }
    template <class Call>
    int onProgram(VEngineProgram* program, Call call)
    {
        // A null program gives E_FAIL here, not the E_INVALIDARG of a bad file handle.
        if (!live() || !program)
            return E_FAIL;
        return int(call(engineProgram(program)));
    }
    std::vector<IOstrevaneMedia*> mediaOf(const QList<VEngineObject*>& media)
    {
        std::vector<IOstrevaneMedia*> files;
        // Keeps the caller's order and silently skips null handles and objects that are neither a
        // file nor a play list, so the result can be shorter than the input. After detach() it is
        // empty, because as() then finds nothing.
        for (VEngineObject* object : media) {
            if (auto* f = as<IOstrevaneFile>(object, VEngineObjectKind::File))
                files.push_back(f);
            else if (auto* l = as<IOstrevanePlaylist>(object, VEngineObjectKind::Playlist))
                files.push_back(l);
        }
        return files;
    }
    static IOstrevaneProgram* engineProgram(VEngineProgram* program)
    {
        return reinterpret_cast<IOstrevaneProgram*>(program);
    }
    static IOstrevaneRenderItem* engineItem(VEngineRenderItem* item)
    {
        // Undoes the cast made in createRenderItem() and checks nothing: null stays null, and a
        // foreign pointer is not noticed.
        return reinterpret_cast<IOstrevaneRenderItem*>(item);
    }
    static IOstrevaneRenderObject* object_(VEngineObject* object)
    {
        // Correct only for handles made from an IOstrevaneRenderObject pointer, as remember()
        // makes them. It does not consult m_kinds; where the exact interface matters, use as()
        // instead.
        return reinterpret_cast<IOstrevaneRenderObject*>(object);
    }
    VEngineObject* remember(IOstrevaneRenderObject* object, VEngineObjectKind kind)
    {
        auto* handle = reinterpret_cast<VEngineObject*>(object);
        QMutexLocker lock(&m_kindsMutex);
        // An address that is already known gets its kind overwritten, so playingFile() can
        // register the same entry on every call without piling up records. No reference is taken
        // by this.
        m_kinds.insert(handle, kind);
        return handle;
    }
    template <class T>
    T* as(VEngineObject* object, VEngineObjectKind kind)
    {
        // The caller has to pair T with the matching kind, for example IOstrevaneFile with File.
        // The downcast below is unchecked, and the recorded kind is all that makes it valid. After
        // detach() isKind() is false, so the result is null.
        if (!object || !isKind(object, kind))
            return nullptr;
        return static_cast<T*>(object_(object));
    }

    IVideoPlayerCOM* m_player;
    std::atomic<bool> m_detached{false};
    // Guards m_kinds alone; the engine objects themselves are not protected by it.
    QMutex m_kindsMutex;
    // Keyed by the object's IOstrevaneRenderObject address. An entry holds no reference, so it has
    // to be removed when its object goes: by release() for objects made here, by forgetEntries()
    // for play list entries.
    QHash<VEngineObject*, VEngineObjectKind> m_kinds;
};

}  // namespace

VPlayerEngineBinding createPlayerEngineBinding(IVideoPlayerCOM* player)
{
    // One object serves all the interfaces. The media, program and effect members are plain
    // pointers into it, valid only as long as the binding's api member keeps it alive.
    auto api = std::make_unique<VPlayerEngineApi>(player);
    VPlayerEngineBinding binding;
    binding.media = api.get();
    binding.program = api.get();
    binding.effect = api.get();
    // Has to come last: after the move the local pointer is null, and get() would fill the other
    // members with null. The object itself does not move, so the pointers taken above stay right.
    binding.api = std::move(api);
    return binding;
}

// Switches the calls off without destroying the object, so the binding's pointers can still be
// called and then do nothing. The cast is unchecked: an api of another class must not be passed
// here.
void detachPlayerEngineBinding(VEngineApi* api)
{
    // Every binding is made by createPlayerEngineBinding.
    if (api)
        static_cast<VPlayerEngineApi*>(api)->detach();
}

pellumar::IOstrevaneRenderObject* nativeRenderTarget(VEngineApi* api, VEngineObject* target)
{
    // A checked cast, unlike the one in detachPlayerEngineBinding(): an api that is null or of
    // another class gives null instead of a wrong pointer.
    auto* player = dynamic_cast<VPlayerEngineApi*>(api);
    return player ? player->nativeRenderTarget(target) : nullptr;
}

pellumar::IOstrevaneMedia* nativeMedia(VEngineApi* api, VEngineObject* media)
{
    auto* player = dynamic_cast<VPlayerEngineApi*>(api);
    // Null for a foreign api, after detach(), and for a handle that is neither a file nor a play
    // list, so callers need just one test.
    return player ? player->nativeMedia(media) : nullptr;
}
