// The device node a "DEVICE:" input may name: only a character device
// /dev/video<number>, however the name is written; anything else gives no
// node, and the demuxing source refuses the input.
#include "engine/media/ffplayer.h"
#include "engine/media/inputtext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace pellumar;

TEST(CaptureNode, OnlyAVideoCaptureNodeIsTaken)
{
    for (const char* name : {"/dev/null", "/dev/zero", "/dev/../etc/passwd", "/dev/video", "/dev/videoX",
                             "/dev/video99999", "/dev/./null", "/dev/fd/0", "/dev/shm/x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(v4l2DevicePath(name), "");
    }
    // Where this machine has capture nodes, each is taken as it is named.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string node = entry.path().string();
        if (node.rfind("/dev/video", 0) == 0 && std::filesystem::is_character_file(entry.path(), ec))
            EXPECT_EQ(v4l2DevicePath(node), node);
    }
}

TEST(CaptureNode, ADeviceInputNamingAnotherFileIsRefused)
{
    setDeviceInputMapping(DeviceInputMapping::V4l2);
    for (const char* text : {"DEVICE:/dev/null,video_size=1*1&pixel_format=&framerate=30",
                             "DEVICE:/dev/../etc/passwd,framerate=30"}) {
        SCOPED_TRACE(text);
        CReader reader;
        EXPECT_FALSE(reader.Open(text));
    }
}
