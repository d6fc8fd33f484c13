#pragma once
// The H.264 encoder of a sender: BGRX pictures in, H.264 packets out.
//
// Two forms: the low-latency one (libx264, 4:2:0, no B-frames, no
// look-ahead; the picture is converted from BGRX with swscale) and the
// lossless one (libx264rgb at qp 0, fed the BGRX bytes as they stand, so the
// colours arrive exact). Packets come out at once for every picture: nothing
// is held back between calls.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SwsContext;

namespace netvideo {

struct PacketDeleter
{
    void operator()(AVPacket* packet) const;
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

class Encoder
{
public:
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // True when FFmpeg has the encoder the form needs; otherwise error tells which is missing.
    static bool available(bool lossless, std::string& error);
    // An encoder for pictures of width x height at frameRate (frames per
    // second); null with the reason in error when it cannot be opened. The
    // low-latency form needs an even size: an odd width or height loses its
    // last column or row.
    static std::unique_ptr<Encoder> open(int width, int height, AVRational frameRate, bool lossless,
                                         std::string& error);

    // Encodes one picture of the opened size (BGRX, stride bytes a row) with
    // pts in frame periods; keyFrame forces a picture a decoder can start at.
    // Appends the packets made (time base: timeBase()); false on an encoder error.
    bool encode(const std::uint8_t* bgrx, int stride, std::int64_t pts, bool keyFrame, std::vector<PacketPtr>& out);

    // What a muxer needs to know of the stream.
    const AVCodecContext* context() const { return m_context; }
    AVRational timeBase() const { return m_context->time_base; }

private:
    Encoder() = default;
    bool drain(std::vector<PacketPtr>& out);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;       // the converted picture (low latency) or a wrapper (lossless)
    SwsContext* m_scale = nullptr;    // BGRX to 4:2:0, low latency only
    bool m_lossless = false;
};

}  // namespace netvideo
