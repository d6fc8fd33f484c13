#include "media_env.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace mediatest {

namespace {

std::string g_dir;

class MediaEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // CTest runs every case in a process of its own: the media are made
        // once into the folder the build names, guarded by a lock file.
#ifdef OST_TEST_MEDIA_DIR
        const char* shared = OST_TEST_MEDIA_DIR;
#else
        const char* shared = std::getenv("OST_TEST_MEDIA_DIR");
#endif
        if (shared && *shared) {
            g_dir = shared;
            keep_ = true;
            std::filesystem::create_directories(g_dir);
        } else {
            char pattern[] = "/tmp/ost-media-XXXXXX";
            const char* dir = mkdtemp(pattern);
            ASSERT_NE(dir, nullptr);
            g_dir = dir;
        }
        const int lock = open((g_dir + "/.lock").c_str(), O_CREAT | O_RDWR, 0644);
        ASSERT_GE(lock, 0);
        flock(lock, LOCK_EX);
        make();
        flock(lock, LOCK_UN);
        close(lock);
    }

    void make()
    {
        const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
        const std::string video = "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 ";
        const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 ";
        const struct {
            const char* name;
            std::string args;
        } files[] = {
            // Video with a frame counter and a sine tone.
            {"av.mp4", video + sine + "-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
            // Uncompressed audio only: what the decoder gives is the sine itself.
            {"sine.wav", "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 -ac 2 -c:a pcm_s16le"},
            // Two audio tracks, the second tagged as the one to prefer.
            {"tracks.mkv", video + sine + "-f lavfi -i sine=frequency=880:sample_rate=44100:duration=3 "
                                          "-map 0:v -map 1:a -map 2:a -c:v libx264 -c:a aac "
                                          "-metadata:s:a:0 language=eng -metadata:s:a:1 language=chi"},
            // A still picture.
            {"still.png", "-f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1"},
            // A raw stream: no container duration.
            {"raw.h264", video + "-c:v libx264 -f h264"},
            // MPEG-TS for the served inputs.
            {"av.ts", video + sine + "-c:v libx264 -g 25 -c:a aac -f mpegts"},
        };
        for (const auto& f : files)
            makeFile(ff + f.args, f.name);
        // Twenty audio tracks.
        std::string many = ff + "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
                                "-f lavfi -i sine=duration=1 -map 0:v";
        for (int i = 0; i < 20; ++i)
            many += " -map 1:a";
        makeFile(many + " -c:v libx264 -c:a aac", "many.mkv");
    }

    // Makes a file unless it exists; written under a temporary name first.
    void makeFile(const std::string& command, const std::string& name)
    {
        if (std::filesystem::exists(mediaPath(name)))
            return;
        const std::string part = mediaPath("part-" + name);
        const std::string cmd = command + " " + part;
        ASSERT_EQ(run(cmd), 0) << cmd;
        std::filesystem::rename(part, mediaPath(name));
    }

    void TearDown() override
    {
        std::error_code ec;
        if (!g_dir.empty() && !keep_)
            std::filesystem::remove_all(g_dir, ec);
    }

private:
    bool keep_ = false;
};

} // namespace

const std::string& mediaDir()
{
    return g_dir;
}

std::string mediaPath(const std::string& name)
{
    return g_dir + "/" + name;
}

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

} // namespace mediatest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new mediatest::MediaEnvironment);
    return RUN_ALL_TESTS();
}
