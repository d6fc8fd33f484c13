/*
 * Checks how log lines and call traces are formatted, cut and delivered to a debug output, a host
 * callback, a logger's own file, an object history and glog's files. The LogTest fixture directs
 * the debug output to capture, which collects lines in g_lines, and removes both output and
 * callback after each case. The ProcessLog test stands outside the fixture because it needs the
 * debug output unset, and it has to run in a process where glog is not yet initialized.
 */
#include "engine/base/strings.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>
#include <glog/logging.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace pellumar;

namespace {

// Shared by the LogTest cases and filled without a lock, so a test joins its writer thread before
// it logs again itself.
std::vector<std::string> g_lines;
void capture(const char* line) { g_lines.emplace_back(line); }

class Host : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return false; }
    void OnNotify(EngineNotification*) override {}
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int code, const char16_t* text) override { messages.emplace_back(code, toUtf8(text)); }
    std::vector<std::pair<int, std::string>> messages;
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        setDebugOutput(&capture);
    }
    void TearDown() override
    {
        setDebugOutput(nullptr);
        setLogCallback(nullptr);
    }
};

// The prefix takes 15 characters: a bracket at index 0, the time, then "] " at 13 and 14. A
// shorter line gives an empty string, where substr would throw.
std::string afterPrefix(const std::string& line)
{
    return line.size() >= 15 ? line.substr(15) : std::string();
}

} // namespace

TEST_F(LogTest, LineEndsAndCutting)
{
    const std::string longText(2000, 'x');
    // The format alone decides about the line end: a line feed anywhere in it means none is added,
    // while one brought in by the argument does not count. Long text is cut to 1006 characters,
    // which with 15 of prefix and 2 of line end makes the 1023 checked at the end. A line end in
    // the format lies beyond that cut and is lost, so that line has 1021.
    struct Case {
        const char* what;
        const char* format;
        const char* arg;
        std::string expected; // after the time prefix
    } cases[] = {
        {"no line feed gets one", "%s", "abc", "abc\r\n"},
        {"format with line feed gets none", "%s\r\n", "abc", "abc\r\n"},
        {"line feed in the middle of the format", "a\nb %s", "c", "a\nb c"},
        {"argument ending in a line break still gets one", "%s", "abc\n", "abc\n\r\n"},
        {"long text without line feed", "%s", longText.c_str(), std::string(1006, 'x') + "\r\n"},
        {"long text with line feed is cut without one", "%s\r\n", longText.c_str(), std::string(1006, 'x')},
    };
    for (const auto& c : cases) {
        g_lines.clear();
        writeLog(c.format, c.arg);
        // Stops the test here, as the checks below index the first line.
        ASSERT_EQ(g_lines.size(), 1u) << c.what;
        EXPECT_EQ(afterPrefix(g_lines[0]), c.expected) << c.what;
        EXPECT_EQ(g_lines[0][0], '[');
        EXPECT_EQ(g_lines[0].substr(13, 2), "] ");
    }
    g_lines.clear();
    writeLog("%s", longText.c_str());
    EXPECT_EQ(g_lines[0].size(), 1023u);
}

TEST_F(LogTest, HostGetsLinesWithoutLineBreaks)
{
    Host host;
    setLogCallback(&host);
    writeLog("first\r\nsecond %d\r\n", 2);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, 2);
    // Line breaks are taken out in the middle as well as at the end, and nothing is put in their
    // place. The 15 characters of prefix stay.
    EXPECT_EQ(host.messages[0].second.substr(15), "firstsecond 2");
    // The host is a local and is gone before TearDown runs, so the callback has to be cleared
    // here.
    setLogCallback(nullptr);
    writeLog("not forwarded");
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(LogTest, TraceWritesEnterAndLeaveOnEveryWayOut)
{
    int dummy = 0;
    // The Leave line comes from the destructor of trace, so no return path has to write it. The
    // variable dummy only lends its address as the object traced.
    auto traced = [&](bool early) {
        ApiTrace trace("CFFPlay::SetVolume", &dummy, "iVolume[%d]", 50);
        if (early)
            return 1;
        return 0;
    };
    traced(true);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find("][CFFPlay::SetVolume] [Enter]\tiVolume[50]\r\n"), std::string::npos);
    EXPECT_NE(g_lines[1].find("][CFFPlay::SetVolume] [Leave]\t\r\n"), std::string::npos);
    // Large enough for a 64-bit pointer: 6 characters, up to 18 for the address, 6 more and the
    // terminator make 31.
    char address[32];
    std::snprintf(address, sizeof address, "[this=%p][TID=", static_cast<void*>(&dummy));
    EXPECT_NE(g_lines[0].find(address), std::string::npos);

    // The name and the arguments are each cut to 511 characters, so 600 overruns both. They are
    // read from the scope before traceLeave ends it.
    const std::string longName(600, 'n');
    TraceScope scope;
    traceEnter(scope, longName.c_str(), nullptr, "%s", longName.c_str());
    EXPECT_EQ(std::string(scope.method).size(), 511u);
    EXPECT_EQ(std::string(scope.arguments).size(), 511u);
    traceLeave(scope);
}

TEST_F(LogTest, LevelLogFileIsEmptiedPerRunAndKeepsQueueOrder)
{
    // The process id keeps test processes running at the same time apart; leftovers under the same
    // id are removed first.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("ost-daylog-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::string path;
    {
        CFileLogger logger(folder.string());
        logger.Info("CAudioRender First Sample! PTS=1");
        logger.Error("second");
        // Lines pass through a queue, so the test waits until both are written. The path is
        // fetched while the logger still exists.
        logger.waitIdle();
        path = logger.openPath();
    }
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder / "Mirelund" / "Log");
    EXPECT_EQ(std::filesystem::path(path).extension(), ".log");
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        // The leading space and the closing line feed pin down the whole line after its time:
        // level in brackets, text, one line end.
        const auto first = content.find(" [INFO] CAudioRender First Sample! PTS=1\n");
        const auto second = content.find(" [ERROR] second\n");
        ASSERT_NE(first, std::string::npos);
        ASSERT_NE(second, std::string::npos);
        EXPECT_LT(first, second);
        EXPECT_EQ(content[4], '-'); // "YYYY-MM-DD hh:mm:ss.mmm"
        EXPECT_EQ(content[19], '.');
    }
    {
        // A second run on the same day starts the file anew.
        CFileLogger logger(folder.string());
        logger.Warn("again");
        logger.waitIdle();
        // Read while the logger is still alive, so waitIdle must have brought the line as far as
        // the file and not just out of the queue.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("second"), std::string::npos);
        EXPECT_NE(text.str().find(" [WARN] again\n"), std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(LogTest, UnwritableFolderDropsLines)
{
    // A data folder that is a regular file: no log folder can be made below
    // it, whatever the rights of the user running the test.
    const auto blocker = std::filesystem::temp_directory_path() / ("ost-nolog-" + std::to_string(::getpid()));
    std::filesystem::remove_all(blocker);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the logger starts.
    std::ofstream(blocker) << "not a folder";
    {
        CFileLogger logger(blocker.string());
        logger.Info("dropped");
        logger.Error("dropped too");
        // Must return even though nothing can be written; the path stays empty because no file was
        // opened.
        logger.waitIdle();
        EXPECT_TRUE(logger.openPath().empty());
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(blocker));
    std::ifstream in(blocker);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "not a folder"); // untouched
    std::filesystem::remove(blocker);
}

// Clearing the host callback returns only once no other thread still hands a
// line to it: the host may free it right after.
TEST_F(LogTest, ClearingTheCallbackWaitsForTheLineInForwarding)
{
    // The two flags enclose a pause of 300 ms, which leaves time to clear the callback while a
    // line is being handed over.
    struct SlowHost : Host {
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        void OnMessage(int, const char16_t*) override
        {
            entered.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            left.store(true);
        }
    } host;
    setLogCallback(&host);
    std::thread writer([] { writeLog("from another thread"); });
    // Clearing before the writer is inside OnMessage would prove nothing, so wait for that first.
    while (!host.entered.load())
        std::this_thread::yield();
    setLogCallback(nullptr);
    // Had the call above returned at once, the host would still be in its pause and this flag
    // false.
    EXPECT_TRUE(host.left.load());
    writer.join();
    // A host that clears the callback from inside its own line does not wait for itself.
    struct ClearingHost : Host {
        void OnMessage(int, const char16_t*) override { setLogCallback(nullptr); }
    } clearing;
    setLogCallback(&clearing);
    // Waiting for its own line would never end, so the test passes by coming back from this call.
    writeLog("clears");
}

TEST_F(LogTest, ObjectHistory)
{
    CObjectLogger history;
    int object = 0;
    history.trace(&object, "CFileRender::Open");
    history.traceFormat(&object, "CFileRender::Seek", "pos=%d", 5);
    // Given without arguments: the placeholders must appear in the history as they stand and not
    // be formatted.
    history.traceFormat2(&object, "CAudioRender %lld %s");
    const auto lines = history.history();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[TID="), std::string::npos);
    EXPECT_NE(lines[0].find("][CFileRender::Open]\r\n"), std::string::npos);
    EXPECT_NE(lines[1].find("][CFileRender::Seek] pos=5\r\n"), std::string::npos);
    EXPECT_NE(lines[2].find("[CAudioRender %lld %s]"), std::string::npos);
}

// Without a test's own output, lines go to the process's log files once the
// process has opened them, and never to standard error: the engine's lines
// and call traces only at verbose level 1; FFmpeg's warnings at any level.
TEST(ProcessLog, LinesGoToTheLogFilesAndCallTracesOnlyWhenVerbose)
{
    // glog is set up once for the whole process, and the first lines below must be written before
    // that happens.
    ASSERT_FALSE(google::IsGoogleLoggingInitialized());
    // A writable array, since mkdtemp puts the real name in place of the X characters.
    char pattern[] = "/tmp/ost-enginelog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // Flushes glog's buffers, then returns all that the folder holds so far. A later result
    // therefore contains the earlier lines too, which is why absence is checked on the first one.
    auto logged = [&] {
        google::FlushLogFiles(google::GLOG_INFO);
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path());
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    };

    // Captures from before the first line until glog is shut down, so output at any stage between
    // shows up in printed.
    testing::internal::CaptureStderr();
    writeLog("before the log files are open");
    {
        ApiTrace trace("CBefore::Call", nullptr, "%s", "");
    }
    // glog keeps the pointer to the name and makes no copy, so the string has to outlive this
    // test.
    static const std::string name = "enginelog";
    google::InitGoogleLogging(name.c_str());
    google::SetLogDestination(google::GLOG_INFO, (folder / "info.").c_str());
    // The level is a global of the process; it is put back after the verbose part.
    const int verbosity = FLAGS_v;
    FLAGS_v = 0;
    writeLog("the device %s", "started");
    {
        ApiTrace trace("CThing::Quiet", nullptr, "Value[%d]", 1);
    }
    const std::string quiet = logged();
    FLAGS_v = 1;
    writeLog("the device %s", "ready");
    {
        ApiTrace trace("CThing::Verbose", nullptr, "Value[%d]", 2);
    }
    const std::string verbose = logged();
    FLAGS_v = verbosity;
    // FFmpeg's messages join them, whole lines even when sent in pieces.
    routeFfmpegLog();
    av_log(nullptr, AV_LOG_WARNING, "a warning of FFmpeg %d\n", 3);
    // Has no line end yet, so it has to be held back until the second piece completes the line.
    av_log(nullptr, AV_LOG_ERROR, "sent in ");
    av_log(nullptr, AV_LOG_ERROR, "two pieces\n");
    const std::string ffmpeg = logged();
    // The callback is global to FFmpeg and is put back before glog shuts down, so later messages
    // do not go to closed files.
    av_log_set_callback(av_log_default_callback);
    google::ShutdownGoogleLogging();
    const std::string printed = testing::internal::GetCapturedStderr();
    std::filesystem::remove_all(folder);

    EXPECT_EQ(printed, "");
    // At the default level the engine's running notes stay out of the files
    // (a show makes tens of thousands an hour); at verbose level they come in.
    EXPECT_EQ(quiet.find("the device started"), std::string::npos) << quiet;
    EXPECT_NE(verbose.find("engine: the device ready\n"), std::string::npos) << verbose;
    EXPECT_EQ(quiet.find("before the log files"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("CBefore::Call"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("CThing::Quiet"), std::string::npos) << quiet;
    // In these files a trace line ends in a bare line feed, not in the carriage return and line
    // feed of the debug output.
    EXPECT_NE(verbose.find("[CThing::Verbose] [Enter]\tValue[2]\n"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("[CThing::Verbose] [Leave]\t\n"), std::string::npos) << verbose;
    EXPECT_NE(ffmpeg.find("ffmpeg: a warning of FFmpeg 3\n"), std::string::npos) << ffmpeg;
    EXPECT_NE(ffmpeg.find("ffmpeg: sent in two pieces\n"), std::string::npos) << ffmpeg;
}
