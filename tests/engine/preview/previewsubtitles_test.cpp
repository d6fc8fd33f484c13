// The preview player draws a file's subtitles over its pictures, at their
// times and not outside them: text subtitles (SubRip, and styled SSA/ASS laid
// out by libass) and picture subtitles (DVD), in a real X11 window whose
// pixels are read back, playing with sound, looping and after a seek.
#include "engine/preview/previewcore.h"
#include "media_env.h"
#include "previewfixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace pellumar::test {
namespace {

constexpr int kWidth = 320, kHeight = 240;
// Every clip: 4 s of dark blue (0x204060) with a tone, one subtitle from 1 s to 2 s.
constexpr std::int64_t kStartMs = 1000, kEndMs = 2000;
// Pictures this close to a subtitle's start or end are not judged: the
// picture read back may be the one before or after the time read.
constexpr std::int64_t kMarginMs = 250;

int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// How a clip's subtitle looks: the pixels of its colour inside the place it
// must be drawn, and those of its colour anywhere else.
struct Look {
    std::function<bool(std::uint32_t)> colour;
    int left, top, right, bottom; // where it is drawn
    int least;                    // pixels of its colour there when it shows
};

struct Count {
    int inside = 0, outside = 0;
};

Count countLook(const Look& look, const std::vector<std::uint32_t>& pixels)
{
    Count c;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!look.colour(pixels[static_cast<std::size_t>(y) * kWidth + x]))
                continue;
            if (x >= look.left && x < look.right && y >= look.top && y < look.bottom)
                ++c.inside;
            else
                ++c.outside;
        }
    return c;
}

// A clip of dark blue with a DVD subtitle: a green box of 100 x 40 at
// (110, 180) on the 320 x 240 picture from 1 s to 2 s, encoded and muxed
// with FFmpeg's own DVD subtitle encoder and Matroska muxer (the ffmpeg
// program makes picture subtitles only from picture subtitles). The pictures
// and the sound come from a clip the ffmpeg program made.
bool makeDvdSubtitleClip(const std::string& base, const std::string& out)
{
    if (std::filesystem::exists(out))
        return true;
    const std::string part = out + ".part" + std::to_string(::getpid());
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, base.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0;
    AVFormatContext* o = nullptr;
    ok = ok && avformat_alloc_output_context2(&o, nullptr, "matroska", part.c_str()) >= 0;
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(o, nullptr);
        ok = s && avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) >= 0;
        if (ok) {
            s->codecpar->codec_tag = 0;
            s->time_base = in->streams[i]->time_base;
        }
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* enc = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVStream* subtitleStream = nullptr;
    if (ok && enc) {
        enc->width = kWidth;
        enc->height = kHeight;
        enc->time_base = {1, 1000};
        ok = avcodec_open2(enc, encoder, nullptr) >= 0;
        subtitleStream = ok ? avformat_new_stream(o, nullptr) : nullptr;
        ok = subtitleStream && avcodec_parameters_from_context(subtitleStream->codecpar, enc) >= 0;
        if (ok)
            subtitleStream->time_base = {1, 1000};
    } else {
        ok = false;
    }
    ok = ok && avio_open(&o->pb, part.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(o, nullptr) >= 0;

    AVPacket* packet = av_packet_alloc();
    if (ok) {
        // Index 1 is green, 0 clear.
        std::vector<std::uint8_t> box(100 * 40, 1);
        std::uint32_t palette[4] = {0x00000000, 0xFF00FF00, 0xFF000000, 0xFFFFFFFF};
        AVSubtitleRect rect{};
        rect.x = 110;
        rect.y = 180;
        rect.w = 100;
        rect.h = 40;
        rect.nb_colors = 4;
        rect.type = SUBTITLE_BITMAP;
        rect.data[0] = box.data();
        rect.linesize[0] = 100;
        rect.data[1] = reinterpret_cast<std::uint8_t*>(palette);
        AVSubtitleRect* rects[1] = {&rect};
        AVSubtitle subtitle{};
        subtitle.num_rects = 1;
        subtitle.rects = rects;
        subtitle.pts = av_rescale(kStartMs, AV_TIME_BASE, 1000);
        subtitle.start_display_time = 0;
        subtitle.end_display_time = static_cast<std::uint32_t>(kEndMs - kStartMs);
        std::vector<std::uint8_t> bytes(1 << 16);
        const int size = avcodec_encode_subtitle(enc, bytes.data(), static_cast<int>(bytes.size()), &subtitle);
        ok = size > 0 && av_new_packet(packet, size) >= 0;
        if (ok) {
            std::copy(bytes.begin(), bytes.begin() + size, packet->data);
            packet->stream_index = subtitleStream->index;
            packet->pts = packet->dts = av_rescale_q(kStartMs, {1, 1000}, subtitleStream->time_base);
            packet->duration = av_rescale_q(kEndMs - kStartMs, {1, 1000}, subtitleStream->time_base);
            ok = av_interleaved_write_frame(o, packet) >= 0;
        }
    }
    while (ok && av_read_frame(in, packet) >= 0) {
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             o->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        ok = av_interleaved_write_frame(o, packet) >= 0;
    }
    if (ok)
        ok = av_write_trailer(o) >= 0;
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    if (o && o->pb)
        avio_closep(&o->pb);
    avformat_free_context(o);
    avformat_close_input(&in);
    std::error_code error;
    if (ok)
        std::filesystem::rename(part, out, error);
    else
        std::filesystem::remove(part, error);
    return ok && !error;
}

struct Reading {
    std::int64_t ms;
    Count count;
};

bool within(std::int64_t ms)
{
    return ms >= kStartMs + kMarginMs && ms <= kEndMs - kMarginMs;
}

struct Watch {
    // The first pass through the clip, and what follows its first loop.
    std::vector<Reading> readings[2];
    bool readWithin(int pass) const
    {
        return std::any_of(readings[pass].begin(), readings[pass].end(), [](const Reading& r) { return within(r.ms); });
    }
};

// Reads the window while the player plays: each reading paired with the time
// of the picture drawn, taken before and after it (a reading during which
// another picture went up is left out). Stops when stop() says so after a
// reading, or at the guard: a long one, as a busy (or instrumented) machine
// plays such a clip several times slower than it runs.
void watch(VideoState* core, const HostWindow& window, const Look& look, const std::string& name,
           const std::function<bool(int pass, std::int64_t ms, const Watch&)>& stop, Watch& seen)
{
    int pass = 0;
    std::int64_t last = -1;
    bool savedOn = false, savedOff = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kGuardMs);
    while (std::chrono::steady_clock::now() < guard) {
        const std::int64_t before = core->drawnPictureMs();
        const std::vector<std::uint32_t> pixels = window.pixels();
        const std::int64_t after = core->drawnPictureMs();
        if (before < 0 || before != after || pixels.size() != static_cast<std::size_t>(kWidth) * kHeight) {
            sleepMs(2);
            continue;
        }
        if (last >= 0 && before + 1000 < last)
            ++pass; // started over
        last = before;
        seen.readings[std::min(pass, 1)].push_back({before, countLook(look, pixels)});
        if (within(before) && !savedOn) {
            window.save(pixels, name + "-shown");
            savedOn = true;
        }
        if (before > kEndMs + kMarginMs && !savedOff) {
            window.save(pixels, name + "-gone");
            savedOff = true;
        }
        if (stop(pass, before, seen))
            break;
        sleepMs(5);
    }
}

// The subtitle shows over every picture well inside its time and over none
// well outside it (at least one reading of each). The times of the readings that
// were wrong are listed.
void expectTimed(const std::vector<Reading>& readings, const Look& look, const char* what)
{
    int on = 0, off = 0;
    std::string missing, misplaced, stray;
    auto note = [](std::string& list, std::int64_t ms) {
        if (list.size() < 80)
            list += " " + std::to_string(ms);
    };
    for (const Reading& r : readings) {
        if (within(r.ms)) {
            ++on;
            if (r.count.inside < look.least)
                note(missing, r.ms);
            if (r.count.outside > look.least / 4)
                note(misplaced, r.ms);
        } else if (r.ms < kStartMs - kMarginMs || r.ms > kEndMs + kMarginMs) {
            ++off;
            if (r.count.inside + r.count.outside > 0)
                note(stray, r.ms);
        }
    }
    EXPECT_GT(on, 0) << what << ": no picture read within the subtitle's time";
    EXPECT_GT(off, 0) << what << ": no picture read outside the subtitle's time";
    EXPECT_TRUE(missing.empty()) << what << ": no subtitle over the pictures at (ms)" << missing;
    EXPECT_TRUE(misplaced.empty()) << what << ": the subtitle out of its place at (ms)" << misplaced;
    EXPECT_TRUE(stray.empty()) << what << ": a subtitle outside its time at (ms)" << stray;
}

TEST(PreviewSubtitles, DrawnOverThePicturesAtTheirTimesLoopingAndAfterASeek)
{
    const std::string dvd = mediatest::mediaPath("subs-dvd.mkv");
    ASSERT_TRUE(makeDvdSubtitleClip(mediatest::mediaPath("subs-none.mkv"), dvd));
    auto white = [](std::uint32_t p) { return red(p) > 200 && green(p) > 200 && blue(p) > 200; };
    auto yellow = [](std::uint32_t p) { return red(p) > 180 && green(p) > 180 && blue(p) < 100; };
    auto greenBox = [](std::uint32_t p) { return green(p) > 180 && red(p) < 100 && blue(p) < 100; };
    const struct {
        const char* name;
        std::string file;
        bool text;
        Look look;
    } cases[] = {
        // SubRip: white text, bottom centre (the default style).
        {"srt", mediatest::mediaPath("subs-srt.mkv"), true, {white, 40, 160, 280, 240, 20}},
        // Times count from the video's start: here the container's time starts at 1.4 s.
        {"srt-offset", mediatest::mediaPath("subs-srt-offset.mkv"), true, {white, 40, 160, 280, 240, 20}},
        // ASS: its own style, big yellow text at the top centre.
        {"ass", mediatest::mediaPath("subs-ass.mkv"), true, {yellow, 20, 0, 300, 90, 150}},
        // DVD: the green box where its picture places it.
        {"dvd", dvd, false, {greenBox, 108, 178, 212, 222, 100 * 40 * 9 / 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostWindow window(kWidth, kHeight);
        ASSERT_TRUE(window.ok()) << "needs an X display";
        Player player;
        ASSERT_TRUE(player->Open(c.file.c_str(), window.handle(), 1));
        auto* core = static_cast<CFFPlay*>(player.p)->core();
        ASSERT_TRUE(core->hasSubtitles());
        EXPECT_TRUE(core->hasAudio()) << "the sound leads the pictures";
        player->Play();

        // Twice through the clip: the second pass shows the subtitle again.
        // (A slow machine reads the window seldom: it watches on until a
        // reading within the subtitle's time came after the loop.)
        const std::int64_t past = kEndMs + 2 * kMarginMs;
        Watch looping;
        watch(core, window, c.look, std::string("preview-subtitles-") + c.name,
              [past](int pass, std::int64_t ms, const Watch& w) { return pass >= 1 && ms > past && w.readWithin(1); },
              looping);
        expectTimed(looping.readings[0], c.look, "first pass");
        expectTimed(looping.readings[1], c.look, "after the loop");

        // A seek back: a text event read before shows again at its times,
        // even where the seek lands after its start (its packet lies before
        // the place the reader goes on from); a picture subtitle shows again
        // when the seek lands before it.
        const std::int64_t seekTo = c.text ? kStartMs + 300 : 300;
        player->Seek(seekTo);
        ASSERT_TRUE(waitFor([&] { return core->drawnPictureMs() >= seekTo && core->drawnPictureMs() < seekTo + 500; },
                            4 * kGuardMs))
            << core->drawnPictureMs();
        Watch sought;
        watch(core, window, c.look, std::string("preview-subtitles-seek-") + c.name,
              [past](int pass, std::int64_t ms, const Watch& w) {
                  return ms > past && (w.readWithin(0) || w.readWithin(1));
              },
              sought);
        std::vector<Reading> afterSeek = sought.readings[0];
        afterSeek.insert(afterSeek.end(), sought.readings[1].begin(), sought.readings[1].end());
        expectTimed(afterSeek, c.look, "after the seek");
    }
}

TEST(PreviewSubtitles, AClipWithoutSubtitlesShowsNone)
{
    HostWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    ASSERT_TRUE(player->Open(mediatest::mediaPath("subs-none.mkv").c_str(), window.handle(), 0));
    auto* core = static_cast<CFFPlay*>(player.p)->core();
    EXPECT_FALSE(core->hasSubtitles());
    player->Play();
    ASSERT_TRUE(waitFor([&] { return core->drawnPictureMs() > kEndMs; }, kGuardMs));
    EXPECT_FALSE(core->subtitleDrawn());
}

} // namespace
} // namespace pellumar::test
