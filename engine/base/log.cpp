/*
 * Carries the engine's text to its logs. Lines from writeLog, call traces and logAvError pass
 * through writeLogV, which stamps them, hands them to the debug output (glog by default) and then
 * to the host callback. FFmpeg's own messages, once routed, are joined into whole lines and go
 * straight to glog. CFileLogger is a separate path: callers queue lines under a mutex and one
 * writer thread puts them into a file named by day. CObjectLogger keeps its lines in memory.
 * Output function and callback are atomics, so they can be swapped while other threads log.
 */
#include "engine/base/log.h"

#include "engine/base/strings.h"
#include "engine/base/threadname.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <glog/logging.h>

#include <atomic>
#include <thread>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace pellumar {

namespace {

// Set while a call trace's line is written.
thread_local bool t_traceLine = false;

// The process's log files, once the process has opened them (the program does
// at start-up), at verbose level 1 (GLOG_v=1): call traces and the engine's
// running notes alike (tens of thousands of lines an hour of a show). The
// failures a host must know about reach it through its callback, which writes
// them at its own level. A process that keeps no log files gets nothing, as
// debugger output shows nothing without a debugger.
void writeToProcessLog(const char* line)
{
    if (!VLOG_IS_ON(1))
        return;
    // Until it is initialised glog writes to stderr, where these lines are not wanted.
    if (!google::IsGoogleLoggingInitialized())
        return;
    // A stamp such as "[12:34:56:789] " is 15 characters long, with the closing bracket at index
    // 13 and a space after it. Changing the prefix in writeLogV means changing these numbers too.
    std::string_view text(line);
    // The log stamps its lines itself.
    if (text.size() > 15 && text[0] == '[' && text[13] == ']')
        text.remove_prefix(15);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    VLOG(1) << (t_traceLine ? "engine trace: " : "engine: ") << text;
}

std::atomic<DebugOutputFn> g_debugOutput{&writeToProcessLog};
std::atomic<IVideoPlayerCallback*> g_logCallback{nullptr};
// Lines being forwarded to the host callback right now, and those of this thread.
std::atomic<int> g_forwarding{0};
thread_local int t_forwarding = 0;

struct LocalClock {
    std::tm tm{};
    int millisecond = 0;
};

LocalClock localNow()
{
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    LocalClock out;
    // localtime_r fills the caller's own struct; localtime would share one static buffer between
    // logging threads.
    localtime_r(&seconds, &out.tm);
    out.millisecond = static_cast<int>(ms % 1000);
    return out;
}

void writeLogV(const char* format, std::va_list args)
{
    char line[kLogLineBytes] = {};
    const LocalClock now = localNow();
    int prefix = std::snprintf(line, sizeof line, "[%02d:%02d:%02d:%03d] ", now.tm.tm_hour, now.tm.tm_min,
                               now.tm.tm_sec, now.millisecond);
    if (prefix < 0)
        prefix = 0;
    // Two bytes stay free for the line end.
    std::vsnprintf(line + prefix, kLogLineBytes - 2 - static_cast<std::size_t>(prefix), format, args);
    // The test reads the format, not the finished line, so a newline that comes only from an
    // argument still gets a line end added.
    if (!std::strchr(format, '\n'))
        std::strcat(line, "\r\n");
    // The pointer is never null, because setDebugOutput replaces null with writeToProcessLog.
    g_debugOutput.load()(line);

    // Counted before the callback is read: whoever clears it waits for this line.
    g_forwarding.fetch_add(1);
    // A depth rather than a flag: a callback that logs comes back in here. If it calls
    // setLogCallback, that call leaves this thread's own lines out of its wait.
    ++t_forwarding;
    // The guard lowers both counts on every way out, an exception included; a count left raised
    // would keep setLogCallback waiting forever.
    struct Done {
        ~Done()
        {
            --t_forwarding;
            g_forwarding.fetch_sub(1);
        }
    } done;
    if (IVideoPlayerCallback* callback = g_logCallback.load()) {
        std::string text;
        for (const char* p = line; *p; ++p)
            if (*p != '\r' && *p != '\n')
                text.push_back(*p);
        // If the allocation gives null, only the forwarding is skipped; the debug output already
        // has the line.
        if (BSTR wide = allocStringUtf8(text)) {
            callback->OnMessage(2, wide);
            PellumarFreeString(wide);
        }
    }
}

void writeTraceLine(const void* object, const char* method, const char* phase, const char* arguments)
{
    // writeToProcessLog reads the flag further down this same call to label the line as a trace.
    // Being per thread, it does not mislabel lines of other threads.
    t_traceLine = true;
    writeLog("[this=%p][TID=%d][%s] [%s]\t%s\r\n", object, static_cast<int>(currentThreadId()), method, phase, arguments);
    t_traceLine = false;
}

// A thread's FFmpeg message so far: FFmpeg may send one line in several pieces.
thread_local std::string t_ffmpegLine;
// av_log_format_line2 reads and updates this: 1 means the next piece begins a line and gets the
// context prefix. It must persist between calls and start at 1.
thread_local int t_ffmpegPrefix = 1;

void writeFfmpegLine(void* object, int level, const char* format, std::va_list args)
{
    // Before glog is ready, FFmpeg's default handler takes the message so that it is not lost.
    if (!google::IsGoogleLoggingInitialized()) {
        av_log_default_callback(object, level, format, args);
        return;
    }
    // FFmpeg leaves level filtering to the callback, so a custom one has to do it.
    if (level > av_log_get_level())
        return;
    // FFmpeg's levels grow with detail: errors (16) and warnings (24) give 0 and are logged
    // regardless of verbosity, info (32) and verbose (40) give 1, debug (48) gives 2.
    const int verbosity = level <= AV_LOG_WARNING ? 0 : level <= AV_LOG_VERBOSE ? 1 : 2;
    if (verbosity > 0 && !VLOG_IS_ON(verbosity))
        return;
    char piece[kLogLineBytes];
    av_log_format_line2(object, level, format, args, piece, sizeof piece, &t_ffmpegPrefix);
    // Only whole lines are logged: with "fra" held back, the piece "me\nnext" logs "frame" and
    // leaves "next" for a later piece.
    t_ffmpegLine += piece;
    for (std::size_t end = t_ffmpegLine.find('\n'); end != std::string::npos; end = t_ffmpegLine.find('\n')) {
        std::string_view text(t_ffmpegLine.data(), end);
        while (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (!text.empty()) {
            if (verbosity == 0)
                LOG(INFO) << "ffmpeg: " << text;
            else
                VLOG(verbosity) << "ffmpeg: " << text;
        }
        // The erase must follow the logging, because text is a view into this buffer.
        t_ffmpegLine.erase(0, end + 1);
    }
    // A piece that never ends its line is not kept without limit.
    if (t_ffmpegLine.size() > kLogLineBytes)
        t_ffmpegLine.clear();
}

void copyCut(char (&field)[512], const char* text)
{
    // Cuts at 511 characters, always terminates the field and turns null into an empty string.
    std::snprintf(field, sizeof field, "%s", text ? text : "");
}

} // namespace

void setDebugOutput(DebugOutputFn output)
{
    g_debugOutput.store(output ? output : &writeToProcessLog);
}

void setLogCallback(IVideoPlayerCallback* callback)
{
    // This order pairs with writeLogV, which raises the count and then reads the pointer. Here the
    // pointer is stored and then the count is read, so a line is either seen in the count or sees
    // the new callback. Memory orders weaker than the default would break that.
    g_logCallback.store(callback);
    // No line still forwards to the one replaced once this returns (lines of
    // this very thread excepted: it is inside one of them).
    while (g_forwarding.load() > t_forwarding)
        std::this_thread::yield();
}

IVideoPlayerCallback* logCallback()
{
    return g_logCallback.load();
}

void writeLog(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    writeLogV(format, args);
    va_end(args);
}

void logAvError(int code)
{
    char text[128] = {};
    // A system error is a negated errno, so the sign is turned back: code -2 looks up errno 2.
    if (av_strerror(code, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "%s", std::strerror(-code));
    writeLog("%s\r\n", text);
}

void routeFfmpegLog()
{
    // The callback is process-wide and FFmpeg may call it from several threads, hence the
    // per-thread line buffer.
    av_log_set_callback(&writeFfmpegLine);
}

void traceEnter(TraceScope& scope, const char* method, const void* object, const char* format, ...)
{
    // Method and object are stored in the scope so that traceLeave can write the matching line.
    copyCut(scope.method, method);
    scope.object = object;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(scope.arguments, sizeof scope.arguments, format ? format : "", args);
    va_end(args);
    writeTraceLine(scope.object, scope.method, "Enter", scope.arguments);
}

void traceLeave(TraceScope& scope)
{
    scope.arguments[0] = 0;
    writeTraceLine(scope.object, scope.method, "Leave", scope.arguments);
}

ApiTrace::ApiTrace(const char* method, const void* object, const char* format, ...)
{
    // Variable arguments cannot be passed on to another "..." function, so the steps of traceEnter
    // are repeated here; change both together.
    copyCut(scope_.method, method);
    scope_.object = object;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(scope_.arguments, sizeof scope_.arguments, format ? format : "", args);
    va_end(args);
    writeTraceLine(scope_.object, scope_.method, "Enter", scope_.arguments);
}

// ---- day log file ----

CFileLogger& CFileLogger::Instance()
{
    // The instance is never deleted, so threads can still queue lines while the process exits.
    static CFileLogger* instance = new CFileLogger(userDataFolder());
    return *instance;
}

std::string CFileLogger::userDataFolder()
{
    // A relative path is ignored and the next choice tried. If neither variable fits, the empty
    // result makes LogFolder and openDayFile fail, and lines are dropped.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/share";
    return {};
}

CFileLogger::CFileLogger(std::string dataFolder)
    : dataFolder_(std::move(dataFolder))
{
    // The thread starts in the constructor body, when all members it uses are already constructed.
    thread_ = std::thread([this] {
        setCurrentThreadName("DayLogWriter");
        writerThread();
    });
}

CFileLogger::~CFileLogger()
{
    {
        // Setting stop_ under the mutex keeps the writer from missing the wake-up between its test
        // and its sleep. Lines still queued are then dropped, since the writer checks stop_ first.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Only after the join is the file free to close: the writer uses it without a lock.
    if (file_)
        std::fclose(file_);
}

void CFileLogger::queue(LogLevel level, std::string_view text)
{
    if (minimumLevel_ > static_cast<int>(level))
        return;
    // Indexed by level minus one, so the LogLevel values must run from 1 to 5 in this order.
    static constexpr const char* kNames[] = {" [DEBUG] ", " [INFO] ", " [WARN] ", " [ERROR] ", " [FATAL] "};
    const LocalClock now = localNow();
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", now.tm.tm_year + 1900,
                  now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec,
                  static_cast<int>(tick % 1000));
    // The line is built before the lock is taken, which keeps the locked part down to the push.
    std::string line = stamp;
    line += kNames[static_cast<int>(level) - 1];
    line += text;
    line += '\n';
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void CFileLogger::writerThread()
{
    for (;;) {
        std::string line;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !lines_.empty(); });
            if (stop_)
                return;
            line = std::move(lines_.front());
            lines_.pop_front();
            // Raised in the same locked section that takes the line out; otherwise waitIdle could
            // see an empty queue while the last line is still unwritten.
            writing_ = true;
        }
        // File work runs without the lock, so queue() does not wait for the disk. If opening
        // fails, this line is dropped and the next one tries again.
        if (file_ || openDayFile()) {
            std::fseek(file_, 0, SEEK_END);
            std::fwrite(line.data(), 1, line.size(), file_);
            // Flushing after each line gets it out of the stdio buffer, so a later crash of the
            // process does not lose it.
            std::fflush(file_);
        }
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
        }
        idle_.notify_all();
    }
}

std::string CFileLogger::LogFolder() const
{
    if (dataFolder_.empty())
        return {};
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(dataFolder_) / "Mirelund" / "Log";
    // The error code is ignored here; a folder that could not be made shows up as a failed fopen
    // in openDayFile.
    std::filesystem::create_directories(folder, ec);
    return folder.string();
}

bool CFileLogger::openDayFile()
{
    const std::string folder = LogFolder();
    if (folder.empty())
        return false;
    const LocalClock now = localNow();
    char name[32];
    std::snprintf(name, sizeof name, "/%04d-%02d-%02d.log", now.tm.tm_year + 1900, now.tm.tm_mon + 1,
                  now.tm.tm_mday);
    const std::string path = folder + name;
    {
        std::lock_guard lock(mutex_);
        if (file_ && path_ == path)
            return true;
    }
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    file_ = std::fopen(path.c_str(), "wb+");
    // path_ is locked because openPath may read it from other threads; it is left empty when the
    // open failed.
    std::lock_guard lock(mutex_);
    path_ = file_ ? path : std::string();
    return file_ != nullptr;
}

std::string CFileLogger::openPath() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

void CFileLogger::waitIdle()
{
    std::unique_lock lock(mutex_);
    // A line counts as done even if it could not be written, so a missing folder does not block
    // the caller. Lines queued meanwhile prolong the wait.
    idle_.wait(lock, [this] { return stop_ || (lines_.empty() && !writing_); });
}

void writeLevelLog(int level, const char* format, ...)
{
    char text[kLogLineBytes] = {};
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Level 2 and any number outside 1 to 5 become Info, which keeps the index into the level
    // names in range.
    LogLevel l = LogLevel::Info;
    switch (level) {
    case 1: l = LogLevel::Debug; break;
    case 3: l = LogLevel::Warn; break;
    case 4: l = LogLevel::Error; break;
    case 5: l = LogLevel::Fatal; break;
    default: break;
    }
    CFileLogger::Instance().queue(l, text);
}

// ---- per-object history ----

void CObjectLogger::write(const char* format, ...)
{
    char line[kLogLineBytes] = {};
    const LocalClock now = localNow();
    int prefix = std::snprintf(line, sizeof line, "[%02d:%02d:%02d:%03d] [TID=%06d] ", now.tm.tm_hour,
                               now.tm.tm_min, now.tm.tm_sec, now.millisecond, static_cast<int>(currentThreadId()));
    if (prefix < 0 || prefix >= static_cast<int>(sizeof line))
        prefix = 0;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - static_cast<std::size_t>(prefix), format, args);
    va_end(args);
    // Formatting happens before the lock; only the append to the shared history needs it.
    std::lock_guard lock(historyMutex_);
    history_.emplace_back(line);
}

void CObjectLogger::trace(const void* object, const char* method)
{
    write("[this=%p][%s]\r\n", object, method ? method : "");
}

void CObjectLogger::traceFormat(const void* object, const char* method, const char* format, ...)
{
    char text[kLogLineBytes] = {};
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    // The finished text goes in as a %s argument, so a percent sign in it is not read as a format
    // again.
    write("[this=%p][%s] %s\r\n", object, method ? method : "", text);
}

void CObjectLogger::traceFormat2(const void* object, const char* format, ...)
{
    write("[this=%p][%s]\r\n", object, format ? format : "");
}

std::vector<std::string> CObjectLogger::history() const
{
    std::lock_guard lock(historyMutex_);
    // Returns a copy made under the lock, so the caller can walk it while other threads keep
    // writing.
    return history_;
}

// The day logger exists from library load.
namespace {
// The comma expression calls Instance() for its effect and yields true. The writer thread starts
// here as well, but the file is opened only when the first line arrives.
[[maybe_unused]] const bool g_dayLoggerCreated = (CFileLogger::Instance(), true);
}

} // namespace pellumar
