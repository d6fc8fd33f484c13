#include "platform/keepawake.h"
#include "platform/processes.h"
#include "platform/systemversion.h"
#include "platform/volumecontrol.h"
#include "privatebus.h"

#include <alsa/asoundlib.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

// Last: the X headers define short macro names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Unsorted

TEST(SystemVersion, CodesFollowTheVersionTable)
{
    using OstPlatform::SystemVersionFacts;
    struct Case
    {
        // Filled by position, and flags left out keep the struct's defaults. The version number
        // alone does not settle the code: 6.1 gives 12 or 13 by its last flag, and 5.2 gives 7, 8
        // or 9.
        SystemVersionFacts facts;
        int code;
    } cases[] = {
        {{10, 0}, 17},
        {{6, 3}, 16},
        {{6, 1, true, true}, 12},
        {{6, 1, true, false}, 13},
        {{6, 2, true, true}, 14},
        {{6, 0, true, false}, 11},
        {{4, 0, true}, 1},
        {{4, 0, false}, 2},
        {{4, 10}, 3},
        {{4, 90}, 4},
        {{5, 0}, 5},
        {{5, 1}, 6},
        {{5, 2, true, true, true}, 7},
        {{5, 2, true, false, true, true}, 9},
        {{5, 2, true, false, true, false}, 8},
        {{3, 51}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OstPlatform::versionCodeFor(c.facts), c.code) << c.facts.major << "." << c.facts.minor;
    // The code reported here must be the one the table gives for 10.0.
    EXPECT_EQ(windowsVersionCode(), 17);
}

TEST(VolumeControl, ScalesIntoTheControlRange)
{
    // Half of 65535 is 32767.5; the fraction is dropped.
    EXPECT_EQ(OstPlatform::volumeControlValue(50, 100, 0, 65535), 32767);
    EXPECT_EQ(OstPlatform::volumeControlValue(0, 100, 0, 65535), 0);
    EXPECT_EQ(OstPlatform::volumeControlValue(100, 100, 0, 87), 87);
    // The result is offset by the minimum: -20 + 50 * 100 / 100 = 30.
    EXPECT_EQ(OstPlatform::volumeControlValue(50, 100, -20, 80), 30);
    EXPECT_EQ(OstPlatform::volumeControlValue(50, 0, -20, 80), -20) << "an empty range gives the minimum";
}

namespace {

// The speakers' volume of the default mixer read straight from ALSA, or -1
// where there is no such mixer (no sound card, as on the build machines).
long speakerVolume(long* minimum, long* maximum)
{
    snd_mixer_t* handle = nullptr;
    if (snd_mixer_open(&handle, 0) < 0)
        return -1;
    // Stays -1 until a volume has been read, so each failure below falls through to the close and
    // returns it.
    long value = -1;
    if (snd_mixer_attach(handle, "default") >= 0 && snd_mixer_selem_register(handle, nullptr, nullptr) >= 0 &&
        snd_mixer_load(handle) >= 0) {
        snd_mixer_selem_id_t* id = nullptr;
        // Allocated on the stack, so it needs no free call.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_name(id, "Master");
        snd_mixer_elem_t* elem = snd_mixer_find_selem(handle, id);
        if (!elem || !snd_mixer_selem_has_playback_volume(elem)) {
            elem = nullptr;
            // Without a usable Master the first element that has a playback volume is taken; the
            // loop ends as soon as elem is set.
            for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle); e && !elem; e = snd_mixer_elem_next(e))
                elem = snd_mixer_selem_has_playback_volume(e) ? e : nullptr;
        }
        if (elem && snd_mixer_selem_has_playback_volume(elem) &&
            snd_mixer_selem_get_playback_volume_range(elem, minimum, maximum) >= 0)
            snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value);
    }
    snd_mixer_close(handle);
    return value;
}

}  // namespace

TEST(VolumeControl, SetsTheSpeakersWhereThereIsAMixerAndSaysSoWhereThereIsNone)
{
    long minimum = 0, maximum = 0;
    // This reading decides which half of the test applies, and it is the value to go back to at
    // the end.
    const long before = speakerVolume(&minimum, &maximum);
    VGlobalVolumeControl volume(100);
    const bool set = volume.setVolume(0, 50);
    if (before < 0) {
        EXPECT_FALSE(set) << "no mixer here: the call reports that nothing was set";
        EXPECT_EQ(speakerVolume(&minimum, &maximum), -1);
        EXPECT_FALSE(volume.setVolume(3, 50)) << "nor a microphone";
        return;
    }
    EXPECT_TRUE(set);
    // The expected value uses the range of the machine's own mixer: with 0 to 87, for example, 50
    // of 100 becomes 43.
    EXPECT_EQ(speakerVolume(&minimum, &maximum), OstPlatform::volumeControlValue(50, 100, minimum, maximum));
    // The machine's volume is left as the test found it.
    EXPECT_TRUE(volume.setVolume(0, maximum > minimum ? int((before - minimum) * 100 / (maximum - minimum)) : 0));
}

namespace {

// A stand-in for the desktop's screen-saver service on a private bus.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Changed on the service thread and read on the test's thread, hence atomic.
    std::atomic<int> held{0};

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        // Wrong arguments still get a cookie but are not counted, so they show up as a held count
        // of 0.
        if (application == "Ostrevane" && !reason.isEmpty())
            ++held;
        return 77;
    }
    void UnInhibit(uint cookie)
    {
        // Only the cookie handed out by Inhibit lowers the count; a client that sends back another
        // number leaves it at 1.
        if (cookie == 77)
            --held;
    }
};

// The login manager's lock: a pipe whose write end goes to the caller; the
// test reads the other end to see when the last copy is closed.
class FakeLogin : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // The test owns this descriptor and closes it. Each granted Inhibit overwrites it, so it must
    // be closed before the next acquire.
    int readEnd = -1;
    std::atomic<int> calls{0};
    QString what;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& kinds, const QString& who, const QString& why, const QString& mode)
    {
        int ends[2];
        if (::pipe(ends) != 0 || who != "Ostrevane" || mode != "block" || why.isEmpty())
            return QDBusUnixFileDescriptor();
        ++calls;
        what = kinds;
        readEnd = ends[0];
        // The Qt class keeps a duplicate of the descriptor, so the original is closed right after.
        // Left open, it would be a write end in this process and lockClosed could not see the end
        // of the pipe.
        QDBusUnixFileDescriptor lock(ends[1]);
        ::close(ends[1]);
        return lock;
    }
};

// True when every copy of the pipe's write end is closed.
bool lockClosed(int readEnd)
{
    // Once the last write end is closed, poll returns at once and read gives 0, the end of file.
    // While one is open and nothing is written, poll runs into its timeout and returns 0. The 200
    // ms also leave time for copies that are closed shortly after the release.
    pollfd p{readEnd, POLLIN, 0};
    char byte;
    return ::poll(&p, 1, 200) == 1 && ::read(readEnd, &byte, 1) == 0;
}

}  // namespace

TEST(KeepAwake, HoldsTheScreenSaverInhibitUntilReleased)
{
    // Made before the bus, so that it outlives the bus's service thread.
    FakeScreenSaver saver;
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    ASSERT_TRUE(bus.serve(&saver, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"));

    {
        // The inner block ends this object while the bus is still up, so its last UnInhibit can
        // reach the service.
        OstPlatform::KeepAwake awake(bus.client("client"));
        EXPECT_TRUE(awake.acquire("show running"));
        EXPECT_TRUE(awake.displayHeld());
        EXPECT_EQ(saver.held.load(), 1);
        EXPECT_TRUE(awake.acquire("again"));
        EXPECT_EQ(saver.held.load(), 1) << "a second acquire holds nothing more";
        awake.release();
        EXPECT_EQ(saver.held.load(), 0);
        EXPECT_FALSE(awake.displayHeld());
        // Left held on purpose, so that the destructor has something to release.
        awake.acquire("once more");
    }
    EXPECT_EQ(saver.held.load(), 0) << "destruction releases";
}

TEST(KeepAwake, HoldsTheLoginManagersSleepLockUntilReleased)
{
    // Made before the bus, so that it outlives the bus's service thread.
    FakeLogin login;
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    ASSERT_TRUE(bus.serve(&login, "org.freedesktop.login1", "/org/freedesktop/login1"));

    {
        // Nothing listens at this address, so the session connection is a disconnected one and
        // only the login manager's lock can be obtained.
        OstPlatform::KeepAwake awake(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-session"),
                                     bus.client("system-client"));
        EXPECT_TRUE(awake.acquire("show running"));
        EXPECT_TRUE(awake.systemHeld());
        EXPECT_FALSE(awake.displayHeld());
        ASSERT_EQ(login.calls.load(), 1);
        EXPECT_EQ(login.what, QStringLiteral("sleep:idle"));
        EXPECT_FALSE(lockClosed(login.readEnd)) << "the lock is held";
        EXPECT_TRUE(awake.acquire("again"));
        // The count staying at 1 shows that the second acquire asked for no further lock.
        EXPECT_EQ(login.calls.load(), 1);
        awake.release();
        EXPECT_FALSE(awake.systemHeld());
        EXPECT_TRUE(lockClosed(login.readEnd)) << "release closes the lock";
        ::close(login.readEnd);
        awake.acquire("once more");
        // A second call shows that release made the object ready to ask again; readEnd now belongs
        // to a new pipe.
        ASSERT_EQ(login.calls.load(), 2);
    }
    EXPECT_TRUE(lockClosed(login.readEnd)) << "destruction closes the lock";
    ::close(login.readEnd);
    // Qt keeps a connection under its name until it is disconnected. This one was not made through
    // the bus's client(), so the test has to drop it itself.
    QDBusConnection::disconnectFromBus("no-session");
}

TEST(KeepAwake, WithoutAnyServiceNothingIsHeldAndNothingFails)
{
    OstPlatform::KeepAwake awake(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"));
    awake.acquire("test");
    EXPECT_FALSE(awake.displayHeld());
    // Releasing with no display inhibit held must be harmless.
    awake.release();
    EXPECT_FALSE(awake.systemHeld());
    QDBusConnection::disconnectFromBus("nowhere");
}

TEST(Processes, FindsProcessesByNameAndWindowsByProcess)
{
    QProcess child;
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    // Other sleep processes may be running on the machine, so the list is only searched for the
    // child.
    EXPECT_TRUE(OstPlatform::processIdsByName("sleep").contains(child.processId()));
    EXPECT_TRUE(OstPlatform::processIsRunning(child.processId()));
    child.kill();
    // A killed child keeps its process id as a zombie until it is waited for, so the check below
    // has to come after this.
    child.waitForFinished();
    EXPECT_FALSE(OstPlatform::processIsRunning(child.processId()));
    EXPECT_TRUE(OstPlatform::processIdsByName("no-such-program-here").isEmpty());

    Display* display = XOpenDisplay(nullptr);
    // The process checks above have already run by now; only the window part is left out.
    if (!display)
        GTEST_SKIP() << "no X display";
    // The window is never mapped, so the lookup has to find windows that are not on the screen.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    // Xlib takes 32-bit property data as an array of long, which has 64 bits on 64-bit Linux; the
    // address of a pid_t would make it read too far.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // Waits until the server has handled the requests. windowsOfProcess is not given this
    // connection, so it could miss a window whose requests are still buffered here.
    XSync(display, False);
    EXPECT_TRUE(OstPlatform::windowsOfProcess(getpid()).contains(window));
    EXPECT_FALSE(OstPlatform::windowsOfProcess(getpid() + 100000).contains(window));
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

#include "services_test.moc"
