/*
 * Turns the facts about a version into one number through a fixed table. windowsVersionCode() puts
 * the constant version 10.0 through it on its first call and keeps the result.
 */
#include "platform/systemversion.h"

namespace OstPlatform {

int versionCodeFor(const SystemVersionFacts& f)
{
    if (f.major == 6 && f.minor == 3)
        return 16;
    if (f.major == 10 && f.minor == 0)
        return 17;
    // Version 5.1 becomes 5 * 100 + 1 = 501.
    const int version = f.major * 100 + f.minor;
    switch (version) {
    case 400:
        return f.ntPlatform ? 1 : 2;
    case 410:
        return 3;
    case 490:
        return 4;
    case 500:
        return 5;
    case 501:
        return 6;
    case 502:
        // This test comes first, so serverR2 counts only when it fails.
        if (f.workstation && f.amd64)
            return 7;
        return f.serverR2 ? 9 : 8;
    case 600:
        return f.workstation ? 10 : 11;
    case 601:
        return f.workstation ? 12 : 13;
    case 602:
        return f.workstation ? 14 : 15;
    default:
        return 0;
    }
}

}  // namespace OstPlatform

int windowsVersionCode()
{
    static const int code = OstPlatform::versionCodeFor({10, 0});
    return code;
}
