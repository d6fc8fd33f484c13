#include "platform/childprocess.h"

#include "platform/childconfinement.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace OstPlatform {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// What the child reports through the exec pipe when it cannot run the
// program: the error number, and the confinement's step that failed (empty
// when the exec itself failed).
struct StartFailure
{
    int error = 0;
    char step[48] = {};
};

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (std::string& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// The program's path and its arguments as the exec takes them; empty when
// the program is not found.
std::vector<std::string> execArguments(const QString& program, const QStringList& arguments)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {};
    std::vector<std::string> strings{QFile::encodeName(path).toStdString()};
    for (const QString& argument : arguments)
        strings.push_back(argument.toLocal8Bit().toStdString());
    return strings;
}

// In a child after the fork: no signal blocked, every one at its default.
void defaultSignals()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
}

}  // namespace

ChildProcess::~ChildProcess()
{
    kill();
    closeFd(m_input);
    closeFd(m_output);
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const Options& options, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (pid() != 0)
        return fail(QStringLiteral("already started"));
    // Everything the child needs is made before the fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argStrings = execArguments(program, arguments);
    if (argStrings.empty())
        return fail(QStringLiteral("%1 is not installed").arg(program));
    std::vector<std::string> envStrings;
    for (const QString& entry : options.environment)
        envStrings.push_back(entry.toLocal8Bit().toStdString());
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    char* const* environment = options.environment.isEmpty() ? environ : envp.data();

    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if ((options.pipeInput && ::pipe2(inputPipe, O_CLOEXEC) != 0) ||
        (options.pipeOutput && ::pipe2(outputPipe, O_CLOEXEC) != 0)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return fail(why);
    }
    // Closed by the child's exec: the start returns once the child runs the
    // program (it asked for its death signal by then, so a starting thread
    // that ends right after the start still takes it along), or reads why
    // the exec failed.
    int execPipe[2] = {-1, -1};
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return fail(why);
    }
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const bool newSession = options.newSession;
    const ChildConfinement* confinement = options.confinement;

    const pid_t child = ::fork();
    if (child == 0) {
        // The child: standard streams, no other descriptor, default signals,
        // killed with the thread that started it.
        defaultSignals();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (newSession)
            ::setsid();
        ::dup2(inputPipe[0] >= 0 ? inputPipe[0] : nullFd, 0);
        ::dup2(outputPipe[1] >= 0 ? outputPipe[1] : nullFd, 1);
        if (nullFd >= 0)
            ::dup2(nullFd, 2);
        StartFailure failure;
        if (confinement) {
            const char* step = "";
            failure.error = confinement->enter(&step);
            for (size_t i = 0; failure.error != 0 && step[i] != 0 && i + 1 < sizeof failure.step; ++i)
                failure.step[i] = step[i];
        }
        if (failure.error == 0) {
            // Every descriptor from 3 on closes at the exec (the exec pipe's
            // end with them), none is left open for the program.
            ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(argv[0], argv.data(), environment);
            failure.error = errno;
        }
        [[maybe_unused]] const ssize_t told = ::write(execPipe[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(execPipe[1]);
    StartFailure failure;
    if (child > 0) {
        ssize_t n = 0;
        do {
            n = ::read(execPipe[0], &failure, sizeof failure);
        } while (n < 0 && errno == EINTR);
        if (n != ssize_t(sizeof failure))
            failure = StartFailure();
    }
    const int execError = failure.error;
    ::close(execPipe[0]);
    if (nullFd >= 0)
        ::close(nullFd);
    closeFd(inputPipe[0]);
    closeFd(outputPipe[1]);
    if (child < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        closeFd(inputPipe[1]);
        closeFd(outputPipe[0]);
        return fail(why);
    }
    if (execError != 0) {
        // The program could not run: the child ended with 127; reap it.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        closeFd(inputPipe[1]);
        closeFd(outputPipe[0]);
        if (failure.step[0] != 0)
            return fail(QStringLiteral("the confinement could not be made (%1): %2")
                            .arg(QString::fromLatin1(failure.step), QString::fromLocal8Bit(std::strerror(execError))));
        return fail(QString::fromLocal8Bit(std::strerror(execError)));
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pid = child;
        m_group = newSession ? child : 0;
        m_exitCode = -1;
    }
    m_input = inputPipe[1];
    m_output = outputPipe[0];
    m_buffer.clear();
    return true;
}

qint64 ChildProcess::pid() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pid;
}

int ChildProcess::exitCode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_exitCode;
}

bool ChildProcess::reap(bool block)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pid <= 0)
        return true;
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid_t(m_pid), &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    if (done == pid_t(m_pid))
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Reaped now, or by someone else before (ECHILD): gone either way.
    m_pid = 0;
    return true;
}

bool ChildProcess::isRunning()
{
    return !reap(false);
}

bool ChildProcess::write(const QByteArray& data)
{
    if (m_input < 0)
        return false;
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(m_input, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

void ChildProcess::closeInput()
{
    closeFd(m_input);
}

std::optional<QByteArray> ChildProcess::readLine(int timeoutMs, int maxLine)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(qMax(0, timeoutMs));
    for (;;) {
        const int end = m_buffer.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const bool dropped = std::exchange(m_dropping, false);
            if (dropped)
                continue;  // the rest of a line that was cut
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        if (m_buffer.size() > maxLine) {
            // A line beyond the bound: its first maxLine bytes are handed
            // out, the rest up to its end is dropped.
            QByteArray line = m_buffer.left(maxLine);
            m_buffer.clear();
            const bool dropped = std::exchange(m_dropping, true);
            if (!dropped)
                return line;
            continue;
        }
        if (m_output < 0)
            return std::nullopt;
        pollfd fd{m_output, POLLIN, 0};
        const int ready = ::poll(&fd, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(m_output, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            closeFd(m_output);
            continue;
        }
        m_buffer.append(chunk, int(n));
    }
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(qMax(0, timeoutMs));
    while (!reap(false)) {
        if (remainingMs(deadline) <= 0)
            return false;
        ::usleep(10000);
    }
    return true;
}

void ChildProcess::signalChild(int signal)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The session outlives its leader while what the leader started runs.
    if (m_group > 0)
        ::kill(-pid_t(m_group), signal);
    if (m_pid > 0)
        ::kill(pid_t(m_pid), signal);
}

void ChildProcess::kill()
{
    signalChild(SIGKILL);
    reap(true);
    // Nothing is signalled by this id any more: once the session is empty
    // the id may be given to someone else's process.
    std::lock_guard<std::mutex> guard(m_lock);
    m_group = 0;
}

void ChildProcess::stop(int graceMs)
{
    signalChild(SIGTERM);
    waitForExit(graceMs);
    kill();
}

bool startDetachedProgram(const QString& program, const QStringList& arguments, unsigned creationMask,
                          QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Made before the fork: after it only async-signal-safe calls are allowed.
    std::vector<std::string> argStrings = execArguments(program, arguments);
    if (argStrings.empty())
        return fail(QStringLiteral("%1 is not installed").arg(program));
    std::vector<char*> argv = pointers(argStrings);
    // Closed by the exec; what comes through it is why the exec failed.
    int execPipe[2] = {-1, -1};
    if (::pipe2(execPipe, O_CLOEXEC) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const mode_t mask = mode_t(creationMask & 0777);

    // A child that starts the program in a grandchild and ends at once, so
    // that nothing of this process waits for the program or is its parent.
    const pid_t child = ::fork();
    if (child == 0) {
        defaultSignals();
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int code = errno;
                [[maybe_unused]] const ssize_t told = ::write(execPipe[1], &code, sizeof code);
            }
            ::_exit(0);
        }
        ::umask(mask);
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(argv[0], argv.data(), environ);
        const int code = errno;
        [[maybe_unused]] const ssize_t told = ::write(execPipe[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(execPipe[1]);
    if (child < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(execPipe[0]);
        return fail(why);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n = 0;
    do {
        n = ::read(execPipe[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    ::close(execPipe[0]);
    if (n == ssize_t(sizeof execError) && execError != 0)
        return fail(QString::fromLocal8Bit(std::strerror(execError)));
    return true;
}

}  // namespace OstPlatform
