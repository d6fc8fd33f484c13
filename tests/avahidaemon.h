#pragma once
// A private DNS-SD world for tests: a D-Bus system bus of the test's own (its
// config and socket in a temporary folder, DBUS_SYSTEM_BUS_ADDRESS pointing
// at it) and, on demand, an avahi-daemon on it that serves the loopback
// interface only (IPv4, no workstation record, no wide area).
//
// One per process (shared()): libdbus reads DBUS_SYSTEM_BUS_ADDRESS once and
// keeps it, so the bus must be made before anything in the process talks to
// the system bus, and it stays until the process ends. Tests wanting "no
// daemon" stop the avahi-daemon and keep the bus.
//
// avahi-daemon keeps its pid file at a fixed place (/run/avahi-daemon); the
// daemon is started in a mount namespace of its own with a temporary folder
// bound there, so it neither meets nor disturbs another daemon of the
// machine. That needs root; without it, or without the programs, the daemon
// does not start and reason() says why (tests skip with it). Only the pids
// started here are ever signalled; they are told to end with the process.
//
//     AvahiDaemon& avahi = AvahiDaemon::shared();
//     if (!avahi.start())
//         GTEST_SKIP() << avahi.reason();

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

class AvahiDaemon
{
public:
    static AvahiDaemon& shared()
    {
        static AvahiDaemon daemon;
        return daemon;
    }

    // True when the private bus runs.
    bool busRunning() const { return m_busPid > 0; }

    // Starts the avahi-daemon unless it runs; true when it serves.
    bool start()
    {
        if (m_avahiPid > 0)
            return true;
        if (!busRunning())
            return false;
        if (::geteuid() != 0)
            return fail("the private avahi-daemon needs root (it keeps its pid file in /run/avahi-daemon)");
        const std::string avahi = findProgram("avahi-daemon");
        if (avahi.empty())
            return fail("avahi-daemon is not installed");
        const std::string daemonArgs = avahi + " -f '" + m_dir + "/avahi.conf' --no-chroot --no-drop-root --no-rlimits";
        const std::string unshare = findProgram("unshare");
        // In a namespace of its own first; the machine's /run/avahi-daemon as a fall-back.
        if (!unshare.empty() &&
            startAvahi({unshare, "--mount", "/bin/sh", "-c",
                        "mkdir -p /run/avahi-daemon && mount --bind '" + m_dir + "/run' /run/avahi-daemon && exec " +
                            daemonArgs},
                       "avahi-own-run.log"))
            return true;
        if (startAvahi({"/bin/sh", "-c", "exec " + daemonArgs}, "avahi.log"))
            return true;
        return fail("avahi-daemon did not start: " + readFile(m_dir + "/avahi-own-run.log") + "; then " +
                    readFile(m_dir + "/avahi.log"));
    }

    // Stops the avahi-daemon; the bus stays.
    void stop() { stopChild(m_avahiPid); }

    bool running() const { return m_avahiPid > 0; }
    const std::string& reason() const { return m_reason; }

    AvahiDaemon(const AvahiDaemon&) = delete;
    AvahiDaemon& operator=(const AvahiDaemon&) = delete;

private:
    AvahiDaemon()
    {
        char pattern[] = "/tmp/ost-avahi-XXXXXX";
        if (!::mkdtemp(pattern)) {
            m_reason = "no temporary folder";
            return;
        }
        m_dir = pattern;
        ::mkdir((m_dir + "/run").c_str(), 0755);
        writeFile(m_dir + "/bus.conf", busConfig());
        writeFile(m_dir + "/avahi.conf", avahiConfig());
        const std::string dbus = findProgram("dbus-daemon");
        if (dbus.empty()) {
            m_reason = "dbus-daemon is not installed";
            return;
        }
        m_busPid = spawn({dbus, "--config-file=" + m_dir + "/bus.conf", "--nofork", "--nopidfile"},
                         m_dir + "/bus.log");
        if (!waitFor([this] { return busAnswers() || !alive(m_busPid); }) || !busAnswers()) {
            m_reason = "dbus-daemon did not start: " + readFile(m_dir + "/bus.log");
            stopChild(m_busPid);
            return;
        }
        const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        m_hadAddress = old != nullptr;
        m_oldAddress = old ? old : "";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_dir + "/bus").c_str(), 1);
    }

    ~AvahiDaemon()
    {
        stopChild(m_avahiPid);
        stopChild(m_busPid);
        if (m_hadAddress)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress.c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (m_dir.size() > 5 && m_dir.rfind("/tmp/", 0) == 0)
            [[maybe_unused]] int rc = std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string busConfig() const
    {
        return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>system</type>\n"
               "  <listen>unix:path=" + m_dir + "/bus</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n"
               "    <allow own=\"*\"/>\n"
               "    <allow send_type=\"method_call\"/>\n"
               "    <allow send_type=\"signal\"/>\n"
               "    <allow send_type=\"method_return\"/>\n"
               "    <allow send_type=\"error\"/>\n"
               "    <allow receive_type=\"method_call\"/>\n"
               "    <allow receive_type=\"signal\"/>\n"
               "    <allow receive_type=\"method_return\"/>\n"
               "    <allow receive_type=\"error\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }

    std::string avahiConfig() const
    {
        return "[server]\n"
               "use-ipv4=yes\n"
               "use-ipv6=no\n"
               "allow-interfaces=lo\n"
               "enable-dbus=yes\n"
               "[wide-area]\n"
               "enable-wide-area=no\n"
               "[publish]\n"
               "publish-workstation=no\n"
               "publish-hinfo=no\n"
               "publish-aaaa-on-ipv4=no\n"
               "[reflector]\n"
               "[rlimits]\n";
    }

    bool startAvahi(const std::vector<std::string>& argv, const std::string& logName)
    {
        const std::string log = m_dir + "/" + logName;
        // Not a word of an earlier run may be taken for this one's.
        ::unlink(log.c_str());
        m_avahiPid = spawn(argv, log);
        if (m_avahiPid <= 0)
            return false;
        const bool up = waitFor([&] {
            return readFile(log).find("Server startup complete") != std::string::npos || !alive(m_avahiPid);
        });
        if (up && alive(m_avahiPid))
            return true;
        stopChild(m_avahiPid);
        return false;
    }

    bool fail(const std::string& why)
    {
        m_reason = why;
        return false;
    }

    bool busAnswers() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = m_dir + "/bus";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    // Waits up to 30 s for the condition, looking every 20 ms.
    template <class Condition> static bool waitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    static std::string findProgram(const std::string& name)
    {
        for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
            const std::string path = dir + name;
            if (::access(path.c_str(), X_OK) == 0)
                return path;
        }
        return {};
    }

    // Starts argv[0] with its output into log; it ends when this process does.
    static pid_t spawn(const std::vector<std::string>& argv, const std::string& log)
    {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }

    static bool alive(pid_t pid)
    {
        return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
    }

    // Ends a child started here: TERM, then KILL when it lingers.
    static void stopChild(pid_t& pid)
    {
        if (pid <= 0)
            return;
        if (alive(pid)) {
            ::kill(pid, SIGTERM);
            if (!waitFor([&] { return !alive(pid); })) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        pid = -1;
    }

    static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_dir;
    std::string m_reason;
    pid_t m_busPid = -1;
    pid_t m_avahiPid = -1;
    bool m_hadAddress = false;
    std::string m_oldAddress;
};
