#pragma once
// One receiver's MPEG-TS muxer: H.264 packets in, transport-stream bytes out
// through a sink, flushed after every packet so nothing waits in the muxer.
// Every receiver has its own, so each stream starts with its own PAT and PMT.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace netvideo {

class TsMuxer
{
public:
    using Sink = std::function<void(const std::uint8_t* data, int size)>;

    ~TsMuxer();
    TsMuxer(const TsMuxer&) = delete;
    TsMuxer& operator=(const TsMuxer&) = delete;

    // A muxer for the encoder's stream (codec and time base); null with the
    // reason in error when FFmpeg cannot make one.
    static std::unique_ptr<TsMuxer> open(const AVCodecContext* stream, Sink sink, std::string& error);

    // Writes one packet (time base of the stream); false on a muxer error.
    bool write(const AVPacket* packet);

private:
    TsMuxer() = default;
    static int writeOut(void* opaque, std::uint8_t* data, int size);

    AVFormatContext* m_format = nullptr;
    AVRational m_sourceTimeBase{1, 1};
    Sink m_sink;
};

}  // namespace netvideo
