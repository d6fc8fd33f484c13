#pragma once
// The leak check's options of a test program with a GUI application, for its
// main's file alone (it defines the sanitizer's hooks).

#if defined(__SANITIZE_ADDRESS__) || defined(OST_ADDRESS_SANITIZER)
// The offscreen platform plugin keeps its screen objects past the end of the
// application, and Mesa's EGL, initialising the software rasterizer's driver
// once a process, keeps a block only that driver refers to: the display's
// last termination unloads the driver and the block looks lost. Full stacks
// let the suppressions below find them.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libEGL_mesa.so\n";
}
#endif
