// Display detection through the X server's RandR monitors (xvfb-run).
#include "display/displayenumerator.h"
#include "../edidfixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

bool runRandr(const QStringList& arguments)
{
    QProcess process;
    process.start("xrandr", arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

TEST(DisplayEnumeratorX, RandrMonitorsMatchTheScreen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    ASSERT_TRUE(OstPlatform::randrDisplays().has_value()) << "the X server offers no RandR monitors";

    VDisplayEnumerator::resetCaches();
    VDisplayEnumerator enumerator;
    const auto list = enumerator.listSystemDisplaysWithEdid();
    ASSERT_GE(list.size(), 1);
    EXPECT_EQ(enumerator.countSystemDisplays(), list.size());
    EXPECT_FALSE(list[0].deviceName.isEmpty());
    // Xvfb has no primary output: the first monitor stands in as primary.
    EXPECT_TRUE(list[0].primary);
    EXPECT_EQ(enumerator.listSecondaryDisplaysWithEdid().size(), list.size() - 1);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const IntRect expected{screen.x(), screen.y(), screen.x() + screen.width(), screen.y() + screen.height()};
    bool found = false;
    for (const auto& d : list)
        found = found || d.monitorRect == expected;
    EXPECT_TRUE(found) << "no monitor covers the screen's geometry";

    // A second monitor made with the RandR tool appears in the list.
    if (!runRandr({"--setmonitor", "OstSecond", "320/80x200/50+16+24", "none"}))
        GTEST_SKIP() << "the X server does not take a second monitor";
    struct Remove
    {
        ~Remove() { runRandr({"--delmonitor", "OstSecond"}); }
    } remove;
    const auto plain = enumerator.listSystemDisplays();
    EXPECT_EQ(plain.size(), list.size() + 1);
    bool second = false;
    for (const auto& d : plain)
        second = second || (d.deviceName == "OstSecond" && d.monitorRect == IntRect{16, 24, 336, 224});
    EXPECT_TRUE(second);
    // The count changed, so the cached list is built again.
    EXPECT_EQ(enumerator.listSystemDisplaysWithEdid().size(), list.size() + 1);
}

// Publishes an EDID property on every RandR output of the X server for the
// life of the object, as a graphics driver does for its connected displays.
class PublishedEdid
{
public:
    explicit PublishedEdid(const QByteArray& edid)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_atom = XInternAtom(m_display, "EDID", False);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, DefaultRootWindow(m_display));
        if (!resources)
            return;
        for (int i = 0; i < resources->noutput; ++i) {
            m_outputs.push_back(resources->outputs[i]);
            XRRChangeOutputProperty(m_display, resources->outputs[i], m_atom, XA_INTEGER, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(edid.constData()), edid.size());
        }
        XRRFreeScreenResources(resources);
        XSync(m_display, False);
    }
    ~PublishedEdid()
    {
        if (!m_display)
            return;
        for (RROutput output : m_outputs)
            XRRDeleteOutputProperty(m_display, output, m_atom);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
    bool published() const { return !m_outputs.empty(); }

private:
    Display* m_display = nullptr;
    Atom m_atom = None;
    std::vector<RROutput> m_outputs;
};

TEST(DisplayEnumeratorX, EdidPropertyOfTheOutputNamesTheDisplay)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    const QByteArray edid = EdidFixture::abc();
    PublishedEdid published(edid);
    ASSERT_TRUE(published.published()) << "the X server has no RandR outputs";

    VDisplayEnumerator::resetCaches();
    // An empty connector folder: the name can only come from the property.
    VDisplayEnumerator enumerator(QStringLiteral("/nonexistent"));
    const auto list = enumerator.listSystemDisplaysWithEdid();
    ASSERT_GE(list.size(), 1);
    EXPECT_EQ(list[0].name, "DEL");
    EXPECT_EQ(list[0].edid, QString::fromLatin1(edid.toHex().toUpper()));
    VDisplayEnumerator::resetCaches();
}

}  // namespace
