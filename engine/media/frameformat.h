// The layouts the renderer draws decoded pictures in, and the conversion of
// every other decoder output onto them. The conversion runs on the decoding
// thread, so the render thread only copies rows.
#pragma once

#include "engine/media/framepool.h"

#include <atomic>
#include <cstdint>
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

// The size a player's pictures are drawn at when every draw shows the whole
// picture on an upright rectangle of whole pixels (the largest, each way, when
// they are drawn at several such sizes), and whether those draws
// expand the levels 16..235 to 0..255. With a size, the decoder converts each
// picture of an 8-bit YUV stream to BGRA of that size, levels expanded as
// asked, so that drawing it is a plain copy. No size: pictures come at their
// own size in their YUV layout.
struct DrawnSize {
    int width = 0, height = 0;
    bool expand = false;
    bool asked() const { return width > 0 && height > 0; }
    bool operator==(const DrawnSize& o) const
    {
        return width == o.width && height == o.height && expand == o.expand;
    }
    bool operator!=(const DrawnSize& o) const { return !(*this == o); }
};

// The drawn size a player asks of its decoder: set by the render thread after
// each tick's draws, read by the decoding thread for each picture.
class DrawnSizeRequest {
public:
    void set(const DrawnSize& size);
    DrawnSize get() const;

private:
    std::atomic<std::uint64_t> packed_{0};
};

// What the mapper made of the last picture it handed on.
struct MappedPicture {
    // Scaled to the drawn size: the decoded size (0 when not scaled) and
    // whether the levels are already expanded.
    int decodedWidth = 0, decodedHeight = 0;
    bool levelsExpanded = false;
    bool scaled() const { return decodedWidth > 0; }
};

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

    // Puts the frame into its drawn layout in place, or, with a drawn size and
    // a stream of an 8-bit YUV layout, into BGRA of that size. False: the
    // picture cannot be shown (logged once per format) and the caller drops it.
    bool Map(AVFrame* frame, const DrawnSize& drawn = {});
    // Forgets the stream: the next picture chooses anew.
    void Reset();

    // The layout chosen for the current stream (-1 before the first picture).
    int chosenFormat() const { return layout_.format; }
    int conversions() const { return conversions_; }
    // Pictures scaled to their drawn size since the last Reset.
    int scaledPictures() const { return scaledPictures_; }
    const MappedPicture& lastPicture() const { return last_; }
    int dropped() const { return dropped_; }
    // Buffers ever made for converted pictures (they are handed out again
    // once the pictures before are gone).
    int bufferAllocations() const { return buffers_.allocations(); }

private:
    bool convert(AVFrame* frame);
    // Whether a picture of this stream is scaled to the drawn size.
    bool scalesTo(const AVFrame* frame, const DrawnSize& drawn) const;
    bool scale(AVFrame* frame, const DrawnSize& drawn);
    // Scales from into a picture of the format and size with a buffer from the
    // pool, the frame's properties and the range and colour space given, and
    // puts it in the frame's place; false (the frame untouched) when that failed.
    bool scaleInPlace(AVFrame* frame, SwsContext* scaler, const AVFrame* from, int format, int width, int height,
                      int range, int colorspace);

    int sourceFormat_ = -1;
    FrameLayout layout_;
    SwsContext* scaler_ = nullptr;
    int scalerWidth_ = 0, scalerHeight_ = 0, scalerFormat_ = -1, scalerColorspace_ = -1;
    bool scalerFullRange_ = false;
    int conversions_ = 0;
    int dropped_ = 0;
    int scaledPictures_ = 0;
    MappedPicture last_;
    // The planes scaled to the drawn size (kept from picture to picture), the
    // scaler that makes them, and the converter to BGRA with the colour set-up it was given.
    AVFrame* drawnPlanes_ = nullptr;
    SwsContext* planeScaler_ = nullptr;
    SwsContext* drawnScaler_ = nullptr;
    int drawnColorspace_ = -1;
    int drawnScalerWidth_ = 0, drawnScalerHeight_ = 0;
    bool drawnExpand_ = false, drawnFullRange_ = false;
    // Kept across Reset: the next stream of the same size takes the same buffers.
    FrameBufferPool buffers_;
};

} // namespace pellumar
