// Connections to the X server opened and closed by several threads at once,
// as the render thread and the display queries of the program do: each uses
// an extension on its own connection, and the heap stays whole.
#include "engine/render/x11window.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

TEST(X11Connections, ThreadsOpeningAndClosingTheirOwnConnectionsKeepTheHeapWhole)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // Without a connection held for the whole process, the extension
    // library's table is freed by one thread's close while another adds its
    // connection to it: the heap is corrupted within a few hundred rounds.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 300; ++i) {
                auto* d = static_cast<Display*>(pellumar::gpu::x11::openDisplay());
                if (!d)
                    continue;
                XShmQueryExtension(d);
                pellumar::gpu::x11::closeDisplay(d);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // A corrupted heap shows itself at the latest when it is used again.
    std::vector<void*> blocks;
    for (int i = 0; i < 10000; ++i)
        blocks.push_back(std::malloc(16 + i % 48));
    for (void* b : blocks)
        std::free(b);
}

} // namespace
