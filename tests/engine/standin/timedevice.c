/* Stand-in for the time-device library, for tests only. The test loads the
   same file and sets what the device answers through StandInSetDevice. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int g_openResult = 0;
static unsigned char g_time[12];
static int g_opens = 0;
static int g_reads = 0;

EXPORT void StandInSetDevice(int openResult, const void* time12)
{
    g_openResult = openResult;
    if (time12)
        memcpy(g_time, time12, sizeof g_time);
}

EXPORT int StandInReads(void) { return g_reads; }
EXPORT int StandInOpens(void) { return g_opens; }

EXPORT int DevOpen(int unused)
{
    (void)unused;
    ++g_opens;
    return g_openResult;
}

EXPORT int DevLocalTimeGet(void* time12)
{
    ++g_reads;
    memcpy(time12, g_time, sizeof g_time);
    return 0;
}

EXPORT int DevClose(void) { return 0; }
