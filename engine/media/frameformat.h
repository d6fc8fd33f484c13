// The layouts the renderer draws decoded pictures in, and the conversion of
// every other decoder output onto them. The conversion runs on the decoding
// thread, so the render thread only copies rows; where every draw copies a
// picture into a frame composed in memory, the decoder scales its planes
// and the copy converts them (see DrawnSize).
#pragma once

#include "engine/media/framepool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
//
// convertAtCopy: every draw copied the picture 1:1 into a frame composed in
// memory. The decoder then hands on the planes at that size (studio-range
// YUV 4:2:0, of even sides) and the copy converts them to BGRA straight into
// the frame's rows, instead of the decoder converting them and the copy
// moving the converted rows.
struct DrawnSize {
    int width = 0, height = 0;
    bool expand = false;
    bool convertAtCopy = false;
    bool asked() const { return width > 0 && height > 0; }
    bool operator==(const DrawnSize& o) const
    {
        return width == o.width && height == o.height && expand == o.expand && convertAtCopy == o.convertAtCopy;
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

// Converts pictures of YUV 4:2:0 to BGRA rows elsewhere as the renderer
// shows them: the levels expanded to full range, or the luma level kept and
// chroma scaled as the renderer's own conversion scales it, so that the
// drawing's own expansion, if it comes, is right. The converter is kept
// while the size, matrix and levels stay.
class DrawnConverter {
public:
    DrawnConverter() = default;
    ~DrawnConverter();
    DrawnConverter(const DrawnConverter&) = delete;
    DrawnConverter& operator=(const DrawnConverter&) = delete;

    // Writes the picture's rows (BGRA, alpha 255) top row first, pitch bytes
    // apart, each row's width exactly; fullRange: its samples are of full
    // range, which only an expanded conversion takes. False when the picture
    // is not YUV 4:2:0 or the converter could not be made.
    bool convert(const AVFrame* planes, bool expand, bool fullRange, std::uint8_t* rows, std::ptrdiff_t pitch);

private:
    SwsContext* scaler_ = nullptr;
    int colorspace_ = -1, width_ = 0, height_ = 0;
    bool expand_ = false, fullRange_ = false;
    // Rows converted first where the scaler's vector code could write past
    // the end of a row (it goes in steps of pixels) or reads unaligned rows.
    std::vector<std::uint8_t> scratch_;
};

// Halves a plane each way: every one of the height rows of width samples
// out is the rounded mean of the 2x2 blocks it stands for.
void halvePlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                std::ptrdiff_t width, std::ptrdiff_t height);
// Takes a plane to a quarter each way: every sample out is the rounded mean
// of the four middle samples of the 4x4 block it stands for, where the
// renderer's linear sampling at the centre of the pixel out falls.
void quarterPlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                  std::ptrdiff_t width, std::ptrdiff_t height);

// What the mapper made of the last picture it handed on.
struct MappedPicture {
    // Scaled to the drawn size: the decoded size (0 when not scaled) and
    // whether the levels are already expanded (never for planes handed on
    // for conversion at the copy, see DrawnSize).
    int decodedWidth = 0, decodedHeight = 0;
    bool levelsExpanded = false;
    // Halved or quartered each way (2 or 4, else 0): the next pictures of
    // this size may come so reduced by their codec (see
    // DecodedFramePool::reduceBands); bandReduced: this one did.
    int bandFactor = 0;
    bool bandReduced = false;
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
    // Pictures scaled to their drawn size since the last Reset, and those of
    // them that came reduced from their codec.
    int scaledPictures() const { return scaledPictures_; }
    int bandReducedPictures() const { return bandReducedPictures_; }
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
    // A frame of the format and size with a buffer from the pool and the
    // properties of from; null when out of memory.
    AVFrame* pooledFrame(const AVFrame* from, int format, int width, int height);

    int sourceFormat_ = -1;
    FrameLayout layout_;
    SwsContext* scaler_ = nullptr;
    int scalerWidth_ = 0, scalerHeight_ = 0, scalerFormat_ = -1, scalerColorspace_ = -1;
    bool scalerFullRange_ = false;
    int conversions_ = 0;
    int dropped_ = 0;
    int scaledPictures_ = 0;
    int bandReducedPictures_ = 0;
    // The last planes handed on were the codec's reductions: the pool's buffers
    // for handed planes were given back when they began to be.
    bool handingBands_ = false;
    MappedPicture last_;
    // The planes scaled to the drawn size (kept from picture to picture), the
    // scaler that makes them, and the converter to BGRA.
    AVFrame* drawnPlanes_ = nullptr;
    SwsContext* planeScaler_ = nullptr;
    DrawnConverter drawnConverter_;
    // Kept across Reset: the next stream of the same size takes the same buffers.
    FrameBufferPool buffers_;
};

} // namespace pellumar
