// Keeps the software GL driver loaded for the whole test process. The EGL
// library loads the driver when a display is initialised and unloads it when
// the display is terminated; the driver keeps a little state of its own in its
// globals that it never frees (two 56-byte blocks). Unloaded, that state looks
// lost to the leak checker, and its frames can no longer be named, so no
// suppression could single it out. Kept loaded, it stays reachable, and every
// block the engine itself loses is still reported.
#include <dlfcn.h>

namespace {

const bool g_pinned = [] {
#ifdef OST_GL_DRIVER
    return dlopen(OST_GL_DRIVER, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
#else
    return false;
#endif
}();

} // namespace
