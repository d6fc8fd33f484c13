// The decoded-picture pool as a codec's buffer source: buffers are laid out
// for the codec that asks, so a codec that rounds the picture to more rows
// than the one before never decodes into buffers too small for it.
#include "engine/media/framepool.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

using namespace pellumar;

namespace {

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

CodecPtr decoderFor(AVCodecID id, DecodedFramePool& pool)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    EXPECT_NE(codec, nullptr);
    CodecPtr c(avcodec_alloc_context3(codec));
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->width = 1280;
    c->height = 720;
    pool.attach(c.get());
    return c;
}

// Asks the codec's buffer callback for a 1280 x 720 picture; the bytes
// from its first plane to the end of the buffer and the rows the codec needs.
struct Asked {
    std::size_t bytesFromFirstPlane = 0;
    int rowsNeeded = 0;
    int linesize = 0;
};

Asked ask(AVCodecContext* c)
{
    AVFrame* f = av_frame_alloc();
    f->format = c->pix_fmt;
    f->width = 1280;
    f->height = 720;
    EXPECT_EQ(c->get_buffer2(c, f, 0), 0);
    Asked a;
    a.bytesFromFirstPlane = f->buf[0]->size - static_cast<std::size_t>(f->data[0] - f->buf[0]->data);
    int w = 1280, h = 720;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(c, &w, &h, align);
    a.rowsNeeded = h;
    a.linesize = f->linesize[0];
    av_frame_free(&f);
    return a;
}

} // namespace

TEST(DecodedFramePool, EachCodecGetsBuffersForTheRowsItRoundsTo)
{
    DecodedFramePool pool;
    // MPEG-4 rounds 720 rows to 736; H.264 reads two rows more.
    CodecPtr mpeg4 = decoderFor(AV_CODEC_ID_MPEG4, pool);
    CodecPtr h264 = decoderFor(AV_CODEC_ID_H264, pool);
    const Asked first = ask(mpeg4.get());
    EXPECT_EQ(pool.poolsMade(), 1);
    ask(mpeg4.get());
    EXPECT_EQ(pool.allocations(), 1) << "a buffer let go of is handed out again";

    const Asked second = ask(h264.get());
    EXPECT_EQ(pool.poolsMade(), 2) << "the same picture size for another codec is laid out anew";
    ASSERT_GT(second.rowsNeeded, first.rowsNeeded);
    // Luma and both chroma planes of every row the codec rounds to.
    const std::size_t needed = static_cast<std::size_t>(second.linesize) * second.rowsNeeded * 3 / 2;
    EXPECT_GE(second.bytesFromFirstPlane, needed);

    ask(h264.get());
    EXPECT_EQ(pool.poolsMade(), 2);
}
