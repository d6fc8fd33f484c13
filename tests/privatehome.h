#pragma once
// Points HOME and the XDG folders at a fresh temporary folder, so that tests
// never read or write the real user's settings, data or autostart entries.
// Call before any settings object or standard path is used (a static
// initialiser or the start of main). The folder is removed at exit.

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace TestEnv {

inline std::string& privateHome()
{
    static std::string path;
    return path;
}

inline void removePrivateHome()
{
    const std::string& home = privateHome();
    if (home.size() > 8 && home.rfind("/tmp/", 0) == 0 && ::getpid() > 0) {
        const std::string cmd = "rm -rf '" + home + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
}

inline const std::string& setUpPrivateHome()
{
    std::string& home = privateHome();
    if (!home.empty())
        return home;
    char pattern[] = "/tmp/ost-test-home-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    std::atexit(removePrivateHome);
    return home;
}

}  // namespace TestEnv
