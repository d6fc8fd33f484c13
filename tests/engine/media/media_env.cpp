/*
 * Keeps one folder of generated media for a test program and offers helpers that build paths in it
 * and run shell commands. SetUp settles the folder path first, since the path helpers and the file
 * making all read it, then makes the listed files under a lock, passing over those already there.
 * A folder named by the build outlives the process, while one made here is removed in TearDown.
 */
#include "media_env.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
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
    explicit MediaEnvironment(std::vector<MediaFile> files)
        : files_(std::move(files))
    {
    }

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
            // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
            char pattern[] = "/tmp/ost-media-XXXXXX";
            const char* dir = mkdtemp(pattern);
            ASSERT_NE(dir, nullptr);
            g_dir = dir;
        }
        const int lock = open((g_dir + "/.lock").c_str(), O_CREAT | O_RDWR, 0644);
        ASSERT_GE(lock, 0);
        // Waits while another process makes the files; afterwards this one finds them there and
        // skips them.
        flock(lock, LOCK_EX);
        make();
        flock(lock, LOCK_UN);
        close(lock);
    }

    void make()
    {
        const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
        for (const auto& f : files_)
            makeFile(f.shell ? f.args : ff + f.args + " {out}", f.name);
    }

    // Makes a file unless it exists; written under a temporary name first.
    void makeFile(const std::string& command, const std::string& name)
    {
        if (std::filesystem::exists(mediaPath(name)))
            return;
        // The mark goes in front so that the extension stays: ffmpeg picks the container from it,
        // as in part-av.mp4. An interrupted run leaves only this name behind, never a half-written
        // file under the final one.
        const std::string part = mediaPath("part-" + name);
        std::string cmd = command;
        // The search resumes behind the inserted path, so text within the path is not replaced
        // again.
        for (std::size_t at = cmd.find("{out}"); at != std::string::npos; at = cmd.find("{out}", at + part.size()))
            cmd.replace(at, 5, part);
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
    std::vector<MediaFile> files_;
    bool keep_ = false;
};

} // namespace

::testing::Environment* makeMediaEnvironment(std::vector<MediaFile> files)
{
    return new MediaEnvironment(std::move(files));
}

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
    // A command ended by a signal has no exit status and gives -1.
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

