// The device's resources: textures, surfaces with their planes, swap chains,
// and the byte and colour helpers their uploads use. The device itself (its
// EGL context, state, drawing and read-backs) is in gpu.cpp.
#include "engine/render/gpu.h"

#include "engine/base/log.h"
#include "engine/render/offscreenwindows.h"
#include "engine/render/planeformat.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellumar::gpu {

namespace {

// Rounds v up to a multiple of a by adding a - 1 before the truncating division: alignUp(100, 32)
// gives 131 / 32 * 32 = 128, and a value that is already a multiple stays as it is. It holds for v
// of zero or more and a above zero.
int alignUp(int v, int a) { return (v + a - 1) / a * a; }

// 8-bit pictures with alpha take the unsized format: the driver then stores
// them in the layout of the BGRA rows they are given (and read back as), so
// that uploads and read-backs copy rows as they are and the software
// rasterizer draws plain pictures of that layout onto each other through its
// copying path instead of its shader path.
GLenum internalFormat(int channels, int bits)
{
    // The three-channel formats store no alpha, so sampling such a texture gives alpha 1 even
    // though uploads hand over four bytes a pixel.
    if (bits > 8)
        return channels < 4 ? GL_RGB16 : GL_RGBA16;
    return channels < 4 ? GL_RGB8 : GL_RGBA;
}

// A new texture, bound, sampled linearly and clamped at its edges, with no
// mipmap levels: every texture of the device layer is made so.
GLuint newPlainTexture()
{
    // The new texture is left bound on return, and callers count on that: they give it storage
    // with glTexImage2D straight away.
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With level 0 as the last level the texture is complete as soon as its base image exists.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return tex;
}

} // namespace

// Writes a[0], b[0], a[1], b[1] and so on, so out must have room for 2 * count bytes: {1, 2} and
// {9, 8} become 1, 9, 2, 8.
void interleaveBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int count)
{
    int i = 0;
#if defined(__SSE2__)
    // Sixteen samples a round: the low halves of both registers pair up into the first 16 output
    // bytes, the high halves into the next 16. Loads and stores are the unaligned kind, as a row
    // may begin at any address. The condition keeps a round from reading past the row, so a count
    // of 20 takes one round and leaves 4 samples to the loop below.
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(x, y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(x, y));
    }
#endif
    // Finishes what the vector loop left over, or does the whole row where SSE2 is not built in; i
    // carries on from there.
    for (; i < count; ++i) {
        out[2 * i] = a[i];
        out[2 * i + 1] = b[i];
    }
}

// Takes samples scaled to 0..1 and leaves luma as it is, with no level expansion. The results are
// not clamped, so strong colours can come out below 0 or above 1.
void yuvToRgb(float y, float u, float v, float rgb[3], ColourMatrix matrix)
{
    float c[4];
    chromaFactors(matrix, c);
    // Zero chroma is byte 128, which is 128 / 255 (about 0.502) as a float and not 0.5.
    // Subtracting exactly that makes a neutral sample give r = g = b = y.
    u -= 128.0f / 255.0f;
    v -= 128.0f / 255.0f;
    rgb[0] = y + c[0] * v;
    rgb[1] = y - c[1] * u - c[2] * v;
    rgb[2] = y + c[3] * u;
}

// ---------------------------------------------------------------- Resource

std::uint32_t Resource::Release()
{
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    std::uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// ---------------------------------------------------------------- Texture

Texture::Texture(Device* device, int width, int height, int channels, int bits, bool renderTarget)
    : Resource(device), width_(width), height_(height), channels_(channels < 4 ? 3 : 4), bits_(bits > 8 ? 16 : 8),
      renderTarget_(renderTarget)
{
    // A size without pixels gets no GL texture. The other methods test tex_ before they use it, so
    // such an object can be called and destroyed like any other.
    if (width < 1 || height < 1)
        return;
    tex_ = newPlainTexture();
    // channels_ and bits_ were already brought to 3 or 4 and to 8 or 16 by the initialisers. The
    // null pointer reserves storage only: the contents are undefined until an upload or a draw
    // fills them.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat(channels_, bits_), width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 nullptr);
    // When the storage cannot be made, for instance at a size above the driver's limit, the name
    // is given back and zeroed, so the object counts as one without a texture.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &tex_);
        tex_ = 0;
    }
}

// The names go to the device's deferDelete instead of being deleted by GL calls here, which leaves
// the moment of deletion to the device. The framebuffer is handed over before the texture attached
// to it.
Texture::~Texture()
{
    if (fbo_)
        device_->deferDelete(GL_FRAMEBUFFER, fbo_);
    if (tex_)
        device_->deferDelete(GL_TEXTURE, tex_);
}

// Makes the framebuffer on the first call and returns the same one from then on. It gives 0 for a
// texture that is no render target. An incomplete framebuffer is deleted and fbo_ stays 0, so the
// next call tries again.
GLuint Texture::framebuffer()
{
    if (!fbo_ && tex_ && renderTarget_) {
        // The binding is saved because this may be called while another target is being drawn to,
        // and making the framebuffer has to bind it.
        GLint previous = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &fbo_);
            fbo_ = 0;
        }
        // GL_FRAMEBUFFER sets both bindings, so after a creation the read binding is the former
        // draw framebuffer as well.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    return fbo_;
}

// Replaces the whole picture. The data must hold height_ rows that lie pitch bytes apart, with
// four bytes a pixel even for a three-channel texture.
void Texture::uploadBgra(const std::uint8_t* data, int pitch)
{
    if (!tex_)
        return;
    glBindTexture(GL_TEXTURE_2D, tex_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in pixels: a pitch of 1280 bytes is 320 pixels of four bytes, and
    // whatever exceeds width_ is skipped as padding. The pitch therefore has to be a multiple of
    // 4.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, data);
    // The row length is context state and not the texture's, so a value left here would skew the
    // next upload made with another pitch.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Replaces the texture's storage with S3TC blocks: 8 bytes a block are taken as DXT1, 16 as DXT5,
// and other sizes are refused before any GL call.
bool Texture::uploadCompressed(const std::uint8_t* data, int pitch, int blockBytes)
{
    if (!tex_ || !data || (blockBytes != 8 && blockBytes != 16))
        return false;
    // Blocks cover 4 x 4 pixels and a partly covered one still counts: a 10 x 6 picture has 3 x 2
    // blocks, which at 8 bytes each makes rows of 24 bytes and 48 bytes in all.
    const int bw = (width_ + 3) / 4, bh = (height_ + 3) / 4;
    const int rowBytes = bw * blockBytes;
    // The compressed upload is given one tightly packed run of blocks, so padding between the
    // source rows is dropped by copying row by row first.
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(rowBytes) * bh);
    // A pitch of zero or less means that the source rows already follow each other without
    // padding.
    const int step = pitch > 0 ? pitch : rowBytes;
    for (int r = 0; r < bh; ++r)
        std::memcpy(packed.data() + static_cast<std::size_t>(r) * rowBytes, data + static_cast<std::size_t>(r) * step,
                    rowBytes);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0,
                           blockBytes == 8 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                           width_, height_, 0, static_cast<GLsizei>(packed.size()), packed.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    // Recorded only once GL has taken the blocks. The texture also stops being a render target, as
    // S3TC storage cannot be drawn into, so framebuffer() makes no new framebuffer for it.
    blockBytes_ = blockBytes;
    renderTarget_ = false;
    return true;
}

// ---------------------------------------------------------------- Surface

Surface::Surface(Device* device, Kind kind, int width, int height, Format format)
    : Resource(device), kind_(kind), width_(width), height_(height), format_(format)
{
    switch (format) {
    case Format::YV12:
    case Format::NV12:
        // The chroma half is pitch * (height / 2) bytes for both layouts: two quarter-size planes
        // in YV12, one interleaved plane in NV12. At 100 x 50 the pitch is 128 and the total 6400
        // + 3200 = 9600 bytes.
        pitch_ = alignUp(width, 32);
        bytes_ = static_cast<std::size_t>(pitch_) * height + static_cast<std::size_t>(pitch_) * (height / 2);
        break;
    case Format::YUY2:
    case Format::UYVY:
        // Packed 4:2:2 takes two bytes a pixel: a width of 100 needs 200 bytes, which rounds up to
        // a pitch of 224.
        pitch_ = alignUp(width * 2, 32);
        bytes_ = static_cast<std::size_t>(pitch_) * height;
        break;
    default:
        // Other formats are laid out as four bytes a pixel with rows rounded up to 64 bytes: a
        // width of 100 gives 400, hence 448.
        pitch_ = alignUp(width * 4, 64);
        bytes_ = static_cast<std::size_t>(pitch_) * height;
        break;
    }
    // Upload surfaces mostly take their planes straight from frames: their
    // memory is made on the first lock.
    if (kind != Kind::Upload && width > 0 && height > 0)
        memory_.resize(bytes_);
    if (kind == Kind::Upload)
        createPlanes();
}

// Stands for a texture and has no memory or planes of its own, so lock() returns null for it. The
// reference taken here keeps the texture alive until the destructor releases it.
Surface::Surface(Device* device, Texture* texture)
    : Resource(device), kind_(Kind::TextureLevel), width_(texture->width()), height_(texture->height()),
      format_(texture->opaque() ? Format::X8R8G8B8 : Format::A8R8G8B8), texture_(texture)
{
    texture->AddRef();
}

Surface::Surface(Device* device, SwapChain* chain)
    : Resource(device), kind_(Kind::BackBuffer), width_(chain->width()), height_(chain->height()),
      format_(Format::A8R8G8B8), chain_(chain)
{
    // Keeps the swap chain alive while this surface stands for its back buffer; the destructor
    // gives the reference back.
    chain->AddRef();
}

Surface::~Surface()
{
    for (GLuint p : planes_)
        if (p)
            device_->deferDelete(GL_TEXTURE, p);
    if (texture_)
        texture_->Release();
    if (chain_)
        chain_->Release();
}

// Makes one texture for each plane of the format, at the size that plane has for this picture. A
// format that planeFormat does not know gets none, which takesPlanes and unlock notice by testing
// planes_[0].
void Surface::createPlanes()
{
    const PlaneFormat* f = planeFormat(format_);
    if (!f)
        return;
    for (int i = 0; i < f->planeCount; ++i) {
        const PlaneDescriptor& d = f->planes[i];
        const GLuint t = newPlainTexture();
        // A subsampled plane of a tiny picture could come out with no width or height, so each
        // side is at least one texel. uploadPlanes applies the same minimum, and the two must
        // agree.
        glTexImage2D(GL_TEXTURE_2D, 0, d.internalFormat, std::max(d.width(width_), 1), std::max(d.height(height_), 1),
                     0, d.format, d.type, nullptr);
        planes_[i] = t;
    }
}

// Tells whether uploadPlanes would accept these rows, without touching GL. Bottom-up rows (a
// negative linesize) are refused, and so is a linesize that is not a whole number of texels,
// because GL takes the row length in texels: 1030 bytes fail for four-byte texels.
bool Surface::takesPlanes(const std::uint8_t* const* data, const int* linesize) const
{
    const PlaneFormat* f = planeFormat(format_);
    if (kind_ != Kind::Upload || !f || !planes_[0])
        return false;
    const int sources = sourcePlaneCount(*f);
    for (int i = 0; i < sources; ++i) {
        // U and V handed apart are single bytes a sample.
        const int bytes = f->pairsChroma && i > 0 ? 1 : f->planes[i].bytesPerTexel;
        if (!data[i] || linesize[i] <= 0 || linesize[i] % bytes != 0)
            return false;
    }
    return true;
}

// Copies the given rows into the plane textures. Nothing is uploaded unless all the source planes
// pass the check first, so a refusal leaves the former picture whole.
bool Surface::uploadPlanes(const std::uint8_t* const* data, const int* linesize)
{
    if (!takesPlanes(data, linesize))
        return false;
    const PlaneFormat* f = planeFormat(format_);
    const std::uint8_t* planes[3] = {data[0], data[1], data[2]};
    int lines[3] = {linesize[0], linesize[1], linesize[2]};
    // Here U and V arrive as separate planes but share one texture of two-byte texels, so they are
    // joined row by row with U first. With w = 50 and h = 25 the buffer takes 50 * 2 * 25 = 2500
    // bytes.
    if (f->pairsChroma) {
        const PlaneDescriptor& d = f->planes[1];
        const int w = std::max(d.width(width_), 1), h = std::max(d.height(height_), 1);
        pairs_.resize(static_cast<std::size_t>(w) * 2 * h);
        for (int r = 0; r < h; ++r)
            interleaveBytes(data[1] + static_cast<std::ptrdiff_t>(r) * linesize[1],
                            data[2] + static_cast<std::ptrdiff_t>(r) * linesize[2],
                            pairs_.data() + static_cast<std::size_t>(r) * w * 2, w);
        // From here on plane 1 is the joined buffer, whose rows have no padding and so lie w * 2
        // bytes apart.
        planes[1] = pairs_.data();
        lines[1] = w * 2;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < f->planeCount; ++i) {
        const PlaneDescriptor& d = f->planes[i];
        glBindTexture(GL_TEXTURE_2D, planes_[i]);
        // Turns bytes into texels, so that padding at the end of the source rows is skipped.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, lines[i] / d.bytesPerTexel);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, std::max(d.width(width_), 1), std::max(d.height(height_), 1), d.format,
                        d.type, planes[i]);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

// Gives the surface's memory for writing, or null where there is none, as for texture levels and
// back buffers. The pitch is written only on success, and unlock() has to follow before an upload
// surface's planes show the new bytes.
std::uint8_t* Surface::lock(int* pitch)
{
    if (memory_.empty() && kind_ == Kind::Upload && width_ > 0 && height_ > 0)
        memory_.resize(bytes_);
    if (memory_.empty())
        return nullptr;
    if (pitch)
        *pitch = pitch_;
    return memory_.data();
}

// Sends the whole memory to the plane textures, however little of it was changed. Surfaces of
// other kinds, and formats without planes, need nothing here.
void Surface::unlock()
{
    const PlaneFormat* f = planeFormat(format_);
    if (kind_ != Kind::Upload || !planes_[0] || !f)
        return;
    const std::uint8_t* m = memory_.data();
    const std::size_t lumaBytes = static_cast<std::size_t>(pitch_) * height_;
    const std::uint8_t* data[3] = {m, nullptr, nullptr};
    int linesize[3] = {pitch_, 0, 0};
    switch (format_) {
    // In memory V comes before U, while uploadPlanes wants Y, U, V, so the two pointers are
    // crossed. With a pitch of 128 and a height of 50, luma takes 6400 bytes, V starts at 6400 and
    // U at 8000, both with rows 64 bytes apart.
    case Format::YV12:
        data[2] = m + lumaBytes;                  // V
        data[1] = m + lumaBytes + lumaBytes / 4;  // U
        linesize[1] = linesize[2] = pitch_ / 2;
        break;
    case Format::NV12:
        // The interleaved chroma rows follow the luma and share its pitch, as half as many samples
        // of two bytes fill the same width.
        data[1] = m + lumaBytes;
        linesize[1] = pitch_;
        break;
    default:
        break;
    }
    uploadPlanes(data, linesize);
}

// ---------------------------------------------------------------- SwapChain

SwapChain::SwapChain(Device* device, WindowId window, int width, int height, int samples)
    : Resource(device), window_(window), width_(width), height_(height), samples_(std::max(samples, 1))
{
    if (width < 1 || height < 1)
        return;
    // The draw binding is saved here and put back at the end, also when a step in between fails,
    // so making a chain does not redirect a draw in progress.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    tex_ = newPlainTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
    ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // With more than one sample, drawing goes to a multisampled renderbuffer, which cannot be
    // sampled as a plain texture. The texture made above then serves as the place it is resolved
    // into.
    if (ok_ && samples_ > 1) {
        glGenRenderbuffers(1, &msaaRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
        glGenFramebuffers(1, &msaaFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaRb_);
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (ok_ && device->isX11()) {
        EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window);
        surface_ = eglCreateWindowSurface(device->eglDisplay(), device->eglConfig(), native, nullptr);
        // A failure here only clears ok_. The GL objects made so far stay in their members and go
        // with the destructor.
        if (surface_ == EGL_NO_SURFACE) {
            writeLog("SwapChain: eglCreateWindowSurface failed 0x%x", eglGetError());
            ok_ = false;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// The records elsewhere are dropped first, while fbo_ still names this chain's framebuffer. The GL
// names are then handed to the device for deferred deletion, whereas the EGL surface is destroyed
// at once.
SwapChain::~SwapChain()
{
    // A picture left in this chain can no longer be read back: a reader
    // waits for the window's next present.
    offscreen::forgetChainPicture(window_, fbo_);
    // Rows shared with the X server for the window's pictures go with the chain.
    device_->forgetHostWindow(window_);
    if (msaaFbo_)
        device_->deferDelete(GL_FRAMEBUFFER, msaaFbo_);
    if (msaaRb_)
        device_->deferDelete(GL_RENDERBUFFER, msaaRb_);
    if (fbo_)
        device_->deferDelete(GL_FRAMEBUFFER, fbo_);
    if (tex_)
        device_->deferDelete(GL_TEXTURE, tex_);
    if (surface_ != EGL_NO_SURFACE)
        eglDestroySurface(device_->eglDisplay(), surface_);
}

// Returns a framebuffer that holds the current picture in single-sampled form. With multisampling
// each call resolves again, and it leaves msaaFbo_ bound for reading and fbo_ for drawing, so a
// caller that goes on drawing must bind its own target.
GLuint SwapChain::resolvedFramebuffer()
{
    device_->settleMemoryFrame(this);
    if (samples_ > 1 && msaaFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        // Source and destination have the same size because a blit from a multisampled buffer
        // resolves samples and cannot scale here.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    return fbo_;
}

GLuint SwapChain::resolvedTexture()
{
    // Called for its effect: tex_ is attached to the framebuffer it resolves into and is up to
    // date only afterwards.
    resolvedFramebuffer();
    return tex_;
}

} // namespace pellumar::gpu
