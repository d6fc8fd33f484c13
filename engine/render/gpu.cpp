// The device: its EGL display and context, render state, drawing, the
// conversion of planes on the device and read-backs. Its resources (textures,
// surfaces, swap chains) are in gpuresources.cpp.
#include "engine/render/gpu.h"

#include "engine/base/immortal.h"
#include "engine/base/log.h"
#include "engine/render/offscreenwindows.h"
#include "engine/render/planeformat.h"
#include "engine/render/x11window.h"

#include <algorithm>
#include <map>

namespace pellumar::gpu {

namespace {

constexpr int kUnitBase = 0;

// The tables below are never destroyed (see immortal()).
// EGL displays are shared per process: terminated when the last device on one goes.
std::mutex& g_displayMutex = immortal<std::mutex>();
std::map<EGLDisplay, int>& g_displayUsers = immortal<std::map<EGLDisplay, int>>();

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_tex;
uniform int u_transform;
uniform mat4 u_wvp;
uniform vec4 u_viewport;
out vec4 v_color;
out vec2 v_tex;
void main()
{
    vec4 p;
    if (u_transform == 1) {
        p = u_wvp * vec4(a_pos.xyz, 1.0);
        p.z = 2.0 * p.z - p.w;
        p.y = -p.y;
    } else {
        p = vec4(2.0 * (a_pos.x + 0.5 - u_viewport.x) / u_viewport.z - 1.0,
                 2.0 * (a_pos.y + 0.5 - u_viewport.y) / u_viewport.w - 1.0, 0.0, 1.0);
    }
    gl_Position = p;
    v_color = a_color.bgra;
    v_tex = a_tex;
}
)";

const char* kFixedFragment = R"(#version 330 core
in vec4 v_color;
in vec2 v_tex;
out vec4 o_color;
uniform sampler2D u_stage0;
uniform bool u_textured;
void main()
{
    o_color = u_textured ? texture(u_stage0, v_tex) : v_color;
}
)";

} // namespace

// ---------------------------------------------------------------- Device

int Device::listedDeviceCount()
{
    auto query = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLint count = 0;
    if (!query || !query(0, nullptr, &count))
        return -1;
    return count;
}

std::unique_ptr<Device> Device::create(bool x11, std::string* error)
{
    std::unique_ptr<Device> d(new Device());
    if (!d->init(x11, error))
        return nullptr;
    return d;
}

bool Device::init(bool x11, std::string* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = what;
        writeLog("Device: %s (EGL error 0x%x)", what, eglGetError());
        return false;
    };
    if (x11) {
        xdisplay_ = x11::openDisplay();
        if (!xdisplay_)
            return fail("no X display");
        display_ = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, xdisplay_, nullptr);
    } else {
        display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display_ == EGL_NO_DISPLAY)
        return fail("no EGL display");
    EGLint major = 0, minor = 0;
    {
        std::lock_guard lock(g_displayMutex);
        if (!eglInitialize(display_, &major, &minor)) {
            display_ = EGL_NO_DISPLAY;
            return fail("eglInitialize failed");
        }
        ++g_displayUsers[display_];
    }
    if (!eglBindAPI(EGL_OPENGL_API))
        return fail("no OpenGL API");
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, x11 ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttribs, &config_, 1, &count) || count < 1) {
        if (x11)
            return fail("no EGL window configuration");
        config_ = nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config_ ? config_ : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT)
        return fail("eglCreateContext failed");
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        const EGLint pbAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        pbuffer_ = config_ ? eglCreatePbufferSurface(display_, config_, pbAttribs) : EGL_NO_SURFACE;
        if (pbuffer_ == EGL_NO_SURFACE || !eglMakeCurrent(display_, pbuffer_, pbuffer_, context_))
            return fail("eglMakeCurrent failed");
    }
    thread_ = std::this_thread::get_id();

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    adapter_.description = renderer ? renderer : "OpenGL";
    // A stable identifier derived from the renderer name.
    std::uint64_t h = 1469598103934665603ull;
    for (char c : adapter_.description)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char id[64];
    std::snprintf(id, sizeof id, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(h >> 32),
                  static_cast<unsigned>((h >> 16) & 0xFFFF), static_cast<unsigned>(h & 0xFFFF),
                  static_cast<unsigned>((h >> 48) & 0xFFFF),
                  static_cast<unsigned long long>((h * 31) & 0xFFFFFFFFFFFFull));
    adapter_.deviceId = id;
    GLint maxTex = 8192, samples = 1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    adapter_.maxTextureWidth = adapter_.maxTextureHeight = maxTex;
    maxSamples_ = std::max(1, static_cast<int>(samples));

    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &bigVbo_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    std::string log;
    fixedProgram_ = compileProgram(kVertexShader, kFixedFragment, &log);
    if (!fixedProgram_)
        return fail("built-in shaders failed to compile");
    return true;
}

Device::~Device()
{
    if (display_ == EGL_NO_DISPLAY) {
        x11::closeDisplay(xdisplay_);
        x11::closeDisplay(hostDisplay_);
        return;
    }
    if (context_ != EGL_NO_CONTEXT) {
        // Pictures this device presented and did not read back are gone with it.
        offscreen::forgetDevicePictures(context_);
        makeCurrent();
        collectGarbage();
        if (fixedProgram_)
            glDeleteProgram(fixedProgram_);
        for (GLuint p : convPrograms_)
            if (p)
                glDeleteProgram(p);
        if (samplers_[0])
            glDeleteSamplers(2, samplers_);
        glDeleteBuffers(1, &vbo_);
        glDeleteBuffers(1, &bigVbo_);
        glDeleteVertexArrays(1, &vao_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    if (pbuffer_ != EGL_NO_SURFACE)
        eglDestroySurface(display_, pbuffer_);
    {
        std::lock_guard lock(g_displayMutex);
        if (--g_displayUsers[display_] == 0) {
            g_displayUsers.erase(display_);
            eglTerminate(display_);
        }
    }
    x11::closeDisplay(xdisplay_);
    x11::closeDisplay(hostDisplay_);
}

void Device::makeCurrent()
{
    eglMakeCurrent(display_, pbuffer_, pbuffer_, context_);
    thread_ = std::this_thread::get_id();
}

const char* Device::vertexShaderSource() { return kVertexShader; }

GLuint Device::compileProgram(const std::string& vertex, const std::string& fragment, std::string* log)
{
    auto compile = [&](GLenum type, const std::string& text) -> GLuint {
        GLuint s = glCreateShader(type);
        const char* src = text.c_str();
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[2048] = {};
            glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
            if (log)
                *log += buf;
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment) : 0;
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(p, sizeof buf - 1, nullptr, buf);
        if (log)
            *log += buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

void Device::deferDelete(GLenum kind, GLuint name)
{
    if (onDeviceThread() && eglGetCurrentContext() == context_) {
        switch (kind) {
        case GL_TEXTURE: glDeleteTextures(1, &name); break;
        case GL_FRAMEBUFFER: glDeleteFramebuffers(1, &name); break;
        case GL_RENDERBUFFER: glDeleteRenderbuffers(1, &name); break;
        default: break;
        }
        return;
    }
    std::lock_guard lock(garbageMutex_);
    garbage_.emplace_back(kind, name);
}

void Device::collectGarbage()
{
    std::vector<std::pair<GLenum, GLuint>> list;
    {
        std::lock_guard lock(garbageMutex_);
        list.swap(garbage_);
    }
    for (auto [kind, name] : list)
        deferDelete(kind, name);
}

bool Device::setRenderTarget(Surface* target)
{
    GLuint fbo = 0;
    int w = 0, h = 0;
    if (target) {
        if (target->kind() == Surface::Kind::TextureLevel && target->texture())
            fbo = target->texture()->framebuffer();
        else if (target->kind() == Surface::Kind::BackBuffer && target->chain())
            fbo = target->chain()->drawFramebuffer();
        if (!fbo)
            return false;
        w = target->width();
        h = target->height();
        target->AddRef();
    }
    if (target_)
        target_->Release();
    target_ = target;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    setViewport(Rect{0, 0, w, h});
    return true;
}

void Device::rebindTarget()
{
    GLuint fbo = 0;
    if (target_ && target_->kind() == Surface::Kind::TextureLevel && target_->texture())
        fbo = target_->texture()->framebuffer();
    else if (target_ && target_->kind() == Surface::Kind::BackBuffer && target_->chain())
        fbo = target_->chain()->drawFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

int Device::targetWidth() const { return target_ ? target_->width() : 0; }
int Device::targetHeight() const { return target_ ? target_->height() : 0; }

void Device::setViewport(const Rect& viewport)
{
    viewport_ = viewport;
    glViewport(viewport.left, viewport.top, std::max(viewport.width(), 0), std::max(viewport.height(), 0));
}

void Device::clear(std::uint32_t argb)
{
    if (!target_)
        return;
    if (target_->kind() == Surface::Kind::BackBuffer && target_->chain()) {
        // A clear replaces the whole picture: a frame in memory starts here.
        SwapChain* chain = target_->chain();
        SwapChain::MemoryFrame& m = chain->memoryFrame();
        m.copied.clear();
        m.filled = false;
        m.clear = argb;
        m.active = composesInMemory(chain);
        if (m.active)
            return;
        m.rows = nullptr;
    }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 ((argb >> 24) & 0xFF) / 255.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Device::clearRect(const Rect& rect, std::uint32_t argb)
{
    if (!target_ || rect.width() <= 0 || rect.height() <= 0)
        return;
    settleTarget();
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.left, rect.top, rect.width(), rect.height());
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 ((argb >> 24) & 0xFF) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void Device::setBlend(bool on)
{
    blend_ = on;
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

void Device::setBlendReplace(bool replace)
{
    blendReplace_ = replace;
    if (replace)
        glBlendFunc(GL_ONE, GL_ZERO);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Device::setDepthTest(bool on)
{
    if (on) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void Device::bindVertexStage(GLuint program, bool transform3D, const Mat4& wvp)
{
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_transform"), transform3D ? 1 : 0);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_wvp"), 1, GL_FALSE, &wvp.m[0][0]);
    glUniform4f(glGetUniformLocation(program, "u_viewport"), static_cast<float>(viewport_.left),
                static_cast<float>(viewport_.top), static_cast<float>(std::max(viewport_.width(), 1)),
                static_cast<float>(std::max(viewport_.height(), 1)));
}

void Device::useFixedFunction(Texture* stage0, bool transform3D, const Mat4& wvp)
{
    bindVertexStage(fixedProgram_, transform3D, wvp);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, stage0 ? stage0->glTexture() : 0);
    glUniform1i(glGetUniformLocation(fixedProgram_, "u_stage0"), 0);
    glUniform1i(glGetUniformLocation(fixedProgram_, "u_textured"), stage0 ? 1 : 0);
}

void Device::drawQuad(const Vertex* vertices, int count, GLenum mode)
{
    settleTarget();
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(Vertex) * count, vertices, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
    glDrawArrays(mode, 0, count);
}

void Device::drawTriangles(const float* xyzuv, int vertexCount)
{
    settleTarget();
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, bigVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 5 * vertexCount, xyzuv, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(0));
    glDisableVertexAttribArray(1);
    glVertexAttrib4f(1, 1, 1, 1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
}

GLuint Device::conversionProgram(Format format)
{
    GLuint& p = convPrograms_[static_cast<int>(format)];
    if (!p && planeFormat(format)) {
        const std::string fragment = std::string("#version 330 core\nin vec2 v_tex;\nout vec4 o_color;\n")
                                     + planeSampleGlsl(format, "ost_planes")
                                     + "void main()\n{\n    o_color = ost_planes(v_tex);\n}\n";
        std::string log;
        p = compileProgram(kVertexShader, fragment, &log);
        if (!p)
            writeLog("Device: the conversion program of layout %d failed: %s", static_cast<int>(format), log.c_str());
    }
    return p;
}

int Device::bindPlanes(Surface* source, GLuint program, int firstUnit, bool linear)
{
    GLuint textures[3] = {0, 0, 0};
    switch (source->kind()) {
    case Surface::Kind::Upload:
        for (int i = 0; i < 3; ++i)
            textures[i] = source->plane(i);
        break;
    case Surface::Kind::TextureLevel:
        textures[0] = source->texture() ? source->texture()->glTexture() : 0;
        break;
    case Surface::Kind::BackBuffer:
        textures[0] = source->chain()->resolvedTexture();
        break;
    default:
        break;
    }
    if (!samplers_[0]) {
        glGenSamplers(2, samplers_);
        for (int i = 0; i < 2; ++i) {
            GLint f = i == 0 ? GL_LINEAR : GL_NEAREST;
            glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, f);
            glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, f);
            glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    const char* names[3] = {"u_p0", "u_p1", "u_p2"};
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + firstUnit + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // The planes filter linearly by themselves; a sampler object only for point sampling.
        glBindSampler(firstUnit + i, linear ? 0 : samplers_[1]);
        glUniform1i(glGetUniformLocation(program, names[i]), firstUnit + i);
    }
    float factors[4];
    chromaFactors(source->colourMatrix(), factors);
    glUniform4fv(glGetUniformLocation(program, "u_matrix"), 1, factors);
    glUniform2f(glGetUniformLocation(program, "u_size"), static_cast<float>(source->width()),
                static_cast<float>(source->height()));
    glActiveTexture(GL_TEXTURE0);
    return firstUnit + 3;
}

void Device::unbindPlaneSamplers(int firstUnit)
{
    for (int i = 0; i < 3; ++i)
        glBindSampler(firstUnit + i, 0);
}

bool Device::stretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect, bool linear)
{
    if (!source || !dest)
        return false;
    Rect sr = sourceRect ? *sourceRect : Rect{0, 0, source->width(), source->height()};
    Rect dr = destRect ? *destRect : Rect{0, 0, dest->width(), dest->height()};
    if (sr.width() <= 0 || sr.height() <= 0 || dr.width() <= 0 || dr.height() <= 0)
        return false;

    GLuint textures[3] = {0, 0, 0};
    Format format = source->format();
    switch (source->kind()) {
    case Surface::Kind::Upload:
        for (int i = 0; i < 3; ++i)
            textures[i] = source->plane(i);
        break;
    case Surface::Kind::TextureLevel:
        if (!source->texture() || !source->texture()->valid() || source->texture()->holdsBlocks())
            return false;
        textures[0] = source->texture()->glTexture();
        break;
    case Surface::Kind::BackBuffer:
        textures[0] = source->chain()->resolvedTexture();
        format = Format::A8R8G8B8;
        break;
    default:
        return false;
    }
    if (!textures[0])
        return false;

    Surface* savedTarget = target_;
    if (savedTarget)
        savedTarget->AddRef();
    const Rect savedViewport = viewport_;
    const bool savedBlend = blend_;
    if (!setRenderTarget(dest)) {
        if (savedTarget) {
            setRenderTarget(savedTarget);
            savedTarget->Release();
            setViewport(savedViewport);
        }
        return false;
    }
    setBlend(false);

    GLuint program = conversionProgram(format);
    if (!program) {
        setBlend(savedBlend);
        setRenderTarget(savedTarget);
        if (savedTarget) {
            savedTarget->Release();
            setViewport(savedViewport);
        }
        return false;
    }
    bindVertexStage(program, false, Mat4::identity());
    bindPlanes(source, program, kUnitBase, linear);
    const float sw = static_cast<float>(source->width()), sh = static_cast<float>(source->height());
    const float u0 = sr.left / sw, u1 = sr.right / sw, v0 = sr.top / sh, v1 = sr.bottom / sh;
    const float x0 = dr.left - 0.5f, x1 = dr.right - 0.5f, y0 = dr.top - 0.5f, y1 = dr.bottom - 0.5f;
    const Vertex quad[4] = {{x0, y0, 0, 1, 0xFFFFFFFF, u0, v0},
                            {x1, y0, 0, 1, 0xFFFFFFFF, u1, v0},
                            {x1, y1, 0, 1, 0xFFFFFFFF, u1, v1},
                            {x0, y1, 0, 1, 0xFFFFFFFF, u0, v1}};
    drawQuad(quad, 4);
    unbindPlaneSamplers(kUnitBase);

    setBlend(savedBlend);
    setRenderTarget(savedTarget);
    if (savedTarget) {
        savedTarget->Release();
        setViewport(savedViewport);
    }
    return glGetError() == GL_NO_ERROR;
}

bool Device::readRenderTarget(Surface* source, Surface* dest)
{
    if (!source || !dest || dest->kind() != Surface::Kind::SystemMemory)
        return false;
    GLuint fbo = 0;
    if (source->kind() == Surface::Kind::TextureLevel && source->texture())
        fbo = source->texture()->framebuffer();
    else if (source->kind() == Surface::Kind::BackBuffer && source->chain())
        fbo = source->chain()->resolvedFramebuffer();
    if (!fbo || source->width() != dest->width() || source->height() != dest->height())
        return false;
    int pitch = 0;
    std::uint8_t* out = dest->lock(&pitch);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    glReadPixels(0, 0, source->width(), source->height(), GL_BGRA, GL_UNSIGNED_BYTE, out);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    rebindTarget();
    return glGetError() == GL_NO_ERROR;
}

bool Device::readTexture(Texture* texture, const Rect& rect, std::uint8_t* out)
{
    if (!texture || !texture->valid() || !out)
        return false;
    GLuint fbo = texture->framebuffer();
    if (!fbo)
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.left, rect.top, rect.width(), rect.height(), GL_BGRA, GL_UNSIGNED_BYTE, out);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

void Device::simulateLoss(int pollsLost)
{
    failNextPresent_ = true;
    lostPolls_ = pollsLost;
}

int Device::cooperativeLevel()
{
    if (!lost_)
        return 0;
    if (lostPolls_ > 0) {
        --lostPolls_;
        return 1;
    }
    return 2;
}

bool Device::reset()
{
    if (lost_ && lostPolls_ > 0)
        return false;
    lost_ = false;
    failNextPresent_ = false;
    collectGarbage();
    return true;
}

} // namespace pellumar::gpu
