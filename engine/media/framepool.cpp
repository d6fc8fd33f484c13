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

// A decoded picture reduced each way, in the picture's opaque reference:
// made as its codec hands on its rows band by band (see
// DecodedFramePool::reduceBands).
struct BandReduction {
    static constexpr std::uint32_t kTag = 0x52656475; // tells the record apart from any other reference
    std::uint32_t tag = kTag;
    AVFrame* reduced = nullptr;
    // The picture it was made for: its first plane and its size once cropped
    // (a codec decodes into more rows than it shows).
    const std::uint8_t* source = nullptr;
    int width = 0, height = 0;
    int factor = 2;
    // Rows the codec handed on, from the top; rows reduced, in whole groups
    // of 2 x factor (a row of reduced chroma); failed: a band could not be.
    int rowsFinal = 0;
    int rowsDone = 0;
    bool failed = false;
};

void freeBandReduction(void*, std::uint8_t* data)
{
    auto* record = reinterpret_cast<BandReduction*>(data);
    av_frame_free(&record->reduced);
    delete record;
}

BandReduction* bandReductionOf(const AVFrame* frame)
{
    if (!frame || !frame->opaque_ref || frame->opaque_ref->size != sizeof(BandReduction))
        return nullptr;
    auto* record = reinterpret_cast<BandReduction*>(frame->opaque_ref->data);
    return record->tag == BandReduction::kTag ? record : nullptr;
}

// The size asked to be reduced and the factor, packed in one word.
std::uint64_t packReduction(int width, int height, int factor)
{
    return (std::uint64_t(std::uint32_t(width)) << 32) | (std::uint64_t(std::uint32_t(height) & 0xFFFFFF) << 8)
           | std::uint32_t(factor);
}

} // namespace

const AVFrame* decodedReduced(const AVFrame* frame)
{
    const BandReduction* r = bandReductionOf(frame);
    if (!r || r->failed || r->rowsDone != r->height || frame->data[0] != r->source || frame->width != r->width
        || frame->height != r->height || (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags)
        return nullptr;
    return r->reduced;
}

bool takeDecodedReduced(const AVFrame* frame, AVFrame* out)
{
    if (!decodedReduced(frame) || !out)
        return false;
    // The codec is done with the picture's rows: only the thread that
    // handles the decoded picture touches the record now.
    BandReduction* r = bandReductionOf(frame);
    av_frame_move_ref(out, r->reduced);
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
        self->recordReduction(codec, frame);
    return result;
}

void DecodedFramePool::reduceBands(int width, int height, int factor)
{
    const bool none = width <= 0 || height <= 0 || height > 0xFFFFFF || (factor != 2 && factor != 4);
    const std::uint64_t asked = none ? 0 : packReduction(width, height, factor);
    // Reductions no longer asked for give their buffers back as they are let go of.
    if (reduction_.exchange(asked) != asked && none)
        reducedBuffers_.release();
}

void DecodedFramePool::recordReduction(const AVCodecContext* codec, AVFrame* frame)
{
    // The picture's size once cropped: the rows the codec hands on.
    const std::uint64_t asked = reduction_.load();
    const int width = codec->width, height = codec->height;
    const int factor = int(asked & 0xFF);
    // Whole groups of rows and columns of the reduced chroma.
    const int group = 2 * factor;
    if (!asked || codec->codec_id != AV_CODEC_ID_H264 || !codec->draw_horiz_band || frame->opaque_ref
        || asked != packReduction(width, height, factor)
        || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) || width % group != 0
        || height % group != 0 || frame->width < width || frame->height < height)
        return;
    PictureLayout layout;
    if (!pictureLayout(AV_PIX_FMT_YUV420P, width / factor, height / factor, &layout))
        return;
    auto* record = new (std::nothrow) BandReduction;
    if (!record)
        return;
    record->reduced = av_frame_alloc();
    if (record->reduced) {
        record->reduced->format = AV_PIX_FMT_YUV420P;
        record->reduced->width = width / factor;
        record->reduced->height = height / factor;
    }
    if (!record->reduced || !reducedBuffers_.fill(record->reduced, layout)) {
        av_frame_free(&record->reduced);
        delete record;
        return;
    }
    record->source = frame->data[0];
    record->width = width;
    record->height = height;
    record->factor = factor;
    frame->opaque_ref = av_buffer_create(reinterpret_cast<std::uint8_t*>(record), sizeof(BandReduction),
                                         &freeBandReduction, nullptr, 0);
    if (!frame->opaque_ref)
        freeBandReduction(nullptr, reinterpret_cast<std::uint8_t*>(record));
}

void DecodedFramePool::band(AVCodecContext* codec, const AVFrame* picture, int*, int y, int, int height)
{
    BandReduction* r = bandReductionOf(picture);
    if (!r || r->failed)
        return;
    // Bands of slices decoded side by side may not be final; the bands of one
    // picture come from the top down, each where the last ended.
    if ((codec->active_thread_type & FF_THREAD_SLICE) || picture->data[0] != r->source || y != r->rowsFinal
        || height <= 0 || y + height > r->height) {
        r->failed = true;
        return;
    }
    r->rowsFinal = y + height;
    // The rows final so far, in whole groups: a group a band leaves open is
    // reduced with the next band's rows.
    const int group = 2 * r->factor;
    const int end = r->rowsFinal / group * group;
    if (end <= r->rowsDone)
        return;
    const auto reduce = r->factor == 4 ? quarterPlane : halvePlane;
    const int from = r->rowsDone, rows = end - from;
    const AVFrame* out = r->reduced;
    reduce(picture->data[0] + std::ptrdiff_t(from) * picture->linesize[0], picture->linesize[0],
           out->data[0] + std::ptrdiff_t(from / r->factor) * out->linesize[0], out->linesize[0], r->width / r->factor,
           rows / r->factor);
    for (int plane = 1; plane < 3; ++plane)
        reduce(picture->data[plane] + std::ptrdiff_t(from / 2) * picture->linesize[plane], picture->linesize[plane],
               out->data[plane] + std::ptrdiff_t(from / group) * out->linesize[plane], out->linesize[plane],
               r->width / group, rows / group);
    r->rowsDone = end;
}

} // namespace pellumar
