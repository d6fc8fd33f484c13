/*
 * Draws a picture as 3D geometry through the fixed-function program: either copies of one quad set
 * around a ring, or a triangle grid with some cells squeezed to nothing. Parameters arrive as text
 * and are kept in the instance until the next Render. Each Render builds its matrices, binds the
 * texture together with them and then issues the draw, so the binding has to come first. The
 * ring's settings belong to one instance, while the grid's render counter and stripe phase are
 * shared by the whole process.
 */
#include "engine/render/outeffects.h"

#include "engine/base/strings.h"
#include "engine/render/mat4.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pellumar {

namespace {

constexpr float kPi = 3.1415927f;

float radians(int degrees) { return static_cast<float>(degrees) * 2 * kPi / 360; }

// Numbers read as the host's wide-text conversions read them: leading blanks,
// an optional sign, as many digits as follow; 0 when there are none.
int textInt(const char16_t* value)
{
    const std::string s = toUtf8(value);
    // Where long has 64 bits, the clamp keeps large numbers from wrapping: "3000000000" becomes
    // INT_MAX.
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

float textFloat(const char16_t* value)
{
    const std::string s = toUtf8(value);
    return static_cast<float>(std::strtod(s.c_str(), nullptr));
}

// Process-wide render counter and stripe phase of the wave effect (render thread).
std::atomic<int> g_waveCounter{0};
std::atomic<int> g_wavePhase{0};

} // namespace

// ---------------------------------------------------------------- fragments

bool CFragment::Init() { return device_ != nullptr; }

// Names must match exactly, case included. An unknown or null name changes nothing and still
// yields true.
bool CFragment::SetParam(int, const char* name, const char16_t* value)
{
    if (!name)
        return true;
    struct IntParam {
        const char* name;
        int* field;
    };
    const IntParam ints[] = {{"fragments", &fragments_},         {"distance", &distance_},
                             {"rotation", &rotation_},           {"frag_rotation_x", &rotationX_},
                             {"frag_rotation_y", &rotationY_},   {"frag_rotation_z", &rotationZ_}};
    for (const IntParam& p : ints)
        if (std::strcmp(name, p.name) == 0) {
            *p.field = textInt(value);
            return true;
        }
    if (std::strcmp(name, "frag_scale") == 0)
        fragScale_ = textFloat(value);
    else if (std::strcmp(name, "frag_color") == 0)
        fragColor_ = textFloat(value);
    return true;
}

bool CFragment::Render(gpu::Texture* texture)
{
    if (!texture || !device_)
        return false;
    device_->clear(0x00000000);
    width_ = static_cast<float>(texture->width());
    height_ = static_cast<float>(texture->height());
    distance_ = static_cast<int>(width_ * 0.25f);
    // The copies are drawn in ring order, not by distance, so the depth test decides which one
    // covers another.
    device_->setDepthTest(true);

    const float w = width_, h = height_;
    // The picture's own colour is drawn (stage 0 takes the texture); the vertex colour only carries
    // the alpha factor.
    const std::uint32_t diffuse =
        0xFF000000u * static_cast<std::uint32_t>(std::max(0, static_cast<int>(fragColor_)));
    // Centred on the origin and measured in picture pixels, so that scaling and rotation act about
    // the middle of the picture.
    const gpu::Vertex quad[4] = {{-w / 2, h / 2, 0, 1, diffuse, 0, 0},
                                 {w / 2, h / 2, 0, 1, diffuse, 1, 0},
                                 {w / 2, -h / 2, 0, 1, diffuse, 1, 1},
                                 {-w / 2, -h / 2, 0, 1, diffuse, 0, 1}};
    // With a 90 degree field of view at distance h / 2, the plane z = 0 spans exactly the output:
    // for 800 x 600 the eye is at z = -300 and sees y from -300 to 300. An unscaled, unturned quad
    // at the origin would fill it.
    const Mat4 view = Mat4::lookAtLH(Vec3{0, 0, -h / 2}, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    const Mat4 projection = Mat4::perspectiveFovLH(kPi / 2, w / h, 1.0f, std::max(w, h));
    const Mat4 S = Mat4::scaling(fragScale_);
    const Mat4 rotations =
        Mat4::rotationX(radians(rotationX_)) * Mat4::rotationY(radians(rotationY_)) * Mat4::rotationZ(radians(rotationZ_));
    if (fragments_ > 0) {
        // Whole degrees: 10 copies stand 36 apart; 7 stand 51 apart, with 54 left between the last
        // and the first.
        const int step = 360 / fragments_;
        const float tilt = 1.3962635f; // 80 degrees
        for (int i = 0; i < fragments_; ++i) {
            // Widened so that an extreme rotation cannot overflow, then brought into 0..359 for
            // negative values too: rotation -100 gives -55 for the first copy, then 305.
            const long long degrees = ((static_cast<long long>(rotation_) + static_cast<long long>(i) * step + 45) % 360
                                       + 360) % 360;
            const float a = static_cast<float>(degrees) * 2 * kPi / 360;
            const float d = static_cast<float>(distance_);
            // At angle 0 and distance 200 a copy sits at about (0, 197, 35): the top of the ring
            // leans away from the eye, the bottom towards it.
            const Mat4 T = Mat4::translation(std::sin(a) * d, std::cos(a) * std::sin(tilt) * d,
                                             std::cos(a) * std::cos(tilt) * d);
            // Leftmost applies first: a copy is scaled and turned about its own centre, then moved
            // out to its place on the ring.
            const Mat4 world = S * rotations * T;
            device_->useFixedFunction(texture, true, world * view * projection);
            device_->drawQuad(quad, 4);
        }
    }
    device_->setDepthTest(false);
    return true;
}

// ---------------------------------------------------------------- wave

int CWaveEffect::stripePhase() { return g_wavePhase.load(); }

// Builds the untouched grid, 800 x 600 units around the origin, as plain triangles without an
// index list. Row 0 is the bottom one and takes t = 1. collapseStripes relies on this layout: row
// by row, two triangles per cell, five floats per vertex.
bool CWaveEffect::Init()
{
    if (!device_)
        return false;
    base_.clear();
    base_.reserve(static_cast<std::size_t>(kVertices) * 5);
    for (int i = 0; i < kRows; ++i)
        for (int c = 0; c < kColumns; ++c) {
            const float x0 = static_cast<float>(c) * kCell - 400, x1 = static_cast<float>(c + 1) * kCell - 400;
            const float y0 = static_cast<float>(i) * kCell - 300, y1 = static_cast<float>(i + 1) * kCell - 300;
            const float s0 = static_cast<float>(c) / kColumns, s1 = static_cast<float>(c + 1) / kColumns;
            const float t0 = 1 - static_cast<float>(i) / kRows, t1 = 1 - static_cast<float>(i + 1) / kRows;
            const float cell[6][5] = {{x0, y0, 0, s0, t0}, {x0, y1, 0, s0, t1}, {x1, y1, 0, s1, t1},
                                      {x0, y0, 0, s0, t0}, {x1, y1, 0, s1, t1}, {x1, y0, 0, s1, t0}};
            for (const auto& v : cell)
                base_.insert(base_.end(), v, v + 5);
        }
    work_ = base_;
    return true;
}

void CWaveEffect::collapseStripes(std::vector<float>& grid, int p)
{
    constexpr int perRow = kColumns * 2;
    const std::size_t triangles = grid.size() / 15;
    for (std::size_t t = 0; t < triangles; ++t) {
        const int inRow = static_cast<int>(t % perRow) % 20;
        if (inRow != p && inRow != p + 1)
            continue;
        // With x = 0 at all three corners the triangle has no area and draws nothing, while the
        // vertex count stays the same. For p = 2 triangles 2 and 3 go, which is cell 1, then 11,
        // 21 and so on.
        for (int v = 0; v < 3; ++v)
            grid[t * 15 + static_cast<std::size_t>(v) * 5] = 0;
    }
}

bool CWaveEffect::Render(gpu::Texture* texture)
{
    if (!texture || !device_)
        return false;
    if (base_.empty() && !Init())
        return true;
    const int counter = g_waveCounter.fetch_add(1) + 1;
    // Renders 1, 11, 21, 31 and 41 set the phase to 2, 4, 6, 8 and 0. Two wave effects rendering
    // in turn move it twice as fast.
    if (counter % 10 == 1) {
        const int p = g_wavePhase.load() + 2;
        g_wavePhase.store(p > 8 ? 0 : p);
    }
    // Collapsing overwrites x, so each render starts from the full grid; otherwise earlier gaps
    // would stay.
    work_ = base_;
    collapseStripes(work_, g_wavePhase.load());
    // Seen from +z the grid's +x runs to the left of the output: the picture is mirrored.
    const Mat4 view = Mat4::lookAtLH(Vec3{0, 0, 400}, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    // From 400 away the view spans 800 units in height, so the 600 unit grid fills three quarters
    // of the output each way.
    const Mat4 projection = Mat4::perspectiveFovLH(kPi / 2, 4.0f / 3.0f, 0.1f, 1000.0f);
    device_->useFixedFunction(texture, true, Mat4::identity() * view * projection);
    device_->drawTriangles(work_.data(), kVertices);
    return true;
}

} // namespace pellumar
