/*
 * Tests Sample and the bounded Queue that carries samples between threads: how sizes are counted,
 * what marker samples hold, and how the queue blocks, aborts, flushes and starts again. Helpers
 * build samples from FFmpeg packets and frames, and the queue tests delete just those samples they
 * take back out. The fixture opens a queue with three places and sends the debug output to a
 * shared list, so that tests can count the lines the queue wrote. Where a call has to block, it
 * runs on a second thread, and a short sleep gives it time to reach its wait.
 */
#include "engine/base/log.h"
#include "engine/media/sample.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;

namespace {

// The debug output is a plain function without a context argument, so the lines live in globals.
// The mutex is there because a queue used by two threads may log from either.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void captureLine(const char* line)
{
    std::lock_guard lock(g_linesMutex);
    g_lines.emplace_back(line);
}

int putFirstLines()
{
    std::lock_guard lock(g_linesMutex);
    int n = 0;
    for (const auto& l : g_lines)
        n += l.find("Put First") != std::string::npos;
    return n;
}

Sample* packetSample(int bytes)
{
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, bytes);
    Sample* s = Sample::fromPacket(p, kSampleVideo);
    // The packet is freed as soon as the sample is made, so a sample must not depend on the
    // caller's AVPacket staying alive. The same holds for the frame in videoFrame.
    av_packet_free(&p);
    return s;
}

Sample* videoFrame(int w, int h, int format)
{
    AVFrame* f = av_frame_alloc();
    f->width = w;
    f->height = h;
    f->format = format;
    // FFmpeg works out the planes from width, height and format, so these are set first. It may
    // pad the rows, which is why the buffer's real size can differ from the size a sample reports.
    av_frame_get_buffer(f, 0);
    Sample* s = Sample::fromFrame(f, kSampleVideo);
    av_frame_free(&f);
    return s;
}

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The lock ends with this inner block, before Create runs: captureLine takes the same
            // mutex, and a line written while it was held here would deadlock.
            std::lock_guard lock(g_linesMutex);
            g_lines.clear();
        }
        setDebugOutput(&captureLine);
        queue.Create("Test", 3);
    }
    // Runs before the queue member is destroyed, so anything logged by its destruction no longer
    // reaches g_lines.
    void TearDown() override { setDebugOutput(nullptr); }

    Queue queue;
};

} // namespace

TEST(SampleTest, SizesByKind)
{
    // A video frame counts 1.5 bytes a pixel whatever its format; markers count nothing.
    struct Case {
        // The two frames have 4 x 2 = 8 pixels, and 8 x 1.5 = 12. BGRA gives 12 as well, though
        // its pixels really take 32 bytes.
        Sample* sample;
        std::int64_t size;
    } cases[] = {
        {videoFrame(4, 2, AV_PIX_FMT_YUV420P), 12},
        {videoFrame(4, 2, AV_PIX_FMT_BGRA), 12},
        {packetSample(100), 100},
        {Sample::marker(), 0},
        {Sample::seekMarker(5), 0},
        {Sample::endMarker(0, true), 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.sample->size(), c.size);
        delete c.sample;
    }

    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = 10;
    av_channel_layout_default(&f->ch_layout, 2);
    av_frame_get_buffer(f, 0);
    Sample* audio = Sample::fromFrame(f, kSampleAudio);
    av_frame_free(&f);
    // 10 samples x 2 channels x 2 bytes for S16 make 40: sound counts its real data, unlike video.
    EXPECT_EQ(audio->size(), 40);
    delete audio;
}

TEST(SampleTest, MarkersCarryTheirFields)
{
    Sample* seek = Sample::seekMarker(1234);
    EXPECT_TRUE(seek->flush && seek->discontinuity);
    EXPECT_EQ(seek->position, 1234);
    EXPECT_EQ(seek->loopRestart, 0);
    // Seek and loop markers both announce a discontinuity, but just the seek marker asks for a
    // flush, and just the loop marker sets loopRestart.
    Sample* loop = Sample::loopMarker(0);
    EXPECT_FALSE(loop->flush);
    EXPECT_TRUE(loop->discontinuity);
    EXPECT_EQ(loop->loopRestart, 1);
    Sample* end = Sample::endMarker(-5, true);
    EXPECT_TRUE(end->end);
    EXPECT_EQ(end->endCode, -5);
    EXPECT_EQ(end->kind, -1);
    // The end marker has a packet although it counts no bytes, as SizesByKind shows.
    EXPECT_NE(end->packet, nullptr);
    Sample* plain = Sample::marker();
    EXPECT_EQ(plain->newStreamIndex, -1);
    EXPECT_EQ(plain->kind, -1);
    delete seek;
    delete loop;
    delete end;
    delete plain;
}

TEST_F(QueueTest, FullQueueBlocksUntilGet)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.Put(packetSample(10)));
    EXPECT_EQ(queue.Bytes(), 30u);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        EXPECT_TRUE(queue.Put(packetSample(10)));
        done = true;
    });
    // A producer that is slow to start has not set done either, so the timing cannot make a
    // correct queue fail here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    delete queue.Get();
    producer.join();
    EXPECT_TRUE(done.load());
    // One sample went out and the blocked one came in, so the count is three again. PutCount is a
    // running total that Get does not lower: 3 + 1 = 4.
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.PutCount(), 4u);
}

TEST_F(QueueTest, AbortReleasesBlockedPutAndGet)
{
    for (int i = 0; i < 3; ++i)
        queue.Put(packetSample(1));
    std::thread producer([&] { EXPECT_FALSE(queue.Put(packetSample(1))); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Abort();
    producer.join();
    // Abort wakes the waiting producer but drops nothing, and the refused fourth sample is not
    // counted.
    EXPECT_EQ(queue.Count(), 3);

    Queue empty;
    empty.Create("Empty", 3);
    // A dummy value that is never dereferenced. It makes sure that the null found later was really
    // returned by Get.
    Sample* got = reinterpret_cast<Sample*>(1);
    std::thread consumer([&] { got = empty.Get(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    empty.Abort();
    consumer.join();
    EXPECT_EQ(got, nullptr);

    // Start re-arms the queue.
    empty.Start();
    EXPECT_TRUE(empty.Put(Sample::marker()));
    delete empty.Get();
}

TEST_F(QueueTest, TryGetOnEmptyAndAborted)
{
    Sample* out = reinterpret_cast<Sample*>(1);
    EXPECT_FALSE(queue.TryGet(&out));
    // An empty queue sets the pointer to null, whereas an aborted one, further down, leaves it as
    // it was.
    EXPECT_EQ(out, nullptr);
    queue.Put(packetSample(4));
    EXPECT_TRUE(queue.TryGet(&out));
    ASSERT_NE(out, nullptr);
    delete out;
    queue.Abort();
    out = reinterpret_cast<Sample*>(1);
    EXPECT_FALSE(queue.TryGet(&out));
    EXPECT_EQ(out, reinterpret_cast<Sample*>(1)); // untouched
}

TEST_F(QueueTest, FlushEmptiesAndRearmsPutFirst)
{
    queue.Put(packetSample(5));
    queue.Put(packetSample(5));
    EXPECT_EQ(putFirstLines(), 1);
    queue.Flush();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Bytes(), 0u);
    // A flush marker put first writes no "Put First" and leaves the flag set.
    queue.Put(Sample::seekMarker(100));
    EXPECT_EQ(putFirstLines(), 1);
    EXPECT_EQ(queue.Count(), 1); // the seek marker is the only sample
    queue.Put(packetSample(5));
    // The queue already holds the seek marker at this point and the line is still written, so the
    // flag decides and not whether the queue is empty.
    EXPECT_EQ(putFirstLines(), 2);
    Sample* s = queue.Get();
    EXPECT_TRUE(s->flush);
    delete s;
}

TEST_F(QueueTest, DurationTotalFollowsFrames)
{
    Sample* a = videoFrame(2, 2, AV_PIX_FMT_YUV420P);
    a->duration = 40;
    Sample* b = videoFrame(2, 2, AV_PIX_FMT_YUV420P);
    b->duration = 40;
    queue.Put(a);
    queue.Put(b);
    EXPECT_EQ(queue.Duration(), 80);
    delete queue.Get();
    EXPECT_EQ(queue.Duration(), 40);
}

TEST_F(QueueTest, CreateKeepsSettingsUntilClose)
{
    queue.Create("Other", 10);
    EXPECT_EQ(queue.name(), "Test");
    EXPECT_EQ(queue.Capacity(), 3);
    queue.Put(packetSample(1));
    queue.Close();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(queue.Put(packetSample(1))); // closed queues are aborted
    queue.Create("Other", 10);
    EXPECT_EQ(queue.name(), "Other");
    EXPECT_EQ(queue.Capacity(), 10);
    // Ten puts without a reader show that Create lifted the abort and that the new capacity
    // applies. With the old three places the fourth put would block.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(queue.Put(packetSample(1)));
}

TEST_F(QueueTest, TraceWritesLinesOnlyWhenOn)
{
    queue.Put(packetSample(1));
    delete queue.Get();
    std::size_t before = 0;
    {
        std::lock_guard lock(g_linesMutex);
        // Marks where the traced part begins. The untraced put has already written its "Put First"
        // line, so the list need not be empty.
        before = g_lines.size();
    }
    queue.SetTrace(true);
    queue.Put(packetSample(1));
    delete queue.Get();
    std::lock_guard lock(g_linesMutex);
    // One traced put and get must write at least four lines between them.
    ASSERT_GT(g_lines.size(), before + 3);
    EXPECT_NE(g_lines[before].find("Queue("), std::string::npos);
    EXPECT_NE(g_lines[before].find(":Test:"), std::string::npos);
}

TEST_F(QueueTest, TryGetForWaitsForAPutUpToItsLimit)
{
    using namespace std::chrono;
    Sample* out = reinterpret_cast<Sample*>(1);
    const auto start = steady_clock::now();
    EXPECT_FALSE(queue.TryGetFor(&out, milliseconds(30)));
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));
    EXPECT_EQ(out, nullptr);

    // A put from another thread ends the wait long before the limit.
    std::thread producer([&] {
        std::this_thread::sleep_for(milliseconds(20));
        queue.Put(packetSample(7));
    });
    // The limit is far longer than the 20 ms delay; it turns a missed wake-up into a failed test
    // instead of an endless wait.
    EXPECT_TRUE(queue.TryGetFor(&out, seconds(30)));
    producer.join();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->size(), 7);
    delete out;

    // An abort ends it without a sample.
    std::thread aborter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        queue.Abort();
    });
    EXPECT_FALSE(queue.TryGetFor(&out, seconds(30)));
    aborter.join();
    // Before this call out still held the address of the deleted sample, so TryGetFor itself wrote
    // the null when the abort ended its wait.
    EXPECT_EQ(out, nullptr);
}

// Every way a sample is taken signals the queue's take wake (a producer
// waiting for room sleeps on it), and so does the queue starting again after
// an abort (a producer that slept while the stopped queue counted as full);
// a put does not.
TEST_F(QueueTest, TakesAndRestartsSignalTheTakeWake)
{
    WakeCondition wake;
    queue.SetTakeWake(&wake);
    const struct {
        const char* name;
        std::function<void()> take;
    } takes[] = {
        {"get", [&] { delete queue.Get(); }},
        {"try get",
         [&] {
             Sample* s = nullptr;
             ASSERT_TRUE(queue.TryGet(&s));
             delete s;
         }},
        {"try get for",
         [&] {
             Sample* s = nullptr;
             ASSERT_TRUE(queue.TryGetFor(&s, std::chrono::milliseconds(10)));
             delete s;
         }},
    };
    for (const auto& t : takes) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(queue.Put(packetSample(1)));
        // A wait of 0 just polls. It must find nothing here, since the put has not signalled.
        EXPECT_FALSE(wake.WaitFor(0));
        t.take();
        EXPECT_TRUE(wake.WaitFor(0));
        // The poll before this one used up the signal, so one take gives one wake-up.
        EXPECT_FALSE(wake.WaitFor(0));
    }
    queue.Abort();
    EXPECT_FALSE(wake.WaitFor(0));
    queue.Start();
    EXPECT_TRUE(wake.WaitFor(0));
    // A sleeper without a limit wakes on the signal from another thread.
    std::thread signaller([&] { wake.Signal(); });
    // A signal given before the wait begins is kept, as the polls above show, so it does not
    // matter which thread gets there first.
    wake.Wait();
    signaller.join();
    EXPECT_FALSE(wake.WaitFor(0));
    // The queue belongs to the fixture and outlives wake, so its pointer is cleared before wake
    // goes out of scope. The take that follows shows that it no longer signals.
    queue.SetTakeWake(nullptr);
    ASSERT_TRUE(queue.Put(packetSample(1)));
    delete queue.Get();
    EXPECT_FALSE(wake.WaitFor(0));
}
