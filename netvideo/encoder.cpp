/*
 * Turns BGRX pictures into H.264 packets through libavcodec. open() sets up the codec, one
 * reusable frame and, for the 4:2:0 form, a swscale context. encode() fills that frame or wraps
 * the caller's bytes in it, sends it, and lets drain() collect the packets. Frame and contexts are
 * shared between calls without a lock, so calls on one encoder must not overlap.
 */
#include "netvideo/encoder.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace netvideo {

namespace {

constexpr const char* kLowLatencyEncoder = "libx264";
constexpr const char* kLosslessEncoder = "libx264rgb";

std::string averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The caller's picture is only lent for one call: its buffer frees nothing.
void keepData(void*, std::uint8_t*) {}

}  // namespace

// av_packet_free takes the address of a pointer and nulls it; here that is the parameter's own
// copy.
void PacketDeleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

// Each of these frees accepts null, so an encoder that open() gave up on halfway is destroyed the
// same way.
Encoder::~Encoder()
{
    sws_freeContext(m_scale);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

bool Encoder::available(bool lossless, std::string& error)
{
    const char* name = lossless ? kLosslessEncoder : kLowLatencyEncoder;
    if (avcodec_find_encoder_by_name(name))
        return true;
    error = std::string("FFmpeg has no ") + name + " encoder";
    return false;
}

std::unique_ptr<Encoder> Encoder::open(int width, int height, AVRational frameRate, bool lossless, std::string& error)
{
    if (!available(lossless, error))
        return nullptr;
    const AVCodec* codec = avcodec_find_encoder_by_name(lossless ? kLosslessEncoder : kLowLatencyEncoder);
    // 4:2:0 needs whole chroma samples.
    const int codedWidth = lossless ? width : width & ~1;
    // Clearing the lowest bit rounds down to even: 1365 x 768 is coded as 1364 x 768, and a width
    // of 1 becomes 0, which the next check refuses.
    const int codedHeight = lossless ? height : height & ~1;
    if (codedWidth <= 0 || codedHeight <= 0) {
        error = "the picture is too small to encode";
        return nullptr;
    }

    std::unique_ptr<Encoder> e(new Encoder);
    e->m_lossless = lossless;
    e->m_context = avcodec_alloc_context3(codec);
    e->m_frame = av_frame_alloc();
    if (!e->m_context || !e->m_frame) {
        error = "out of memory";
        return nullptr;
    }
    AVCodecContext* c = e->m_context;
    c->width = codedWidth;
    c->height = codedHeight;
    c->framerate = frameRate;
    // One tick is one frame period, so pts simply counts frames: 30000/1001 frames per second
    // gives a time base of 1001/30000.
    c->time_base = av_inv_q(frameRate);
    c->sample_aspect_ratio = AVRational{1, 1};
    c->max_b_frames = 0;
    // A key frame every two seconds; a receiver that joins asks for one at once.
    c->gop_size = std::max(1, int(std::lround(2.0 * av_q2d(frameRate))));
    c->thread_count = 0;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
    if (lossless) {
        c->pix_fmt = AV_PIX_FMT_BGR0;
        av_opt_set_int(c->priv_data, "qp", 0, 0);
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
    }
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0) {
        error = "the H.264 encoder did not open: " + averror(opened);
        return nullptr;
    }

    if (!lossless) {
        e->m_frame->format = c->pix_fmt;
        e->m_frame->width = codedWidth;
        e->m_frame->height = codedHeight;
        if (av_frame_get_buffer(e->m_frame, 0) < 0) {
            error = "out of memory";
            return nullptr;
        }
        // Source and target have the same size, so only the pixel format changes.
        e->m_scale = sws_getContext(codedWidth, codedHeight, AV_PIX_FMT_BGR0, codedWidth, codedHeight,
                                    AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!e->m_scale) {
            error = "no conversion from BGRX to 4:2:0";
            return nullptr;
        }
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range BGRX goes in and limited-range BT.709 comes out, matching the colour tags set
        // on the codec context; a mismatch would shift the colours at the receiver. The last three
        // values are neutral: brightness 0, contrast and saturation 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(e->m_scale, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    return e;
}

bool Encoder::encode(const std::uint8_t* bgrx, int stride, std::int64_t pts, bool keyFrame,
                     std::vector<PacketPtr>& out)
{
    AVFrame* f = m_frame;
    if (m_lossless) {
        // The bytes go in as they are: a frame that borrows them for this call.
        av_frame_unref(f);
        f->format = m_context->pix_fmt;
        f->width = m_context->width;
        f->height = m_context->height;
        // With a reference-counted buffer the codec can take a reference; it would copy the data
        // of a frame without one.
        f->buf[0] = av_buffer_create(const_cast<std::uint8_t*>(bgrx), stride * m_context->height, keepData, nullptr,
                                     AV_BUFFER_FLAG_READONLY);
        if (!f->buf[0])
            return false;
        f->data[0] = const_cast<std::uint8_t*>(bgrx);
        f->linesize[0] = stride;
    } else {
        // The codec may still hold a reference to the previous picture's buffer; in that case the
        // frame gets a new one instead of being overwritten.
        if (av_frame_make_writable(f) < 0)
            return false;
        const std::uint8_t* source[4] = {bgrx, nullptr, nullptr, nullptr};
        const int sourceStride[4] = {stride, 0, 0, 0};
        sws_scale(m_scale, source, sourceStride, 0, m_context->height, f->data, f->linesize);
    }
    f->pts = pts;
    // Set for every picture because the frame is reused; NONE leaves the choice of type to the
    // encoder.
    f->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const int sent = avcodec_send_frame(m_context, f);
    if (m_lossless)
        av_frame_unref(f);
    return sent >= 0 && drain(out);
}

// Receives until the encoder asks for more input (EAGAIN), which is the normal end and may come
// with no packet at all. On a real error, packets already appended stay in out.
bool Encoder::drain(std::vector<PacketPtr>& out)
{
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet)
            return false;
        const int got = avcodec_receive_packet(m_context, packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        out.push_back(std::move(packet));
    }
}

}  // namespace netvideo
