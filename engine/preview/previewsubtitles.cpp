#include "engine/preview/previewsubtitles.h"

#include "engine/base/threadname.h"
#include "engine/media/sample.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace pellumar {

namespace {

// The subtitles waiting to be shown (the queue's capacity).
constexpr std::size_t kMaxWaitingSubtitles = 16;
// How long a text event without an end stays up: until later ones cover it.
constexpr long long kOpenEndedSubtitleMs = 24LL * 3600 * 1000;

void assMessage(int level, const char* format, va_list args, void*)
{
    // libass speaks a great deal at its higher levels; its errors and
    // warnings go to FFmpeg's log with the player's other messages.
    if (level > 2)
        return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    av_log(nullptr, level <= 1 ? AV_LOG_ERROR : AV_LOG_WARNING, "libass: %s\n", line);
}

// Lays one of libass's single-colour alpha pictures over BGRA rows.
void blendAssImage(const ASS_Image* image, SubtitleOverlay& out)
{
    const unsigned opacity = 255u - (image->color & 0xFFu);
    const unsigned r = (image->color >> 24) & 0xFFu, g = (image->color >> 16) & 0xFFu, b = (image->color >> 8) & 0xFFu;
    for (int y = 0; y < image->h; ++y) {
        const int ty = image->dst_y + y;
        if (ty < 0 || ty >= out.height)
            continue;
        const unsigned char* src = image->bitmap + static_cast<std::ptrdiff_t>(y) * image->stride;
        for (int x = 0; x < image->w; ++x) {
            const int tx = image->dst_x + x;
            if (tx < 0 || tx >= out.width)
                continue;
            const unsigned a = (src[x] * opacity + 127) / 255;
            if (a == 0)
                continue;
            std::uint8_t* d = &out.bgra[(static_cast<std::size_t>(ty) * out.width + tx) * 4];
            const unsigned da = d[3];
            // Source over destination, neither premultiplied.
            const unsigned outA = a + (da * (255 - a) + 127) / 255;
            auto mix = [&](unsigned s, unsigned dc) {
                return static_cast<std::uint8_t>((s * a * 255 + dc * da * (255 - a) + outA * 127) / (outA * 255));
            };
            d[0] = mix(b, d[0]);
            d[1] = mix(g, d[1]);
            d[2] = mix(r, d[2]);
            d[3] = static_cast<std::uint8_t>(outA);
        }
    }
}

} // namespace

PreviewSubtitles::~PreviewSubtitles()
{
    close();
}

bool PreviewSubtitles::open(AVFormatContext* container, int streamIndex, Queue* packets, int videoWidth,
                            int videoHeight, std::int64_t videoStartUs)
{
    if (codec_ || !container || !packets || streamIndex < 0 ||
        streamIndex >= static_cast<int>(container->nb_streams))
        return false;
    AVStream* stream = container->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        av_log(nullptr, AV_LOG_WARNING, "No codec could be found with id %d\n", stream->codecpar->codec_id);
        return false;
    }
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    if (!codec)
        return false;
    if (avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
        (codec->pkt_timebase = stream->time_base, avcodec_open2(codec, decoder, nullptr) < 0)) {
        av_log(nullptr, AV_LOG_WARNING, "The subtitle stream %d cannot be decoded\n", streamIndex);
        avcodec_free_context(&codec);
        return false;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id);
    text_ = !(descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB));
    canvasWidth_ = codec->width > 0 ? codec->width : videoWidth;
    canvasHeight_ = codec->height > 0 ? codec->height : videoHeight;
    startOffset_ = static_cast<double>(videoStartUs) / AV_TIME_BASE;
    codec_ = codec;
    if (text_ && !openText(videoWidth, videoHeight)) {
        close();
        return false;
    }
    if (!text_ && (canvasWidth_ <= 0 || canvasHeight_ <= 0)) {
        av_log(nullptr, AV_LOG_WARNING, "The picture subtitles have no size to be placed on\n");
        close();
        return false;
    }
    packets_ = packets;
    {
        std::lock_guard lock(mutex_);
        closing_ = false;
        serial_ = 0;
        awaitingSeek_ = false;
    }
    thread_ = std::thread([this] { decodeThread(); });
    return true;
}

bool PreviewSubtitles::openText(int videoWidth, int videoHeight)
{
    assLibrary_ = ass_library_init();
    if (!assLibrary_)
        return false;
    ass_set_message_cb(assLibrary_, assMessage, nullptr);
    assRenderer_ = ass_renderer_init(assLibrary_);
    if (!assRenderer_) {
        av_log(nullptr, AV_LOG_WARNING, "The text subtitles cannot be laid out (libass)\n");
        return false;
    }
    // The system's fonts through fontconfig; "sans-serif" where a style names
    // a font the system lacks.
    ass_set_fonts(assRenderer_, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    if (videoWidth > 0 && videoHeight > 0)
        ass_set_storage_size(assRenderer_, videoWidth, videoHeight);
    return true;
}

void PreviewSubtitles::close()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    room_.notify_all();
    if (packets_)
        packets_->Abort();
    if (thread_.joinable())
        thread_.join();
    packets_ = nullptr;
    for (Entry& e : entries_)
        release(e);
    entries_.clear();
    if (assTrack_)
        ass_free_track(assTrack_);
    assTrack_ = nullptr;
    if (assRenderer_)
        ass_renderer_done(assRenderer_);
    assRenderer_ = nullptr;
    if (assLibrary_)
        ass_library_done(assLibrary_);
    assLibrary_ = nullptr;
    avcodec_free_context(&codec_);
    shownId_ = 0;
    shownAny_ = false;
    knownEvents_.clear();
    nextReadOrder_ = 0;
    lastWidth_ = lastHeight_ = 0;
}

void PreviewSubtitles::release(Entry& entry)
{
    if (entry.subtitle) {
        avsubtitle_free(entry.subtitle);
        delete entry.subtitle;
    }
    entry.subtitle = nullptr;
}

void PreviewSubtitles::seekRequested(int serial)
{
    std::lock_guard lock(mutex_);
    serial_ = serial;
    awaitingSeek_ = true;
    // What waits belongs to the stretch left behind; the play thread drops it.
    room_.notify_all();
}

bool PreviewSubtitles::push(Entry entry)
{
    std::unique_lock lock(mutex_);
    // A picture subtitle of a stretch that a seek has left is dropped; text
    // events are kept whatever stretch they come in (see textOverlay).
    auto stale = [&] { return !text_ && (awaitingSeek_ || entry.serial != serial_); };
    room_.wait(lock, [&] { return closing_ || stale() || entries_.size() < kMaxWaitingSubtitles; });
    if (closing_ || stale()) {
        release(entry);
        return !closing_;
    }
    entry.id = nextId_++;
    entries_.push_back(entry);
    return true;
}

void PreviewSubtitles::decodeThread()
{
    setCurrentThreadName("decoder");
    AVPacket* drain = av_packet_alloc();
    for (;;) {
        Sample* sample = packets_->Get();
        if (!sample)
            break;
        AVPacket* packet = nullptr;
        if (sample->end) {
            // An empty packet makes a decoder that holds a subtitle back give it.
            packet = drain;
        } else if (!sample->packet) {
            avcodec_flush_buffers(codec_);
            std::lock_guard lock(mutex_);
            if (sample->flush)
                awaitingSeek_ = false;
            else if (sample->discontinuity && !awaitingSeek_)
                ++serial_; // the reader started the input over: the next stretch
            delete sample;
            continue;
        } else {
            packet = sample->packet;
        }
        int serial = 0;
        {
            std::lock_guard lock(mutex_);
            if (awaitingSeek_ && !text_) {
                delete sample;
                continue;
            }
            serial = serial_;
        }
        bool closing = false;
        for (int pass = 0; pass < (sample->end ? 16 : 1) && !closing; ++pass) {
            auto* subtitle = new AVSubtitle{};
            int got = 0;
            const int ret = avcodec_decode_subtitle2(codec_, subtitle, &got, packet);
            if (ret < 0 || !got) {
                delete subtitle;
                break;
            }
            ++decoded_;
            Entry e;
            e.subtitle = subtitle;
            e.serial = serial;
            const double base =
                subtitle->pts != AV_NOPTS_VALUE ? static_cast<double>(subtitle->pts) / AV_TIME_BASE - startOffset_ : 0.0;
            e.start = base + subtitle->start_display_time / 1000.0;
            // No end, or one the stream does not know: until the next one.
            e.end = subtitle->end_display_time > subtitle->start_display_time && subtitle->end_display_time != UINT32_MAX
                        ? base + subtitle->end_display_time / 1000.0
                        : e.start;
            closing = !push(e);
        }
        delete sample;
        if (closing)
            break;
    }
    av_packet_free(&drain);
}

bool PreviewSubtitles::overlay(int pictureSerial, double pictureTime, int targetWidth, int targetHeight,
                               SubtitleOverlay& out)
{
    if (!codec_)
        return false;
    return text_ ? textOverlay(pictureSerial, pictureTime, targetWidth, targetHeight, out)
                 : bitmapOverlay(pictureSerial, pictureTime, out);
}

bool PreviewSubtitles::bitmapOverlay(int pictureSerial, double pictureTime, SubtitleOverlay& out)
{
    std::lock_guard lock(mutex_);
    // The oldest goes once its own end has passed, or the next one's start:
    // a picture subtitle stays until another replaces it.
    while (!entries_.empty()) {
        Entry& front = entries_.front();
        bool drop = front.serial < pictureSerial;
        if (!drop && front.serial == pictureSerial) {
            if (front.end > front.start && pictureTime > front.end)
                drop = true;
            else if (entries_.size() > 1 && entries_[1].serial == pictureSerial && pictureTime >= entries_[1].start)
                drop = true;
        }
        if (!drop)
            break;
        release(front);
        entries_.pop_front();
        room_.notify_all();
    }
    const Entry* shown = !entries_.empty() && entries_.front().serial == pictureSerial &&
                                 pictureTime >= entries_.front().start
                             ? &entries_.front()
                             : nullptr;
    const std::uint64_t id = shown ? shown->id : 0;
    if (id == shownId_)
        return false;
    shownId_ = id;
    out = SubtitleOverlay{};
    bool any = false;
    if (shown) {
        out.width = canvasWidth_;
        out.height = canvasHeight_;
        out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
        for (unsigned i = 0; i < shown->subtitle->num_rects; ++i) {
            const AVSubtitleRect* r = shown->subtitle->rects[i];
            if (r->type != SUBTITLE_BITMAP || !r->data[0] || !r->data[1])
                continue;
            // Clipped to the canvas; each index is looked up in the rectangle's
            // palette of ARGB words (BGRA bytes in memory).
            const auto* palette = reinterpret_cast<const std::uint32_t*>(r->data[1]);
            for (int y = std::max(0, -r->y); y < r->h && r->y + y < out.height; ++y) {
                const std::uint8_t* row = r->data[0] + static_cast<std::ptrdiff_t>(y) * r->linesize[0];
                for (int x = std::max(0, -r->x); x < r->w && r->x + x < out.width; ++x) {
                    const std::uint8_t index = row[x];
                    const std::uint32_t argb = index < r->nb_colors ? palette[index] : 0;
                    std::uint8_t* d = &out.bgra[(static_cast<std::size_t>(r->y + y) * out.width + r->x + x) * 4];
                    d[0] = static_cast<std::uint8_t>(argb);
                    d[1] = static_cast<std::uint8_t>(argb >> 8);
                    d[2] = static_cast<std::uint8_t>(argb >> 16);
                    d[3] = static_cast<std::uint8_t>(argb >> 24);
                    any = any || d[3] != 0;
                }
            }
        }
    }
    if (!any)
        out = SubtitleOverlay{};
    const bool changed = any || shownAny_;
    shownAny_ = any;
    return changed;
}

bool PreviewSubtitles::textOverlay(int, double pictureTime, int targetWidth, int targetHeight, SubtitleOverlay& out)
{
    if (targetWidth <= 0 || targetHeight <= 0)
        return false;
    bool added = false;
    if (!assTrack_) {
        assTrack_ = ass_new_track(assLibrary_);
        if (!assTrack_)
            return false;
        if (codec_->subtitle_header && codec_->subtitle_header_size > 0)
            ass_process_codec_private(assTrack_, reinterpret_cast<char*>(codec_->subtitle_header),
                                      codec_->subtitle_header_size);
        added = true;
    }
    {
        // Every event goes to the one track of the file at once, whatever
        // stretch of play it was read in: libass shows each at its own times
        // (side by side where they overlap), so an event read once shows again
        // after a loop or a seek back, even one that began before the place the
        // seek landed on. An event read again is known by its times and line;
        // each new one gets a read order of its own (the decoder counts anew
        // after every seek, and libass would take a repeated count for a
        // repeated event).
        std::lock_guard lock(mutex_);
        while (!entries_.empty()) {
            Entry& e = entries_.front();
            const long long startMs = std::llround(e.start * 1000.0);
            const long long durationMs = e.end > e.start ? std::llround((e.end - e.start) * 1000.0) : kOpenEndedSubtitleMs;
            for (unsigned i = 0; i < e.subtitle->num_rects; ++i) {
                const AVSubtitleRect* r = e.subtitle->rects[i];
                if (!r->ass || !*r->ass)
                    continue;
                // "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"
                const char* rest = std::strchr(r->ass, ',');
                if (!rest)
                    continue;
                ++rest;
                std::string key = std::to_string(startMs) + ',' + std::to_string(durationMs) + ',' + rest;
                if (!knownEvents_.insert(std::move(key)).second)
                    continue;
                const std::string chunk = std::to_string(nextReadOrder_++) + ',' + rest;
                ass_process_chunk(assTrack_, const_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), startMs,
                                  durationMs);
                added = true;
            }
            release(e);
            entries_.pop_front();
            room_.notify_all();
        }
    }
    const bool resized = targetWidth != lastWidth_ || targetHeight != lastHeight_;
    if (resized) {
        ass_set_frame_size(assRenderer_, targetWidth, targetHeight);
        lastWidth_ = targetWidth;
        lastHeight_ = targetHeight;
    }
    if (std::isnan(pictureTime))
        return false;
    int change = 0;
    ASS_Image* images = ass_render_frame(assRenderer_, assTrack_, std::llround(pictureTime * 1000.0), &change);
    if (!change && !resized && !added)
        return false;
    out = SubtitleOverlay{};
    if (!images) {
        const bool changed = shownAny_;
        shownAny_ = false;
        return changed;
    }
    out.width = targetWidth;
    out.height = targetHeight;
    out.bgra.assign(static_cast<std::size_t>(targetWidth) * targetHeight * 4, 0);
    for (const ASS_Image* image = images; image; image = image->next)
        blendAssImage(image, out);
    shownAny_ = true;
    return true;
}

} // namespace pellumar
