#pragma once
// The process's open file descriptors against its limit (RLIMIT_NOFILE).
// Everything the program opens takes one: a save, a medium, a pipe of the
// toolkit's event loop, a socket. The network doors keep a reserve of them
// free for the rest of the program (core/doorserver.h), so that connections
// from outside can never use up what a save or a medium needs.

namespace OstPlatform {

// The soft limit raised at start-up towards the hard one, to at most this.
constexpr int kDescriptorLimitWanted = 65536;

struct DescriptorLimit
{
    long long before = 0;  // the soft limit found
    long long now = 0;     // the soft limit after the raise
    long long hard = 0;    // the hard limit
};

// Raises the soft limit to the hard one (at most kDescriptorLimitWanted);
// the limits before and after. A soft limit already above it is kept.
DescriptorLimit raiseDescriptorLimit();
// The soft limit now.
long long descriptorLimit();
// The descriptors open now (the entries of /proc/self/fd); -1 when unknown.
int openDescriptorCount();
// The descriptors the doors leave free for the rest of the program at that
// limit: a quarter of it, 128 at least.
int descriptorReserve(long long limit);
// Whether one more descriptor may be opened for a connection from outside
// and still leave the reserve free.
bool roomForOutsideConnection();

}  // namespace OstPlatform
