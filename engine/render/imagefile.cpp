/*
 * Turns a top-down BGRA picture in memory into an image file. One entry point checks the input and
 * picks a path by type: BMP bytes are put together by hand, while JPEG and PNG convert the pixels
 * into an FFmpeg frame and collect the encoder's packets. Both paths build the complete file in
 * memory and write it in one go, so a failed encoding never touches the file at the path. No state
 * is kept between calls.
 */
#include "engine/render/imagefile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace pellumar {

namespace {

// Appends the low byte first whatever the machine's own byte order is, as BMP fields require:
// 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    // The low half goes first, which keeps all four bytes in little-endian order: 54 becomes 36 00
    // 00 00.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Replaces whatever file is at the path. A write that fails midway leaves the partial file there
// and returns false.
bool writeAll(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // Closing flushes the last buffered bytes and can fail where fwrite did not, as on a full
    // disk, so its result counts too. It stands first in the expression so that the file is closed
    // even after a short write.
    return std::fclose(f) == 0 && ok;
}

// Writes 24 bits a pixel; the alpha byte is dropped.
bool writeBmp(const std::string& path, const std::uint8_t* bgra, int w, int h, int pitch)
{
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(w) * 3;
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes and a stride of
    // 16. With 3 rows that makes 48 image bytes and a file of 102.
    const std::uint32_t stride = (rowBytes + 3) & ~3u;
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(h);
    std::vector<std::uint8_t> b;
    b.reserve(54 + imageBytes);
    b.push_back('B');
    b.push_back('M');
    put32(b, 54 + imageBytes);
    put32(b, 0);
    // The pixels start after the 14-byte file header and the 40-byte info header, so the same 54
    // is part of the file size.
    put32(b, 54);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
    put32(b, static_cast<std::uint32_t>(h));
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, imageBytes);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    // A positive height in the header means that the bottom row is stored first, hence the loop
    // from the last row up. The bytes are already in BMP's blue, green, red order.
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
            b.push_back(row[x * 4]);
            b.push_back(row[x * 4 + 1]);
            b.push_back(row[x * 4 + 2]);
        }
        for (std::uint32_t p = rowBytes; p < stride; ++p)
            b.push_back(0);
    }
    return writeAll(path, b.data(), b.size());
}

// Encodes one picture with FFmpeg. It returns false when the build has no such encoder or when a
// step fails.
bool encode(const std::string& path, AVCodecID id, const std::uint8_t* bgra, int w, int h, int pitch)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec)
        return false;
    // The owners free context, frame and packet on every return path. FFmpeg's free functions take
    // the address of the pointer, which is why they are wrapped.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                    [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!ctx || !frame || !packet)
        return false;
    const bool jpeg = id == AV_CODEC_ID_MJPEG;
    ctx->width = w;
    ctx->height = h;
    // The encoder needs a time base to open, though a single picture has no timing.
    ctx->time_base = AVRational{1, 25};
    ctx->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_RGBA;
    if (jpeg) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        // Asks for a fixed quantiser of 3, given in FFmpeg's lambda units; a smaller value means a
        // finer picture and a larger file.
        ctx->global_quality = FF_QP2LAMBDA * 3;
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return false;
    frame->width = w;
    frame->height = h;
    frame->format = ctx->pix_fmt;
    // Size and format have to be set before this call, which chooses the line sizes from them.
    // Those may exceed the width, so the loops below step by linesize.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    if (jpeg) {
        // Full-range BT.601 for JPEG.
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * pitch;
            std::uint8_t* Y = frame->data[0] + static_cast<std::size_t>(y) * frame->linesize[0];
            for (int x = 0; x < w; ++x) {
                const int b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2];
                // The weights add up to 256, so white stays 255: (255 * 256 + 128) >> 8. The added
                // 128 rounds to nearest.
                Y[x] = static_cast<std::uint8_t>(std::clamp((77 * r + 150 * g + 29 * b + 128) >> 8, 0, 255));
            }
        }
        // One chroma sample stands for a block of 2 x 2 pixels and is taken from its top-left
        // pixel, not averaged. Odd sizes round up: 5 rows give 3 chroma rows, read from rows 0, 2
        // and 4.
        for (int y = 0; y < (h + 1) / 2; ++y) {
            std::uint8_t* U = frame->data[1] + static_cast<std::size_t>(y) * frame->linesize[1];
            std::uint8_t* V = frame->data[2] + static_cast<std::size_t>(y) * frame->linesize[2];
            const std::uint8_t* row = bgra + static_cast<std::size_t>(std::min(2 * y, h - 1)) * pitch;
            for (int x = 0; x < (w + 1) / 2; ++x) {
                const std::uint8_t* p = row + std::min(2 * x, w - 1) * 4;
                const int b = p[0], g = p[1], r = p[2];
                // Each set of weights adds up to 0, so greys land on 128. Pure blue reaches 32768
                // >> 8 = 128, plus 128 = 256, which the clamp brings back to 255.
                U[x] = static_cast<std::uint8_t>(std::clamp(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128, 0, 255));
                V[x] = static_cast<std::uint8_t>(std::clamp(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128, 0, 255));
            }
        }
    } else {
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * pitch;
            std::uint8_t* out = frame->data[0] + static_cast<std::size_t>(y) * frame->linesize[0];
            for (int x = 0; x < w; ++x) {
                // Swaps blue and red to turn BGRA into RGBA; alpha is kept.
                out[x * 4] = row[x * 4 + 2];
                out[x * 4 + 1] = row[x * 4 + 1];
                out[x * 4 + 2] = row[x * 4];
                out[x * 4 + 3] = row[x * 4 + 3];
            }
        }
    }
    // The null frame tells the encoder that no more input follows, so that it hands out everything
    // it still holds.
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0)
        return false;
    std::vector<std::uint8_t> data;
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
        data.insert(data.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    // No output counts as a failure, and then no empty file is written.
    return !data.empty() && writeAll(path, data.data(), data.size());
}

} // namespace

bool writeImageFile(const std::string& path, ImageFileType type, const std::uint8_t* bgra, int width, int height,
                    int pitch)
{
    if (!bgra || width < 1 || height < 1)
        return false;
    switch (type) {
    case ImageFileType::Bmp: return writeBmp(path, bgra, width, height, pitch);
    case ImageFileType::Jpeg: return encode(path, AV_CODEC_ID_MJPEG, bgra, width, height, pitch);
    case ImageFileType::Png: return encode(path, AV_CODEC_ID_PNG, bgra, width, height, pitch);
    }
    // Reached only with a value outside the enumeration.
    return false;
}

} // namespace pellumar
