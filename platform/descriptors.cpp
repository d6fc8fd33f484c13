/*
 * Keeps count of the process's open descriptors against its soft limit, so that a connection from
 * outside is admitted only while a share stays free. Limit and count are read afresh at each
 * check, so a raise made earlier counts at once.
 */
#include "platform/descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace OstPlatform {

DescriptorLimit raiseDescriptorLimit()
{
    DescriptorLimit result;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return result;
    // An unlimited value is taken as kDescriptorLimitWanted, which keeps the arithmetic finite.
    result.before = limit.rlim_cur == RLIM_INFINITY ? kDescriptorLimitWanted : (long long)limit.rlim_cur;
    result.hard = limit.rlim_max == RLIM_INFINITY ? kDescriptorLimitWanted : (long long)limit.rlim_max;
    result.now = result.before;
    const long long wanted = std::min<long long>(result.hard, kDescriptorLimitWanted);
    if (wanted > result.before) {
        limit.rlim_cur = rlim_t(wanted);
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
            result.now = wanted;
    }
    return result;
}

long long descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kDescriptorLimitWanted;
    return (long long)limit.rlim_cur;
}

int openDescriptorCount()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(dir);
    // The directory's own descriptor was among them.
    return count - 1;
}

int descriptorReserve(long long limit)
{
    // A limit of 1024 reserves 256, so a connection is admitted with up to 767 descriptors open; a
    // limit of 128 or less admits none.
    return int(std::max<long long>(128, limit / 4));
}

bool roomForOutsideConnection()
{
    const long long limit = descriptorLimit();
    const int open = openDescriptorCount();
    if (open < 0)
        return true;
    return open + 1 <= limit - descriptorReserve(limit);
}

}  // namespace OstPlatform
