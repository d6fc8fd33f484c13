#pragma once
// FFmpeg's device formats (capture cards, screen grabbing, sound devices, the
// lavfi test source) and its filter library bring some fifty further shared
// libraries with them: speech synthesis, Vulkan, FireWire, LAPACK and more.
// The engine needs them only when a device is opened or an encoder converts
// its sound, so they are opened then instead of with the program.

#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace pellumar {

// Loads FFmpeg's device library on the first call and registers its formats
// with libavformat. False, logged once, when the library cannot be loaded;
// device formats are then not found by name.
bool registerDeviceFormats();

// The filter library's entries the engine uses, each typed after its declaration.
struct FilterLibrary {
    decltype(&avfilter_graph_alloc) graphAlloc;
    decltype(&avfilter_graph_free) graphFree;
    decltype(&avfilter_graph_create_filter) graphCreateFilter;
    decltype(&avfilter_graph_config) graphConfig;
    decltype(&avfilter_get_by_name) getByName;
    decltype(&avfilter_link) link;
    decltype(&av_buffersrc_add_frame_flags) buffersrcAddFrameFlags;
    decltype(&av_buffersink_get_frame_flags) buffersinkGetFrameFlags;
    decltype(&av_buffersink_set_frame_size) buffersinkSetFrameSize;
    decltype(&av_buffersink_get_time_base) buffersinkGetTimeBase;
};

// The filter library, loaded on the first call; null, logged once, when it
// cannot be loaded or lacks an entry.
const FilterLibrary* filterLibrary();

// The file names the two libraries are opened by (their sonames).
const char* deviceLibraryName();
const char* filterLibraryName();

} // namespace pellumar
