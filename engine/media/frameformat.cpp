#include "engine/media/frameformat.h"

#include "engine/base/log.h"
#include "engine/base/routines.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace pellumar {

namespace {

bool isJpegYuv(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// Colour spaces the renderer's YUV conversion knows (BT.709, or BT.601 for the rest of these).
bool drawnMatrix(int colorspace)
{
    switch (colorspace) {
    case AVCOL_SPC_RGB:
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return true;
    default:
        return false;
    }
}

// The scaler's coefficient table for a frame's colour space (BT.601 for untagged frames).
int scalerColorspace(int colorspace)
{
    switch (colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;
    }
}

const char* formatName(int format)
{
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : "unknown";
}

} // namespace

FrameLayout drawnLayout(int format, bool fullRange, int colorspace)
{
    if (format >= kPixelFormatDxt1)
        return {format, false};
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (!d || (d->flags & AV_PIX_FMT_FLAG_HWACCEL) || sws_isSupportedInput(static_cast<AVPixelFormat>(format)) <= 0)
        return {-1, false};
    if (format == AV_PIX_FMT_BGRA)
        return {AV_PIX_FMT_BGRA, false};
    const bool rgbLike = (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_ALPHA
                                      | AV_PIX_FMT_FLAG_BAYER))
                         || d->nb_components < 3 || (d->log2_chroma_w == 0 && d->log2_chroma_h == 0);
    if (rgbLike || !drawnMatrix(colorspace))
        return {AV_PIX_FMT_BGRA, true};
    const bool full = fullRange || isJpegYuv(format);
    if (format == AV_PIX_FMT_YUV420P && !full)
        return {AV_PIX_FMT_YUV420P, false};
    return {AV_PIX_FMT_YUV420P, true};
}

VideoFrameMapper::~VideoFrameMapper()
{
    sws_freeContext(scaler_);
}

void VideoFrameMapper::Reset()
{
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    scalerWidth_ = scalerHeight_ = 0;
    scalerFormat_ = scalerColorspace_ = -1;
    scalerFullRange_ = false;
    sourceFormat_ = -1;
    layout_ = FrameLayout{};
    conversions_ = 0;
    dropped_ = 0;
}

bool VideoFrameMapper::Map(AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0]) {
        ++dropped_;
        return false;
    }
    if (frame->format != sourceFormat_) {
        sourceFormat_ = frame->format;
        layout_ = drawnLayout(frame->format, frame->color_range == AVCOL_RANGE_JPEG, frame->colorspace);
        if (layout_.format < 0)
            writeLog("Video format %s cannot be shown: its pictures are dropped", formatName(frame->format));
        else if (layout_.convert)
            writeLog("Video format %s is shown as %s", formatName(frame->format), formatName(layout_.format));
    }
    if (layout_.format < 0) {
        ++dropped_;
        return false;
    }
    if (!layout_.convert)
        return true;
    if (!convert(frame)) {
        ++dropped_;
        return false;
    }
    ++conversions_;
    return true;
}

bool VideoFrameMapper::convert(AVFrame* frame)
{
    const auto source = static_cast<AVPixelFormat>(frame->format);
    const auto target = static_cast<AVPixelFormat>(layout_.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source);
    const bool yuvSource = d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER));
    const bool grey = d && d->nb_components < 3;
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || isJpegYuv(frame->format)
                           || (grey && frame->color_range != AVCOL_RANGE_MPEG);
    const int colorspace = scalerColorspace(frame->colorspace);
    if (!scaler_ || scalerWidth_ != frame->width || scalerHeight_ != frame->height || scalerFormat_ != frame->format
        || scalerColorspace_ != colorspace || scalerFullRange_ != fullRange) {
        sws_freeContext(scaler_);
        scaler_ = sws_getContext(frame->width, frame->height, source, frame->width, frame->height, target,
                                 SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!scaler_) {
            writeLog("Video format %s: no conversion to %s for %dx%d", formatName(frame->format),
                     formatName(layout_.format), frame->width, frame->height);
            scalerFormat_ = -1;
            return false;
        }
        if (yuvSource) {
            // The frame's own matrix and range; a YUV target stays in that matrix at studio range.
            const int* table = sws_getCoefficients(colorspace);
            sws_setColorspaceDetails(scaler_, table, fullRange ? 1 : 0, table, target == AV_PIX_FMT_YUV420P ? 0 : 1,
                                     0, 1 << 16, 1 << 16);
        }
        scalerWidth_ = frame->width;
        scalerHeight_ = frame->height;
        scalerFormat_ = frame->format;
        scalerColorspace_ = colorspace;
        scalerFullRange_ = fullRange;
    }
    AVFrame* out = av_frame_alloc();
    if (!out)
        return false;
    out->format = target;
    out->width = frame->width;
    out->height = frame->height;
    PictureLayout layout;
    if (!pictureLayout(target, out->width, out->height, &layout) || !buffers_.fill(out, layout)
        || av_frame_copy_props(out, frame) < 0) {
        av_frame_free(&out);
        return false;
    }
    if (sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize) != frame->height) {
        av_frame_free(&out);
        return false;
    }
    if (target == AV_PIX_FMT_YUV420P) {
        out->color_range = AVCOL_RANGE_MPEG;
        out->colorspace = frame->colorspace == AVCOL_SPC_BT709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    } else {
        out->color_range = AVCOL_RANGE_JPEG;
        out->colorspace = AVCOL_SPC_RGB;
    }
    av_frame_unref(frame);
    av_frame_move_ref(frame, out);
    av_frame_free(&out);
    return true;
}

} // namespace pellumar
