// The only place in the program that sees the engine's interface.
#include "model/videoplayerloader.h"

#include "media/mediamanager.h"
#include "model/rendereffectcontroller.h"

#include "core/configer.h"
#include "core/instance.h"
#include "core/msgengine.h"
#include "core/msgids.h"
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

namespace {

constexpr int kTimeSyncPort = 57000;

const char16_t* wide(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

pellumar::PointRect toEngine(const ::PointRect& q)
{
    pellumar::PointRect r;
    r.topLeft = {q.ltx, q.lty};
    r.topRight = {q.rtx, q.rty};
    r.bottomLeft = {q.lbx, q.lby};
    r.bottomRight = {q.rbx, q.rby};
    return r;
}

// The model's engine calls on the real player: canvases and render rects, media
// objects and engine programs. Render objects travel as their
// IOstrevaneRenderObject base; the kind of every object made here is kept so
// that it is turned back into the right interface. Engine programs travel as
// themselves.
class VPlayerEngineApi final : public VEngineApi, public VMediaEngine, public VProgramEngine, public VEffectEngine
{
public:
    explicit VPlayerEngineApi(IVideoPlayerCOM* player) : m_player(player) {}

    // After the engine is shut down every call does nothing and gives nothing.
    void detach() { m_detached.store(true, std::memory_order_release); }
    bool live() const { return !m_detached.load(std::memory_order_acquire); }

    VEngineObject* createRenderTarget() override
    {
        if (!live())
            return nullptr;
        IOstrevaneRenderTarget* t = nullptr;
        if (failed(m_player->CreateRenderTarget(&t)) || !t)
            return nullptr;
        return remember(static_cast<IOstrevaneRenderObject*>(t), VEngineObjectKind::RenderTarget);
    }
    bool removeRenderTarget(VEngineObject* target) override
    {
        if (!live())
            return false;
        IOstrevaneRenderTarget* t = as<IOstrevaneRenderTarget>(target, VEngineObjectKind::RenderTarget);
        return t && succeeded(m_player->RemoveRenderTarget(t));
    }
    VEngineRenderItem* createRenderItem() override
    {
        if (!live())
            return nullptr;
        IOstrevaneRenderItem* i = nullptr;
        if (failed(m_player->CreateRenderItem(&i)))
            return nullptr;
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
    bool setClockType(int type) override { return live() && m_player->SetClockType(type) >= 0; }
    bool setRenderBaseTime(int ms) override { return live() && m_player->SetRenderBaseTime(ms) >= 0; }
    qint64 alignedTime(int framesAhead) override
    {
        if (!live())
            return 0;
        std::int64_t ms = 0;
        m_player->GetAlignedTime(framesAhead, &ms);
        return ms;
    }
    bool isKind(VEngineObject* object, VEngineObjectKind kind) override
    {
        if (!live())
            return false;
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
        if (object_(object)->Release() == 0) {
            QMutexLocker lock(&m_kindsMutex);
            m_kinds.remove(object);
        }
    }
    void release(VEngineRenderItem* item) override
    {
        if (!live())
            return;
        if (item)
            engineItem(item)->Release();
    }

    void targetBindCanvas(VEngineObject* target) override
    {
        if (!live())
            return;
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

    void itemSetName(VEngineRenderItem* item, const QString& name) override { if (live()) engineItem(item)->SetName(wide(name)); }
    void itemSetEnable(VEngineRenderItem* item, bool enabled) override { if (live()) engineItem(item)->SetEnable(enabled ? 1 : 0); }
    bool captureImage(VEngineRenderItem* item, VEngineObject* target, const ::PointRect& source, int width,
                      int height, const QString& path) override
    {
        if (!live())
            return false;
        IUnknown* object = item ? static_cast<IUnknown*>(engineItem(item)) : static_cast<IUnknown*>(object_(target));
        return object && succeeded(m_player->Capture(object, toEngine(source), width, height, wide(path)));
    }
    void itemSetPlacement(VEngineRenderItem* item, VEngineObject* object, const ::PointRect& source,
                          VEngineObject* target, const ::PointRect& dest) override
    {
        if (!live())
            return;
        engineItem(item)->SetPlacement(object_(object), toEngine(source), object_(target), toEngine(dest));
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
        static_assert(sizeof(FrameStyle) == sizeof(VFrameStyle));
        FrameStyle s;
        s.color = style.outlineColor;
        s.lineWidth = style.outlineWidth;
        s.kind = style.outlineKind;
        s.markSize = style.rotation;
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
        if (auto* f = as<IOstrevaneFrame>(frame, VEngineObjectKind::Frame))
            f->AddEntry(wide(text), textColor, backColor, width, height, visible ? 1 : 0, c, d);
    }
    void frameSetEntryVisible(VEngineObject* frame, const QString& text, bool visible) override
    {
        if (!live())
            return;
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
        return onFile(file, [&](IOstrevaneFile* f) { return f->OpenFile(wide(path)); });
    }
    int play(VEngineObject* file, qint64 time) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->Play(time); });
    }
    int pause(VEngineObject* file, qint64 time) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->Pause(time); });
    }
    int seek(VEngineObject* file, qint64 position, qint64 time) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->Seek(position, time); });
    }
    int playStatus(VEngineObject* file) override
    {
        std::int32_t status = 0;
        const int hr = onFile(file, [&](IOstrevaneFile* f) { return f->GetPlayStatus(&status); });
        return hr < 0 ? hr : status;
    }
    int currentPosition(VEngineObject* file, qint64& position) override
    {
        std::int64_t ms = 0;
        const int hr = onFile(file, [&](IOstrevaneFile* f) { return f->GetCurrentPosition(&ms); });
        if (hr >= 0)
            position = ms;
        return hr;
    }
    int setVolume(VEngineObject* file, int volume) override
    {
        AUDIO_PROPERTY property;
        property.volume = volume;
        return onFile(file, [&](IOstrevaneFile* f) { return f->SetAudioProperty(property); });
    }
    int enableStream(VEngineObject* file, bool video, bool audio) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->EnableStream(video ? 1 : 0, audio ? 1 : 0); });
    }
    int openMemoryImage(VEngineObject* file, const QString& name, int width, int height, int live_,
                        int pushMode) override
    {
        return onFile(file,
                      [&](IOstrevaneFile* f) { return f->OpenMemoryImage(wide(name), width, height, live_, pushMode); });
    }
    int setKeepOpen(VEngineObject* file, bool on) override
    {
        return onFile(file, [&](IOstrevaneFile* f) { return f->SetKeepOpen(on ? 1 : 0); });
    }
    int videoInfo(VEngineObject* file, int& width, int& height, float& aspect) override
    {
        std::int32_t w = 0, h = 0, third = 0;
        const int hr = onFile(file, [&](IOstrevaneFile* f) { return f->GetVideoInfo(&w, &h, &third); });
        if (hr < 0)
            return hr;
        width = w;
        height = h;
        std::memcpy(&aspect, &third, sizeof aspect);  // the engine hands the sample aspect as float bits
        return hr;
    }

    int isLoaded(VEngineObject* file, int& loaded) override
    {
        std::int32_t value = 0;
        const int hr = onFile(file, [&](IOstrevaneFile* f) { return f->IsLoaded(&value); });
        loaded = value;
        return hr;
    }
    VEngineObject* playingFile(VEngineObject* media) override
    {
        if (!live() || !media)
            return nullptr;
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
        if (auto* f = live() ? as<IOstrevaneFile>(file, VEngineObjectKind::File) : nullptr)
            f->AddRef();
    }
    bool statusText(VEngineObject* file, QString& text) override
    {
        auto* f = live() ? as<IOstrevaneFile>(file, VEngineObjectKind::File) : nullptr;
        if (!f)
            return false;
        BSTR info = nullptr;
        const HRESULT hr = f->GetInfoText(&info);
        if (failed(hr))
            return false;
        // S_FALSE: the file is not open and has no status.
        text = hr == S_OK && info ? QString::fromUtf16(info) : QString();
        PellumarFreeString(info);
        return true;
    }

    // Engine programs.
    VEngineProgram* createProgram() override
    {
        if (!live())
            return nullptr;
        IOstrevaneProgram* p = nullptr;
        if (failed(m_player->CreateProgram(&p)) || !p)
            return nullptr;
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
        if (hr >= 0)
            loaded = value;
        return hr;
    }
    qint64 duration(VEngineProgram* program) override
    {
        std::int64_t ms = 0;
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
        if (!live() || !item || !block || size != int(sizeof(DisplayParams)))
            return E_INVALIDARG;
        DisplayParams params;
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
        return reinterpret_cast<VEngineEffect*>(instance);
    }
    void setEffectParam(VEngineEffect* effect, const QString& name, int kind, const QString& value) override
    {
        if (live() && effect)
            engineEffect(effect)->SetParam(wide(name), kind, wide(value));
    }
    void removeEffect(VEngineEffect* effect) override
    {
        if (!live() || !effect)
            return;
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
    template <class Call>
    int onFile(VEngineObject* file, Call call)
    {
        if (!live())
            return E_FAIL;
        auto* f = as<IOstrevaneFile>(file, VEngineObjectKind::File);
        return f ? int(call(f)) : int(E_INVALIDARG);
    }
    template <class Call>
    int onProgram(VEngineProgram* program, Call call)
    {
        if (!live() || !program)
            return E_FAIL;
        return int(call(engineProgram(program)));
    }
    std::vector<IOstrevaneMedia*> mediaOf(const QList<VEngineObject*>& media)
    {
        std::vector<IOstrevaneMedia*> files;
        for (VEngineObject* object : media)
            if (auto* f = as<IOstrevaneFile>(object, VEngineObjectKind::File))
                files.push_back(f);
        return files;
    }
    static IOstrevaneProgram* engineProgram(VEngineProgram* program)
    {
        return reinterpret_cast<IOstrevaneProgram*>(program);
    }
    static IOstrevaneRenderItem* engineItem(VEngineRenderItem* item)
    {
        return reinterpret_cast<IOstrevaneRenderItem*>(item);
    }
    static IOstrevaneRenderObject* object_(VEngineObject* object)
    {
        return reinterpret_cast<IOstrevaneRenderObject*>(object);
    }
    VEngineObject* remember(IOstrevaneRenderObject* object, VEngineObjectKind kind)
    {
        auto* handle = reinterpret_cast<VEngineObject*>(object);
        QMutexLocker lock(&m_kindsMutex);
        m_kinds.insert(handle, kind);
        return handle;
    }
    template <class T>
    T* as(VEngineObject* object, VEngineObjectKind kind)
    {
        if (!object || !isKind(object, kind))
            return nullptr;
        return static_cast<T*>(object_(object));
    }

    IVideoPlayerCOM* m_player;
    std::atomic<bool> m_detached{false};
    QMutex m_kindsMutex;
    QHash<VEngineObject*, VEngineObjectKind> m_kinds;
};

}  // namespace

VEngineApi* VEngineApi::current()
{
    if (VEngineApi* installed = VEngineApi::installed())
        return installed;
    return VVideoPlayerLoader::instance()->engineApi();
}

VVideoPlayerLoader* VVideoPlayerLoader::instance()
{
    return onceOnlyInstance<VVideoPlayerLoader>([] { return new VVideoPlayerLoader(GetVideoPlayerInstance()); });
}

IVideoPlayerCOM* VVideoPlayerLoader::player()
{
    return instance()->m_player;
}

VVideoPlayerLoader::VVideoPlayerLoader(IVideoPlayerCOM* player) : m_player(player)
{
    // Bus events reach the binding on the main thread, whichever thread made it;
    // the engine stops before the program's static objects go.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        moveToThread(app->thread());
        connect(app, &QCoreApplication::aboutToQuit, this, &VVideoPlayerLoader::shutdown);
    }
    if (m_player) {
        auto api = std::make_unique<VPlayerEngineApi>(m_player);
        m_mediaEngine = api.get();
        m_programEngine = api.get();
        m_api = std::move(api);
        start();
    }
    fillRoutesOfPresentParts();
    for (int id : {MsgId::LanRoleApplied, MsgId::LanMasterAnnounced, MsgId::LanPeersSilent, MsgId::LanClientValid,
                   MsgId::LanClientLost, MsgId::TimeDeviceMissing})
        VMsgEngine::instance()->subscribe(this, id);
}

namespace {
std::function<void(int)>& clockTypeCommand()
{
    static std::function<void(int)> command;
    return command;
}
}  // namespace

void setClockTypeCommand(std::function<void(int type)> command)
{
    clockTypeCommand() = std::move(command);
}

void VVideoPlayerLoader::fillRoutesOfPresentParts()
{
    QWriteLocker lock(&m_routesLock);
    if (clockTypeCommand())
        m_routes.setClockType = clockTypeCommand();
    // The media library: the item that made an engine media object; creators
    // outside the library are found in the core registry.
    m_routes.creatorOfCore = [](void* core) -> QObject* {
        auto* engineCore = static_cast<VEngineObject*>(core);
        if (VMediaManager::exists()) {
            if (auto item = VMediaManager::instance()->creatorOfCore(engineCore))
                return item.get();
        }
        return VCoreRegistry::instance().creatorOf(engineCore);
    };
    m_routes.produceMemoryImage = [](QObject* creator, void* core, void* request, bool firstPicture) {
        auto* producer = dynamic_cast<VMemoryImageProducer*>(creator);
        if (!producer || !request)
            return;
        producer->produceMemoryImage(static_cast<VEngineObject*>(core), *static_cast<VMemoryImageRequest*>(request),
                                     firstPicture);
    };
    // The switch-effect controller fills the effect block of each render item.
    m_routes.applyFrame = [](VEngineRenderItem* item, qint64 value, void* block) {
        return VRenderEffectController::instance()->applyFrame(item, value, block);
    };
    // Programs by their engine program.
    // The program manager's programs; programs outside it are found in the
    // program registry.
    m_routes.programByEngineProgram = [](void* engineProgram) -> QObject* {
        if (VProgramManager::exists()) {
            if (VProgramItem* program = VProgramManager::instance()->programByEngineProgram(engineProgram))
                return program;
        }
        return VProgramItem::byEngineProgram(engineProgram);
    };
}

void VVideoPlayerLoader::start()
{
    std::int32_t count = 0;
    m_player->GetAdapterCount(&count);
    AdapterInfo info{};
    if (succeeded(m_player->GetAdapterInfo(count >= 2 ? 1 : 0, &info))) {
        m_maxTextureWidth = info.maxTextureWidth;
        m_maxTextureHeight = info.maxTextureHeight;
        PellumarFreeString(info.description);
        PellumarFreeString(info.deviceId);
    }

    IVideoPlayerEx* ex = nullptr;
    if (succeeded(m_player->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex))) && ex) {
        m_accepting = true;
        ex->SetCallback(this);
        ex->Release();
    }
    qDebug() << "VVideoPlayerLoader:获取播放器接口成功";

    const st_ConfigerValuesStru values = VConfiger::instance()->values();
    if (succeeded(m_player->SetAdapter(values.Adapter))) {
        m_player->SetHardwareDecoding(values.HWDecode ? 1 : 0);
        m_player->SetAntiAlias(values.AntiAliasingLevel);
        m_player->SetFPS(values.FPS);
        m_player->SetDropFrame(values.DropFrames ? 1 : 0);
        m_player->EnableBaseTimeSync(0);
    }

    // Settings changed at run time reach the engine through the store's hooks.
    VConfigerHooks& hooks = VConfiger::hooks();
    IVideoPlayerCOM* p = m_player;
    hooks.setHardwareDecoding = [p](bool on) { p->SetHardwareDecoding(on ? 1 : 0); };
    hooks.setFps = [p](int fps) { p->SetFPS(fps); };
    hooks.setDropFrame = [p](bool on) { p->SetDropFrame(on ? 1 : 0); };
    hooks.setAntiAlias = [p](int level) { p->SetAntiAlias(level); };

    // Media items and programs reach the engine through these unless another
    // one was put in their place first.
    if (!VMediaEngine::current())
        VMediaEngine::install(m_mediaEngine);
    if (!VProgramEngine::current())
        VProgramEngine::install(m_programEngine);
    if (!VEffectEngine::current())
        VEffectEngine::install(static_cast<VPlayerEngineApi*>(m_api.get()));
}

VVideoPlayerLoader::~VVideoPlayerLoader()
{
    shutdown();
}

void VVideoPlayerLoader::shutdown()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    m_accepting = false;
    if (!m_player)
        return;
    VConfigerHooks& hooks = VConfiger::hooks();
    hooks.setHardwareDecoding = nullptr;
    hooks.setFps = nullptr;
    hooks.setDropFrame = nullptr;
    hooks.setAntiAlias = nullptr;
    if (VMediaEngine::current() == m_mediaEngine)
        VMediaEngine::install(nullptr);
    if (VProgramEngine::current() == m_programEngine)
        VProgramEngine::install(nullptr);
    if (VEffectEngine::current() == static_cast<VPlayerEngineApi*>(m_api.get()))
        VEffectEngine::install(nullptr);
    static_cast<VPlayerEngineApi*>(m_api.get())->detach();
    m_player->Close();
    m_player->Release();
    m_player = nullptr;
}

qint64 VVideoPlayerLoader::alignedTime(int framesAhead)
{
    return m_api ? m_api->alignedTime(framesAhead) : 0;
}

void VVideoPlayerLoader::adapterValues(int& width, int& height) const
{
    width = m_maxTextureWidth;
    height = m_maxTextureHeight;
}

VEngineApi* VVideoPlayerLoader::engineApi() const
{
    return m_api.get();
}

VMediaEngine* VVideoPlayerLoader::mediaEngine() const
{
    return m_mediaEngine;
}

VProgramEngine* VVideoPlayerLoader::programEngine() const
{
    return m_programEngine;
}

void VVideoPlayerLoader::setRoutes(const VEngineRoutes& routes)
{
    QWriteLocker lock(&m_routesLock);
    m_routes = routes;
}

void VVideoPlayerLoader::updateRoutes(const std::function<void(VEngineRoutes&)>& change)
{
    QWriteLocker lock(&m_routesLock);
    change(m_routes);
}

VEngineRoutes VVideoPlayerLoader::routes() const
{
    QReadLocker lock(&m_routesLock);
    return m_routes;
}

quint64 VVideoPlayerLoader::createOffscreenWindow(int width, int height)
{
    return PellumarCreateOffscreenWindow(width, height);
}

void VVideoPlayerLoader::destroyOffscreenWindow(quint64 window)
{
    PellumarDestroyOffscreenWindow(window);
}

QImage VVideoPlayerLoader::readOffscreenWindow(quint64 window)
{
    std::int32_t width = 0, height = 0;
    const std::int32_t needed = PellumarReadWindowPixels(window, nullptr, 0, &width, &height);
    if (needed <= 0 || width <= 0 || height <= 0 || needed < width * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);  // BGRA bytes on little-endian machines
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(needed));
    if (PellumarReadWindowPixels(window, pixels.data(), needed, &width, &height) != needed)
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + std::size_t(y) * width * 4, std::size_t(width) * 4);
    return image;
}

bool VVideoPlayerLoader::OnRenderEffectEvent(IOstrevaneRenderItem* item, std::int64_t value, void* block)
{
    // Render thread, once per item and frame: no waiting for the main thread.
    if (!m_accepting.load(std::memory_order_acquire))
        return false;
    QReadLocker lock(&m_routesLock);
    if (!m_routes.applyFrame) {
        // Said on the first query and then every 10000th, not once per frame and item.
        const quint64 unanswered = m_unansweredEffectQueries.fetch_add(1, std::memory_order_relaxed);
        if (unanswered % 10000 == 0)
            qWarning() << "VVideoPlayerLoader: no switch-effect controller answers the render effect query"
                       << "(unanswered:" << unanswered + 1 << ")";
        return false;
    }
    return m_routes.applyFrame(reinterpret_cast<VEngineRenderItem*>(item), value, block);
}

void VVideoPlayerLoader::OnNotify(EngineNotification* n)
{
    if (!n || !m_accepting.load(std::memory_order_acquire))
        return;
    VMsgEngine* bus = VMsgEngine::instance();
    switch (n->category) {
    case kNotifyPlaylist: {
        const auto* record = static_cast<const PlaylistNotification*>(n->object);
        if (!record)
            return;
        QObject* creator = nullptr;
        {
            QReadLocker lock(&m_routesLock);
            if (m_routes.creatorOfCore)
                creator = m_routes.creatorOfCore(record->playlist);
        }
        if (!creator)
            return;
        auto* copy = new _PlaylistEventStru;  // owned by the receiver
        copy->code = record->code;
        copy->playlist = record->playlist;
        copy->entryId = quint32(record->entryId);
        bus->sendDataTo(MsgId::EnginePlaylistEvent, copy, creator, true);
        return;
    }
    case kNotifyFile: {
        switch (n->code) {
        case kStatusOpened: case kStatusOpenFailed: case kStatusSeeking: case kStatusPaused:
        case kStatusPlaying: case kStatusLooped: case kStatusPlayComplete: case kStatusStopped:
        case kStatusClosed:
            break;
        default:
            return;
        }
        QObject* creator = nullptr;
        {
            QReadLocker lock(&m_routesLock);
            if (m_routes.creatorOfCore)
                creator = m_routes.creatorOfCore(n->object);
        }
        if (!creator)
            return;
        _PlayEventCode_Stru event{n->object, qint32(n->code), n->code == kStatusPlayComplete ? n->value : 0};
        bus->sendAnyTo(MsgId::EngineMediaEvent, Any(event), creator, true);
        return;
    }
    case kNotifyProgram: {
        QObject* program = nullptr;
        {
            QReadLocker lock(&m_routesLock);
            if (m_routes.programByEngineProgram)
                program = m_routes.programByEngineProgram(n->object);
        }
        if (program)
            bus->sendAnyTo(MsgId::ProgramStatus, Any(int(n->code)), program, true);
        return;
    }
    case kNotifyTimeSync:
        if (n->code == kNotifyBaseTimeTick)
            bus->postAny(MsgId::BaseTimeTick,
                         Any(QStringLiteral("%1,%2").arg(qint64(n->number)).arg(qint64(n->value))), true);
        else if (n->code == kNotifyBaseAlignFailed)
            bus->postAny(MsgId::BaseTimeTick, Any(QStringLiteral("error,%1").arg(qint32(n->number))), true);
        else if (n->code == kNotifyTimeDeviceFailed)
            bus->postMessage(MsgId::TimeDeviceMissing, true);
        return;
    case kNotifyEncoding:
        if (n->code == kNotifyEncodeProgress)
            bus->postAny(MsgId::EncodingProgress, Any(float(qint32(n->number))), true);
        else if (n->code == kNotifyEncodeFinished)
            bus->postMessage(MsgId::EncodingDone, true);
        return;
    default:
        return;
    }
}

void VVideoPlayerLoader::OnMemoryImageRequest(void* core, MemoryImageRequest* request, int flag)
{
    if (!m_accepting.load(std::memory_order_acquire))
        return;
    VEngineRoutes r = routes();
    if (!r.creatorOfCore || !r.produceMemoryImage)
        return;
    if (QObject* creator = r.creatorOfCore(core))
        r.produceMemoryImage(creator, core, request, flag != 0);
}

void VVideoPlayerLoader::OnMessage(int code, const char16_t* text)
{
    const QString message = QStringLiteral("%1%2%3")
                                .arg(code)
                                .arg(QStringLiteral("*####*"))
                                .arg(QString::fromUtf16(text ? text : u""));
    VMsgEngine::instance()->postString(MsgId::EngineTextMessage, nullptr, message.toStdString(), true);
}

void VVideoPlayerLoader::customEvent(QEvent* event)
{
    const int id = int(event->type());
    const VEngineRoutes r = routes();
    switch (id) {
    case MsgId::TimeDeviceMissing: {
        const int role = VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole"));
        if (role == 0) {
            if (r.setClockType)
                r.setClockType(1);
            else
                qWarning() << "VVideoPlayerLoader: time device missing, but nothing switches the clock type";
        } else if (role == 1) {
            if (!r.lanServerConnected || !r.sendLanCommand)
                qWarning() << "VVideoPlayerLoader: time device missing, but no LAN server passes it on";
            else if (r.lanServerConnected())
                r.sendLanCommand(0, QString());
        }
        return;
    }
    default:
        break;
    }
    if (!m_player)
        return;
    switch (id) {
    case MsgId::LanClientValid:
        m_player->SetContinuousRender(1);
        break;
    case MsgId::LanClientLost:
        if (!r.anyLanClientValid || !r.anyLanClientValid())
            m_player->SetContinuousRender(0);
        break;
    case MsgId::LanMasterAnnounced: {
        m_player->SetContinuousRender(1);
        QStringList nameAndAddress;
        try {
            nameAndAddress = VMsgEngine::anyData<QStringList>(event);
        } catch (const Any::bad_cast_exception&) {
            break;
        }
        if (nameAndAddress.size() >= 2)
            m_player->StartTimeSync(1, nameAndAddress.at(1).toLocal8Bit().constData(), kTimeSyncPort);
        break;
    }
    case MsgId::LanPeersSilent:
        m_player->SetContinuousRender(0);
        break;
    case MsgId::LanRoleApplied: {
        int mode = -1;
        try {
            mode = VMsgEngine::anyData<int>(event);
        } catch (const Any::bad_cast_exception&) {
            break;
        }
        if (mode == 0) {
            m_player->SetBackupMode(0);
            // The master of a LAN group answers the other machines on every interface.
            m_player->StartTimeSync(0, "0.0.0.0", kTimeSyncPort);
        } else if (mode == 1 || mode == 2) {
            m_player->SetBackupMode(1);
        }
        break;
    }
    default:
        break;
    }
}
