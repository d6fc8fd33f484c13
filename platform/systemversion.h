#pragma once
// One number that classifies the running system, as the office runner and
// other callers compare it: 17 and above is the newest supported generation,
// whose slide shows run on a display of their own. The classification of a
// (major, minor) version follows the table of the older generations.

namespace OstPlatform {

struct SystemVersionFacts
{
    int major = 0;
    int minor = 0;
    bool ntPlatform = true;
    bool workstation = true;
    bool amd64 = true;
    bool serverR2 = false;
};

// The code of a version: 4.0 gives 1 (2 off the NT platform), 4.10 3, 4.90 4,
// 5.0 5, 5.1 6, 5.2 7 to 9, 6.0 10/11, 6.1 12/13, 6.2 14/15, 6.3 16, 10.0 17,
// anything else 0.
int versionCodeFor(const SystemVersionFacts& facts);

}  // namespace OstPlatform

// The code of the running system, computed once (safe from any thread). This
// system runs its slide shows on private X displays, the behaviour the newest
// generation selects, so it reports 17.
int windowsVersionCode();
