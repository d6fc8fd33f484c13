/*
 * Feeds encoded packets to FFmpeg's MPEG-TS muxer and hands the bytes it makes to a callback
 * through a custom I/O context. open() sets up the buffer, the callback and a single stream, then
 * writes the header. write() converts a packet's times and pushes the result out before it
 * returns.
 */
#include "netvideo/tsmuxer.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace netvideo {

namespace {
constexpr int kIoBufferSize = 64 * 1024;
}

TsMuxer::~TsMuxer()
{
    if (!m_format)
        return;
    // FFmpeg leaves a custom I/O context to its owner and may have replaced the buffer, so the
    // buffer is freed through pb, and before it.
    if (m_format->pb) {
        av_freep(&m_format->pb->buffer);
        avio_context_free(&m_format->pb);
    }
    avformat_free_context(m_format);
}

int TsMuxer::writeOut(void* opaque, std::uint8_t* data, int size)
{
    static_cast<TsMuxer*>(opaque)->m_sink(data, size);
    return size;
}

std::unique_ptr<TsMuxer> TsMuxer::open(const AVCodecContext* stream, Sink sink, std::string& error)
{
    std::unique_ptr<TsMuxer> m(new TsMuxer);
    m->m_sink = std::move(sink);
    m->m_sourceTimeBase = stream->time_base;
    if (avformat_alloc_output_context2(&m->m_format, nullptr, "mpegts", nullptr) < 0 || !m->m_format) {
        error = "FFmpeg has no MPEG-TS muxer";
        return nullptr;
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer)
        m->m_format->pb = avio_alloc_context(buffer, kIoBufferSize, 1, m.get(), nullptr, &TsMuxer::writeOut, nullptr);
    if (!m->m_format->pb) {
        av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    m->m_format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    AVStream* st = avformat_new_stream(m->m_format, nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, stream) < 0) {
        error = "out of memory";
        return nullptr;
    }
    st->time_base = stream->time_base;
    st->avg_frame_rate = stream->framerate;
    if (avformat_write_header(m->m_format, nullptr) < 0) {
        error = "the MPEG-TS muxer did not start";
        return nullptr;
    }
    avio_flush(m->m_format->pb);
    return m;
}

bool TsMuxer::write(const AVPacket* packet)
{
    // The caller's packet goes to other muxers too, so stream index and times are changed on a
    // clone.
    AVPacket* p = av_packet_clone(packet);
    if (!p)
        return false;
    p->stream_index = 0;
    // MPEG-TS counts in 1/90000 s: a time of 1 in a base of 1/25 becomes 3600.
    av_packet_rescale_ts(p, m_sourceTimeBase, m_format->streams[0]->time_base);
    const int written = av_write_frame(m_format, p);
    av_packet_free(&p);
    avio_flush(m_format->pb);
    return written >= 0;
}

}  // namespace netvideo
