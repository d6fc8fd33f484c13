// Pictures halved or quartered by their codec band by band, as the rows are
// decoded: the reduced picture must be what reducing the finished picture
// gives, to the byte, or there must be none (a concealed error, slices
// decoded side by side, a picture changed or cropped after, a size not asked
// for).
#include "engine/media/frameformat.h"
#include "engine/media/framepool.h"
#include "media_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

using namespace pellumar;

namespace {

// Owns the container and the codec. Both free functions accept a null pointer, so an input that
// was only partly opened can be destroyed as well.
struct Input {
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    ~Input()
    {
        avcodec_free_context(&codec);
        avformat_close_input(&container);
    }
};

// Opens the file's video stream on threads threads of the kind given,
// decoding into pool (when one is given) with the stream's pictures asked for
// reduced by factor.
std::unique_ptr<Input> openInput(const std::string& file, DecodedFramePool* pool, int threads,
                                 int threadType = FF_THREAD_FRAME | FF_THREAD_SLICE, int factor = 2)
{
    // Each early return below destroys this object and with it whatever was opened up to that
    // point.
    auto in = std::make_unique<Input>();
    const std::string path = mediatest::mediaPath(file);
    if (avformat_open_input(&in->container, path.c_str(), nullptr, nullptr) < 0
        || avformat_find_stream_info(in->container, nullptr) < 0)
        return nullptr;
    in->stream = av_find_best_stream(in->container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (in->stream < 0)
        return nullptr;
    const AVCodecParameters* par = in->container->streams[in->stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    in->codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(in->codec, par);
    // Threads are set up when the codec is opened, so their count and kind must be set before
    // avcodec_open2.
    in->codec->thread_count = threads;
    in->codec->thread_type = threadType;
    if (pool) {
        // Attached before opening, so that the first picture is already decoded into the pool. The
        // pool must outlive the codec; the tests see to that by declaring it before the input.
        pool->attach(in->codec);
        pool->reduceBands(par->width, par->height, factor);
    }
    if (avcodec_open2(in->codec, decoder, nullptr) < 0)
        return nullptr;
    return in;
}

// Every picture of the input, in order, through take; the count.
int decodeAll(Input& in, const std::function<void(AVFrame*)>& take)
{
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int count = 0;
    // Takes out all pictures that are ready, so the decoder has room for the next packet. The
    // frame is only lent to take and is emptied right after; a caller that wants to keep the
    // picture has to clone it.
    auto drain = [&] {
        while (avcodec_receive_frame(in.codec, frame) == 0) {
            take(frame);
            ++count;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(in.container, packet) >= 0) {
        // A packet the decoder refuses is skipped and reading goes on, as a damaged stream may
        // hold some.
        if (packet->stream_index == in.stream && avcodec_send_packet(in.codec, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    // A null packet marks the end and makes the decoder give out the pictures it still holds for
    // reordering or in its frame threads.
    avcodec_send_packet(in.codec, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    return count;
}

// Compares just the visible width of each row, since the pitches may differ and the padding bytes
// mean nothing. The offset is widened first so that a large plane cannot overflow int.
bool samePlane(const std::uint8_t* a, int pitchA, const std::uint8_t* b, int pitchB, int width, int height)
{
    for (int y = 0; y < height; ++y)
        if (std::memcmp(a + std::ptrdiff_t(y) * pitchA, b + std::ptrdiff_t(y) * pitchB, width) != 0)
            return false;
    return true;
}

// Whether reduced holds the picture reduced each way as the mapper reduces it.
bool reductionOf(const AVFrame* picture, const AVFrame* reduced)
{
    // The maximum avoids a division by zero. The division rounds down, so the products are checked
    // too: a width of 641 against 320 gives 2, but 320 times 2 is not 641.
    const int factor = picture->width / std::max(reduced->width, 1);
    if ((factor != 2 && factor != 4) || reduced->width * factor != picture->width
        || reduced->height * factor != picture->height)
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        // The two chroma planes have half the width and half the height of the luma plane.
        const int shift = plane == 0 ? 0 : 1;
        const int w = reduced->width >> shift, h = reduced->height >> shift;
        // Packed without padding, so the pitch passed on for it is simply its width.
        std::vector<std::uint8_t> mine(std::size_t(w) * h);
        (factor == 2 ? halvePlane : quarterPlane)(picture->data[plane], picture->linesize[plane], mine.data(), w, w,
                                                  h);
        if (!samePlane(mine.data(), w, reduced->data[plane], reduced->linesize[plane], w, h))
            return false;
    }
    return true;
}

// Meant for pictures of three planes with chroma halved both ways; the formats are compared with
// each other, not against a list.
bool samePicture(const AVFrame* a, const AVFrame* b)
{
    if (a->format != b->format || a->width != b->width || a->height != b->height)
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        if (!samePlane(a->data[plane], a->linesize[plane], b->data[plane], b->linesize[plane], a->width >> shift,
                       a->height >> shift))
            return false;
    }
    return true;
}

} // namespace

TEST(BandReductions, EveryPictureComesReducedByItsCodecAsReducingTheFinishedPictureGives)
{
    struct Case {
        const char* file;
        int threads;
        int factor;
        const char* what;
    };
    const Case cases[] = {
        {"bands.mp4", 1, 2, "halved: B-frames, rows cropped from the last macroblock row, one thread"},
        {"bands.mp4", 3, 2, "halved: B-frames, rows cropped, frame threads"},
        {"interlaced.mkv", 2, 2, "halved: interlaced macroblock pairs, frame threads"},
        // Bands after deblocking start four rows before a macroblock row: a
        // quartered chroma row takes the rows of two bands.
        {"bands.mp4", 1, 4, "quartered: B-frames, rows cropped, one thread"},
        {"bands.mp4", 3, 4, "quartered: frame threads"},
        {"interlaced.mkv", 2, 4, "quartered: interlaced macroblock pairs, frame threads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the inputs, so it is destroyed after the codec that decodes into it.
        DecodedFramePool pool;
        auto banded = openInput(c.file, &pool, c.threads, FF_THREAD_FRAME | FF_THREAD_SLICE, c.factor);
        auto plain = openInput(c.file, nullptr, 1);
        ASSERT_TRUE(banded && plain);
        // The same pictures decoded without bands, to compare with.
        std::vector<AVFrame*> reference;
        // A clone is a new reference to the same buffers, so the pixels stay valid once decodeAll
        // has emptied its own frame.
        decodeAll(*plain, [&](AVFrame* f) { reference.push_back(av_frame_clone(f)); });
        int index = 0, reducedPictures = 0, unlike = 0;
        const int count = decodeAll(*banded, [&](AVFrame* f) {
            // A failure leaves just this callback, not the test. Decoding goes on, and the
            // comparison of the counts below fails as well.
            ASSERT_LT(index, int(reference.size()));
            // Handing on rows during decoding must not alter the full picture either.
            EXPECT_TRUE(samePicture(f, reference[index])) << "picture " << index << " decoded otherwise with bands";
            if (const AVFrame* reduced = decodedReduced(f)) {
                ++reducedPictures;
                EXPECT_EQ(reduced->width * c.factor, f->width);
                unlike += reductionOf(f, reduced) ? 0 : 1;
            }
            ++index;
        });
        // Without a lower bound, a file that gave no pictures would pass all the checks that
        // follow.
        EXPECT_GT(count, 20);
        EXPECT_EQ(count, int(reference.size()));
        EXPECT_EQ(reducedPictures, count) << "every picture of a clean stream comes reduced";
        EXPECT_EQ(unlike, 0);
        for (AVFrame*& f : reference)
            av_frame_free(&f);
    }
}

TEST(BandReductions, NoneWhereTheyCouldBeWrongOrWereNotAskedFor)
{
    {
        SCOPED_TRACE("a stream with damaged bytes: the pictures concealed have none");
        DecodedFramePool pool;
        auto in = openInput("bands-damaged.h264", &pool, 2);
        ASSERT_TRUE(in);
        int halved = 0, unlike = 0;
        const int count = decodeAll(*in, [&](AVFrame* f) {
            // A missing reduction is fine here, but one that is present must still match the
            // finished picture.
            if (const AVFrame* reduced = decodedReduced(f)) {
                ++halved;
                unlike += reductionOf(f, reduced) ? 0 : 1;
            }
        });
        EXPECT_GT(count, 20);
        // At least one picture must come without a reduction, otherwise the damage was never met
        // and the case shows nothing.
        EXPECT_LT(halved, count) << "the damage left every picture whole";
        EXPECT_EQ(unlike, 0) << "a reduction of a picture changed after its rows were handed on";
    }
    {
        SCOPED_TRACE("slices decoded side by side");
        DecodedFramePool pool;
        auto in = openInput("bands-slices.mp4", &pool, 4, FF_THREAD_SLICE);
        ASSERT_TRUE(in);
        // The codec may settle for fewer kinds of threading than asked for. Without slice threads
        // in use, this part would not test what it claims.
        ASSERT_TRUE(in->codec->active_thread_type & FF_THREAD_SLICE);
        int halved = 0;
        EXPECT_GT(decodeAll(*in, [&](AVFrame* f) { halved += decodedReduced(f) ? 1 : 0; }), 20);
        EXPECT_EQ(halved, 0);
    }
    {
        SCOPED_TRACE("another size asked for, then none");
        DecodedFramePool pool;
        auto in = openInput("bands.mp4", &pool, 2);
        ASSERT_TRUE(in);
        // Replaces the size that openInput asked for with one the stream does not have, so its
        // pictures no longer qualify.
        pool.reduceBands(1280, 720, 2);
        int halved = 0, seen = 0;
        decodeAll(*in, [&](AVFrame* f) {
            // The pictures begun before the change may still come halved.
            if (++seen > 8)
                halved += decodedReduced(f) ? 1 : 0;
        });
        EXPECT_EQ(halved, 0);
        // Opening again asks the pool for the stream's own size once more, so it is the call with
        // 0 by 0 below that turns the reductions off.
        auto again = openInput("bands.mp4", &pool, 2);
        ASSERT_TRUE(again);
        pool.reduceBands(0, 0, 2);
        // Restarted so that the first 8 pictures of this input are passed over too; halved can run
        // on, as it must stay 0 throughout.
        seen = 0;
        decodeAll(*again, [&](AVFrame* f) {
            if (++seen > 8)
                halved += decodedReduced(f) ? 1 : 0;
        });
        EXPECT_EQ(halved, 0);
    }
    {
        SCOPED_TRACE("a picture cropped after decoding, and its plain copy");
        DecodedFramePool pool;
        auto in = openInput("bands.mp4", &pool, 1);
        ASSERT_TRUE(in);
        int checked = 0;
        decodeAll(*in, [&](AVFrame* f) {
            // One picture is enough; the others are just counted.
            if (checked++ > 0)
                return;
            AVFrame* copy = av_frame_clone(f);
            EXPECT_NE(decodedReduced(copy), nullptr) << "a reference to the same picture keeps its reduction";
            // Cropping moves the plane pointers and lowers the height by 8 without copying pixels.
            // The clone still carries the reduction of the uncropped picture, which must no longer
            // be offered for it.
            copy->crop_top = 4;
            copy->crop_bottom = 4;
            ASSERT_EQ(av_frame_apply_cropping(copy, 0), 0);
            EXPECT_EQ(decodedReduced(copy), nullptr);
            av_frame_free(&copy);
        });
        EXPECT_GT(checked, 0);
    }
}

// The mapper takes the codec's reduction where it is of the drawn size, and
// hands on what it would have made by reducing the picture itself; a
// reduction of another size (quartered, drawn at half) is left.
TEST(BandReductions, TheMapperTakesTheCodecsReductionAndHandsOnWhatItWouldHaveMade)
{
    // With 2 and 2 or 4 and 4 the codec's reduction has the drawn size and is taken. With 4 and 2
    // it is too small, so the mapper has to halve the full picture itself.
    struct Case {
        int asked, drawnAt;
    };
    for (const Case c : {Case{2, 2}, Case{4, 4}, Case{4, 2}})
        for (const bool convertAtCopy : {false, true}) {
            SCOPED_TRACE("reduced by " + std::to_string(c.asked) + ", drawn at 1/" + std::to_string(c.drawnAt) + ", "
                         + (convertAtCopy ? "planes handed on for the copy" : "converted to BGRA"));
            DecodedFramePool pool;
            auto in = openInput("bands.mp4", &pool, 2, FF_THREAD_FRAME | FF_THREAD_SLICE, c.asked);
            ASSERT_TRUE(in);
            // Two mappers, so that the counts of pictures taken from the codec stay apart and can
            // be checked at the end.
            VideoFrameMapper banded, plain;
            const DrawnSize drawn{in->codec->width / c.drawnAt, in->codec->height / c.drawnAt, false, convertAtCopy};
            const bool taken = c.asked == c.drawnAt;
            int unlike = 0;
            const int count = decodeAll(*in, [&](AVFrame* f) {
                // Map changes the frame it is given, so each mapper gets a reference of its own to
                // the same picture.
                AVFrame* mine = av_frame_clone(f);
                // The same picture without the codec's reduction: the mapper reduces it itself.
                AVFrame* theirs = av_frame_clone(f);
                // The codec's reduction hangs on this reference. Dropping it affects this clone
                // alone; the other one keeps its own.
                av_buffer_unref(&theirs->opaque_ref);
                ASSERT_TRUE(banded.Map(mine, drawn));
                EXPECT_EQ(banded.lastPicture().bandReduced, taken);
                // Tells by how much the picture was reduced for drawing, so it is 2 in the third
                // case although the codec was asked for 4.
                EXPECT_EQ(banded.lastPicture().bandFactor, c.drawnAt);
                ASSERT_TRUE(plain.Map(theirs, drawn));
                EXPECT_FALSE(plain.lastPicture().bandReduced);
                // Planes handed on for the copy are compared as three planes. Converted pictures
                // have a single plane of 4 bytes a pixel, hence 4 times the width.
                const bool same = convertAtCopy ? samePicture(mine, theirs)
                                                : mine->format == AV_PIX_FMT_BGRA && theirs->format == AV_PIX_FMT_BGRA
                                                      && samePlane(mine->data[0], mine->linesize[0], theirs->data[0],
                                                                   theirs->linesize[0], 4 * mine->width, mine->height);
                unlike += same ? 0 : 1;
                EXPECT_EQ(mine->opaque_ref, nullptr) << "what is handed on keeps the codec's record alive";
                av_frame_free(&mine);
                av_frame_free(&theirs);
            });
            EXPECT_GT(count, 20);
            EXPECT_EQ(unlike, 0);
            // Either the reduction was taken for every picture or for none; a mixture would mean
            // that the mapper fell back now and then.
            EXPECT_EQ(banded.bandReducedPictures(), taken ? count : 0);
            EXPECT_EQ(plain.bandReducedPictures(), 0);
        }
}
