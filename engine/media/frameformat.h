// The layouts the renderer draws decoded pictures in, and the conversion of
// every other decoder output onto them. The conversion runs on the decoding
// thread, so the render thread only copies rows.
#pragma once

#include "engine/media/framepool.h"

#include <string>

struct AVFrame;
struct SwsContext;

namespace pellumar {

// How a decoded picture reaches the renderer.
struct FrameLayout {
    int format = -1;        // pixel format handed on (-1: the picture cannot be shown)
    bool convert = false;   // converted on the decoding thread (else handed on as decoded)
};

// The drawn layout of a decoder's pixel format: studio-range YUV 4:2:0 and
// BGRA are handed on as they are; other YUV layouts and full-range YUV become
// studio-range YUV 4:2:0 (whose levels the drawing expands); RGB, palette,
// grey, 4:4:4, pictures with alpha and colour spaces other than BT.601/BT.709
// become BGRA. Formats no converter reads give -1. The engine's compressed
// texture codes pass unchanged.
FrameLayout drawnLayout(int format, bool fullRange, int colorspace);

// Converts the pictures of one video stream onto their drawn layout. The
// layout is chosen when the stream's first picture (or a picture of another
// pixel format) arrives; the scaler is set up with the picture's colour
// matrix and range and kept while they stay.
class VideoFrameMapper {
public:
    VideoFrameMapper() = default;
    ~VideoFrameMapper();
    VideoFrameMapper(const VideoFrameMapper&) = delete;
    VideoFrameMapper& operator=(const VideoFrameMapper&) = delete;

    // Puts the frame into its drawn layout in place. False: the picture cannot
    // be shown (logged once per format) and the caller drops it.
    bool Map(AVFrame* frame);
    // Forgets the stream: the next picture chooses anew.
    void Reset();

    // The layout chosen for the current stream (-1 before the first picture).
    int chosenFormat() const { return layout_.format; }
    int conversions() const { return conversions_; }
    int dropped() const { return dropped_; }
    // Buffers ever made for converted pictures (they are handed out again
    // once the pictures before are gone).
    int bufferAllocations() const { return buffers_.allocations(); }

private:
    bool convert(AVFrame* frame);

    int sourceFormat_ = -1;
    FrameLayout layout_;
    SwsContext* scaler_ = nullptr;
    int scalerWidth_ = 0, scalerHeight_ = 0, scalerFormat_ = -1, scalerColorspace_ = -1;
    bool scalerFullRange_ = false;
    int conversions_ = 0;
    int dropped_ = 0;
    // Kept across Reset: the next stream of the same size takes the same buffers.
    FrameBufferPool buffers_;
};

} // namespace pellumar
