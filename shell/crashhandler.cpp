// Fatal-signal handler writing a dump file. Everything the handler reads is
// prepared by installCrashHandlers; inside the handler only async-signal-safe
// calls are made (open, write, read, close, time, sigaction, raise, nanosleep,
// syscall).
#include "shell/crashhandler.h"

#include "core/appfolders.h"
#include "core/version.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
constexpr std::size_t kPathMax = 4096;
// The faulting thread's stack is copied from the stack pointer up, at most this much.
constexpr std::uintptr_t kStackBytes = 64 * 1024;
constexpr std::uintptr_t kPage = 4096;

struct CrashState
{
    int level = 0;
    bool installed = false;
    long utcOffsetSeconds = 0;
    char folder[kPathMax] = {};   // dump folder with a trailing "/"
    char prefix[128] = {};        // "OstrevaneM7_2.2.0.12412_"
    struct sigaction previous[kSignalCount] = {};
    std::terminate_handler previousTerminate = nullptr;
};

CrashState g_state;
std::atomic<long> g_dumpingThread{0};
static_assert(std::atomic<long>::is_always_lock_free, "the handler needs a lock-free flag");

// ---------------------------------------------------------------- signal-safe helpers

std::size_t safeLength(const char* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Appends text; false when the buffer would overflow.
bool append(char* buffer, std::size_t capacity, std::size_t& used, const char* text)
{
    const std::size_t n = safeLength(text);
    if (used + n + 1 > capacity)
        return false;
    std::memcpy(buffer + used, text, n);
    used += n;
    buffer[used] = '\0';
    return true;
}

bool appendDigits(char* buffer, std::size_t capacity, std::size_t& used, long value, int width)
{
    char digits[24];
    if (value < 0)
        value = 0;
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    digits[width] = '\0';
    return append(buffer, capacity, used, digits);
}

void writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= std::size_t(n);
    }
}

struct CivilTime
{
    long year, month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date (no library call, no locale).
CivilTime civilFromSeconds(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {long(year), long(month), long(day), long(rest / 3600), long(rest / 60 % 60), long(rest % 60)};
}

// Section of the dump: a four-letter tag, then the address the bytes came from and their size.
struct SectionHeader
{
    char tag[4];
    std::uint32_t reserved;
    std::uint64_t address;
    std::uint64_t size;  // ~0 for "up to the end of the file"
};

struct FaultRecord
{
    std::uint32_t formatVersion;
    std::int32_t signal;
    std::int32_t code;
    std::int32_t pid;
    std::int64_t threadId;
    std::uint64_t faultAddress;
    std::int64_t unixTime;
    std::int32_t level;
    std::int32_t reserved;
};

void writeSection(int fd, const char (&tag)[5], std::uint64_t address, std::uint64_t size)
{
    SectionHeader header{};
    std::memcpy(header.tag, tag, 4);
    header.address = address;
    header.size = size;
    writeAll(fd, &header, sizeof header);
}

// Copies the stack page by page; write() reports an unmapped page as an error
// instead of faulting, which ends the copy.
void writeStack(int fd, std::uintptr_t sp)
{
    if (sp == 0)
        return;
    std::uintptr_t from = sp;
    const std::uintptr_t end = sp + kStackBytes;
    while (from < end) {
        const std::uintptr_t pageEnd = (from / kPage + 1) * kPage;
        const std::size_t n = std::size_t((pageEnd < end ? pageEnd : end) - from);
        writeSection(fd, "STAK", from, n);
        const ssize_t written = ::write(fd, reinterpret_cast<const void*>(from), n);
        if (written != ssize_t(n)) {
            // The header promised n bytes; pad so the file stays readable section by section.
            static const char zeros[256] = {};
            std::size_t missing = n - std::size_t(written > 0 ? written : 0);
            while (missing > 0) {
                const std::size_t k = missing < sizeof zeros ? missing : sizeof zeros;
                writeAll(fd, zeros, k);
                missing -= k;
            }
            return;
        }
        from += n;
    }
}

void writeMaps(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    writeSection(fd, "MAPS", 0, ~std::uint64_t(0));
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(maps, buffer, sizeof buffer);
        if (n <= 0)
            break;
        writeAll(fd, buffer, std::size_t(n));
    }
    ::close(maps);
}

std::uintptr_t stackPointer(void* context)
{
#if defined(__x86_64__)
    if (context)
        return std::uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    if (context)
        return std::uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.sp);
#endif
    return 0;
}

// Writes the dump; false when the file could not be created.
bool writeDump(int signal, siginfo_t* info, void* context, long threadId)
{
    const long long now = static_cast<long long>(::time(nullptr));
    const CivilTime t = civilFromSeconds(now + g_state.utcOffsetSeconds);

    char path[kPathMax + 160];
    std::size_t used = 0;
    path[0] = '\0';
    const bool built = append(path, sizeof path, used, g_state.folder) && append(path, sizeof path, used, g_state.prefix)
                       && appendDigits(path, sizeof path, used, t.year, 4) && appendDigits(path, sizeof path, used, t.month, 2)
                       && appendDigits(path, sizeof path, used, t.day, 2) && appendDigits(path, sizeof path, used, t.hour, 2)
                       && appendDigits(path, sizeof path, used, t.minute, 2)
                       && appendDigits(path, sizeof path, used, t.second, 2) && append(path, sizeof path, used, ".dmp");
    if (!built)
        return false;

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    writeAll(fd, kCrashDumpMagic, sizeof kCrashDumpMagic);
    FaultRecord record{};
    record.formatVersion = 1;
    record.signal = signal;
    record.code = info ? info->si_code : 0;
    record.pid = std::int32_t(::getpid());
    record.threadId = threadId;
    record.faultAddress = info ? std::uint64_t(reinterpret_cast<std::uintptr_t>(info->si_addr)) : 0;
    record.unixTime = now;
    record.level = g_state.level;
    writeSection(fd, "SIGN", 0, sizeof record);
    writeAll(fd, &record, sizeof record);
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        writeSection(fd, "REGS", 0, sizeof uc->uc_mcontext);
        writeAll(fd, &uc->uc_mcontext, sizeof uc->uc_mcontext);
    }
    writeStack(fd, stackPointer(context));
    writeMaps(fd);
    ::close(fd);
    return true;
}

void endWithDefaultAction(int signal)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Pending until the handler returns (the signal is blocked meanwhile); a
    // fault re-executes its instruction and meets the default action.
    ::raise(signal);
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    const long self = long(::syscall(SYS_gettid));
    long expected = 0;
    if (!g_dumpingThread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            // Another thread is writing its dump and will end the process;
            // wait for it a bounded time.
            for (int i = 0; i < 100; ++i) {
                const timespec pause{0, 100 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
        }
        // A fault inside the handler itself, or a dump that takes too long:
        // no second dump, the default action ends the process.
        endWithDefaultAction(signal);
        return;
    }
    if (writeDump(signal, info, context, self) && g_state.level == 2) {
        static const char message[] = "Ostrevane Crashed!\n";
        writeAll(STDERR_FILENO, message, sizeof message - 1);
    }
    endWithDefaultAction(signal);
}

void onTerminate()
{
    static const char message[] = "Ostrevane: terminate called, the process ends with exit code 1\n";
    writeAll(STDERR_FILENO, message, sizeof message - 1);
    std::exit(1);
}

// An alternate stack, so that a stack overflow still reaches the handler.
void ensureAlternateStack()
{
    static char* stack = nullptr;
    if (stack)
        return;
    const std::size_t size = std::size_t(SIGSTKSZ) > 64 * 1024 ? std::size_t(SIGSTKSZ) : 64 * 1024;
    stack = static_cast<char*>(std::malloc(size));
    if (!stack)
        return;
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    ::sigaltstack(&alternate, nullptr);
}

}  // namespace

QString crashDumpFileName(const std::tm& t)
{
    char name[128];
    std::snprintf(name, sizeof name, "%s_%s_%04d%02d%02d%02d%02d%02d.dmp", kDumpProductWord, kProgramVersion,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return QString::fromLatin1(name);
}

void installCrashHandlers(int level)
{
    if (g_state.installed)
        removeCrashHandlers();
    g_state.level = level;
    g_state.previousTerminate = std::set_terminate(onTerminate);
    g_state.installed = true;
    if (level != 1 && level != 2) {
        // No dump handler: the signal actions stay as they are.
        for (auto& previous : g_state.previous)
            previous.sa_handler = SIG_ERR;
        return;
    }

    const QByteArray folder = QFile::encodeName(QDir(dumpDir()).absolutePath()) + '/';
    std::snprintf(g_state.folder, sizeof g_state.folder, "%s", folder.constData());
    std::snprintf(g_state.prefix, sizeof g_state.prefix, "%s_%s_", kDumpProductWord, kProgramVersion);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    g_state.utcOffsetSeconds = local.tm_gmtoff;

    if (level == 2) {
        // The full picture of memory comes from the system's core file.
        rlimit limit{};
        if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_CORE, &limit);
        }
    }

    ensureAlternateStack();
    g_dumpingThread.store(0);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction action{};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[i], &action, &g_state.previous[i]);
    }
}

void removeCrashHandlers()
{
    if (!g_state.installed)
        return;
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_state.previous[i].sa_handler != SIG_ERR)
            ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    }
    std::set_terminate(g_state.previousTerminate);
    g_state.installed = false;
}
