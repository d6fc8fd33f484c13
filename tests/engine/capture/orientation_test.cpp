// Every way a picture leaves the running engine keeps it the right way up: the
// window it is presented into, captures of a canvas, a player and a window,
// encoder outputs to an MP4 file and to an MPEG-TS receiver on TCP, and the
// live preview stream. One scene shows the orientation picture (made by
// ffmpeg); each path's picture is read back where a person or a peer gets it.
#include "tests/engine/enginefixture.h"
#include "orientation.h"

#include <regex>

namespace outputtest {
namespace {

class Orientation : public EngineScene {
protected:
    void SetUp() override
    {
        EngineScene::SetUp();
        showStill("orient.png");
        if (HasFatalFailure())
            return;
        p->SetContinuousRender(1);
    }
    void TearDown() override
    {
        p->SetContinuousRender(0);
        for (IOstrevaneOutput*& o : outputs) {
            p->CancelEncode();
            p->RemoveOutput2(o);
            release(o);
        }
        EngineScene::TearDown();
    }

    // An encoder output of the canvas to url; an empty url asks the output for
    // the address of its MPEG-TS stream, which is returned.
    std::string encoderOutput(std::string url, int durationMs)
    {
        IOstrevaneOutput* o = nullptr;
        EXPECT_EQ(p->CreateOutput2(&o), S_OK);
        if (!o)
            return url;
        outputs.push_back(o);
        if (url.empty()) {
            BSTR address = nullptr;
            EXPECT_EQ(o->GetStreamUrl(u"127.0.0.1", &address), S_OK);
            url = address ? toUtf8(address) : std::string();
            PellumarFreeString(address);
        }
        const PointRect whole = rect(0, 0, 320, 180);
        EXPECT_EQ(o->SetVideoInput(wall, &whole), S_OK);
        EXPECT_EQ(o->SetVideoEncodeParam(0, 320, 180, 25.0, 4000), S_OK);
        EXPECT_EQ(o->SetOutputUrl(wide(url).c_str()), S_OK);
        EXPECT_EQ(o->SetEncodeDuration(durationMs), S_OK);
        return url;
    }

    void removeOutputs()
    {
        p->CancelEncode();
        for (IOstrevaneOutput*& o : outputs) {
            p->RemoveOutput2(o);
            release(o);
        }
        outputs.clear();
    }

    // A picture read from a receiver's address, tried again until one comes (the
    // stream may not be listening yet, or its first pictures may precede a key frame).
    static Image receive(const std::string& address, int width, int height)
    {
        Image picture;
        eventually([&] {
            picture = decodePicture(address + "?timeout=10000000", width, height, "-ss 0.3");
            return picture.width == width;
        }, 60s);
        return picture;
    }

    // A capture of a region of the object (a canvas), or of all of it (an empty region).
    Image capture(IUnknown* object, PointRect region, const std::string& name)
    {
        const std::string path = out(name);
        EXPECT_EQ(p->Capture(object, region, 0, 0, wide(path).c_str()), S_OK);
        return decodePicture(path, 320, 180);
    }

    std::vector<IOstrevaneOutput*> outputs;
};

TEST_F(Orientation, EveryPathShowsThePictureTheRightWayUp)
{
    const struct Path {
        const char* label;
        std::function<Image()> read;
    } paths[] = {
        {"the window it is presented into",
         [&] {
             Image shown;
             eventually([&] {
                 const auto pic = mediatest::readWindow(windows[0]);
                 shown.width = pic.width;
                 shown.height = pic.height;
                 shown.bgra.assign(reinterpret_cast<const char*>(pic.bgra.data()), pic.bgra.size());
                 return pic.width == 320 && orientation::uprightBgra(pic.bgra.data(), 320, 180);
             }, 20s);
             return shown;
         }},
        {"a capture of the canvas", [&] { return capture(wall, rect(0, 0, 320, 180), "canvas.png"); }},
        {"a capture of the player", [&] { return capture(still, rect(0, 0, 0, 0), "player.png"); }},
        {"a capture of the window", [&] { return capture(screen, rect(0, 0, 0, 0), "window.png"); }},
        {"an encoded MP4 file",
         [&] {
             const std::string path = out("encoded.mp4");
             encoderOutput(path, 1000);
             EXPECT_EQ(p->StartEncode(1), S_OK);
             Image frame;
             eventually([&] {
                 frame = decodePicture(path, 320, 180, "-ss 0.5");
                 return frame.width == 320;
             }, 120s);
             removeOutputs();
             return frame;
         }},
        {"an MPEG-TS receiver of an encoder output",
         [&] {
             const std::string address = encoderOutput("", 60000);
             EXPECT_EQ(p->StartEncode(0), S_OK);
             const Image frame = receive(address, 320, 180);
             removeOutputs();
             return frame;
         }},
        {"the live preview stream",
         [&] {
             EXPECT_EQ(screen->SetCaptureToMobile(1), S_OK);
             BSTR name = PellumarAllocString(u"127.0.0.1");
             BSTR url = nullptr;
             EXPECT_EQ(p->CreateOutput(&name, &url), S_OK);
             PellumarFreeString(name);
             const std::string listening = url ? toUtf8(url) : std::string();
             const std::string address = std::regex_replace(listening, std::regex("\\?listen=1$"), "");
             const Image frame = receive(address, 640, 360);
             name = url;
             p->RemoveOutput(&name);
             PellumarFreeString(url);
             screen->SetCaptureToMobile(0);
             return frame;
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.label);
        const Image picture = path.read();
        ASSERT_GT(picture.width, 0) << "nothing was read back";
        EXPECT_TRUE(orientation::uprightBgra(reinterpret_cast<const std::uint8_t*>(picture.bgra.data()),
                                             picture.width, picture.height));
    }
}

} // namespace
} // namespace outputtest
