// The connection page: the role choice and the rows each role shows, what the
// fields take, and what Ok enters into the change map — a half-typed address,
// names the page derives and choices it could not show are not written back;
// the find-devices dialog, fed by real UDP discovery over loopback, fills the
// backup's address; the password and the link secret are secrets that no LAN
// peer receives, the secret masked unless shown.
#include "commands/globalcommands.h"
#include "settingsdialog/connectsettingpage.h"
#include "network/hostaddress.h"
#include "network/pages/landevicepages.h"
#include "network/udptest.h"
#include "serialcontrol/serialportnames.h"
#include "settingspagetest.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace SettingsPageTest;
using namespace udptest;

namespace {

// The keys the fixture passes to KeepSettings. They cover the sixteen settings that SetUp writes
// and the cases change; a case that writes a further key needs it listed here too.
const QStringList kKeys = {"OstrevaneName",         "OstrevanePassword",     "OstrevaneServerIp",
                           "LanLinkSecret",
                           "OstrevaneServerName",   "OstrevaneDeviceRole",   "SlaveControlEnable",
                           "CouldControlEnable",    "PrePlanLinkAgeEnable",  "PrePlanSysnMode",
                           "enableQuvMode",         "N2ConnectModeWithR6",   "N2AdapterMacAddressWithR6",
                           "R6OfIpAddressSplitPort", "N2COMNameWithR6",      "N2BaudRateWithR6"};

// Collects into a fresh map on each call, so comparing the whole result also proves which keys
// were left out. The store is not changed by it: a case can edit one page, call this again, and
// still be measured against the same stored values.
QVariantMap changesOf(VGlobalConnectSetting& page)
{
    QVariantMap changes;
    page.saveSettings(changes);
    return changes;
}

// Gives each case the same stored connection settings and, on request, a discovery fed by
// announcements over loopback. A page reads the store when it is built, so a case first adjusts
// the store, then creates the page, then edits it and asks changesOf what Ok would enter.
class ConnectPage : public ::testing::Test
{
protected:
    // Runs after the members are constructed, so keep already exists when the first setting is
    // overwritten. The values are the baseline for the expected maps below: role 0, the backup and
    // linkage switches off, and the processor link mode at 1.
    void SetUp() override
    {
        VConfiger* c = VConfiger::instance();
        c->setValue("OstrevaneDeviceRole", 0);
        c->setValue("OstrevaneName", "hall-a");
        c->setValue("OstrevanePassword", "pw-4711");
        c->setValue("LanLinkSecret", "group-secret-1");
        c->setValue("OstrevaneServerIp", "192.168.1.100");
        c->setValue("OstrevaneServerName", "OstrevaneServer");
        c->setValue("SlaveControlEnable", false);
        c->setValue("PrePlanLinkAgeEnable", false);
        c->setValue("CouldControlEnable", false);
        c->setValue("enableQuvMode", false);
        c->setValue("PrePlanSysnMode", 0);
        c->setValue("N2ConnectModeWithR6", 1);
        c->setValue("N2AdapterMacAddressWithR6", "无效Mac地址");
        c->setValue("R6OfIpAddressSplitPort", "192.168.0.10:8080");
        c->setValue("N2COMNameWithR6", "无");
        c->setValue("N2BaudRateWithR6", 7);
    }

    // A discovery of the test's own, hearing the machines announce themselves.
    void startDiscovery(const QList<QPair<QString, QString>>& machines)
    {
        // The pages that take a discovery get it as a plain pointer, so the fixture owns it; it
        // outlives them because they are locals of the test body.
        m_discovery = std::make_unique<VUDPManager>(testEndpoints());
        const quint16 port = m_discovery->endpoints().groupPort;
        // Captures port and machines by value because the timer calls this again after
        // startDiscovery has returned. Each machine's message is sent from its own loopback
        // address, which is how several devices can come from one test process.
        auto announce = [port, machines] {
            for (const auto& m : machines)
                sendFrom(m.first, port, selfInfo(m.first, m.second, 1));
        };
        QObject::connect(&m_announce, &QTimer::timeout, announce);
        // Announces again every 200 ms, so one datagram that goes unheard does not decide the
        // case, and the devices keep announcing while a dialog is open.
        m_announce.start(200);
        // A QTimer fires first after its interval has passed, so the opening round is sent by
        // hand.
        announce();
        // Waits for exactly as many devices as were announced; an extra one would fail as well.
        // ASSERT_TRUE leaves only this helper on failure, and the calling case runs on.
        ASSERT_TRUE(waitFor([&] { return m_discovery->getDevices().size() == machines.size(); }, kWaitMs));
    }

    // Members are destroyed from the last to the first: the timer goes before the discovery, so no
    // announcement is sent for a manager that is already gone, and keep and restoreUdp follow
    // after both.
    Restore restoreUdp;
    KeepSettings keep{kKeys};
    std::unique_ptr<VUDPManager> m_discovery;
    QTimer m_announce;
};

}  // namespace

// Walks through the 3 stored roles and, on each page, through the two other choices. The last part
// stores a role outside the offered ones.
TEST_F(ConnectPage, EachRoleShowsItsRowsAndTheChosenRoleIsEntered)
{
    struct Case
    {
        int role;
        const char* shown;
        bool syncShown;
        bool masterShown;
    };
    // Role 0 shows the master rows, role 2 the sync row, and role 1 neither of them. The order of
    // this table does not matter to the box, since entries are looked up by their data.
    const Case cases[] = {{0, "主端", false, true}, {1, "备端", false, false}, {2, "从端", true, false}};
    for (const Case c : cases) {
        VConfiger::instance()->setValue("OstrevaneDeviceRole", c.role);
        VGlobalConnectSetting page;
        // isVisible is false for the children of a window that has not been shown, so without this
        // call the checks for visible rows would fail.
        page.show();
        EXPECT_EQ(page.modeBox()->count(), 3);
        EXPECT_EQ(page.modeBox()->currentText(), c.shown) << c.role;
        EXPECT_EQ(page.syncFrame()->isVisible(), c.syncShown) << c.role;
        EXPECT_EQ(page.masterFrame()->isVisible(), c.masterShown) << c.role;
        EXPECT_TRUE(page.processorLinkFrame()->isVisible()) << "the processor link is configured here";
        // A master's backup row (address and 发现) and its slave management show with it.
        EXPECT_EQ(page.backupAddressField()->isVisible(), c.masterShown) << c.role;
        EXPECT_EQ(page.findButton()->isVisible(), c.masterShown) << c.role;
        EXPECT_EQ(page.slaveButton()->isVisible(), c.masterShown) << c.role;
        // Nothing touched: nothing entered, the role least of all.
        EXPECT_EQ(changesOf(page), QVariantMap()) << c.role;
        // Another role chosen: its rows show and it is entered.
        for (const Case other : cases) {
            if (other.role == c.role)
                continue;
            // Looks the entry up by its role value, not by position, so reordering the box would
            // not break the case.
            page.modeBox()->setCurrentIndex(page.modeBox()->findData(other.role));
            EXPECT_EQ(page.syncFrame()->isVisible(), other.syncShown) << c.role << "->" << other.role;
            EXPECT_EQ(page.masterFrame()->isVisible(), other.masterShown) << c.role << "->" << other.role;
            // The comparison is with the stored role, not with the one chosen a moment ago. On the
            // page for role 0 the box moves to 1 and then to 2, and the second map holds just 2.
            EXPECT_EQ(changesOf(page), (QVariantMap{{"OstrevaneDeviceRole", other.role}})) << c.role << "->" << other.role;
        }
    }
    // A role the box does not offer shows as its first entry and is kept.
    VConfiger::instance()->setValue("OstrevaneDeviceRole", 7);
    VGlobalConnectSetting odd;
    EXPECT_EQ(odd.modeBox()->currentText(), "主端");
    // The box has to show something for role 7, but showing the first entry is no choice by the
    // operator. If the page entered what it displays, an untouched Ok would turn role 7 into 0.
    EXPECT_EQ(changesOf(odd), QVariantMap());
}

// Follows the secret field through masking, typing and saving. The framed page covers the display;
// a second page, built from the still unchanged store, covers what is entered.
TEST_F(ConnectPage, TheLinkSecretIsMaskedUntilShownAndEnteredOnlyWhenChanged)
{
    // Allocated on the heap and handed to runFramed; the case does not touch the pointer again
    // once that call has returned.
    auto* page = new VGlobalConnectSetting;
    EXPECT_EQ(page->secretField()->text(), "group-secret-1");
    EXPECT_EQ(page->secretField()->echoMode(), QLineEdit::Password);
    const int code = runFramed(
        page,
        [&] {
            EXPECT_TRUE(page->secretField()->isVisible());
            // displayText gives what is painted, mask characters included, while text gives the
            // real content in both modes. That is why the masking is checked on displayText.
            EXPECT_FALSE(page->secretField()->displayText().contains("group")) << "masked while it rests";
            QTest::mouseClick(page->showSecretButton(), Qt::LeftButton);
            EXPECT_EQ(page->secretField()->echoMode(), QLineEdit::Normal);
            EXPECT_EQ(page->secretField()->displayText(), "group-secret-1");
            EXPECT_EQ(page->showSecretButton()->text(), "隐藏");
            page->secretField()->setFocus();
            // With the whole secret selected, the first accepted key replaces it. Of the eight
            // keys typed next, the space and the caret are dropped, which leaves "hallb9".
            page->secretField()->selectAll();
            // The secret takes no white space, caret or Chinese characters.
            QTest::keyClicks(page->secretField(), "hall b^9");
            EXPECT_EQ(page->secretField()->text(), "hallb9");
            QTest::mouseClick(page->showSecretButton(), Qt::LeftButton);
            EXPECT_EQ(page->secretField()->echoMode(), QLineEdit::Password);
            return int(VFrameDialog::Ok);
        },
        "settings_connect_secret.png");
    ASSERT_EQ(code, VFrameDialog::Ok);

    // A new page reads "group-secret-1" from the store again, because the case entered nothing
    // from the framed page there.
    VGlobalConnectSetting again;
    again.secretField()->setText("hallb9");
    EXPECT_EQ(changesOf(again), (QVariantMap{{"LanLinkSecret", "hallb9"}}));
    // Emptied, the stored secret stays; the same one is not entered again.
    again.secretField()->clear();
    EXPECT_EQ(changesOf(again), QVariantMap());
    again.secretField()->setText("group-secret-1");
    EXPECT_EQ(changesOf(again), QVariantMap());
    // Neither the link secret nor the backup switch may be changed by a peer, so knowing the key
    // name is not enough to set them from another machine.
    EXPECT_FALSE(CmdImpl::GlobalCtrl::peerMayChangeSetting("LanLinkSecret"));
    EXPECT_FALSE(CmdImpl::GlobalCtrl::peerMayChangeSetting("SlaveControlEnable"));
}

// Covers typing in the framed page first, then the change map of three further pages: one with
// valid edits, one with emptied and half-typed fields, and one with a processor address.
TEST_F(ConnectPage, OkEntersTheChangedSettingsAndKeepsWhatWasEmptiedOrHalfTyped)
{
    auto* page = new VGlobalConnectSetting;
    EXPECT_EQ(page->nameField()->text(), "hall-a");
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->nameField()->maxLength(), 20);

    QVariantMap changes;
    const int code = runFramed(
        page,
        [&] {
            page->nameField()->setFocus();
            page->nameField()->selectAll();
            QTest::keyClicks(page->nameField(), "stage-left");
            // Keys the password refuses: space, caret, Chinese.
            page->passwordField()->setFocus();
            page->passwordField()->selectAll();
            QTest::keyClicks(page->passwordField(), "n w^");
            // A key event without a key code that carries the character as its text, so it reaches
            // the field as typed input. sendEvent delivers it before returning, which is why the
            // event can live on the stack.
            QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("中"));
            QApplication::sendEvent(page->passwordField(), &chinese);
            QTest::keyClicks(page->passwordField(), "#9");
            // "n w^" leaves "nw", the Chinese character adds nothing, and "#9" is taken whole.
            EXPECT_EQ(page->passwordField()->text(), "nw#9");
            int at = 0;
            // Invalid, not Intermediate, is what makes a line edit refuse the key at once. The
            // loop variable is a copy because validate takes its text by non-const reference.
            for (QString refused : {"a b", "a\tb", "a\nb", "a\fb", "a\vb", "a\rb", "^", "口令中"}) {
                EXPECT_EQ(page->passwordField()->validator()->validate(refused, at), QValidator::Invalid)
                    << refused.toStdString();
            }
            // The empty text must be acceptable so that the operator can clear the field. Clearing
            // does not store an empty password; the page keeps the old one on saving.
            for (QString taken : {"", "Ab-9_!~", "pässwörd"}) {
                EXPECT_EQ(page->passwordField()->validator()->validate(taken, at), QValidator::Acceptable)
                    << taken.toStdString();
            }
            page->cloudBox()->click();
            page->quvBox()->click();
            return int(VFrameDialog::Ok);
        },
        "settings_connect_page.png");
    ASSERT_EQ(code, VFrameDialog::Ok);

    // Repeats edits like those of the framed page on a plain one and adds the sync mode, so the
    // resulting map can be compared as a whole.
    VGlobalConnectSetting again;
    again.nameField()->setText("stage-left");
    again.passwordField()->setText("nw#9");
    again.cloudBox()->click();
    again.quvBox()->click();
    again.syncBox()->setCurrentIndex(1);
    // Both boxes started from false, so one click each enters true. The backup and processor
    // addresses were not touched and are absent.
    EXPECT_EQ(changesOf(again), (QVariantMap{{"OstrevaneName", "stage-left"},
                                             {"OstrevanePassword", "nw#9"},
                                             {"CouldControlEnable", true},
                                             {"enableQuvMode", true},
                                             {"PrePlanSysnMode", 1}}));

    // Emptied name and password keep the stored ones; half-typed addresses are not stored.
    VGlobalConnectSetting emptied;
    emptied.nameField()->clear();
    emptied.passwordField()->clear();
    // One click turns the stored false into true and enables the address field below it, so the
    // half-typed address is left out for its content and not because the field is disabled.
    emptied.backupBox()->click();
    EXPECT_TRUE(emptied.backupAddressField()->isEnabled());
    // setText does not pass through the validator as typing does, so incomplete text can stand in
    // a field. The page therefore has to check the addresses again when saving.
    emptied.backupAddressField()->setText("10.0.0");
    emptied.processorAddressField()->setText("10.0.0.5:");
    EXPECT_EQ(changesOf(emptied), (QVariantMap{{"SlaveControlEnable", true}}));

    // A processor address takes a port 0-65535 written without leading zeros.
    VGlobalConnectSetting typed;
    const QValidator* processor = typed.processorAddressField()->validator();
    int at = 0;
    struct Case
    {
        QString text;
        QValidator::State state;
    };
    // The port decides most of these: 65535 is the last one taken, 65536 and 065 can never become
    // valid, and an empty port still can. 256 exceeds an address byte. Intermediate means that
    // further typing may complete the text.
    for (Case c : {Case{"10.0.0.5:6553", QValidator::Acceptable}, Case{"10.0.0.5:65535", QValidator::Acceptable},
                   Case{"10.0.0.5:0", QValidator::Acceptable}, Case{"10.0.0.5:65536", QValidator::Invalid},
                   Case{"10.0.0.5:065", QValidator::Invalid}, Case{"10.0.0.256:80", QValidator::Invalid},
                   Case{"10.0.0.5:", QValidator::Intermediate}, Case{"10.0", QValidator::Intermediate}}) {
        EXPECT_EQ(processor->validate(c.text, at), c.state) << c.text.toStdString();
    }
    typed.processorAddressField()->setText("10.0.0.5:6553");
    EXPECT_EQ(changesOf(typed), (QVariantMap{{"R6OfIpAddressSplitPort", "10.0.0.5:6553"}}));
}

// The backup's name is derived from its address through the discovery, so it is entered together
// with a new address and not on its own. Each block builds a page for one state of the switch and
// the field.
TEST_F(ConnectPage, TheBackupsNameIsWrittenOnlyWithANewAddress)
{
    startDiscovery({{"127.0.3.7", "backup-east"}});

    // Field disabled (the backup switch off): no address, and the stored name
    // is not replaced by "未知名称".
    {
        VGlobalConnectSetting page(nullptr, m_discovery.get());
        EXPECT_FALSE(page.backupAddressField()->isEnabled());
        EXPECT_FALSE(page.findButton()->isEnabled());
        EXPECT_EQ(changesOf(page), QVariantMap());
    }
    VConfiger::instance()->setValue("SlaveControlEnable", true);
    // Enabled, unchanged: nothing.
    {
        VGlobalConnectSetting page(nullptr, m_discovery.get());
        EXPECT_TRUE(page.backupAddressField()->isEnabled());
        EXPECT_EQ(page.backupAddressField()->text(), "192.168.1.100");
        EXPECT_EQ(changesOf(page), QVariantMap());
    }
    // A new address that discovery knows: its name; an unknown one: "未知名称".
    {
        VGlobalConnectSetting page(nullptr, m_discovery.get());
        page.backupAddressField()->setText("127.0.3.7");
        EXPECT_EQ(changesOf(page),
                  (QVariantMap{{"OstrevaneServerIp", "127.0.3.7"}, {"OstrevaneServerName", "backup-east"}}));
        // No machine announced 10.1.2.3. The address is still accepted, with the placeholder as
        // its name, so a backup that is offline can be entered by hand.
        page.backupAddressField()->setText("10.1.2.3");
        EXPECT_EQ(changesOf(page),
                  (QVariantMap{{"OstrevaneServerIp", "10.1.2.3"}, {"OstrevaneServerName", "未知名称"}}));
    }
}

TEST_F(ConnectPage, FindFillsTheBackupsAddressOnlyWhenADeviceIsChosenAndOk)
{
    startDiscovery({{"127.0.3.7", "backup-east"}, {"127.0.3.8", "backup-west"}});
    // Must be set before the page is built; with the switch off the find button is disabled and
    // its click would open nothing.
    VConfiger::instance()->setValue("SlaveControlEnable", true);
    VGlobalConnectSetting page(nullptr, m_discovery.get());
    page.show();

    struct Case
    {
        int row;  // -1: none chosen
        int button;
    };
    // The address the field is expected to hold. It starts as the stored one and moves on only
    // after a round that picks a device and confirms.
    QString address = page.backupAddressField()->text();
    // The two rounds that must change nothing come first: a chosen row with Cancel, then Ok
    // without a row. They are thus checked against the stored address before the last round
    // replaces it.
    for (const Case c : {Case{1, VFrameDialog::Cancel}, Case{-1, VFrameDialog::Ok}, Case{1, VFrameDialog::Ok}}) {
        const bool taken = c.row >= 0 && c.button == VFrameDialog::Ok;
        QString picked;
        // Registered before the click because the click returns only once the dialog has closed.
        // The references taken here stay valid for that reason.
        UiTest::whenShown([c, taken, &picked](QDialog* wrapper, VFrameDialog* frame) {
            EXPECT_EQ(frame->windowTitle(), "发现设备");
            auto* finder = frame->findChild<VFindLanDevices*>();
            ASSERT_TRUE(finder);
            QTableWidget* table = finder->table();
            // Cell (1, 2) having text means the second row is filled, so both machines are listed
            // before a row is selected. qWaitFor keeps events running, which the discovery needs
            // to receive its datagrams.
            ASSERT_TRUE(QTest::qWaitFor([table] { return table->item(1, 2) && !table->item(1, 2)->text().isEmpty(); },
                                        kWaitMs));
            if (c.row >= 0)
                table->selectRow(c.row);
            // Read while the dialog is still open; the button click that follows ends it.
            picked = finder->currentDeviceIp();
            if (taken)
                wrapper->grab().save(UiTest::screenshotPath("settings_connect_find_devices.png"));
            QTest::mouseClick(UiTest::buttonWithCode(frame, c.button), Qt::LeftButton);
        });
        page.findButton()->click();
        if (taken) {
            // Either machine may stand in row 1, so just the common start of the two addresses is
            // required.
            EXPECT_TRUE(picked.startsWith("127.0.3.")) << picked.toStdString();
            address = picked;
        }
        EXPECT_EQ(page.backupAddressField()->text(), address) << c.row << " " << c.button;
    }
    // The expected name is asked from the same discovery, since the case does not fix which
    // machine was picked. The check after it rules out that two empty names were compared.
    EXPECT_EQ(changesOf(page), (QVariantMap{{"OstrevaneServerIp", address},
                                            {"OstrevaneServerName", m_discovery->deviceNameByIp(address)}}));
    EXPECT_FALSE(m_discovery->deviceNameByIp(address).isEmpty());
}

TEST_F(ConnectPage, PreplanLinkageEnablesTheSlaveManagement)
{
    startDiscovery({{"127.0.3.9", "slave-north"}});
    VGlobalConnectSetting page(nullptr, m_discovery.get());
    EXPECT_FALSE(page.slaveButton()->isEnabled());
    page.linkageBox()->click();
    EXPECT_TRUE(page.slaveButton()->isEnabled());
    // Both results are filled inside the dialog and checked after it has closed. If no dialog had
    // opened, the title would stay empty and listed false, and the case would fail.
    QString title;
    bool listed = false;
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        title = frame->windowTitle();
        listed = frame->findChild<VCustomDeviceWidget*>() != nullptr;
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Cancel), Qt::LeftButton);
    });
    page.slaveButton()->click();
    EXPECT_EQ(title, "从端管理");
    EXPECT_TRUE(listed);
    // Opening the slave management and cancelling it enters nothing of its own; the linkage switch
    // is the one change.
    EXPECT_EQ(changesOf(page), (QVariantMap{{"PrePlanLinkAgeEnable", true}}));
}

TEST_F(ConnectPage, ChoicesThePageCouldNotShowAreNotWrittenBack)
{
    VConfiger* c = VConfiger::instance();
    c->setValue("N2AdapterMacAddressWithR6", "02:00:00:00:99:99");
    c->setValue("N2COMNameWithR6", "/dev/ttyUSB7");
    c->setValue("N2BaudRateWithR6", 8);
    c->setValue("N2ConnectModeWithR6", 0);
    VGlobalConnectSetting page;

    // Queried here in the same way on the running machine, so the case holds for any number of
    // adapters, none included. QMap sorts by key, which makes firstKey the expected first entry.
    const QMap<QString, QString> adapters = collectAdapterMacAddresses();
    EXPECT_EQ(page.adapterBox()->count(), adapters.size());
    if (!adapters.isEmpty()) {
        EXPECT_EQ(page.adapterBox()->currentText(), adapters.firstKey()) << "an absent adapter shows the first";
    }
    EXPECT_EQ(page.comBox()->itemText(0), "无");
    // One more than the ports found, because the entry for no port comes first.
    EXPECT_EQ(page.comBox()->count(), 1 + listSerialPortNames().size());
    EXPECT_EQ(page.comBox()->currentIndex(), 0) << "an absent port shows 无";
    // Baud rate 8 lies outside the entries, so the box stays without a selection.
    EXPECT_EQ(page.baudBox()->currentIndex(), -1);
    EXPECT_TRUE(page.networkLinkRadio()->isChecked());
    EXPECT_FALSE(page.comFrame()->isEnabled());
    EXPECT_TRUE(page.adapterFrame()->isEnabled());
    EXPECT_EQ(changesOf(page), QVariantMap()) << "the stored adapter, port and baud rate stay";

    page.comLinkRadio()->click();
    EXPECT_TRUE(page.comFrame()->isEnabled());
    EXPECT_FALSE(page.adapterFrame()->isEnabled());
    EXPECT_FALSE(page.processorAddressFrame()->isEnabled());
    page.baudBox()->setCurrentIndex(3);
    // The mode goes from 0 to 1 and the rate from 8 to 3. The adapter and the port stay out
    // although their boxes show something other than what is stored.
    EXPECT_EQ(changesOf(page), (QVariantMap{{"N2ConnectModeWithR6", 1}, {"N2BaudRateWithR6", 3}}));
}

TEST_F(ConnectPage, ThePasswordHasNoDefaultAndNoPeerReceivesIt)
{
    using CmdImpl::GlobalCtrl::peerMayChangeSetting;
    for (const char* key : {"OstrevanePassword", "OstrevaneDeviceRole", "OstrevaneServerIp", "OstrevaneName"})
        EXPECT_FALSE(peerMayChangeSetting(key)) << key;
    // The counterpart to the refusals above: a function that refused everything would pass those
    // but fail here.
    EXPECT_TRUE(peerMayChangeSetting("enableQuvMode"));

    // No password stored: the field is empty and nothing is entered.
    VConfiger::instance()->setValue("OstrevanePassword", QString());
    VGlobalConnectSetting page;
    EXPECT_TRUE(page.passwordField()->text().isEmpty());
    // An empty field over an empty store counts as unchanged, so the page does not invent a
    // password.
    EXPECT_EQ(changesOf(page), QVariantMap());
}

TEST_F(ConnectPage, TheAdapterListOpensUnderItsField)
{
    // Passes two adapter names of its own for the drop-down, then compares where the list opened
    // with where the field is.
    const UiTest::DropDown seen = dropDownOf(new VGlobalConnectSetting, "comboBox_adapter",
                                             {QStringLiteral("eth-a"), QStringLiteral("eth-b")},
                                             "settings_connect_adapter_list.png");
    EXPECT_TRUE(seen.opensUnderItsField()) << "field " << seen.field.y() << "+" << seen.field.height() << ", list at "
                                           << seen.list.y();
}
