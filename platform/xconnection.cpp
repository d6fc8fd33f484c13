#include "platform/xconnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xge.h>

#include <mutex>

namespace OstPlatform {

Display* openXConnection()
{
    static std::once_flag held;
    std::call_once(held, [] {
        // Kept open on purpose until the process ends; nothing reads from it.
        if (Display* keeper = XOpenDisplay(nullptr)) {
            int event = 0, error = 0;
            XGEQueryExtension(keeper, &event, &error);
        }
    });
    return XOpenDisplay(nullptr);
}

}  // namespace OstPlatform
