// What the renderer knows of each upload layout, in one table: its planes
// (size divisors, texel formats, bytes per texel), its bit depth and the GLSL
// that turns the planes into a colour where the picture is drawn. Adding a
// layout is one row here and one case in its GLSL.
#pragma once

#include "engine/render/gpu.h"

#include <string>

namespace pellumar::gpu {

struct PlaneDescriptor {
    int widthDivisor = 1;   // plane texels across: picture width / divisor (rounded up for packed pairs)
    int heightDivisor = 1;  // plane rows: picture height / divisor
    bool roundUp = false;   // width rounded up (packed pairs of an odd width)
    GLenum internalFormat = GL_R8;
    GLenum format = GL_RED;
    GLenum type = GL_UNSIGNED_BYTE;
    int bytesPerTexel = 1;
    int width(int pictureWidth) const
    {
        return roundUp ? (pictureWidth + widthDivisor - 1) / widthDivisor : pictureWidth / widthDivisor;
    }
    int height(int pictureHeight) const { return pictureHeight / heightDivisor; }
};

struct PlaneFormat {
    Format format;
    int planeCount;
    PlaneDescriptor planes[3];
    int bits;          // 8 or 16 per sample
    bool yuv;          // converted through the colour matrix
    bool opaque;       // no alpha of its own
    // The caller hands U and V as planes 1 and 2 of their own; they are
    // uploaded interleaved into plane 1, so a draw samples chroma once.
    bool pairsChroma;
    const char* sample; // GLSL body: returns the colour at t (vec2) from u_p0..u_p2
    const char* helper; // GLSL functions the body uses (may be empty)
};

// The row of an upload layout; null for layouts that have no planes (DXT).
const PlaneFormat* planeFormat(Format format);

// Planes a caller hands over for an upload of the layout.
inline int sourcePlaneCount(const PlaneFormat& f)
{
    return f.planeCount + (f.pairsChroma ? 1 : 0);
}

// GLSL defining "vec4 <function>(vec2 t)" for a layout: the picture's colour at
// texture coordinate t, clamped as a texture of that colour would hold it.
// Uniforms: u_p0..u_p2 (planes), u_matrix (chroma factors), u_size (picture size).
std::string planeSampleGlsl(Format format, const std::string& function);

// The chroma factors a YUV layout converts with (red from V, green from U,
// green from V, blue from U), for the u_matrix uniform.
void chromaFactors(ColourMatrix matrix, float out[4]);

} // namespace pellumar::gpu
