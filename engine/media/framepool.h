// Picture memory that is handed out again instead of allocated per picture:
// the buffers converted pictures are written into, and the buffers a video
// codec decodes into, which a file player keeps from one file to the next.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;

namespace pellumar {

// Where the planes of one picture lie in a single buffer.
struct PictureLayout {
    int linesize[4] = {0, 0, 0, 0};
    std::size_t offset[4] = {0, 0, 0, 0};
    // Bytes of the buffer, the padding after each plane included.
    std::size_t size = 0;

    bool operator==(const PictureLayout& other) const;
    bool operator!=(const PictureLayout& other) const { return !(*this == other); }
};

// The layout av_frame_get_buffer gives a picture of this format and size:
// rows of a multiple of 64 bytes, the height rounded up to 32 rows, and
// padding after every plane for readers and writers that go a little past
// it. False for formats without planes in memory.
bool pictureLayout(int format, int width, int height, PictureLayout* out);

// Buffers of one layout, handed out again once the frames that hold them are
// gone. A new layout starts a new set of buffers; those of the old layout are
// freed as their frames let go of them. A frame keeps its buffer valid after
// the pool is destroyed. Safe to use from several threads.
class FrameBufferPool {
public:
    FrameBufferPool() = default;
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool&) = delete;
    FrameBufferPool& operator=(const FrameBufferPool&) = delete;

    // Gives the frame a buffer of the layout and points its planes into it
    // (the frame's own buffers must be unset). False when out of memory.
    bool fill(AVFrame* frame, const PictureLayout& layout);
    // Frees the buffers no frame holds; those still held are freed as their
    // frames let go of them. The next fill starts a new set.
    void release();

    // Buffers ever made: a picture that reuses one makes none.
    int allocations() const { return allocations_.load(); }
    // Sets of buffers made, one for each new layout.
    int poolsMade() const { return poolsMade_.load(); }

private:
    std::mutex mutex_;
    AVBufferPool* pool_ = nullptr;
    PictureLayout layout_;
    std::atomic<int> allocations_{0};
    std::atomic<int> poolsMade_{0};
};

// The pictures a video codec decodes into. A file player lends one to each
// decoder it opens, so that a reopen, or the next file of the same size,
// format and codec, decodes into the buffers the last one left. The codec
// calls it from its frame threads. It must outlive every codec it is
// attached to; the decoded frames may outlive it.
class DecodedFramePool {
public:
    DecodedFramePool() = default;
    DecodedFramePool(const DecodedFramePool&) = delete;
    DecodedFramePool& operator=(const DecodedFramePool&) = delete;

    // Makes the codec (before it is opened) take its pictures from here.
    void attach(AVCodecContext* codec);
    // Asks for the H.264 pictures of width x height to be reduced by factor
    // each way as well (2: halved, 4: quartered, as halvePlane and
    // quarterPlane do), band by band as the codec finishes their rows, while
    // those rows are still in the cache of the core that decoded them (see
    // decodedReduced). 0 x 0, or another factor, asks for none. Pictures
    // begun before the call keep what was asked when they were.
    void reduceBands(int width, int height, int factor);
    // Gives back the memory of the buffers no frame holds (the player stays closed).
    void release()
    {
        buffers_.release();
        reducedBuffers_.release();
    }

    int allocations() const { return buffers_.allocations(); }
    int poolsMade() const { return buffers_.poolsMade(); }

private:
    static int getBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
    static void band(AVCodecContext* codec, const AVFrame* picture, int offset[], int y, int type, int height);
    // Gives the picture a record of its reduction when one is asked for.
    void recordReduction(const AVCodecContext* codec, AVFrame* frame);
    // The layout the codec needs for this frame; false where the codec's own
    // allocation has to be used.
    static bool codecLayout(AVCodecContext* codec, const AVFrame* frame, PictureLayout* out);

    FrameBufferPool buffers_;
    // The picture size asked to be reduced and the factor (width in the high
    // half, then height, then factor in the low byte), and the buffers of the
    // reduced pictures.
    std::atomic<std::uint64_t> reduction_{0};
    FrameBufferPool reducedBuffers_;
};

// The frame's picture reduced each way as its codec decoded it (YUV 4:2:0,
// see DecodedFramePool::reduceBands; its size tells the factor): null unless
// every row of this very picture was reduced so and nothing changed it after
// (a picture concealed after an error, or cropped, or a frame made from it by
// a filter, has none). It lives as long as the frame's reference to it.
const AVFrame* decodedReduced(const AVFrame* frame);
// Moves that picture into out (an empty frame) and lets the frame keep none,
// so that its memory goes back to the pool with out instead of staying as
// long as the codec keeps the picture as a reference. False when there is
// none (see decodedReduced) or it was taken before.
bool takeDecodedReduced(const AVFrame* frame, AVFrame* out);

} // namespace pellumar
