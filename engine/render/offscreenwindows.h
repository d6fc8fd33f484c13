#pragma once
// Offscreen windows: pictures presented into windows that exist only in the
// engine (headless canvases), kept for the host to read back. Presents read
// the picture back only while somebody reads the window; otherwise it stays
// in the chain's framebuffer until the presenting thread is asked for it.

#include "engine/render/gl.h"
#include "engine/render/gpu.h"

namespace pellumar::gpu::offscreen {

// A present into an offscreen window of the framebuffer of a chain drawn on
// the given context. False when the window is gone.
bool present(WindowId window, EGLContext context, GLuint framebuffer, int width, int height);
// Whether the window is one of the offscreen windows.
bool isWindow(WindowId window);
// The chain with this framebuffer goes: its picture can no longer be read back.
void forgetChainPicture(WindowId window, GLuint framebuffer);
// The device with this context goes: pictures it did not read back are lost.
void forgetDevicePictures(EGLContext context);

} // namespace pellumar::gpu::offscreen
