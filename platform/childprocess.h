#pragma once
// A helper program run as a child process without a shell, for work that
// must end with the process that started it: the process gets SIGKILL when
// the thread that started it ends (and so when the whole process is killed),
// optionally leads a session of its own so that one kill reaches every
// process it starts, and inherits no descriptor but its standard streams.
// Its standard input and output can be pipes that the caller writes and
// reads line by line with time limits; without pipes they are /dev/null.
//
// Thread-safe: the pipes are meant for one thread at a time, kill() and
// pid() may be called from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace OstPlatform {

class ChildConfinement;

class ChildProcess
{
public:
    struct Options
    {
        // The child leads a session (and process group) of its own; kill()
        // then reaches everything it started.
        bool newSession = false;
        bool pipeInput = false;
        bool pipeOutput = false;
        // The child's environment as "NAME=value" entries; empty: the
        // caller's own.
        QStringList environment;
        // Entered by the child before it runs the program
        // (childconfinement.h); the start fails, saying why, when it cannot
        // be. Must outlive start().
        const ChildConfinement* confinement = nullptr;
    };

    ChildProcess() = default;
    // Kills a child still running and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (a path, or a name looked up on PATH) with arguments
    // and returns once the child runs it. False with the reason when it
    // could not start (also when the program cannot be executed).
    bool start(const QString& program, const QStringList& arguments, const Options& options, QString* error = nullptr);

    // The child's process id; 0 before the start and after it was reaped.
    qint64 pid() const;
    // Whether it still runs (reaps it when it has ended).
    bool isRunning();
    // Its exit code once it ended normally, -1 otherwise.
    int exitCode() const;

    // Writes all of data to its standard input; false when the pipe is gone.
    bool write(const QByteArray& data);
    void closeInput();
    // The next line of its standard output without the line end; nothing
    // when none came within timeoutMs or the output ended. Lines longer than
    // maxLine bytes are cut.
    std::optional<QByteArray> readLine(int timeoutMs, int maxLine = 1 << 20);

    // The read end of its standard output while it is open, -1 after; for
    // waiting on it in an event loop (readLine with 0 then takes a line).
    int outputDescriptor() const { return m_output; }

    // Waits up to timeoutMs for the child to end by itself.
    bool waitForExit(int timeoutMs);
    // SIGKILL to the child (its whole session when it leads one), and reaps it.
    // Also after the child ended by itself, for what it started.
    void kill();
    // SIGTERM, up to graceMs for it to end, then kill().
    void stop(int graceMs);

private:
    bool reap(bool block);
    void signalChild(int signal);

    mutable std::mutex m_lock;  // m_pid, m_group, m_exitCode
    qint64 m_pid = 0;
    qint64 m_group = 0;  // the session it leads, until kill()
    int m_exitCode = -1;
    int m_input = -1;
    int m_output = -1;
    QByteArray m_buffer;  // output read past the last line handed out
    bool m_dropping = false;  // the rest of a cut line is still coming
};

// Starts a program detached from this process (it outlives it, in a session
// of its own, with the standard streams and nothing else of this process's
// descriptors, default signals), its files made with the creation mask
// given. Returns once the program runs; false with the reason when it could
// not be started or executed.
bool startDetachedProgram(const QString& program, const QStringList& arguments, unsigned creationMask,
                          QString* error = nullptr);

}  // namespace OstPlatform
