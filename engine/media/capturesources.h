// Live video-only inputs: a capture device through video4linux2 and a region
// of the X11 screen (or of one window) through FFmpeg's X11 grabber. Each
// reads and decodes in its own thread and feeds the video presentation.
#pragma once

#include "engine/include/pellumar.h"
#include "engine/media/inputsource.h"
#include "engine/media/sample.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;

namespace pellumar {

// One capture device as the system lists it.
struct CaptureDevice {
    int index = 0;
    std::string friendlyName; // what the driver calls it, at most 127 characters
    std::string displayName;  // the device node, at most 255 characters
};

// The video capture devices, ordered by their node number (video0 first).
std::vector<CaptureDevice> enumerateCaptureDevices();

// The X11 grabber's input text for a region of the display: "display+left,top".
std::string screenGrabTarget(const std::string& display, const RECT& region);

// Reads video packets of one FFmpeg input, decodes them and queues the frames.
class CCaptureInput : public CBaseInputSource, public CThread {
public:
    ~CCaptureInput() override;

    bool Init() override;
    void Uninit() override { Close(); }
    void Close() override;
    void Play() override;
    void Pause() override;
    std::int64_t GetDuration() override { return 0; }
    std::int32_t GetSourceType() override { return kSourceLiveLocal; }
    Queue* GetVideoOutput() override { return &output_; }
    Queue* GetAudioOutput() override { return nullptr; }
    bool GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra) override;
    bool GetAudioInfo(int*, int*, int*) override { return false; }
    bool GetFileInfo(FILE_INFO*) override { return false; }
    void SetPlayProperty(const PLAY_PROPERTY* property) override;

protected:
    CCaptureInput(const char* threadName, const char* queueName);
    // Opens the input format on target with options (taken over) and its first video stream's decoder.
    bool openInput(const char* format, const std::string& target, AVDictionary* options);
    int ThreadProc() override;

    int width_ = 0;
    int height_ = 0;
    int extra_ = 0;

private:
    static int interrupt(void* self);
    void closeInput();

    const char* threadName_;
    const char* queueName_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> threadRunning_{false};
    AVFormatContext* input_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    int streamIndex_ = -1;
    Queue output_;
};

class CVideoCaptureDecoder final : public CCaptureInput {
public:
    CVideoCaptureDecoder();
    // Opens the device at index of the device list; name is kept for clones. While
    // devices are mapped to FFmpeg's test sources, name is the source description.
    bool Open(int index, const char16_t* name);
    bool Init() override;
    CBaseInputSource* Clone() override;
    bool GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra) override;

private:
    int deviceIndex_ = -1;
    std::u16string name_;
    std::string displayName_;
};

class CScreenCapture final : public CCaptureInput {
public:
    CScreenCapture();
    // window 0: the whole screen of the display the engine runs on.
    bool Open(const char16_t* name, std::uintptr_t window, RECT region, int fps);
    bool Init() override;
    CBaseInputSource* Clone() override;

private:
    std::u16string name_;
    std::uintptr_t window_ = 0;
    RECT region_{};
    int fps_ = 1;
};

} // namespace pellumar
