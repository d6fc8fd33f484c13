/*
 * Checks the file probe, GetFileInfo and its relatives, against ffprobe as an outside reference,
 * and then checks that it refuses or gives up on inputs it should not finish. The reference path
 * runs the ffprobe command, parses its key=value text into a plain structure and compares that
 * with the FILE_INFO record field by field. The record holds memory that freeFileInfo releases, so
 * the fixture frees it in teardown, and tests that reuse a record free it between successful
 * probes. The later tests make their own inputs (a FIFO, a silent peer, a very long path, a large
 * PNG), and some of them measure time as well as results.
 */
#include "engine/base/strings.h"
#include "engine/exports/fileinfo.h"
#include "hostileinputs.h"
#include "media_env.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace pellumar;
using mediatest::capture;
using mediatest::mediaPath;

namespace {

// One [STREAM] section of the output. Keys that ffprobe does not print leave these defaults in
// place, so a stream without a language tag keeps an empty string.
struct ProbedStream {
    std::string type;
    int index = -1;
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleRate = 0;
    std::string language;
    bool attachedPic = false;
};

// The duration stays at -1 when ffprobe gives none or prints N/A, and the comparison of durations
// is then left out.
struct Probed {
    double duration = -1;
    std::vector<ProbedStream> streams;
};

// ffprobe's view of a file, one "key=value" a line.
Probed ffprobe(const std::string& path)
{
    // The parser needs the section wrappers, which noprint_wrappers=0 keeps: a [STREAM] line is
    // what separates one stream's keys from the next one's.
    const std::string out = capture(
        "ffprobe -v error -show_entries "
        "format=duration:stream=index,codec_type,width,height,channels,sample_rate:stream_tags=language:"
        "stream_disposition=attached_pic -of default=noprint_wrappers=0 '" +
        path + "'");
    Probed p;
    std::istringstream in(out);
    std::string line;
    // Points into p.streams and is taken afresh after each emplace_back, because a growing vector
    // may move its elements.
    ProbedStream* current = nullptr;
    while (std::getline(in, line)) {
        if (line == "[STREAM]") {
            p.streams.emplace_back();
            current = &p.streams.back();
            continue;
        }
        // Lines without '=' are the remaining wrappers, such as [/STREAM] or [FORMAT], and carry
        // no value.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // The duration belongs to the whole file, so it is read before the check for a current
        // stream.
        if (key == "duration" && value != "N/A")
            p.duration = std::atof(value.c_str());
        if (!current)
            continue;
        if (key == "index")
            current->index = std::atoi(value.c_str());
        else if (key == "codec_type")
            current->type = value;
        else if (key == "width")
            current->width = std::atoi(value.c_str());
        else if (key == "height")
            current->height = std::atoi(value.c_str());
        else if (key == "channels")
            current->channels = std::atoi(value.c_str());
        else if (key == "sample_rate")
            current->sampleRate = std::atoi(value.c_str());
        else if (key == "TAG:language")
            current->language = value;
        else if (key == "DISPOSITION:attached_pic")
            current->attachedPic = value == "1";
    }
    return p;
}

// A null BSTR reads as an empty string here, so a test that must tell null from empty has to
// compare the pointer itself.
std::string text(BSTR s)
{
    return s ? toUtf8(s) : std::string();
}

class FileInfoTest : public ::testing::Test {
protected:
    // This also runs after a failed probe, so a failure must leave the record in a state that
    // freeFileInfo accepts.
    void TearDown() override { freeFileInfo(&info); }
    int probe(const std::string& name)
    {
        const std::u16string path = toUtf16(mediaPath(name));
        return GetFileInfo(path.c_str(), &info);
    }
    FILE_INFO info{};
};

} // namespace

TEST_F(FileInfoTest, AgreesWithFfprobe)
{
    for (const char* name : {"av.mp4", "twotracks.mkv", "sine.wav", "still.png", "av.ts"}) {
        SCOPED_TRACE(name);
        // The record is reused for each file, and freeing it first releases what the previous
        // probe stored. In the first pass it is still zeroed.
        freeFileInfo(&info);
        ASSERT_EQ(probe(name), 1);
        const Probed p = ffprobe(mediaPath(name));
        if (p.duration >= 0) {
            // ffprobe prints seconds. They become whole microseconds first, and the integer
            // division then cuts off the rest of a millisecond: 1.5007 s gives about 1500700 and
            // then 1500 ms.
            EXPECT_EQ(info.durationMs, static_cast<std::int64_t>(p.duration * 1000000) / 1000);
        }
        EXPECT_EQ(text(info.fileName), mediaPath(name));
        EXPECT_FALSE(text(info.formatName).empty());
        // v and a index the record's own arrays and count the streams matched so far. They differ
        // from streamIndex, which is the stream's number within the file: the first audio stream
        // is audio[0] even when its stream index is 1.
        int v = 0;
        int a = 0;
        std::map<int, bool> seen; // ffprobe lists a program's streams once more
        for (const auto& s : p.streams) {
            // operator[] inserts false for an index not met before, so just the first listing of a
            // stream gets past this check.
            if (seen[s.index])
                continue;
            seen[s.index] = true;
            // An attached picture, such as cover art, has the type video in ffprobe's list but
            // must not count as a video stream in the record.
            if (s.type == "video" && !s.attachedPic) {
                // An assertion rather than an expectation, so that the test ends before it reads
                // an entry beyond the probe's count.
                ASSERT_LT(v, info.videoCount);
                EXPECT_EQ(info.video[v].streamIndex, s.index);
                EXPECT_EQ(info.video[v].width, s.width);
                EXPECT_EQ(info.video[v].height, s.height);
                EXPECT_FALSE(text(info.video[v].codecName).empty());
                EXPECT_FALSE(text(info.video[v].pixelFormat).empty());
                EXPECT_EQ(info.video[v].reserved, nullptr);
                ++v;
            } else if (s.type == "audio") {
                ASSERT_LT(a, info.audioCount);
                EXPECT_EQ(info.audio[a].streamIndex, s.index);
                EXPECT_EQ(info.audio[a].channels, s.channels);
                EXPECT_EQ(info.audio[a].sampleRate, s.sampleRate);
                EXPECT_EQ(text(info.audio[a].language), s.language);
                // A missing language must be a null pointer. The text comparison above would also
                // accept an allocated empty string.
                EXPECT_EQ(info.audio[a].language == nullptr, s.language.empty());
                ++a;
            }
        }
        // The loop looks at streams ffprobe knows; equal totals also rule out extra entries in the
        // record.
        EXPECT_EQ(info.videoCount, v);
        EXPECT_EQ(info.audioCount, a);
    }
}

TEST_F(FileInfoTest, StreamDetails)
{
    ASSERT_EQ(probe("av.mp4"), 1);
    ASSERT_EQ(info.videoCount, 1);
    EXPECT_FLOAT_EQ(info.video[0].frameRate, 25.0f);
    EXPECT_FLOAT_EQ(info.video[0].sampleAspect, 1.0f);
    EXPECT_EQ(text(info.video[0].pixelFormat), "yuv420p");
    freeFileInfo(&info);

    ASSERT_EQ(probe("sine.wav"), 1);
    ASSERT_EQ(info.audioCount, 1);
    EXPECT_EQ(info.audio[0].bitsPerSample, 16);
    EXPECT_EQ(text(info.audio[0].sampleFormat), "s16");
    EXPECT_EQ(info.videoCount, 0);
}

TEST_F(FileInfoTest, AtMostSixteenAudioStreams)
{
    ASSERT_EQ(probe("many.mkv"), 1);
    EXPECT_EQ(info.audioCount, 16);
    // The last of sixteen entries is audio[15]. Its stream index is 16 and not 15, so one earlier
    // stream of the file is not in the audio list.
    EXPECT_EQ(info.audio[15].streamIndex, 16);
}

TEST_F(FileInfoTest, RawStreamTakesTheMediaInfoDuration)
{
    ASSERT_EQ(probe("raw.h264"), 1);
    // The expected value comes from the same function the probe is meant to use, so equality alone
    // would also pass if both gave 0. The range of 2501 to 3100 ms rules that out.
    const int expected = mediaInfoDuration(mediaPath("raw.h264"));
    EXPECT_GT(expected, 2500);
    EXPECT_LE(expected, 3100);
    EXPECT_EQ(info.durationMs, expected);
}

TEST_F(FileInfoTest, Failures)
{
    EXPECT_EQ(GetFileInfo(nullptr, &info), 0);
    const std::u16string missing = toUtf16(mediaPath("missing.mp4"));
    EXPECT_EQ(GetFileInfo(missing.c_str(), &info), 0);
    // Only local files are probed; other schemes are refused before any connection.
    for (const char16_t* url : {u"ftp://127.0.0.1/a.mp4", u"concat:a.mp4|b.mp4", u"subfile:,start,0,end,1,:a.mp4"})
        EXPECT_EQ(GetFileInfo(url, &info), 0);
    // A file that cannot be opened and a file without video both give 0, so a caller cannot tell
    // the two apart by the result.
    EXPECT_EQ(mediaInfoDuration(mediaPath("missing.mp4")), 0);
    EXPECT_EQ(mediaInfoDuration(mediaPath("sine.wav")), 0); // no video stream
}

// The probe opens local regular files only and gives up in bounded time:
// network schemes, a waiting listener, a FIFO and a silent peer all fail fast.
TEST(FileInfoHostileTest, RefusesNetworkFifoAndDevicesWithoutBlocking)
{
    mediatest::ScratchDir dir;
    const std::string fifo = mediatest::makeFifo(dir.path());
    ASSERT_FALSE(fifo.empty());
    mediatest::SilentPeer peer;
    ASSERT_GT(peer.port(), 0);
    const std::string port = std::to_string(peer.port());
    for (const std::string& input : std::vector<std::string>{fifo, "file:" + fifo, std::string("/dev/zero"), "http://127.0.0.1:" + port + "/a.mp4",
          "rtsp://127.0.0.1:" + port + "/live", "tcp://127.0.0.1:" + port, "tcp://127.0.0.1:0?listen=1",
          "udp://127.0.0.1:0", "rtp://127.0.0.1:0"}) {
        // The lambda copies input and keeps its own FILE_INFO, so a probe still running after the
        // five seconds uses nothing that belongs to this pass of the loop.
        const auto result = mediatest::returnsWithin<int>(
            [input] {
                FILE_INFO info{};
                const std::u16string path = toUtf16(input);
                const int r = GetFileInfo(path.c_str(), &info);
                freeFileInfo(&info);
                return r;
            },
            std::chrono::seconds(5));
        ASSERT_TRUE(result.has_value()) << input << " still blocks the probe";
        EXPECT_EQ(*result, 0) << input;
    }
}

// One path limit, the system's own: a path past the old 1,023-byte cut is
// probed as it stands; one past PATH_MAX is refused.
TEST(FileInfoHostileTest, LongPathsUpToTheSystemLimit)
{
    mediatest::ScratchDir dir;
    const std::string path = mediatest::copyToLongPath(mediaPath("av.mp4"), dir.path(), 1100);
    ASSERT_GT(path.size(), 1023u);
    FILE_INFO info{};
    const std::u16string longPath = toUtf16(path);
    EXPECT_EQ(GetFileInfo(longPath.c_str(), &info), 1);
    EXPECT_EQ(text(info.fileName), path);
    freeFileInfo(&info);
    // Adding PATH_MAX characters puts the length past the limit however long the scratch
    // directory's own path is.
    const std::u16string tooLong = toUtf16(path + "/" + std::string(PATH_MAX, 'x'));
    EXPECT_EQ(GetFileInfo(tooLong.c_str(), &info), 0);
}

namespace {

// A black RGB picture of width x height written as PNG with zlib's fastest level: small and quick
// to write, but its decoder has to inflate and filter every pixel.
bool writeBlackPng(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // PNG stores its integers with the high byte first: 12000 is 0x2EE0 and becomes 00 00 2E E0.
    auto be32 = [](std::uint32_t v, unsigned char* out) {
        out[0] = static_cast<unsigned char>(v >> 24);
        out[1] = static_cast<unsigned char>(v >> 16);
        out[2] = static_cast<unsigned char>(v >> 8);
        out[3] = static_cast<unsigned char>(v);
    };
    // Writes length, type, data and checksum. The length counts the data alone, while the CRC runs
    // over type and data, so the empty IEND chunk has length 0 and still a CRC of its four type
    // letters.
    auto chunk = [&](const char* type, const unsigned char* data, std::size_t size) {
        unsigned char head[8];
        be32(static_cast<std::uint32_t>(size), head);
        std::memcpy(head + 4, type, 4);
        std::fwrite(head, 1, 8, f);
        if (size)
            std::fwrite(data, 1, size, f);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        if (size)
            crc = crc32(crc, data, static_cast<uInt>(size));
        unsigned char tail[4];
        be32(static_cast<std::uint32_t>(crc), tail);
        std::fwrite(tail, 1, 4, f);
    };
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(signature, 1, 8, f);
    // The last three bytes stay zero: the standard compression and filter methods, and no
    // interlacing.
    unsigned char ihdr[13] = {};
    be32(width, ihdr);
    be32(height, ihdr + 4);
    ihdr[8] = 8; // bits per channel
    ihdr[9] = 2; // RGB
    chunk("IHDR", ihdr, sizeof ihdr);
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) {
        std::fclose(f);
        return false;
    }
    // Each PNG row starts with a filter byte, so 12000 pixels take 1 + 36000 bytes. All rows are
    // alike, and one buffer serves for the whole picture.
    const std::vector<unsigned char> row(1 + static_cast<std::size_t>(width) * 3, 0); // filter 0, black
    std::vector<unsigned char> out(1 << 20);
    std::vector<unsigned char> idat;
    // Runs once more than there are rows. The extra pass gives no input and asks deflate to finish
    // the stream.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int r = Z_OK;
        // A full output buffer means deflate may hold more, so it is called again with the buffer
        // emptied. The last pass goes on until Z_STREAM_END, without which the stream would lack
        // its end.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0 || (last && r != Z_STREAM_END));
    }
    deflateEnd(&z);
    chunk("IDAT", idat.data(), idat.size());
    chunk("IEND", nullptr, 0);
    return std::fclose(f) == 0;
}

} // namespace

// The probe's deadline also holds while a decoder works through a large picture (a picture's
// decoder does not stop at the deadline the way reads do).
TEST(FileInfoHostileTest, LargePictureKeepsTheDeadline)
{
    using namespace std::chrono;
    mediatest::ScratchDir dir;
    const std::string path = dir.path() + "/large.png";
    ASSERT_TRUE(writeBlackPng(path, 12000, 8000));
    const std::u16string wide = toUtf16(path);

    // Unhurried, the probe reads the whole picture: its time is what this machine takes now.
    FILE_INFO info{};
    auto start = steady_clock::now();
    ASSERT_EQ(getFileInfoWithin(wide.c_str(), &info, minutes(10)), 1);
    const auto whole = steady_clock::now() - start;
    ASSERT_EQ(info.videoCount, 1);
    EXPECT_EQ(info.video[0].width, 12000);
    EXPECT_EQ(info.video[0].height, 8000);
    freeFileInfo(&info);

    // With a tenth of that as its limit it gives up at the limit, long before the decoder is done.
    start = steady_clock::now();
    EXPECT_EQ(getFileInfoWithin(wide.c_str(), &info, duration_cast<milliseconds>(whole / 10)), 0);
    const auto bounded = steady_clock::now() - start;
    // The limit is a tenth and the bound a half, which leaves slack for a busy machine: if the
    // whole picture takes 1000 ms, the limit is 100 ms and the call must be back before 500 ms.
    EXPECT_LT(bounded, whole / 2) << duration_cast<milliseconds>(bounded).count() << " ms of "
                                  << duration_cast<milliseconds>(whole).count() << " ms";
    // A probe that runs out of time leaves no partial result behind, neither counted streams nor a
    // file name.
    EXPECT_EQ(info.videoCount, 0);
    EXPECT_EQ(info.fileName, nullptr);
}
