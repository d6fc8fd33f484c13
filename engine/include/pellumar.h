// The engine library's interface as the host sees it: the exported functions,
// the player object and the scene object interfaces, with their records.
// Every operation keeps its slot; the host calls nothing else.
#pragma once

#include "engine/base/adapter.h"
#include "engine/base/callback.h"
#include "engine/base/com.h"
#include "engine/base/strings.h"
#include "engine/base/notify.h"
#include "engine/playrecords.h"
#include "engine/base/routines.h"

#include <cstddef>
#include <cstdint>

namespace pellumar {

// ---------------------------------------------------------------- records

// Picture adjustments of a render item (44 bytes).
struct DisplayParams {
    float alpha = 1.0f;
    float bright = 0;
    float contrast = 0;
    float saturation = 0;
    float feather = 0;
    float unused = 0; // carried along, not used for drawing
    float corner = 0;
    float clipLeft = 0;
    float clipRight = 0;
    float clipTop = 0;
    float clipBottom = 0;
};
static_assert(sizeof(DisplayParams) == 44);

// What OnRenderEffectEvent receives at the start of its 256-byte block.
struct RenderEffectState {
    DisplayParams params;
    std::uint32_t padding;
    PointRect source;
    PointRect dest;
};
static_assert(sizeof(RenderEffectState) == 176);
static_assert(offsetof(RenderEffectState, source) == 48);
static_assert(offsetof(RenderEffectState, dest) == 112);
inline constexpr std::size_t kRenderEffectBlockBytes = 256;
inline constexpr std::size_t kRenderEffectVolumeOffset = 248;

// A frame's style (24 bytes); the first 12 bytes are the renderer's shape style.
struct FrameStyle {
    std::uint32_t color = 0xFFFFFFFF;
    std::int32_t lineWidth = 1;
    std::int32_t kind = 1; // 1, 2 outline; 3, 4 filled
    float markAngle = 0;         // degrees (clockwise) the editing handles are turned by
    std::uint32_t markFlags = 0; // bit 0 corner handles, bit 1 the rotation handle
    std::int32_t drawPass = 0;
};
static_assert(sizeof(FrameStyle) == 24);

// The host's picture record: 32-bit BGRA rows of width x 4 bytes, no padding.
// The engine reads these three fields and copies the pixels during the call.
struct ImageDescriptor {
    std::uint8_t reserved0[16];
    const std::uint8_t* pixels;
    std::int32_t width;
    std::int32_t reserved1;
    std::int32_t height;
    std::int32_t reserved2;
};
static_assert(offsetof(ImageDescriptor, pixels) == 16);
static_assert(offsetof(ImageDescriptor, width) == 24);
static_assert(offsetof(ImageDescriptor, height) == 32);

// ---------------------------------------------------------------- interfaces

// {954FDDFA-B3C2-4019-9719-8E005AB25BBC}
inline constexpr IID IID_IVideoPlayerCOM = {0x954FDDFA, 0xB3C2, 0x4019, {0x97, 0x19, 0x8E, 0x00, 0x5A, 0xB2, 0x5B, 0xBC}};
// {B7B2AF7D-3D23-4574-B045-7CD2A5DD8865}
inline constexpr IID IID_IVideoPlayerEx = {0xB7B2AF7D, 0x3D23, 0x4574, {0xB0, 0x45, 0x7C, 0xD2, 0xA5, 0xDD, 0x88, 0x65}};
// {B9C65353-17F5-439A-B08A-90E8D01B21B0}: the outgoing event interface
inline constexpr IID IID_VideoPlayerEvents = {0xB9C65353, 0x17F5, 0x439A, {0xB0, 0x8A, 0x90, 0xE8, 0xD0, 0x1B, 0x21, 0xB0}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(const IID& iid, char16_t** names, std::uint32_t count, std::uint32_t locale,
                                  std::int32_t* ids) = 0;
    virtual HRESULT Invoke(std::int32_t id, const IID& iid, std::uint32_t locale, std::uint16_t flags, void* params,
                           void* result, void* exception, std::uint32_t* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

// Anything a render item can show.
class IOstrevaneRenderObject : public IUnknown {
protected:
    ~IOstrevaneRenderObject() = default;
};

class IOstrevaneRenderTarget : public IOstrevaneRenderObject {
public:
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT BindCanvas() = 0;
    virtual HRESULT BindWindow(HWND window) = 0;
    virtual HRESULT SetCanvasSize(std::int32_t width, std::int32_t height) = 0;
    virtual HRESULT GetCanvasSize(std::int32_t* width, std::int32_t* height) = 0;
    virtual HRESULT SetBackColor(std::uint32_t argb) = 0;
    virtual HRESULT SetPreventCrash(std::int32_t on) = 0;
    virtual HRESULT SetCaptureToMobile(std::int32_t on) = 0;
    virtual HRESULT SetTestOutput(std::int32_t on) = 0;

protected:
    ~IOstrevaneRenderTarget() = default;
};

class IOstrevaneEffectInstance : public IUnknown {
public:
    // A value of the effect's program: a number or a switch as text. Texture
    // parameters (kinds 3 and 4, "coverImage" among them) are not taken: no
    // text is ever read as an address or a handle.
    virtual HRESULT SetParam(const char16_t* name, std::int32_t kind, const char16_t* value) = 0;
    // The cover picture of the Cover effect, copied during the call; a null
    // descriptor or one without pixels keeps the picture it had.
    virtual HRESULT SetCoverImage(const ImageDescriptor* image) = 0;

protected:
    ~IOstrevaneEffectInstance() = default;
};

class IOstrevaneRenderItem : public IUnknown {
public:
    virtual HRESULT SetPlacement(IOstrevaneRenderObject* object, PointRect source, IOstrevaneRenderObject* target,
                                 PointRect dest) = 0;
    virtual HRESULT GetRect(IOstrevaneRenderObject** object, PointRect* source, IOstrevaneRenderObject** target,
                            PointRect* dest) = 0;
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT SetFileAlpha(std::int32_t on) = 0;
    virtual HRESULT SetEnable(std::int32_t on) = 0;
    virtual HRESULT SetDisplayParams(const DisplayParams* params) = 0;
    virtual HRESULT SetPlayProperty(const PLAY_PROPERTY* property) = 0;
    virtual HRESULT SetVideoRatio(std::int32_t mode, std::int32_t fit) = 0;
    virtual HRESULT SetVideoRatioInfo(float ratio, std::uint32_t barColor) = 0;
    virtual HRESULT SetYCStretch(std::int32_t on) = 0;
    virtual HRESULT SetCoverage(std::int32_t on) = 0;
    virtual HRESULT SetCoverImage(const ImageDescriptor* image) = 0;
    virtual HRESULT SetCoverReverse(std::int32_t on) = 0;
    virtual HRESULT SetMatte(std::int32_t on) = 0;
    virtual HRESULT SetMatteColor(std::uint32_t argb) = 0;
    virtual HRESULT SetMatteRange(float range) = 0;
    virtual HRESULT SetFrame(std::int32_t on) = 0;
    virtual HRESULT AddEffectInstance(IOstrevaneEffectInstance* instance) = 0;
    virtual HRESULT RemoveEffectInstance(IOstrevaneEffectInstance* instance) = 0;
    virtual HRESULT SetEffectInstanceIndex(IOstrevaneEffectInstance* instance, std::int32_t index) = 0;
    virtual HRESULT SetEffectInstanceEnable(IOstrevaneEffectInstance* instance, std::int32_t on) = 0;
    virtual HRESULT SetHdrToSdr(std::int32_t on) = 0;

protected:
    ~IOstrevaneRenderItem() = default;
};

class IOstrevaneFrame : public IOstrevaneRenderObject {
public:
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT SetStyle(const FrameStyle* style) = 0;
    virtual HRESULT AddEntry(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor,
                             std::int32_t width, std::int32_t height, std::int32_t visible, std::int32_t x,
                             std::int32_t y) = 0;
    virtual HRESULT SetEntryVisible(const char16_t* text, std::int32_t visible) = 0;
    virtual HRESULT SetEntryColors(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor) = 0;
    virtual HRESULT SetEntrySize(const char16_t* text, std::int32_t width, std::int32_t height) = 0;
    virtual HRESULT SetEntryPosition(const char16_t* text, std::int32_t x, std::int32_t y) = 0;
    virtual HRESULT RemoveEntry(const char16_t* text) = 0;
    virtual HRESULT SetEntryText(const char16_t* text, const char16_t* newText) = 0;
    virtual HRESULT SetDrawPass(std::int32_t pass) = 0;
    virtual HRESULT SetLineWidth(std::int32_t width) = 0;
    virtual HRESULT SetColor(std::uint32_t argb) = 0;

protected:
    ~IOstrevaneFrame() = default;
};

class IOstrevaneVirtualSource : public IOstrevaneRenderObject {
public:
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT SetSource(IOstrevaneRenderObject* source, PointRect quad) = 0;

protected:
    ~IOstrevaneVirtualSource() = default;
};

// Media objects of the file player, play lists and encoder outputs.
class IOstrevanePlaylist;
class IOstrevaneOutput;
struct FILE_INFO;

// A capture region in window pixels.
struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

class IOstrevaneMedia : public IOstrevaneRenderObject {
public:
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT Play(std::int64_t execTime) = 0;
    virtual HRESULT Pause(std::int64_t execTime) = 0;
    virtual HRESULT Stop(std::int64_t execTime) = 0;
    virtual HRESULT Open(std::int32_t async) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Seek(std::int64_t position, std::int64_t execTime) = 0;
    virtual HRESULT GetCurrentPosition(std::int64_t* position) = 0;
    virtual HRESULT GetDuration(std::int64_t* duration) = 0;
    virtual HRESULT GetPlayStatus(std::int32_t* status) = 0;
    virtual HRESULT GetVideoInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third) = 0;
    virtual HRESULT GetAudioInfo(std::int32_t* channels, std::int32_t* sampleRate, std::int32_t* bits) = 0;
    virtual HRESULT SetAudioProperty(AUDIO_PROPERTY property) = 0;
    virtual HRESULT SetHardwareDecoding(std::int32_t enable) = 0;
    virtual HRESULT GetInfoText(BSTR* text) = 0;
    virtual HRESULT EnableStream(std::int32_t video, std::int32_t audio) = 0;

protected:
    ~IOstrevaneMedia() = default;
};

class IOstrevaneFile : public IOstrevaneMedia {
public:
    virtual HRESULT OpenFile(const char16_t* path) = 0;
    virtual HRESULT OpenDevice(std::int32_t index, const char16_t* name) = 0;
    virtual HRESULT OpenMemoryImage(const char16_t* name, std::int32_t width, std::int32_t height,
                                    std::int32_t live, std::int32_t push) = 0;
    virtual HRESULT OpenScreenCapture(const char16_t* name, std::uintptr_t window, RECT region,
                                      std::int32_t fps) = 0;
    virtual HRESULT GetFullInfo(FILE_INFO* info) = 0;
    virtual HRESULT SetStream(std::int32_t videoIndex, std::int32_t audioIndex) = 0;
    virtual HRESULT GetStream(std::int32_t* videoIndex, std::int32_t* audioIndex) = 0;
    virtual HRESULT SetRefcount(std::int32_t unused) = 0;
    virtual HRESULT IsOpened() = 0;
    virtual HRESULT IsLoaded(std::int32_t* loaded) = 0;
    virtual HRESULT GetAudioClock(std::int64_t* ms) = 0;
    virtual HRESULT GetVideoClock(std::int64_t* ms) = 0;
    virtual HRESULT SetKeepOpen(std::int32_t keep) = 0;
    virtual HRESULT SetRealThumbnailSize(std::int32_t width, std::int32_t height) = 0;
    virtual HRESULT EnableRealThumbnail(std::int32_t enable) = 0;
    virtual HRESULT GetRealThumbnail(std::uint8_t* pixels, std::int32_t size) = 0;
    virtual HRESULT SetAudioEncodeOutput(void* stream, IOstrevaneOutput* output) = 0;
    virtual HRESULT SetEncodeOffset(std::int64_t ms) = 0;

protected:
    ~IOstrevaneFile() = default;
};

// An encoder output: pictures of one render target and the sound of one
// medium, encoded to H.264 and MP3 and written to an MP4 file, published to an
// RTMP server or served as MPEG-TS to one TCP receiver. Slots 0 to 2 are those
// of IUnknown.
class IOstrevaneOutput : public IUnknown {
public:
    virtual HRESULT SetVideoInput(IOstrevaneRenderObject* target, const PointRect* region) = 0;
    virtual HRESULT SetAudioInput(IOstrevaneMedia* media) = 0;
    virtual HRESULT SetReferFile(IOstrevaneMedia* media) = 0;
    virtual HRESULT SetEncodeDuration(std::int32_t ms) = 0;
    // E_FAIL (nothing stored) for a size outside 1..4096 or a rate outside what the encoder takes.
    virtual HRESULT SetVideoEncodeParam(std::int32_t codec, std::int32_t width, std::int32_t height, double frameRate,
                                        std::int32_t kbps) = 0;
    virtual HRESULT SetAudioEncodeParam(std::int32_t format, std::int32_t channels, std::int32_t bits,
                                        std::int32_t sampleRate, std::int32_t kbps) = 0;
    virtual HRESULT SetMuxFormat(const char16_t* format) = 0;
    virtual HRESULT SetOutputUrl(const char16_t* url) = 0;
    // "tcp://host:port" with a free port, the same on every call; 1 when no port is free.
    virtual HRESULT GetStreamUrl(const char16_t* host, BSTR* url) = 0;
    // 0 started, 1 failed (everything closed again).
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;

protected:
    ~IOstrevaneOutput() = default;
};

// {6A3C1E52-8F0B-4D7A-9C61-2B5E7D40A913}
inline constexpr IID IID_IOstrevaneFile = {0x6A3C1E52, 0x8F0B, 0x4D7A, {0x9C, 0x61, 0x2B, 0x5E, 0x7D, 0x40, 0xA9, 0x13}};

// ---------------------------------------------------------------- play lists and memory images

// A sequence of file players played one after another as one medium. Slots
// 3 to 18 are those of IOstrevaneMedia.
class IOstrevanePlaylist : public IOstrevaneMedia {
public:
    virtual HRESULT AddFile(IOstrevaneFile* file, std::int32_t* id) = 0;
    virtual HRESULT AddFileWithPlayProperty(IOstrevaneFile* file, PLAY_PROPERTY property, std::int32_t* id) = 0;
    virtual HRESULT CreateAndAddFile(const char16_t* name, const PLAY_PROPERTY* property, std::int32_t* id,
                                     IOstrevaneFile** file) = 0;
    virtual HRESULT SetFilePlayProperty(std::int32_t id, const PLAY_PROPERTY* property) = 0;
    virtual HRESULT RemoveFile(std::int32_t id) = 0;
    virtual HRESULT GetFileCount(std::int32_t* count) = 0;
    virtual HRESULT GetFile(std::int32_t id, IOstrevaneFile** file) = 0;
    virtual HRESULT SwitchPlayFile(std::int32_t id) = 0;
    virtual HRESULT SeekPlayFile(std::int32_t id, std::int64_t position) = 0;
    virtual HRESULT GetCurrentFileId(std::int32_t* id) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT GetFilePosition(std::int32_t id, std::int64_t* position) = 0;
    virtual HRESULT IsLoaded(std::int32_t* loaded) = 0;
    virtual HRESULT GetFilePlayProperty(std::int32_t id, PLAY_PROPERTY* property) = 0;
    virtual HRESULT SetRenderThreadId(std::uint32_t threadId) = 0;
    virtual HRESULT GetAudioProperty(AUDIO_PROPERTY* property) = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT Reserved() = 0;

protected:
    ~IOstrevanePlaylist() = default;
};

// Play list notifications (category 0): the object field points to this record.
// Codes: 3 an entry could not be opened and was skipped, 8 paused, 9 an entry
// started (its id), 10 looped (the first entry's id), 11 complete, 13 stopped.

// What a memory-image player hands to OnMemoryImageRequest (48 bytes). The host
// fills it during the call; the engine copies the picture before the call returns
// and refuses one whose size does not fit its width, pitch and height.
struct MemoryImageRequest {
    std::int64_t timestamp;    // ms: the picture's presentation time
    std::int64_t duration;     // ms
    const std::uint8_t* pixels; // null before the call; non-null: a picture is delivered
    std::int32_t width;
    std::int32_t pitch; // row length in pixels of 4 bytes
    std::int32_t height;
    std::int32_t alpha; // non-zero: the fourth byte of each pixel is alpha (B, G, R, A)
    std::int32_t end;   // non-zero: no more pictures until the next seek
    std::int32_t flushed; // 1 when this request follows a seek
};
static_assert(sizeof(MemoryImageRequest) == 48);
static_assert(offsetof(MemoryImageRequest, pixels) == 16);
static_assert(offsetof(MemoryImageRequest, width) == 24);
static_assert(offsetof(MemoryImageRequest, end) == 40);


class IOstrevaneProgram : public IUnknown {
public:
    virtual HRESULT AddRenderItem(IOstrevaneRenderItem* item) = 0;
    virtual HRESULT DeleteRenderItem(IOstrevaneRenderItem* item) = 0;
    virtual HRESULT SetRenderItemLayer(IOstrevaneRenderItem* item, std::int32_t index) = 0;
    virtual HRESULT GetRenderItemLayer(IOstrevaneRenderItem* item, std::int32_t* index) = 0;
    virtual HRESULT Play(std::int64_t time) = 0;
    virtual HRESULT Pause(std::int64_t time) = 0;
    virtual HRESULT Stop(std::int64_t time) = 0;
    virtual HRESULT Seek(std::int64_t position, std::int64_t time) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetDuration(std::int64_t* duration) = 0;
    virtual HRESULT SetDuration(std::int64_t duration) = 0;
    virtual HRESULT GetCurrentPosition(std::int64_t* position) = 0;
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT SetAudioVolume(std::int32_t volume) = 0;
    virtual HRESULT SetEnable(std::int32_t on) = 0;
    virtual HRESULT SetFlag(std::int32_t flag) = 0;
    virtual HRESULT SetSyncMode(std::int32_t on) = 0;
    virtual HRESULT IsLoaded(std::int32_t* loaded) = 0;
    virtual HRESULT PlayFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                             IOstrevaneMedia** files) = 0;
    virtual HRESULT PauseFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                              IOstrevaneMedia** files) = 0;
    virtual HRESULT StopFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                             IOstrevaneMedia** files) = 0;
    virtual HRESULT SeekFile(std::int64_t position, std::int64_t time, std::int32_t count,
                             IOstrevaneMedia** files) = 0;
    virtual HRESULT SetRenderItemsEnable(std::int32_t on) = 0;

protected:
    ~IOstrevaneProgram() = default;
};

// The player object's engine operations, slots 7 to 63.
class IVideoPlayerCOM : public IDispatch {
public:
    virtual HRESULT SetVolume(std::int32_t volume) = 0;
    virtual HRESULT Capture(IUnknown* object, PointRect source, std::int32_t outWidth, std::int32_t outHeight,
                            const char16_t* imagePath) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT SetMessageWindow(HWND window) = 0;
    virtual HRESULT OnWindowSizeChange() = 0;
    virtual HRESULT GetAdapterCount(std::int32_t* count) = 0;
    virtual HRESULT GetAdapterInfo(std::int32_t index, AdapterInfo* info) = 0;
    virtual HRESULT SetAdapter(std::int32_t index) = 0;
    virtual HRESULT GetAdapter(std::int32_t* index) = 0;
    virtual HRESULT SetDeviceCount() = 0;
    virtual HRESULT SetAdapterForDevice() = 0;
    virtual HRESULT NotifyDisplayChange() = 0;
    virtual HRESULT SetHardwareDecoding(std::int32_t on) = 0;
    virtual HRESULT SetFPS(std::int32_t fps) = 0;
    virtual HRESULT SetDropFrame(std::int32_t on) = 0;
    virtual HRESULT GetAntiAliasMax(std::int32_t* level) = 0;
    virtual HRESULT SetAntiAlias(std::int32_t level) = 0;
    virtual HRESULT GetAntiAlias(std::int32_t* level) = 0;
    virtual HRESULT CreateFileW(IOstrevaneFile** file) = 0;
    virtual HRESULT RemoveFile(IOstrevaneFile* file) = 0;
    virtual HRESULT CreateVirtualSource(IOstrevaneVirtualSource** source) = 0;
    virtual HRESULT RemoveVirtualSource(IOstrevaneVirtualSource* source) = 0;
    virtual HRESULT CreateProgram(IOstrevaneProgram** program) = 0;
    virtual HRESULT RemoveProgram(IOstrevaneProgram* program) = 0;
    virtual HRESULT ProgramSetLayer(IOstrevaneProgram* program, std::int32_t destIndex) = 0;
    virtual HRESULT ProgramGetLayer(IOstrevaneProgram* program, std::int32_t* destIndex) = 0;
    virtual HRESULT CreatePlayList(IOstrevanePlaylist** playlist) = 0;
    virtual HRESULT RemovePlayList(IOstrevanePlaylist* playlist) = 0;
    virtual HRESULT CreateRenderItem(IOstrevaneRenderItem** item) = 0;
    virtual HRESULT RemoveRenderItem(IOstrevaneRenderItem* item) = 0;
    virtual HRESULT CreateRenderTarget(IOstrevaneRenderTarget** target) = 0;
    virtual HRESULT RemoveRenderTarget(IOstrevaneRenderTarget* target) = 0;
    virtual HRESULT CreateFrame(IOstrevaneFrame** frame) = 0;
    virtual HRESULT RemoveFrame(IOstrevaneFrame* frame) = 0;
    virtual HRESULT RequestRedraw() = 0;
    virtual HRESULT CreateOutput2(IOstrevaneOutput** output) = 0;
    virtual HRESULT RemoveOutput2(IOstrevaneOutput* output) = 0;
    virtual HRESULT CreateOutput(BSTR* name, BSTR* url) = 0;
    virtual HRESULT RemoveOutput(BSTR* name) = 0;
    virtual HRESULT CreateEffectInstance(const char16_t* effectName, IOstrevaneEffectInstance** instance) = 0;
    virtual HRESULT RemoveEffectInstance(IOstrevaneEffectInstance* instance) = 0;
    virtual HRESULT SetTimeServer(const char* address, std::int32_t port) = 0;
    virtual HRESULT SetBackupMode(std::int32_t mode) = 0;
    virtual HRESULT StartTimeSync(std::int32_t role, const char* masterAddress, std::int32_t port) = 0;
    virtual HRESULT SetClockType(std::int32_t type) = 0;
    virtual HRESULT GetMasterTime(std::int64_t* ms) = 0;
    virtual HRESULT GetAlignedTime(std::int32_t frames, std::int64_t* ms) = 0;
    virtual HRESULT GetTimeSyncState(std::int32_t* state) = 0;
    virtual HRESULT SetContinuousRender(std::int32_t on) = 0;
    virtual HRESULT SetRenderBaseTime(std::int32_t ms) = 0;
    virtual HRESULT GetRenderBaseTime(std::int32_t* ms) = 0;
    virtual HRESULT EnableBaseTimeSync(std::int32_t on) = 0;
    virtual HRESULT EnableSyncLog(std::int32_t on) = 0;
    virtual HRESULT BeginUpdate() = 0;
    virtual HRESULT EndUpdate() = 0;
    virtual HRESULT StartEncode(std::int32_t type) = 0;
    virtual HRESULT CancelEncode() = 0;
    // As CreateOutput, for one receiver: the stream serves connections from
    // the receiver's address (a literal IPv4 or IPv6 address) alone and
    // closes every other at once. RemoveOutput closes it.
    virtual HRESULT CreateOutputFor(BSTR* name, BSTR* receiver, BSTR* url) = 0;

protected:
    ~IVideoPlayerCOM() = default;
};

class IVideoPlayerEx : public IUnknown {
public:
    virtual HRESULT SetCallback(IVideoPlayerCallback* callback) = 0;

protected:
    ~IVideoPlayerEx() = default;
};

// ---------------------------------------------------------------- side exports

// The stand-alone preview player (CreatePlayer): plays one file into a window
// of the host. All operations run on the host's thread.
class IBasePlayer {
public:
    // The host never asks for another interface: none is handed out.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    // At 0 the player is closed and destroyed.
    virtual std::uint32_t Release() = 0;
    // Closes the player, then destroys it.
    virtual ~IBasePlayer() = default;
    // The picture's area in the window's pixels; used from the next drawing on.
    virtual void SetVideoPostion(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) = 0;
    // Opens paused and waits until the file is open or failed. loop: start
    // again at the end without limit; else hold the last picture.
    virtual bool Open(const char* fileName, HWND window, std::int32_t loop) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // ms; negative when the container has no duration; 0 while not opened.
    virtual std::int64_t GetDuration() = 0;
    virtual std::int64_t GetCurrentPosition() = 0;
    // Ignored while an earlier seek has not been taken up yet.
    virtual void Seek(std::int64_t ms) = 0;
    // 0 ... 100.
    virtual void SetVolume(std::int32_t volume) = 0;
    // No effect: the host mutes with volume 0.
    virtual void SetMute(std::int32_t mute) = 0;
    // 0 no file, 1 opening, 2 opened, 3 open failed, 15 closed.
    virtual std::int32_t GetState() = 0;
    virtual void Close() = 0;
};

} // namespace pellumar

extern "C" {
// The process-wide player object; null when it could not be made. No reference is added.
PELLUMAR_API pellumar::IVideoPlayerCOM* GetVideoPlayerInstance();

// Off-screen windows of the headless display: a stand-in for host windows
// where no window system runs. The engine presents into them like into any
// window; the last presented picture can be read back as BGRA rows.
PELLUMAR_API pellumar::HWND PellumarCreateOffscreenWindow(std::int32_t width, std::int32_t height);
PELLUMAR_API void PellumarDestroyOffscreenWindow(pellumar::HWND window);
// Copies the last presented picture (top row first, width x 4 bytes a row) into
// pixels when capacity bytes suffice; returns the bytes needed (0: nothing presented yet).
// The engine reads a window's picture back only while the window is being read:
// the first read after two seconds without one waits until the render thread
// has read the last presented picture back (at most ten seconds).
PELLUMAR_API std::int32_t PellumarReadWindowPixels(pellumar::HWND window, std::uint8_t* pixels,
                                                   std::int32_t capacity, std::int32_t* width, std::int32_t* height);

// ---- side exports
// A new preview player with one reference (null when memory runs out).
PELLUMAR_API pellumar::IBasePlayer* CreatePlayer();
// extend != 0: one desktop over two displays, remembering the layout found
// first; 0: back to that layout. 1 when applied (or already so), else 0.
PELLUMAR_API int ExtendMonitor(int extend);
// One still picture of the video at positionMs, written by the ffmpeg program
// (scaled to width x height when both are above 0). 1 when it succeeded within 5 s.
PELLUMAR_API int SaveVideoSnapshot(const char16_t* input, std::int64_t positionMs, int width, int height,
                                   const char16_t* output);
}
