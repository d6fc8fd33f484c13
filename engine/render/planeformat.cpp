#include "engine/render/planeformat.h"

namespace pellumar::gpu {

namespace {

constexpr PlaneDescriptor kLuma{1, 1, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
constexpr PlaneDescriptor kChromaPairs{2, 2, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
constexpr PlaneDescriptor kPackedPairs{2, 1, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
// Unsized, as the renderer's own pictures: stored as the BGRA rows come (see gpuresources.cpp).
constexpr PlaneDescriptor kBgra{1, 1, false, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4};

// Packed 4:2:2 pairs hold two picture pixels per texel: each pixel is
// converted where it lies and the four around t are mixed, as a texture of
// the converted picture would filter them.
const char* kPairFilter = R"(    vec2 p = t * u_size - 0.5;
    vec2 f = fract(p);
    ivec2 i = ivec2(floor(p));
    return mix(mix(ost_pixel(i), ost_pixel(i + ivec2(1, 0)), f.x),
               mix(ost_pixel(i + ivec2(0, 1)), ost_pixel(i + ivec2(1, 1)), f.x), f.y);
)";

const char* kChromaPairSample = "    vec2 uv = texture(u_p1, t).rg;\n    return ost_yuv(texture(u_p0, t).r, uv.r, uv.g);\n";

const char* kYuyvPixel = R"(vec4 ost_pixel(ivec2 c)
{
    c = clamp(c, ivec2(0), ivec2(u_size) - 1);
    vec4 q = texelFetch(u_p0, ivec2(c.x / 2, c.y), 0);
    return ost_yuv((c.x & 1) == 1 ? q.b : q.r, q.g, q.a);
}
)";

const char* kUyvyPixel = R"(vec4 ost_pixel(ivec2 c)
{
    c = clamp(c, ivec2(0), ivec2(u_size) - 1);
    vec4 q = texelFetch(u_p0, ivec2(c.x / 2, c.y), 0);
    return ost_yuv((c.x & 1) == 1 ? q.a : q.g, q.r, q.b);
}
)";

const PlaneFormat kFormats[] = {
    {Format::A8R8G8B8, 1, {kBgra}, 8, false, false, false, "    return texture(u_p0, t);\n", ""},
    // Alpha raised to 1 with max(): the software rasterizer takes vec4(rgb, 1.0) of
    // such a texture for its opaque copy, which swaps red and blue of a picture
    // drawn at its own size.
    {Format::X8R8G8B8, 1, {kBgra}, 8, false, true, false, "    return max(texture(u_p0, t), vec4(0.0, 0.0, 0.0, 1.0));\n", ""},
    // Planar 4:2:0 keeps U and V side by side on the GPU: one chroma sample a
    // pixel instead of two (filtering each channel alone gives the same colours).
    {Format::YV12, 2, {kLuma, kChromaPairs}, 8, true, true, true, kChromaPairSample, ""},
    {Format::NV12, 2, {kLuma, kChromaPairs}, 8, true, true, false, kChromaPairSample, ""},
    {Format::YUY2, 1, {kPackedPairs}, 8, true, true, false, kPairFilter, kYuyvPixel},
    {Format::UYVY, 1, {kPackedPairs}, 8, true, true, false, kPairFilter, kUyvyPixel},
};

const char* kYuvHelper = R"(vec4 ost_yuv(float y, float u, float v)
{
    u -= 128.0 / 255.0;
    v -= 128.0 / 255.0;
    return vec4(clamp(vec3(y + u_matrix.x * v, y - u_matrix.y * u - u_matrix.z * v, y + u_matrix.w * u), 0.0, 1.0),
                1.0);
}
)";

} // namespace

const PlaneFormat* planeFormat(Format format)
{
    for (const PlaneFormat& f : kFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

std::string planeSampleGlsl(Format format, const std::string& function)
{
    const PlaneFormat* f = planeFormat(format);
    if (!f)
        return {};
    std::string s = "uniform sampler2D u_p0;\nuniform sampler2D u_p1;\nuniform sampler2D u_p2;\n"
                    "uniform vec4 u_matrix;\nuniform vec2 u_size;\n";
    if (f->yuv)
        s += kYuvHelper;
    s += f->helper;
    s += "vec4 " + function + "(vec2 t)\n{\n" + f->sample + "}\n";
    return s;
}

void chromaFactors(ColourMatrix matrix, float out[4])
{
    // The full-range factors scaled by 219 / 224: the luma level is kept, and
    // the later expansion of 16..235 to 0..255 yields the matrix's RGB.
    constexpr float k = 219.0f / 224.0f;
    const float bt709[4] = {1.5748f, 0.187324f, 0.468124f, 1.8556f};
    const float bt601[4] = {1.402f, 0.344136f, 0.714136f, 1.772f};
    const float* f = matrix == ColourMatrix::Bt709 ? bt709 : bt601;
    for (int i = 0; i < 4; ++i)
        out[i] = f[i] * k;
}

} // namespace pellumar::gpu
