// Output effects: picture effects drawn as small 3D scenes through the
// device's fixed-function program rather than as shader passes. The renderer
// makes them by name; the effect pass chain keeps one per effect instance.
#pragma once

#include "engine/render/gpu.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace pellumar {

class IOutEffect {
public:
    virtual ~IOutEffect() = default;
    // Prepares the geometry; false when that failed.
    virtual bool Init() = 0;
    // One parameter as text (the kind is the effect parameter kind); always true.
    virtual bool SetParam(int kind, const char* name, const char16_t* value) = 0;
    // Draws the texture into the current render target; false for a null texture.
    virtual bool Render(gpu::Texture* texture) = 0;
};

// Copies of the picture placed on a ring tilted by 80 degrees.
class CFragment final : public IOutEffect {
public:
    explicit CFragment(gpu::Device* device) : device_(device) {}

    bool Init() override;
    bool SetParam(int kind, const char* name, const char16_t* value) override;
    bool Render(gpu::Texture* texture) override;

    int fragments() const { return fragments_; }
    int distance() const { return distance_; }
    float fragScale() const { return fragScale_; }

private:
    gpu::Device* device_;
    float width_ = 0, height_ = 0;
    int fragments_ = 10;
    int distance_ = 0;
    int rotation_ = 0;
    int rotationX_ = 90, rotationY_ = 0, rotationZ_ = 0;
    float fragScale_ = 0.5f;
    float fragColor_ = 0.5f;
};

// The picture on a grid of 90 x 120 cells in which one cell of every ten is
// left out; the gap moves along every ten renders.
class CWaveEffect final : public IOutEffect {
public:
    static constexpr int kRows = 90;
    static constexpr int kColumns = 120;
    static constexpr int kVertices = kRows * kColumns * 6; // 64,800
    static constexpr float kCell = 6.6666665f;

    explicit CWaveEffect(gpu::Device* device) : device_(device) {}

    bool Init() override;
    bool SetParam(int, const char*, const char16_t*) override { return true; }
    bool Render(gpu::Texture* texture) override;

    // The grid as last drawn: x, y, z, u, v per vertex.
    const std::vector<float>& workGrid() const { return work_; }
    // The stripe phase of the process (2, 4, 6, 8, 0, ...; 0 before the first render).
    static int stripePhase();
    // Collapses, in every row of a grid, the triangles whose index in the row modulo 20 is p or p + 1.
    static void collapseStripes(std::vector<float>& grid, int p);

private:
    gpu::Device* device_;
    std::vector<float> base_;
    std::vector<float> work_;
};

} // namespace pellumar
