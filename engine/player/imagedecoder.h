// Still-image source: a picture file decoded once, scaled down to what the
// renderer can hold as a texture, and delivered as one BGRA frame followed by
// an end marker; delivered again after every seek and device reset.
#pragma once

#include "engine/media/inputsource.h"
#include "engine/media/sample.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace pellumar {

// Size a w x h picture is scaled to so that it fits maxW x maxH (aspect kept,
// truncated to whole pixels); the size itself when it fits.
void scaledImageSize(int w, int h, int maxW, int maxH, int* outW, int* outH);

// Decodes the first picture of an image file into 32-bit BGRA rows (stride
// width * 4), scaled down to fit maxW x maxH. False when the file cannot be
// opened for reading; an undecodable file gives true with a 0 x 0 picture.
bool decodeImageFile(const std::string& path, int maxW, int maxH, std::vector<std::uint8_t>* pixels, int* width,
                     int* height);

class CImageDecoder final : public CBaseInputSource, public CThread {
public:
    CImageDecoder();
    ~CImageDecoder() override;

    bool Open(const char16_t* path);

    bool Init() override;
    void Uninit() override {}
    CBaseInputSource* Clone() override;
    void Close() override;
    void Play() override;
    void Pause() override;
    void Seek(std::int64_t position) override;
    std::int64_t GetDuration() override { return 0; }
    std::int32_t GetSourceType() override { return kSourceSeekableLocal; }
    Queue* GetVideoOutput() override { return opened_.load() ? &output_ : nullptr; }
    Queue* GetAudioOutput() override { return nullptr; }
    bool GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra) override;
    bool GetAudioInfo(int*, int*, int*) override { return false; }
    bool GetFileInfo(FILE_INFO*) override { return false; }
    void SetPlayProperty(const PLAY_PROPERTY* property) override;
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    void Abort() override;

    int width() const { return width_; }
    int height() const { return height_; }

protected:
    int ThreadProc() override;

private:
    bool pushImage();
    void start();
    // Wakes the thread and OnDeviceLost after a request or the running flag changed.
    void wake();

    std::u16string path_;
    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    int frameRate_ = 0;
    Queue output_;
    std::atomic<bool> threadRunning_{false};
    std::mutex propertyMutex_;
    std::mutex wakeMutex_;
    std::condition_variable wakeCond_;
};

} // namespace pellumar
