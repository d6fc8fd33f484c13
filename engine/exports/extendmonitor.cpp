/*
 * Switches the X11 desktop between one monitor, an extended desktop and a mirrored one, and can
 * return to the layout it found at first. A call reads the outputs through XRandR, works out the
 * present layout from their positions, turns the wanted layout into xrandr arguments and runs that
 * program as a child process. Reading goes through the X library, while changes are made only by
 * the child. The remembered layout is shared by all calls, so an extend has to come before a
 * restore can do anything.
 */
#include "engine/exports/extendmonitor.h"

#include "engine/base/com.h"
#include "engine/base/log.h"
#include "engine/render/x11window.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it on gives xrandr the host's environment,
// DISPLAY included.
extern char** environ;

namespace pellumar {

namespace {

// The layout found by the first extend; kept for the life of the process.
std::atomic<int> savedTopology{kTopologyUnknown};
// Held for a whole ExtendMonitor call, the xrandr run included, so a second caller waits and then
// reads the layout the first one left.
std::mutex extendMutex;

// The first connected output (the primary one when the server names one) and the next connected one.
void pickPair(const std::vector<DisplayOutput>& outputs, const DisplayOutput** first, const DisplayOutput** second)
{
    *first = nullptr;
    *second = nullptr;
    for (const DisplayOutput& o : outputs)
        if (o.connected && o.primary)
            *first = &o;
    // With A and B connected and B primary, first is B and second is A; without a primary, list
    // order decides. The pointers lead into the caller's vector and last only as long as it does.
    for (const DisplayOutput& o : outputs) {
        if (!o.connected)
            continue;
        if (!*first)
            *first = &o;
        else if (&o != *first && !*second)
            *second = &o;
    }
}

} // namespace

bool runXrandr(const std::vector<std::string>& arguments, std::chrono::milliseconds limit)
{
    std::vector<std::string> texts{"xrandr"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of texts, so texts must not change or go away before the spawn.
    for (std::string& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (posix_spawnp(&pid, "xrandr", nullptr, nullptr, argv.data(), environ) != 0) {
        writeLog("ExtendMonitor: the xrandr program could not be started");
        return false;
    }
    // The change takes a moment; a program that hangs is ended at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // WNOHANG makes waitpid return 0 while xrandr still runs; that case falls through to the
        // deadline check and the short sleep.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            writeLog("ExtendMonitor: xrandr could not be waited for");
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            writeLog("ExtendMonitor: xrandr did not finish in %lld ms and is ended",
                     static_cast<long long>(limit.count()));
            // Killed and reaped: no child is left behind.
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int topologyOf(const std::vector<DisplayOutput>& outputs)
{
    std::vector<const DisplayOutput*> active;
    for (const DisplayOutput& o : outputs)
        if (o.connected && o.active)
            active.push_back(&o);
    if (active.empty())
        return kTopologyUnknown;
    // A single active output is internal only when it is the one pickPair puts first;
    // topologyArguments uses the same choice, so reading and setting agree.
    if (active.size() == 1) {
        const DisplayOutput *first = nullptr, *second = nullptr;
        pickPair(outputs, &first, &second);
        return active.front() == first ? kTopologyInternal : kTopologyExternal;
    }
    // Only origins are compared, not sizes: outputs at 0,0 and 1920,0 are extended, two at 0,0 are
    // a clone.
    for (const DisplayOutput* o : active)
        if (o->x != active.front()->x || o->y != active.front()->y)
            return kTopologyExtend;
    return kTopologyClone;
}

std::vector<std::string> topologyArguments(const std::vector<DisplayOutput>& outputs, int topology)
{
    const DisplayOutput *first = nullptr, *second = nullptr;
    pickPair(outputs, &first, &second);
    // An empty list means the layout cannot be made; setDisplayTopology then returns 0 without
    // starting xrandr.
    if (!first)
        return {};
    switch (topology) {
    case kTopologyInternal: {
        std::vector<std::string> args{"--output", first->name, "--auto"};
        for (const DisplayOutput& o : outputs)
            if (&o != first && o.active)
                args.insert(args.end(), {"--output", o.name, "--off"});
        return args;
    }
    case kTopologyExtend:
        if (!second)
            return {};
        return {"--output", first->name, "--auto", "--pos", "0x0", "--output", second->name, "--auto",
                "--right-of", first->name};
    case kTopologyClone:
        if (!second)
            return {};
        return {"--output", first->name, "--auto", "--pos", "0x0", "--output", second->name, "--auto",
                "--same-as", first->name};
    case kTopologyExternal:
        if (!second)
            return {};
        return {"--output", second->name, "--auto", "--pos", "0x0", "--output", first->name, "--off"};
    default:
        // Only the layouts above exist; anything else (the unknown layout of a
        // restore without an earlier extend) is refused.
        return {};
    }
}

std::vector<DisplayOutput> readDisplayOutputs()
{
    std::vector<DisplayOutput> outputs;
    auto* display = static_cast<Display*>(gpu::x11::openDisplay());
    if (!display)
        return outputs;
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        const Window root = DefaultRootWindow(display);
        if (XRRScreenResources* res = XRRGetScreenResources(display, root)) {
            // The id is None when the server has no primary output; no output matches then and
            // pickPair goes by list order.
            const RROutput primary = XRRGetOutputPrimary(display, root);
            for (int i = 0; i < res->noutput; ++i) {
                XRROutputInfo* info = XRRGetOutputInfo(display, res, res->outputs[i]);
                if (!info)
                    continue;
                DisplayOutput o;
                o.name.assign(info->name, static_cast<std::size_t>(info->nameLen));
                o.connected = info->connection == RR_Connected;
                o.primary = res->outputs[i] == primary;
                // A connected output without a CRTC shows no picture, so it keeps the default
                // position and state.
                if (info->crtc) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, res, info->crtc)) {
                        o.active = crtc->mode != 0;
                        o.x = crtc->x;
                        o.y = crtc->y;
                        o.width = static_cast<int>(crtc->width);
                        o.height = static_cast<int>(crtc->height);
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                outputs.push_back(o);
                XRRFreeOutputInfo(info);
            }
            XRRFreeScreenResources(res);
        }
    }
    gpu::x11::closeDisplay(display);
    return outputs;
}

int getDisplayTopology()
{
    return topologyOf(readDisplayOutputs());
}

int setDisplayTopology(int topology)
{
    const std::vector<DisplayOutput> outputs = readDisplayOutputs();
    if (outputs.empty())
        return 0;
    // The unknown layout is kept out of this shortcut: with no active output topologyOf also gives
    // unknown, and the match would report success for a refused request.
    if (topology != kTopologyUnknown && topologyOf(outputs) == topology)
        return 1;
    const std::vector<std::string> args = topologyArguments(outputs, topology);
    if (args.empty())
        return 0;
    return runXrandr(args, kXrandrLimit) ? 1 : 0;
}

} // namespace pellumar

extern "C" PELLUMAR_API int ExtendMonitor(int extend)
{
    using namespace pellumar;
    ApiTrace trace("ExtendMonitor", nullptr, "extend[%d]", extend);
    std::lock_guard lock(extendMutex);
    // The layout is saved only while none is known, so repeated extends keep the first one found,
    // also after a restore.
    if (extend != 0) {
        if (savedTopology.load() == kTopologyUnknown)
            savedTopology.store(getDisplayTopology());
        if (getDisplayTopology() == kTopologyExtend)
            return 0;
        return setDisplayTopology(kTopologyExtend);
    }
    // When the first extend found the desktop already extended, there is no other layout to go
    // back to.
    if (savedTopology.load() == kTopologyExtend)
        return 0;
    return setDisplayTopology(savedTopology.load());
}
