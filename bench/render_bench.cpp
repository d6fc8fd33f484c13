// Composition throughput on the headless device: K layers of 1920 x 1080 YUV
// 4:2:0 frames are uploaded and drawn into the cells of a 1920 x 1080 target,
// plainly or through one per-pixel effect, against a raw EGL/GLES program doing
// the same uploads and one YUV-to-RGB draw per layer; and K BGRA pictures with
// alpha the same way, against the raw program uploading and drawing pictures.
// A last case draws opaque BGRA pictures of each cell's size 1:1, as the
// decoders scale a plainly drawn video's pictures (their scaling not
// counted), against the raw program uploading and drawing the same
// pre-scaled pictures.
// The ratios of frames per second and of process CPU time per frame are
// printed from one run.
//
// Every case's picture is checked: after its last frame the engine's target
// (or window, read back from the X server) is compared with the raw
// program's picture of the same layers (at least 35 dB); a case whose
// picture differs is printed as such instead of its ratios, and the program
// ends with status 1. The effect case has no reference picture: the raw
// program has no effect.
//
// With an X display, the same layers are also shown in a 1920 x 1080 window
// that shows the canvas 1:1, as the render loop presents it: drawn straight
// into the window's buffer and handed to the X server in shared memory, against
// the two ways it went before in the same run: the picture sent through the
// connection, and a first pass into a picture of the canvas drawn into the
// window afterwards (the path a scaled or turned placement still takes).
#include "benchsupport.h"

#include "engine/render/effectchain.h"
#include "engine/render/x11window.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// After the other headers: the X headers define short macro names.
#include "picturecheck.h"

namespace {

using namespace pellumar;

constexpr int kWidth = 1920, kHeight = 1080;

// A 1920 x 1080 frame of the format with its buffers.
AVFrame* allocFrame(AVPixelFormat format)
{
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = kWidth;
    f->height = kHeight;
    av_frame_get_buffer(f, 0);
    return f;
}

AVFrame* makeFrame(int seed)
{
    AVFrame* f = allocFrame(AV_PIX_FMT_YUV420P);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(16 + (x + y + seed * 37) % 220);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(64 + (x + seed) % 128);
            f->data[2][y * f->linesize[2] + x] = static_cast<std::uint8_t>(64 + (y + seed) % 128);
        }
    return f;
}

// A BGRA picture with alpha, as images and pictures with alpha reach the renderer.
AVFrame* makePicture(int seed)
{
    AVFrame* f = allocFrame(AV_PIX_FMT_BGRA);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = f->data[0] + y * f->linesize[0] + 4 * x;
            p[0] = static_cast<std::uint8_t>(x + seed * 37);
            p[1] = static_cast<std::uint8_t>(y + seed * 11);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = 255;
        }
    return f;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Result {
    double fps = 0;
    double cpuMsPerFrame = 0;
    std::int64_t frames = 0;
    // The X server's CPU a frame for the window cases (-1: not known).
    double serverMsPerFrame = -1;
};
// Results of this run by case name ("engine/4/effect", "reference/4").
std::map<std::string, Result>& results()
{
    static std::map<std::string, Result> r;
    return r;
}

// The picture each case showed after its last frame, by case name.
std::map<std::string, benchsupport::Picture>& shownPictures()
{
    static std::map<std::string, benchsupport::Picture> p;
    return p;
}

// The reference case whose picture and time a case is compared with (empty: none).
std::string referenceOf(const std::string& name)
{
    const auto first = name.find('/'), second = name.find('/', first + 1);
    const std::string layers = name.substr(first + 1, second - first - 1);
    const std::string kind = second == std::string::npos ? "" : name.substr(second + 1);
    if (name.rfind("window/", 0) == 0 || kind == "plain")
        return "reference/" + layers;
    if (kind == "pictures" || kind == "drawnsize")
        return "reference/" + layers + "/" + kind;
    return "";
}

// Runs the loop, timing wall clock and the whole process's CPU (the software
// rasteriser's threads included).
template <class Frame>
void measure(benchmark::State& state, const std::string& name, Frame frame)
{
    frame(); // shaders compiled and buffers made before the clock starts
    const double cpu0 = processCpuSeconds(), wall0 = wallSeconds();
    std::int64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double cpu = processCpuSeconds() - cpu0, wall = wallSeconds() - wall0;
    Result r;
    r.fps = frames / std::max(wall, 1e-9);
    r.cpuMsPerFrame = 1000 * cpu / std::max<std::int64_t>(frames, 1);
    r.frames = frames;
    results()[name] = r;
    state.counters["fps"] = r.fps;
    state.counters["cpu_ms_per_frame"] = r.cpuMsPerFrame;
}

// The canvas drawn onto the whole target 1:1, as the render loop places a canvas on a window.
const ViewSetup wholeCanvas{benchsupport::rectOf(0, 0, kWidth, kHeight), benchsupport::rectOf(0, 0, kWidth, kHeight)};

void cell(int i, int layers, double* x, double* y, double* w, double* h)
{
    const int grid = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(layers))));
    *w = static_cast<double>(kWidth) / grid;
    *h = static_cast<double>(kHeight) / grid;
    *x = (i % grid) * *w;
    *y = (i / grid) * *h;
}

void BM_Engine(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    // 0: video frames drawn plainly, 1: through one effect, 2: BGRA pictures drawn plainly, 3: pictures
    // as the decoder scales them to the size they are drawn at (opaque BGRA of the cell's size), drawn 1:1.
    const bool withEffect = state.range(1) == 1;
    const bool pictures = state.range(1) >= 2;
    const bool drawnSize = state.range(1) == 3;
    CD3DRenderEx render;
    if (!render.Init(0, 0)) {
        state.SkipWithError("no headless device");
        return;
    }
    TargetHandle target;
    render.CreateTargetTexture(kWidth, kHeight, &target, true);
    std::vector<VideoTexture*> textures(layers);
    std::vector<EffectBuffers> buffers(layers);
    for (int i = 0; i < layers; ++i) {
        render.CreateVideoTexture(&textures[i], kWidth, kHeight);
        AVFrame* f = pictures ? makePicture(i) : makeFrame(i);
        if (drawnSize) {
            double x, y, w, h;
            cell(i, layers, &x, &y, &w, &h);
            f->width = static_cast<int>(std::round(x + w) - std::round(x));
            f->height = static_cast<int>(std::round(y + h) - std::round(y));
            textures[i]->sourceWidth = kWidth;
            textures[i]->sourceHeight = kHeight;
            textures[i]->opaquePixels = true;
        }
        render.PutFrameToVideoTexture(f, textures[i], true); // the record now holds the frame
        av_frame_free(&f);
    }
    const std::vector<EffectPass> effect = {{"Hsla", true,
                                             {{0, "alpha", u"1"}, {0, "bright", u"0.6"},
                                              {0, "saturation", u"0.5"}, {0, "contrast", u"0.5"}},
                                             nullptr}};
    std::uint8_t probe[4];
    measure(state,
            "engine/" + std::to_string(layers)
                + (withEffect ? "/effect" : drawnSize ? "/drawnsize" : pictures ? "/pictures" : "/plain"),
            [&] {
        render.SetRenderTarget(2, target.texture, &wholeCanvas);
        render.Clear(0xFF000000);
        for (int i = 0; i < layers; ++i) {
            VideoTexture* t = textures[i];
            render.PutFrameToVideoTexture(t->heldFrame, t, true); // upload
            RenderItemParams item;
            // Video levels 16..235 shown as 0..255, as a render item shows them unless told otherwise
            // (and as the raw program's conversion does).
            item.expandRange = pictures ? 0 : 1;
            double x, y, w, h;
            cell(i, layers, &x, &y, &w, &h);
            item.destQuad = PointRect{{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
            if (withEffect) {
                buffers[i].restart = true;
                runEffectChain(render, buffers[i], t, item, effect, false, 0);
            } else {
                render.DrawVideoTexture(t, &item, false);
            }
        }
        render.GetDevice()->readTexture(target.texture, gpu::Rect{0, 0, 1, 1}, probe); // waits for the GPU
        benchmark::DoNotOptimize(probe);
    });
    benchsupport::Picture shown;
    shown.width = kWidth;
    shown.height = kHeight;
    shown.bgra.resize(std::size_t(kWidth) * kHeight * 4);
    if (render.GetDevice()->readTexture(target.texture, gpu::Rect{0, 0, kWidth, kHeight}, shown.bgra.data()))
        shownPictures()["engine/" + std::to_string(layers)
                        + (withEffect ? "/effect" : drawnSize ? "/drawnsize" : pictures ? "/pictures" : "/plain")] =
            std::move(shown);
    for (auto& b : buffers)
        b.release(render);
    for (VideoTexture* t : textures)
        render.DeleteVideoTexture(t);
    render.ReleaseTargetTexture(target, true);
}

// ---------------------------------------------------------------- a window showing the canvas 1:1

// The process of the X server that DISPLAY names, when it runs on this machine
// (an Xvfb or X program with ":N" among its arguments); 0 when none is found.
int displayServerPid()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || name[0] != ':')
        return 0;
    std::string display(name);
    display = display.substr(0, display.find('.'));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\0', at);
            args.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        if (args.empty())
            continue;
        const std::string program = std::filesystem::path(args[0]).filename().string();
        if (program != "Xvfb" && program != "Xorg" && program != "X")
            continue;
        if (std::find(args.begin(), args.end(), display) != args.end())
            return std::atoi(pid.c_str());
    }
    return 0;
}

// User and system CPU seconds of a process; 0 when it cannot be read.
double processCpuOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    return benchsupport::statCpuSeconds(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// How a window showing the canvas 1:1 gets its frame.
enum WindowPath { kStraightShared = 0, kStraightSent = 1, kTwoPassShared = 2 };

const char* windowPathName(int path)
{
    switch (path) {
    case kStraightShared: return "straight-shared";
    case kStraightSent: return "straight-sent";
    default: return "two-pass-shared";
    }
}

void BM_Window(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    const int path = static_cast<int>(state.range(1));
    // On a loaded machine a first connection has come back empty: tried again for a while.
    Display* display = nullptr;
    for (int attempt = 0; attempt < 50 && !(display = XOpenDisplay(nullptr)); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    gpu::x11::setSharingPictures(path != kStraightSent);
    {
        CD3DRenderEx render;
        if (!render.Init(0, 0)) {
            state.SkipWithError("no headless device");
            return;
        }
        gpu::SwapChain* chain = nullptr;
        TargetHandle canvas;
        if (!render.CreateSwapChain(window, &chain, kWidth, kHeight)
            || (path == kTwoPassShared && !render.CreateTargetTexture(kWidth, kHeight, &canvas, true))) {
            state.SkipWithError("no window buffer");
            return;
        }
        std::vector<VideoTexture*> textures(layers);
        for (int i = 0; i < layers; ++i) {
            render.CreateVideoTexture(&textures[i], kWidth, kHeight);
            AVFrame* f = makeFrame(i);
            render.PutFrameToVideoTexture(f, textures[i], true);
            av_frame_free(&f);
        }
        auto* host = static_cast<Display*>(render.GetDevice()->hostDisplay());
        const std::string name = std::string("window/") + std::to_string(layers) + "/" + windowPathName(path);
        const int server = displayServerPid();
        double serverCpu = 0;
        measure(state, name, [&] {
            if (serverCpu == 0 && server)
                serverCpu = -processCpuOf(server); // from the first measured frame on
            if (path == kTwoPassShared)
                render.SetRenderTarget(2, canvas.texture, &wholeCanvas);
            else
                render.SetRenderTarget(3, chain, &wholeCanvas);
            render.Clear(0xFF000000);
            for (int i = 0; i < layers; ++i) {
                VideoTexture* t = textures[i];
                render.PutFrameToVideoTexture(t->heldFrame, t, true);
                RenderItemParams item;
                item.expandRange = 1;
                double x, y, w, h;
                cell(i, layers, &x, &y, &w, &h);
                item.destQuad = PointRect{{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
                render.DrawVideoTexture(t, &item, false);
            }
            if (path == kTwoPassShared) {
                render.SetRenderTarget(3, chain, nullptr);
                render.Clear(0xFF000000);
                RenderItemParams whole;
                whole.fileAlpha = 1;
                whole.sourceWidth = kWidth;
                whole.sourceHeight = kHeight;
                whole.destQuad = PointRect{{0, 0}, {double(kWidth), 0}, {0, double(kHeight)},
                                           {double(kWidth), double(kHeight)}};
                render.DrawTexture2D(canvas.texture, &whole);
            }
            render.PresentSwapChain(chain);
            // The frame counts once the X server has put it into the window.
            if (host)
                XSync(host, False);
        });
        if (host)
            XSync(host, False);
        shownPictures()[name] = benchsupport::readWindow(display, window, 0, 0, kWidth, kHeight);
        if (server) {
            Result& r = results()[name];
            // The warm-up frame started the count: the measured frames and that one.
            r.serverMsPerFrame = 1000 * (serverCpu + processCpuOf(server)) / std::max<std::int64_t>(r.frames + 1, 1);
            state.counters["server_cpu_ms_per_frame"] = r.serverMsPerFrame;
        }
        for (VideoTexture* t : textures)
            render.DeleteVideoTexture(t);
        if (canvas)
            render.ReleaseTargetTexture(canvas, true);
        render.SetRenderTarget(2, nullptr, nullptr);
        render.ReleaseSwapChain(chain);
        render.Uninit();
    }
    gpu::x11::setSharingPictures(true);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

// ---------------------------------------------------------------- raw reference

const char* kRawVertex = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
out vec2 v_tex;
uniform vec4 u_cell; // x, y, width, height in clip units
void main()
{
    v_tex = a_pos;
    gl_Position = vec4(u_cell.x + a_pos.x * u_cell.z, u_cell.y + a_pos.y * u_cell.w, 0.0, 1.0);
}
)";

const char* kRawFragment = R"(#version 300 es
precision highp float;
in vec2 v_tex;
out vec4 o_color;
uniform sampler2D u_y;
uniform sampler2D u_uv;
void main()
{
    float y = 1.164 * (texture(u_y, v_tex).r - 16.0 / 255.0);
    vec2 c = texture(u_uv, v_tex).rg - 0.5;
    float u = c.r;
    float v = c.g;
    o_color = vec4(y + 1.596 * v, y - 0.392 * u - 0.813 * v, y + 2.017 * u, 1.0);
}
)";

// BGRA pictures: the picture as it is.
const char* kRawPictureFragment = R"(#version 300 es
precision highp float;
in vec2 v_tex;
out vec4 o_color;
uniform sampler2D u_y;
void main()
{
    o_color = texture(u_y, v_tex);
}
)";

GLuint compile(GLenum kind, const char* text)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "raw reference shader: %s\n", log);
    }
    return s;
}

void BM_RawReference(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    // 0: YUV frames, 1: BGRA pictures (one texture a picture, uploaded as its rows come), 2: opaque BGRA
    // pictures of each cell's size, as the engine's drawnsize case has them, drawn 1:1.
    const bool pictures = state.range(1) != 0;
    const bool drawnSize = state.range(1) == 2;
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API)) {
        state.SkipWithError("no EGL display");
        return;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        state.SkipWithError("no GLES context");
        return;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kRawVertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, pictures ? kRawPictureFragment : kRawFragment));
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_y"), 0);
    glUniform1i(glGetUniformLocation(program, "u_uv"), 1);
    const GLint cellLocation = glGetUniformLocation(program, "u_cell");

    GLuint target = 0, fbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kWidth, kHeight);

    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    // The planes go up as the engine sends them: Y, and U and V side by side.
    std::vector<AVFrame*> frames(layers);
    std::vector<GLuint> planes(static_cast<std::size_t>(layers) * 2);
    std::vector<std::uint8_t> pairs(static_cast<std::size_t>(kWidth) * (kHeight / 2));
    // drawnSize: each picture's size (its cell's, in whole pixels); the picture is the top left of a whole one.
    std::vector<std::pair<int, int>> sizes(static_cast<std::size_t>(layers));
    glGenTextures(static_cast<GLsizei>(planes.size()), planes.data());
    for (int i = 0; i < layers; ++i) {
        frames[i] = pictures ? makePicture(i) : makeFrame(i);
        for (int p = 0; p < (pictures ? 1 : 2); ++p) {
            glBindTexture(GL_TEXTURE_2D, planes[i * 2 + p]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (drawnSize) {
                double x, y, w, h;
                cell(i, layers, &x, &y, &w, &h);
                sizes[i] = {static_cast<int>(std::round(x + w) - std::round(x)),
                            static_cast<int>(std::round(y + h) - std::round(y))};
                glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA, sizes[i].first, sizes[i].second, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                             nullptr);
            } else if (pictures)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            else if (p == 0)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kWidth, kHeight, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, kWidth / 2, kHeight / 2, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::uint8_t probe[4];
    const std::string name =
        "reference/" + std::to_string(layers) + (drawnSize ? "/drawnsize" : pictures ? "/pictures" : "");
    measure(state, name, [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < layers; ++i) {
            AVFrame* f = frames[i];
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, planes[i * 2]);
            double x, y, w, h;
            cell(i, layers, &x, &y, &w, &h);
            glUniform4f(cellLocation, static_cast<float>(2 * x / kWidth - 1), static_cast<float>(2 * y / kHeight - 1),
                        static_cast<float>(2 * w / kWidth), static_cast<float>(2 * h / kHeight));
            if (pictures) {
                const int pw = drawnSize ? sizes[i].first : kWidth, ph = drawnSize ? sizes[i].second : kHeight;
                glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[0] / 4);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_BGRA, GL_UNSIGNED_BYTE, f->data[0]);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                continue;
            }
            glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[0]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RED, GL_UNSIGNED_BYTE, f->data[0]);
            for (int r = 0; r < kHeight / 2; ++r)
                gpu::interleaveBytes(f->data[1] + r * f->linesize[1], f->data[2] + r * f->linesize[2],
                                     pairs.data() + static_cast<std::size_t>(r) * kWidth, kWidth / 2);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, planes[i * 2 + 1]);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth / 2, kHeight / 2, GL_RG, GL_UNSIGNED_BYTE, pairs.data());
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe); // waits for the GPU
        benchmark::DoNotOptimize(probe);
    });
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The picture, its rows as drawn (the cells' top rows first, as the engine's).
    benchsupport::Picture shown;
    shown.width = kWidth;
    shown.height = kHeight;
    shown.bgra.resize(std::size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, shown.bgra.data());
    if (glGetError() == GL_NO_ERROR)
        shownPictures()[name] = std::move(shown);
    for (AVFrame*& f : frames)
        av_frame_free(&f);
    glDeleteTextures(static_cast<GLsizei>(planes.size()), planes.data());
    glDeleteTextures(1, &target);
    glDeleteFramebuffers(1, &fbo);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
}

BENCHMARK(BM_RawReference)
    ->ArgsProduct({{1, 4, 9}, {0, 1, 2}})
    ->ArgNames({"layers", "pictures"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Engine)
    ->ArgsProduct({{1, 4, 9}, {0, 1, 2, 3}})
    ->ArgNames({"layers", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Window)
    ->ArgsProduct({{1, 4}, {kStraightShared, kStraightSent, kTwoPassShared}})
    ->ArgNames({"layers", "path"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each case's picture against the raw reference's picture of the same
    // layers: "n/a" without one, the ratio in dB, or "DIFFERS".
    bool differs = false;
    std::string kept;
    auto picture = [&](const std::string& name, double* db) -> std::string {
        *db = 0;
        const std::string ref = referenceOf(name);
        const auto a = shownPictures().find(name), b = shownPictures().find(ref);
        if (ref.empty() || b == shownPictures().end())
            return "n/a";
        if (a == shownPictures().end())
            return "not read";
        *db = benchsupport::psnr(b->second, a->second);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f dB", *db);
        if (*db >= benchsupport::kPsnrFloor)
            return text;
        differs = true;
        if (kept.empty()) {
            char pattern[] = "/tmp/ost-bench-pictures-XXXXXX";
            if (const char* dir = mkdtemp(pattern))
                kept = dir;
        }
        if (!kept.empty()) {
            std::string stem = name;
            std::replace(stem.begin(), stem.end(), '/', '-');
            benchsupport::savePicture(a->second, kept + "/" + stem + ".png");
            std::string other = ref;
            std::replace(other.begin(), other.end(), '/', '-');
            benchsupport::savePicture(b->second, kept + "/" + other + ".png");
        }
        return std::string("DIFFERS ") + text;
    };
    // Ratios against the raw reference of the same layer count and kind, from this run.
    std::printf("\n%-22s %12s %14s %16s %18s  %s\n", "case", "fps", "fps ratio", "cpu ms/frame", "cpu ratio (lower)",
                "picture (floor 35 dB)");
    for (const auto& [name, r] : results()) {
        if (name.rfind("engine/", 0) != 0)
            continue;
        const std::string layers = name.substr(7, name.find('/', 7) - 7);
        // Pictures against the reference's pictures, pre-scaled pictures against its pre-scaled pictures, video
        // (also through the effect) against its video.
        const std::string picked = referenceOf(name);
        auto ref = results().find(picked.empty() ? "reference/" + layers : picked);
        if (ref == results().end())
            continue;
        double db = 0;
        const std::string seen = picture(name, &db);
        if (seen.rfind("DIFFERS", 0) == 0) {
            std::printf("%-22s %12.2f %14s %16.1f %18s  %s\n", name.c_str(), r.fps, "-", r.cpuMsPerFrame, "-",
                        seen.c_str());
            continue;
        }
        std::printf("%-22s %12.2f %13.2fx %16.1f %17.2fx  %s\n", name.c_str(), r.fps, r.fps / ref->second.fps,
                    r.cpuMsPerFrame, r.cpuMsPerFrame / ref->second.cpuMsPerFrame, seen.c_str());
    }
    for (const auto& [name, r] : results())
        if (name.rfind("reference/", 0) == 0)
            std::printf("%-22s %12.2f %14s %16.1f\n", name.c_str(), r.fps, "1.00x", r.cpuMsPerFrame);
    // A window showing the canvas 1:1: the straight, shared present against the
    // picture sent through the connection and against the two-pass path.
    bool header = false;
    for (const auto& [name, r] : results()) {
        if (name.rfind("window/", 0) != 0 || name.find("/straight-shared") == std::string::npos)
            continue;
        const std::string stem = name.substr(0, name.rfind('/') + 1);
        for (const char* other : {"straight-sent", "two-pass-shared"}) {
            auto ref = results().find(stem + other);
            if (ref == results().end())
                continue;
            if (!header) {
                std::printf("\n%-30s %-16s %8s %10s %18s %22s  %s\n", "window showing the canvas 1:1", "against",
                            "fps", "fps ratio", "cpu ratio (lower)", "with X server (lower)",
                            "pictures (floor 35 dB)");
                header = true;
            }
            double db = 0, otherDb = 0;
            const std::string seen = picture(name, &db), otherSeen = picture(stem + other, &otherDb);
            if (seen.rfind("DIFFERS", 0) == 0 || otherSeen.rfind("DIFFERS", 0) == 0) {
                std::printf("%-30s %-16s %8.2f %10s %18s %22s  %s, %s\n", name.c_str(), other, r.fps, "-", "-", "-",
                            seen.c_str(), otherSeen.c_str());
                continue;
            }
            const Result& o = ref->second;
            char withServer[32] = "not known";
            if (r.serverMsPerFrame >= 0 && o.serverMsPerFrame >= 0)
                std::snprintf(withServer, sizeof withServer, "%.2fx",
                              (r.cpuMsPerFrame + r.serverMsPerFrame) / (o.cpuMsPerFrame + o.serverMsPerFrame));
            std::printf("%-30s %-16s %8.2f %9.2fx %17.2fx %22s  %s, %s\n", name.c_str(), other, r.fps, r.fps / o.fps,
                        r.cpuMsPerFrame / o.cpuMsPerFrame, withServer, seen.c_str(), otherSeen.c_str());
        }
    }
    if (differs) {
        std::printf("\nA case's picture differs from the raw reference's: no ratio is given for it%s%s.\n",
                    kept.empty() ? "" : "; the pictures are in ", kept.c_str());
        return 1;
    }
    return 0;
}
