// FFmpeg's device and filter libraries are not loaded with the engine; the
// first device opened loads them, and the device then works.
#include "engine/media/capturesources.h"
#include "engine/media/inputtext.h"
#include "engine/media/ondemandlibs.h"
#include "engine/media/sample.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

// What the dynamic loader would load with a library: ldd's report.
std::string loadedWith(const std::string& library)
{
    const std::string command = "ldd '" + library + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string report;
    char chunk[4096];
    while (pipe && std::fgets(chunk, sizeof chunk, pipe.get()))
        report += chunk;
    return report;
}

bool isLoaded(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // drops only the reference RTLD_NOLOAD added
    return handle != nullptr;
}

} // namespace

TEST(OnDemandLibraries, AreNotLoadedWithTheEngineLibrary)
{
    const std::string report = loadedWith(OST_PELLUMAR_LIBRARY);
    ASSERT_NE(report.find("libavformat.so"), std::string::npos) << report;
    EXPECT_EQ(report.find(deviceLibraryName()), std::string::npos) << report;
    EXPECT_EQ(report.find(filterLibraryName()), std::string::npos) << report;
}

TEST(OnDemandLibraries, AFilterSourceOpenedAsADeviceLoadsThemAndDeliversPictures)
{
    // The lavfi device comes from the device library and builds its graph with the filter library.
    setDeviceInputMapping(DeviceInputMapping::LavfiTestSource);
    auto* source = new CVideoCaptureDecoder;
    ASSERT_TRUE(source->Init());
    ASSERT_TRUE(source->Open(0, u"testsrc2=size=64x48:rate=25"));
    EXPECT_TRUE(isLoaded(deviceLibraryName()));
    EXPECT_TRUE(isLoaded(filterLibraryName()));
    source->Play();
    Sample* picture = nullptr;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!picture && std::chrono::steady_clock::now() < until) {
        Sample* s = nullptr;
        if (!source->GetVideoOutput()->TryGet(&s)) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (s->isFrame)
            picture = s;
        else
            freeSample(s);
    }
    ASSERT_NE(picture, nullptr) << "no picture from the device within 20 s";
    EXPECT_EQ(picture->frame->width, 64);
    EXPECT_EQ(picture->frame->height, 48);
    freeSample(picture);
    source->Close();
    source->Release();
    setDeviceInputMapping(DeviceInputMapping::V4l2);
    EXPECT_TRUE(registerDeviceFormats()) << "a second registration finds the library loaded";
}
