// The serial-port page on real ptys (socat pairs): the boxes list the ports
// and keep a stored one the system does not list, a port chosen for two roles
// is flagged and dropped, and Ok writes the three settings and re-opens the
// serial controllers' ports at once.
#include "settingsdialog/comsettingpage.h"
#include "serialcontrol/serialcontrolmanager.h"
#include "serialcontrol/serialportcontrol.h"
#include "serialcontrol/serialportnames.h"
#include "serialcontrol/serialpeer.h"
#include "settingspagetest.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace SettingsPageTest;

namespace {

QString stored(int role)
{
    return readRegistryValue(QLatin1String(VSerialPortControlManger::kPortSettings[role]), QString()).toString();
}

void store(int role, const QString& port)
{
    writeRegistryValue(QLatin1String(VSerialPortControlManger::kPortSettings[role]), port);
}

CSerialPortControl* controller(int role)
{
    return VSerialPortControlManger::instance()->controllerAt(role);
}

class ComPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int role = 0; role < 3; ++role) {
            m_saved[role] = stored(role);
            store(role, QStringLiteral("none"));
        }
        // The program's controllers, made once; each case starts with them closed.
        for (int role = 0; role < 3; ++role)
            controller(role)->reopenPort(QString());
        ASSERT_TRUE(a.ready() && b.ready()) << "socat made no pty pair";
    }
    void TearDown() override
    {
        for (int role = 0; role < 3; ++role) {
            controller(role)->reopenPort(QString());
            if (m_saved[role].isNull())
                store(role, QStringLiteral("none"));
            else
                store(role, m_saved[role]);
        }
    }

    static bool opened(int role, const QString& port)
    {
        return QTest::qWaitFor(
            [&] { return controller(role)->status() == CSerialPortControl::Open && controller(role)->port() == port; },
            kWaitMs);
    }

    KeepSettings keep{{}};
    PtyPair a;
    PtyPair b;
    QString m_saved[3];
};

}  // namespace

TEST_F(ComPage, TheBoxesListTheSystemsPortsAndKeepAStoredOneItDoesNotList)
{
    const QStringList system = listSerialPortNames();
    {
        VGlobalSetComSet page;
        for (int role = 0; role < 3; ++role) {
            EXPECT_EQ(page.box(role)->count(), 1 + system.size());
            EXPECT_EQ(page.box(role)->itemText(0), "无");
            EXPECT_EQ(page.box(role)->currentIndex(), 0);
        }
        page.saveSettings();
        for (int role = 0; role < 3; ++role)
            EXPECT_EQ(stored(role), "none") << role;
    }

    // Stored ports that the system does not list (as a pty, or an unplugged
    // adapter) stay choices; the display panel's, in its hidden row, too.
    store(0, a.programEnd());
    store(2, b.programEnd());
    VGlobalSetComSet page;
    for (int role = 0; role < 3; ++role) {
        ASSERT_EQ(page.box(role)->count(), 3 + system.size());
        EXPECT_EQ(page.box(role)->itemText(1 + system.size()), a.programEnd());
        EXPECT_EQ(page.box(role)->itemText(2 + system.size()), b.programEnd());
    }
    EXPECT_EQ(page.box(0)->currentText(), a.programEnd());
    EXPECT_EQ(page.box(1)->currentIndex(), 0);
    EXPECT_EQ(page.box(2)->currentText(), b.programEnd());
    EXPECT_TRUE(page.box(2)->isHidden());
    EXPECT_FALSE(page.box(0)->isHidden());

    // The bare name under /dev stands for the same port as its path.
    EXPECT_TRUE(sameSerialPort("ttyS1", "/dev/ttyS1"));
    EXPECT_FALSE(sameSerialPort("/dev/ttys1", "/dev/ttyS1")) << "letter case names another device";
    EXPECT_FALSE(sameSerialPort("none", QString()));

    // Ok writes all three and opens the ports at once, the display panel's too.
    page.saveSettings();
    EXPECT_EQ(stored(0), a.programEnd());
    EXPECT_EQ(stored(1), "none");
    EXPECT_EQ(stored(2), b.programEnd());
    EXPECT_TRUE(opened(0, a.programEnd()));
    EXPECT_TRUE(opened(2, b.programEnd()));
    EXPECT_EQ(controller(1)->status(), CSerialPortControl::NotSet);
}

TEST_F(ComPage, APortChosenTwiceIsFlaggedAndDroppedOnOk)
{
    store(0, a.programEnd());
    store(1, b.programEnd());
    auto* page = new VGlobalSetComSet;
    const int aIndex = page->box(0)->currentIndex();
    const int bIndex = page->box(1)->currentIndex();
    ASSERT_GT(aIndex, 0);
    ASSERT_GT(bIndex, 0);
    for (int role = 0; role < 3; ++role)
        EXPECT_TRUE(page->warning(role)->text().isEmpty());

    const int code = runFramed(
        page,
        [&] {
            // The linkage takes central control's port: flagged on the linkage row.
            page->box(1)->setCurrentIndex(aIndex);
            EXPECT_EQ(page->warning(1)->text(), "COM口冲突,请重新选择");
            EXPECT_TRUE(page->isMarked(1));
            EXPECT_TRUE(page->warning(0)->text().isEmpty());
            EXPECT_EQ(page->warning(1)->styleSheet(), "color: rgb(255, 65, 65);");
            return int(VFrameDialog::Ok);
        },
        "settings_com_page_conflict.png");
    ASSERT_EQ(code, VFrameDialog::Ok);

    // Ok drops the flagged choice: the linkage gets no port, central control keeps its own.
    page = nullptr;
    VGlobalSetComSet again;
    again.box(1)->setCurrentIndex(aIndex);
    ASSERT_TRUE(again.isMarked(1));
    controller(0)->reopenPort(a.programEnd());
    ASSERT_TRUE(opened(0, a.programEnd()));
    again.saveSettings();
    EXPECT_FALSE(again.isMarked(1));
    EXPECT_TRUE(again.warning(1)->text().isEmpty());
    EXPECT_EQ(again.box(1)->currentIndex(), 0);
    EXPECT_EQ(stored(0), a.programEnd());
    EXPECT_EQ(stored(1), "none");
    EXPECT_EQ(controller(1)->status(), CSerialPortControl::NotSet);
    EXPECT_TRUE(opened(0, a.programEnd())) << "an open port stays open";
}

TEST_F(ComPage, ChangingAnotherBoxOrThePageClearsTheFlags)
{
    store(0, a.programEnd());
    store(1, b.programEnd());
    VGlobalSetComSet page;
    const int aIndex = page.box(0)->currentIndex();

    // Central control moves away from the port the linkage took: every flag clears.
    page.box(1)->setCurrentIndex(aIndex);
    ASSERT_TRUE(page.isMarked(1));
    page.box(0)->setCurrentIndex(0);
    EXPECT_FALSE(page.isMarked(1));
    EXPECT_TRUE(page.warning(1)->text().isEmpty());
    EXPECT_EQ(page.box(1)->currentIndex(), aIndex);

    // Central control takes it back: flagged there; another page of the
    // dialog is chosen: the flagged box falls back to no port.
    page.box(0)->setCurrentIndex(aIndex);
    EXPECT_TRUE(page.isMarked(0));
    EXPECT_EQ(page.warning(0)->text(), "COM口冲突,请重新选择");
    page.clearConflicts();
    EXPECT_EQ(page.box(0)->currentIndex(), 0);
    EXPECT_FALSE(page.isMarked(0));
    EXPECT_TRUE(page.warning(0)->text().isEmpty());
    EXPECT_EQ(page.box(1)->currentIndex(), aIndex);
    page.clearConflicts();
    EXPECT_EQ(page.box(1)->currentIndex(), aIndex) << "nothing flagged, nothing changes";
}

TEST_F(ComPage, TwoRolesStoredOnOnePortOpenWithoutAFlagAndKeepIt)
{
    store(0, a.programEnd());
    store(1, a.programEnd());
    VGlobalSetComSet page;
    EXPECT_EQ(page.box(0)->currentText(), a.programEnd());
    EXPECT_EQ(page.box(1)->currentText(), a.programEnd());
    for (int role = 0; role < 3; ++role) {
        EXPECT_FALSE(page.isMarked(role));
        EXPECT_TRUE(page.warning(role)->text().isEmpty());
    }
    page.saveSettings();
    EXPECT_EQ(stored(0), a.programEnd());
    EXPECT_EQ(stored(1), a.programEnd());
}
