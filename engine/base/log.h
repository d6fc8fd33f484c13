// Engine diagnostics: the central log line (debug output and the host), the
// API trace scope, the day log file and the per-object trace history.
#pragma once

#include "engine/base/callback.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pellumar {

#define PELLUMAR_PRINTF(a, b) __attribute__((format(printf, a, b)))

inline constexpr std::size_t kLogLineBytes = 1024;

// Where log lines go besides the host; the default writes to standard error.
using DebugOutputFn = void (*)(const char* line);
void setDebugOutput(DebugOutputFn output);

// The host callback that log lines are forwarded to (code 2); null switches forwarding off.
// Returns once no other thread still forwards a line to the callback replaced.
void setLogCallback(IVideoPlayerCallback* callback);
IVideoPlayerCallback* logCallback();

// One log line: "[hh:mm:ss:mmm] " + the formatted text (+ "\r\n" when the
// format holds no line feed), cut to 1023 characters.
void writeLog(const char* format, ...) PELLUMAR_PRINTF(1, 2);

// Writes the text of an FFmpeg error code.
void logAvError(int code);

// FFmpeg's own messages go into the program's log files once the process has
// opened them (warnings and worse as information, the rest at verbose levels
// 1 and 2); before that, and in processes without log files, FFmpeg writes
// them to standard error itself. Called once the engine is used.
void routeFfmpegLog();

// Trace of one interface call: an Enter line on entry, a Leave line on every way out.
struct TraceScope {
    char method[512] = {};
    char arguments[512] = {};
    const void* object = nullptr;
};
void traceEnter(TraceScope& scope, const char* method, const void* object, const char* format, ...)
    PELLUMAR_PRINTF(4, 5);
void traceLeave(TraceScope& scope);

// Scoped form: Enter at construction, Leave at destruction.
class ApiTrace {
public:
    ApiTrace(const char* method, const void* object, const char* format, ...) PELLUMAR_PRINTF(4, 5);
    ~ApiTrace() { traceLeave(scope_); }
    ApiTrace(const ApiTrace&) = delete;
    ApiTrace& operator=(const ApiTrace&) = delete;

private:
    TraceScope scope_;
};

enum class LogLevel : int { Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5 };

// The levelled day log: lines are queued by any thread and written by one
// writer thread into "<data folder>/Mirelund/Log/YYYY-MM-DD.log", the file of the
// day of the first line, emptied when a run first writes to it.
class CFileLogger {
public:
    // The process-wide day logger (per-user data folder, created on first use; never destroyed).
    static CFileLogger& Instance();

    // A day logger whose "Mirelund" folder lies in dataFolder (empty: no file can be written).
    explicit CFileLogger(std::string dataFolder);
    ~CFileLogger();
    CFileLogger(const CFileLogger&) = delete;
    CFileLogger& operator=(const CFileLogger&) = delete;

    void Debug(std::string_view text) { queue(LogLevel::Debug, text); }
    void Info(std::string_view text) { queue(LogLevel::Info, text); }
    void Warn(std::string_view text) { queue(LogLevel::Warn, text); }
    void Error(std::string_view text) { queue(LogLevel::Error, text); }
    void Fatal(std::string_view text) { queue(LogLevel::Fatal, text); }
    void queue(LogLevel level, std::string_view text);

    // "<data folder>/Mirelund/Log", created when missing; empty when there is no data folder.
    std::string LogFolder() const;
    // The path of the open day file (empty before the first line was written).
    std::string openPath() const;
    // Blocks until every line queued so far has been written or dropped.
    void waitIdle();

    // The per-user data folder: $XDG_DATA_HOME, else $HOME/.local/share.
    static std::string userDataFolder();

private:
    void writerThread();
    bool openDayFile();

    const std::string dataFolder_;
    int minimumLevel_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> lines_;
    bool writing_ = false;
    bool stop_ = false;
    std::FILE* file_ = nullptr; // writer thread only
    std::string path_;          // guarded by mutex_
    std::thread thread_;
};

// Formats into 1024 bytes and queues the line in the day log (1 DEBUG, 3 WARN,
// 4 ERROR, 5 FATAL, anything else INFO).
void writeLevelLog(int level, const char* format, ...) PELLUMAR_PRINTF(2, 3);

// In-memory trace history of one engine object.
class CObjectLogger {
public:
    CObjectLogger() = default;
    CObjectLogger(const CObjectLogger&) = delete;
    CObjectLogger& operator=(const CObjectLogger&) = delete;

    void write(const char* format, ...) PELLUMAR_PRINTF(2, 3);
    void trace(const void* object, const char* method);
    void traceFormat(const void* object, const char* method, const char* format, ...) PELLUMAR_PRINTF(4, 5);
    // Appends one line naming the object and the format text itself; the
    // format's placeholders are never filled (callers do not pass their values).
    void traceFormat2(const void* object, const char* format, ...);

    std::vector<std::string> history() const;

private:
    mutable std::mutex historyMutex_;
    std::vector<std::string> history_;
};

} // namespace pellumar
