/*
 * Opens FFmpeg's device and filter libraries at run time and looks up their entries by name. Both
 * loaders keep their outcome in a function-local static: the first call does the work, other
 * threads calling meanwhile wait for it, and later calls return the same answer. A failure is kept
 * too, so there is no second attempt and no second log line.
 */
#include "engine/media/ondemandlibs.h"

#include "engine/base/log.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavdevice/version.h>
#include <libavfilter/version.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

namespace pellumar {

namespace {

// Opened once and never closed: libavformat keeps pointers into the device
// library's format tables after registration.
void* openLibrary(const char* name)
{
    // RTLD_NOW makes an unresolved symbol fail here, where it can be logged, instead of at some
    // later call.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is fetched once and kept.
        const char* why = dlerror();
        writeLog("%s cannot be loaded: %s", name, why ? why : "unknown error");
    }
    return handle;
}

template <typename Entry>
bool resolve(void* handle, const char* library, const char* symbol, Entry& entry)
{
    entry = reinterpret_cast<Entry>(dlsym(handle, symbol));
    if (!entry)
        writeLog("%s has no entry %s", library, symbol);
    return entry != nullptr;
}

} // namespace

// The major number comes from the headers compiled against, so the library opened fits the
// declarations the entry types are taken from.
const char* deviceLibraryName()
{
    return "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);
}

const char* filterLibraryName()
{
    return "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);
}

bool registerDeviceFormats()
{
    static const bool registered = [] {
        void* handle = openLibrary(deviceLibraryName());
        decltype(&avdevice_register_all) registerAll = nullptr;
        if (!handle || !resolve(handle, deviceLibraryName(), "avdevice_register_all", registerAll))
            return false;
        registerAll();
        return true;
    }();
    return registered;
}

const FilterLibrary* filterLibrary()
{
    static const FilterLibrary* const loaded = []() -> const FilterLibrary* {
        void* handle = openLibrary(filterLibraryName());
        if (!handle)
            return nullptr;
        // Static, because the pointer handed out must outlive this lambda.
        static FilterLibrary entries;
        const char* name = filterLibraryName();
        // The chain stops at the first missing entry, so one name is logged and a partly filled
        // table is not handed out.
        const bool complete = resolve(handle, name, "avfilter_graph_alloc", entries.graphAlloc) &&
                              resolve(handle, name, "avfilter_graph_free", entries.graphFree) &&
                              resolve(handle, name, "avfilter_graph_create_filter", entries.graphCreateFilter) &&
                              resolve(handle, name, "avfilter_graph_config", entries.graphConfig) &&
                              resolve(handle, name, "avfilter_get_by_name", entries.getByName) &&
                              resolve(handle, name, "avfilter_link", entries.link) &&
                              resolve(handle, name, "av_buffersrc_add_frame_flags", entries.buffersrcAddFrameFlags) &&
                              resolve(handle, name, "av_buffersink_get_frame_flags", entries.buffersinkGetFrameFlags) &&
                              resolve(handle, name, "av_buffersink_set_frame_size", entries.buffersinkSetFrameSize) &&
                              resolve(handle, name, "av_buffersink_get_time_base", entries.buffersinkGetTimeBase);
        return complete ? &entries : nullptr;
    }();
    return loaded;
}

} // namespace pellumar
