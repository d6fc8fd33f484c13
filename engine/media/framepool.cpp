#include "engine/media/framepool.h"

#include "engine/media/frameformat.h"

#include <algorithm>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace pellumar {

namespace {

// Every plane starts on this many bytes: the widest vector loads of the
// decoders and scalers.
constexpr std::size_t kPlaneAlign = 64;
// Bytes left after each plane for code that reads or writes a little past it.
constexpr std::size_t kPlanePadding = 16 + kPlaneAlign;

std::size_t alignUp(std::size_t v, std::size_t a)
{
    return (v + a - 1) / a * a;
}

// Planes one after the other, each padded and starting aligned.
bool placePlanes(int format, int height, const int linesize[4], PictureLayout* out)
{
    const std::ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    std::size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, static_cast<AVPixelFormat>(format), height, lines) < 0)
        return false;
    PictureLayout layout;
    std::size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        if (!sizes[i])
            continue;
        layout.linesize[i] = linesize[i];
        layout.offset[i] = total;
        total += alignUp(sizes[i] + kPlanePadding, kPlaneAlign);
    }
    if (total == 0)
        return false;
    layout.size = total;
    *out = layout;
    return true;
}

// Formats whose planes are plain rows of samples in memory.
bool planesInMemory(int format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && !(d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL));
}

// A decoded picture's halves, in the picture's opaque reference: made as its
// codec hands on its rows band by band (see DecodedFramePool::halveBands).
struct BandHalves {
    static constexpr std::uint32_t kTag = 0x48616c76; // tells the record apart from any other reference
    std::uint32_t tag = kTag;
    AVFrame* halves = nullptr;
    // The picture it was made for: its first plane and its size once cropped
    // (a codec decodes into more rows than it shows).
    const std::uint8_t* source = nullptr;
    int width = 0, height = 0;
    // Rows halved, in bands of whole 4-row groups; failed: a band could not be.
    int rowsDone = 0;
    bool failed = false;
};

void freeBandHalves(void*, std::uint8_t* data)
{
    auto* record = reinterpret_cast<BandHalves*>(data);
    av_frame_free(&record->halves);
    delete record;
}

BandHalves* bandHalvesOf(const AVFrame* frame)
{
    if (!frame || !frame->opaque_ref || frame->opaque_ref->size != sizeof(BandHalves))
        return nullptr;
    auto* record = reinterpret_cast<BandHalves*>(frame->opaque_ref->data);
    return record->tag == BandHalves::kTag ? record : nullptr;
}

} // namespace

const AVFrame* decodedHalves(const AVFrame* frame)
{
    const BandHalves* r = bandHalvesOf(frame);
    if (!r || r->failed || r->rowsDone != r->height || frame->data[0] != r->source || frame->width != r->width
        || frame->height != r->height || (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags)
        return nullptr;
    return r->halves;
}

bool takeDecodedHalves(const AVFrame* frame, AVFrame* out)
{
    if (!decodedHalves(frame) || !out)
        return false;
    // The codec is done with the picture's rows: only the thread that
    // handles the decoded picture touches the record now.
    BandHalves* r = bandHalvesOf(frame);
    av_frame_move_ref(out, r->halves);
    r->failed = true;
    return true;
}

bool PictureLayout::operator==(const PictureLayout& other) const
{
    return size == other.size && std::equal(linesize, linesize + 4, other.linesize)
           && std::equal(offset, offset + 4, other.offset);
}

bool pictureLayout(int format, int width, int height, PictureLayout* out)
{
    if (!planesInMemory(format) || width <= 0 || height <= 0 || av_image_check_size(width, height, 0, nullptr) < 0)
        return false;
    int linesize[4] = {};
    const int align = static_cast<int>(kPlaneAlign);
    if (av_image_fill_linesizes(linesize, static_cast<AVPixelFormat>(format), FFALIGN(width, align)) < 0)
        return false;
    for (int& l : linesize)
        l = FFALIGN(l, align);
    return placePlanes(format, FFALIGN(height, 32), linesize, out);
}

// ---------------------------------------------------------------- FrameBufferPool

FrameBufferPool::~FrameBufferPool()
{
    // Buffers still held keep the pool's memory until the last of them goes.
    av_buffer_pool_uninit(&pool_);
}

bool FrameBufferPool::fill(AVFrame* frame, const PictureLayout& layout)
{
    if (!frame || layout.size == 0)
        return false;
    AVBufferRef* buffer = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!pool_ || layout_ != layout) {
            av_buffer_pool_uninit(&pool_);
            auto allocate = [](void* opaque, std::size_t bytes) -> AVBufferRef* {
                static_cast<FrameBufferPool*>(opaque)->allocations_.fetch_add(1);
                return av_buffer_allocz(bytes);
            };
            // The callback runs inside av_buffer_pool_get only, which is called
            // here under the lock: it never sees this object gone.
            pool_ = av_buffer_pool_init2(layout.size, this, allocate, nullptr);
            if (!pool_)
                return false;
            layout_ = layout;
            poolsMade_.fetch_add(1);
        }
        buffer = av_buffer_pool_get(pool_);
    }
    if (!buffer)
        return false;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        const bool plane = i < 4 && layout.linesize[i] != 0;
        frame->data[i] = plane ? buffer->data + layout.offset[i] : nullptr;
        frame->linesize[i] = plane ? layout.linesize[i] : 0;
    }
    frame->buf[0] = buffer;
    frame->extended_data = frame->data;
    return true;
}

void FrameBufferPool::release()
{
    std::lock_guard lock(mutex_);
    av_buffer_pool_uninit(&pool_);
    layout_ = PictureLayout{};
}

// ---------------------------------------------------------------- DecodedFramePool

void DecodedFramePool::attach(AVCodecContext* codec)
{
    codec->opaque = this;
    codec->get_buffer2 = &DecodedFramePool::getBuffer;
    // H.264 hands on each band of a picture once its rows are final
    // (deblocked), from the thread decoding it.
    if (codec->codec_id == AV_CODEC_ID_H264) {
        codec->draw_horiz_band = &DecodedFramePool::band;
        codec->slice_flags = SLICE_FLAG_CODED_ORDER;
    }
#if LIBAVCODEC_VERSION_MAJOR < 60
    // The callback may be called from several frame threads at once; saying
    // so keeps the codec from passing every call through its main thread.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    codec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

bool DecodedFramePool::codecLayout(AVCodecContext* codec, const AVFrame* frame, PictureLayout* out)
{
    if (codec->codec_type != AVMEDIA_TYPE_VIDEO || !codec->codec || !(codec->codec->capabilities & AV_CODEC_CAP_DR1)
        || !planesInMemory(frame->format) || frame->width <= 0 || frame->height <= 0
        || av_image_check_size(frame->width, frame->height, 0, nullptr) < 0)
        return false;
    // The codec's own rounding of the picture size (blocks, rows read past the
    // picture) and of the rows: it differs between codecs, so it is part of
    // the layout and a file of another codec never gets buffers too small.
    int w = frame->width, h = frame->height;
    int rowAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(codec, &w, &h, rowAlign);
    int linesize[4] = {};
    bool aligned = false;
    for (int step = 0; step < 16 && !aligned; ++step) {
        if (av_image_fill_linesizes(linesize, static_cast<AVPixelFormat>(frame->format), w) < 0)
            return false;
        aligned = true;
        for (int i = 0; i < 4; ++i)
            aligned = aligned && linesize[i] % std::max(rowAlign[i], 1) == 0;
        // Wider by the lowest set bit of the width: the next try is better aligned.
        if (!aligned)
            w += w & ~(w - 1);
    }
    return aligned && placePlanes(frame->format, h, linesize, out);
}

int DecodedFramePool::getBuffer(AVCodecContext* codec, AVFrame* frame, int flags)
{
    auto* self = static_cast<DecodedFramePool*>(codec->opaque);
    PictureLayout layout;
    int result = 0;
    if (!self || !codecLayout(codec, frame, &layout) || !self->buffers_.fill(frame, layout))
        result = avcodec_default_get_buffer2(codec, frame, flags);
    if (self && result >= 0)
        self->recordHalves(codec, frame);
    return result;
}

void DecodedFramePool::halveBands(int width, int height)
{
    const bool none = width <= 0 || height <= 0;
    const std::uint64_t asked = none ? 0 : (std::uint64_t(std::uint32_t(width)) << 32) | std::uint32_t(height);
    // Halves no longer asked for give their buffers back as they are let go of.
    if (halves_.exchange(asked) != asked && none)
        halvedBuffers_.release();
}

void DecodedFramePool::recordHalves(const AVCodecContext* codec, AVFrame* frame)
{
    // The picture's size once cropped: the rows the codec hands on.
    const std::uint64_t asked = halves_.load();
    const int width = codec->width, height = codec->height;
    if (!asked || codec->codec_id != AV_CODEC_ID_H264 || !codec->draw_horiz_band || frame->opaque_ref
        || (asked >> 32) != std::uint32_t(width) || (asked & 0xFFFFFFFF) != std::uint32_t(height)
        || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) || width % 4 != 0
        || height % 4 != 0 || frame->width < width || frame->height < height)
        return;
    PictureLayout layout;
    if (!pictureLayout(AV_PIX_FMT_YUV420P, width / 2, height / 2, &layout))
        return;
    auto* record = new (std::nothrow) BandHalves;
    if (!record)
        return;
    record->halves = av_frame_alloc();
    if (record->halves) {
        record->halves->format = AV_PIX_FMT_YUV420P;
        record->halves->width = width / 2;
        record->halves->height = height / 2;
    }
    if (!record->halves || !halvedBuffers_.fill(record->halves, layout)) {
        av_frame_free(&record->halves);
        delete record;
        return;
    }
    record->source = frame->data[0];
    record->width = width;
    record->height = height;
    frame->opaque_ref = av_buffer_create(reinterpret_cast<std::uint8_t*>(record), sizeof(BandHalves),
                                         &freeBandHalves, nullptr, 0);
    if (!frame->opaque_ref)
        freeBandHalves(nullptr, reinterpret_cast<std::uint8_t*>(record));
}

void DecodedFramePool::band(AVCodecContext* codec, const AVFrame* picture, int*, int y, int, int height)
{
    BandHalves* r = bandHalvesOf(picture);
    if (!r || r->failed)
        return;
    // Bands of slices decoded side by side may not be final, nor come in
    // whole groups of four rows (two rows of halved chroma).
    if ((codec->active_thread_type & FF_THREAD_SLICE) || picture->data[0] != r->source || y < 0 || height <= 0
        || y % 4 != 0 || height % 4 != 0 || y + height > r->height) {
        r->failed = true;
        return;
    }
    const AVFrame* h = r->halves;
    halvePlane(picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0], picture->linesize[0],
               h->data[0] + std::ptrdiff_t(y / 2) * h->linesize[0], h->linesize[0], r->width / 2, height / 2);
    for (int plane = 1; plane < 3; ++plane)
        halvePlane(picture->data[plane] + std::ptrdiff_t(y / 2) * picture->linesize[plane], picture->linesize[plane],
                   h->data[plane] + std::ptrdiff_t(y / 4) * h->linesize[plane], h->linesize[plane], r->width / 4,
                   height / 4);
    r->rowsDone += height;
}

} // namespace pellumar
