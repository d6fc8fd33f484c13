// A source file that holds nothing but start-up registrations, built into its
// own object library: the registration test finds them at run time, which
// shows that such files reach the program.
#include "core/globalinitializer.h"
#include "probe/registration_probe.h"

int probeFactoryCalls = 0;

namespace {

const bool registered = [] {
    VGlobalInitializer* registry = VGlobalInitializer::instance();
    registry->registerMediaInfoFactory(kProbeMediaType, [] {
        ++probeFactoryCalls;
        return std::shared_ptr<st_MediaInfoStru>();
    });
    registry->registerMediaItemCreator(kProbeMediaType, VGlobalInitializer::MediaItemCreator());
    return true;
}();

}  // namespace
