// Offline encoding of a play list shown straight on a canvas: the encode's frame
// clock waits while the list switches to its next entry, so the encoded timeline
// is the same on every run. Read back with ffprobe and ffmpeg's frame hashes.
#include "tests/engine/enginefixture.h"

#include "engine/base/callback.h"
#include "engine/base/notify.h"

#include <mutex>
#include <sstream>

namespace outputtest {
namespace {

// Counts the encodes that ended by themselves.
class FinishCounter final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification* n) override
    {
        if (n->category == kNotifyEncoding && n->code == kNotifyEncodeFinished) {
            std::lock_guard lock(mutex);
            ++finished;
        }
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}
    int count()
    {
        std::lock_guard lock(mutex);
        return finished;
    }

private:
    std::mutex mutex;
    int finished = 0;
};

// What one encode holds: per picture its hash, a coarse signature (an 8 x 8 copy, 16 levels a
// channel: blind to the encoder's rounding) and its colour (the clip's solid left half), and the
// pictures' time stamps and durations.
struct Encoded {
    std::vector<std::string> hashes;
    std::vector<std::string> signatures;
    std::string colours;
    std::string packets;
};

Encoded readBack(const std::string& path)
{
    Encoded e;
    std::istringstream md5(mediatest::capture("ffmpeg -nostdin -hide_banner -loglevel error -i '" + path
                                              + "' -map 0:v -f framemd5 -"));
    for (std::string line; std::getline(md5, line);)
        if (!line.empty() && line[0] != '#')
            e.hashes.push_back(line.substr(line.rfind(',') + 1));
    // 8 x 8 copies: the pixel at (1, 4) lies in the solid half.
    const std::string raw = mediatest::capture("ffmpeg -nostdin -hide_banner -loglevel error -i '" + path
                                               + "' -vf scale=8:8:flags=area -f rawvideo -pix_fmt rgb24 -");
    for (std::size_t at = 0; at + 8 * 8 * 3 <= raw.size(); at += 8 * 8 * 3) {
        std::string signature = raw.substr(at, 8 * 8 * 3);
        for (char& c : signature)
            c = static_cast<char>(static_cast<unsigned char>(c) >> 4);
        e.signatures.push_back(signature);
        const auto* px = reinterpret_cast<const std::uint8_t*>(raw.data()) + at + (4 * 8 + 1) * 3;
        const int r = px[0], g = px[1], b = px[2];
        e.colours.push_back(r > 160 && g < 80 && b < 80   ? 'r'
                            : g > 160 && r < 80 && b < 80 ? 'g'
                            : b > 160 && r < 80 && g < 80 ? 'b'
                            : r < 40 && g < 40 && b < 40  ? '-'
                                                          : '?');
    }
    e.packets = mediatest::capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time "
                                   "-of csv=p=0 '" + path + "'");
    return e;
}

class OfflinePlaylist : public EngineScene {
protected:
    void SetUp() override
    {
        EngineScene::SetUp();
        IVideoPlayerEx* ex = nullptr;
        ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
        ex->SetCallback(&finishes);
        ex->Release();
    }
    void TearDown() override
    {
        EngineScene::TearDown();
        IVideoPlayerEx* ex = nullptr;
        if (p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)) == S_OK) {
            ex->SetCallback(nullptr);
            ex->Release();
        }
    }

    // One offline encode of 5 s of a list of the three clips (1 s each) on a 160 x 90 canvas. The
    // list is shown (its first entry paused) before the encode starts and played after.
    Encoded encode(const std::string& name)
    {
        IOstrevaneRenderTarget* wall = canvas(160, 90);
        IOstrevanePlaylist* list = nullptr;
        EXPECT_EQ(p->CreatePlayList(&list), S_OK);
        if (!list)
            return {};
        std::int32_t id = 0;
        for (const char* clip : {"red.mp4", "green.mp4", "blue.mp4"}) {
            PLAY_PROPERTY pp{};
            pp.llPlayTime = 1000;
            pp.iPlayMode = 1;
            ++id;
            IOstrevaneFile* entry = nullptr;
            EXPECT_EQ(list->CreateAndAddFile(wide(mediatest::mediaPath(clip)).c_str(), &pp, &id, &entry), S_OK);
        }
        IOstrevaneRenderItem* shown = item(list, rect(0, 0, 64, 48), wall, rect(0, 0, 160, 90));
        EXPECT_TRUE(eventually([&] { return status(list) == kStatusPaused; }, 120s)) << "the first entry is shown";

        IOstrevaneOutput* out = nullptr;
        EXPECT_EQ(p->CreateOutput2(&out), S_OK);
        const PointRect whole = rect(0, 0, 160, 90);
        EXPECT_EQ(out->SetVideoInput(wall, &whole), S_OK);
        EXPECT_EQ(out->SetVideoEncodeParam(0, 160, 90, 25.0, 1000), S_OK);
        const std::string path = this->out(name);
        EXPECT_EQ(out->SetOutputUrl(wide(path).c_str()), S_OK);
        EXPECT_EQ(out->SetEncodeDuration(5000), S_OK);
        const int before = finishes.count();
        EXPECT_EQ(p->StartEncode(1), S_OK);
        EXPECT_EQ(list->Play(0), S_OK);
        EXPECT_TRUE(eventually([&] { return finishes.count() == before + 1; }, 300s)) << "the encode ends by itself";
        EXPECT_EQ(p->CancelEncode(), S_OK);

        p->RemoveOutput2(out);
        release(out);
        p->RemoveRenderItem(shown);
        list->Clear();
        p->RemovePlayList(list);
        list->Release();
        return readBack(path);
    }

    FinishCounter finishes;
};

// The pictures before the host's Play lands (the first entry paused at its start) depend on when
// the call arrives. The first entry plays 25 pictures from there: the encodes are compared from
// the pictures before its switch on.
std::size_t firstSwitch(const Encoded& e)
{
    const std::size_t at = e.colours.find_first_not_of('r');
    return at == std::string::npos ? e.colours.size() : at;
}

TEST_F(OfflinePlaylist, TwoEncodesOfAListGiveTheSameTimelineWithEveryEntryInTurn)
{
    const Encoded first = encode("first.mp4");
    const Encoded second = encode("second.mp4");

    // 5 s at 25 frames per second, 40 ms each, in both.
    ASSERT_EQ(first.hashes.size(), 125u);
    ASSERT_EQ(second.hashes.size(), 125u);
    ASSERT_EQ(first.colours.size(), 125u);
    ASSERT_EQ(second.colours.size(), 125u);
    EXPECT_EQ(first.packets, second.packets);

    const std::size_t a = firstSwitch(first), b = firstSwitch(second);
    SCOPED_TRACE("first: " + first.colours + "\nsecond: " + second.colours);
    ASSERT_GE(a, 25u) << "the first entry plays its whole second";
    ASSERT_GE(b, 25u) << "the first entry plays its whole second";
    const std::size_t from = 20, common = 125 - std::max(a, b) + from;
    // Three entries of 1 s follow the Play, then the list's end (black).
    ASSERT_GE(common, 80u) << "both encodes show the three entries after the Play";
    for (std::size_t i = 0; i < common; ++i) {
        const std::string& x = first.signatures[a - from + i];
        const std::string& y = second.signatures[b - from + i];
        int bytes = 0, most = 0;
        for (std::size_t j = 0; j < x.size() && j < y.size(); ++j)
            if (x[j] != y[j]) {
                ++bytes;
                most = std::max(most, std::abs(x[j] - y[j]));
            }
        // The cross-fades' mixed colours may fall either side of a level.
        EXPECT_LE(most, 1) << "picture " << i << " differs in " << bytes << " values by up to " << most << " levels";
    }
    const std::string timeline = first.colours.substr(a - from, common);
    EXPECT_EQ(timeline, second.colours.substr(b - from, common));
    // Pictures the same bit for bit where the Play landed on the same picture, beside the fades.
    std::size_t same = 0;
    for (std::size_t i = 0; i < common; ++i)
        same += first.hashes[a - from + i] == second.hashes[b - from + i] ? 1 : 0;
    RecordProperty("identical_pictures", static_cast<int>(same));

    // Every entry shows in turn (cross-fading into the next), then the list ends.
    const std::size_t red = timeline.find('r'), green = timeline.find('g'), blue = timeline.find('b'),
                      end = timeline.find('-');
    EXPECT_EQ(red, 0u) << timeline;
    EXPECT_TRUE(red < green && green < blue && blue < end && end != std::string::npos) << timeline;
    EXPECT_EQ(timeline.find_first_not_of('-', end), std::string::npos) << timeline;
}

} // namespace
} // namespace outputtest
