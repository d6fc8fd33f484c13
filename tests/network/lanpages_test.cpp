// The LAN pages and the status strip on a real X server, fed by real UDP
// discovery over loopback (sockets announcing as machines) and real LAN links
// over loopback: the slave-management page and the find-devices dialog list
// what was heard and store the ticks, the connection settings page writes its
// settings and starts links, the tablet notice shows an id as plain text, and
// the footer strip shows each role. Screenshots go into the build folder.
#include "core/any.h"
#include "core/invoker.h"
#include "core/websocketcodes.h"
#include "network/customdevicemanager.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"
#include "network/pages/connectsettings.h"
#include "network/pages/hoststatuswidget.h"
#include "network/pages/landevicepages.h"
#include "tests/keepservices.h"
#include "tests/tcplistening.h"
#include "tests/ui/guitestkit.h"
#include "ui/formathelpers.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "udptest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace udptest;

// Upper bound in milliseconds for the polling waits. A wait ends as soon as its condition holds,
// so a passing case does not spend this time.
constexpr int kWaitMs = 30000;

// One simulated host. The address is both the loopback address its datagrams leave from and the
// address it reports about itself, so the two cannot disagree.
struct Machine
{
    QString ip;
    QString name;
    // 1 announces a backup and 2 a slave. The pages filter on it: the slave table skips role 1 and
    // the find-devices table skips role 2.
    int role;
};

// Sockets answering as machines: each announces itself every 200 ms to the
// manager's group port, from its own loopback address.
class Announcer
{
public:
    // The first round goes out from the constructor, so discovery need not wait 200 ms for it;
    // later rounds need a running event loop. The lambda holds a bare this, which works because
    // m_timer is declared last and so dies before the list and the port it uses.
    Announcer(quint16 port, QList<Machine> machines) : m_port(port), m_machines(std::move(machines))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { announce(); });
        m_timer.start(200);
        announce();
    }
    // Replaces the whole list. A machine left out sends no farewell, it just falls silent, so the
    // manager can drop it only by expiry.
    void setMachines(QList<Machine> machines)
    {
        m_machines = std::move(machines);
        announce();
    }
    void announce()
    {
        // Sends one datagram per machine and ignores the result, since the next round makes up for
        // a lost one. Cases also call this directly when they need a round at a known moment.
        for (const Machine& m : m_machines)
            sendFrom(m.ip, m_port, selfInfo(m.ip, m.name, m.role));
    }

private:
    quint16 m_port;
    QList<Machine> m_machines;
    QTimer m_timer;
};

// The bus messages of one id seen while it lives.
class BusRecorder : public QObject
{
public:
    // Subscribes to a single id, so customEvent need not check which message arrived. The
    // destructor takes the subscription back, because the recorder is a local of the case and the
    // bus outlives it.
    explicit BusRecorder(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~BusRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;
    QList<int> codes;
    QStringList names;

protected:
    void customEvent(QEvent* event) override
    {
        // Counted before the payload is looked at, so messages with no payload or an unexpected
        // one count too.
        ++count;
        if (auto* e = dynamic_cast<VAnyDataEvent*>(event)) {
            // The stored type is compared first, so the cast runs only on a payload of that type.
            // Codes pile up over the recorder's life, while names keeps just the latest list.
            if (e->value().type() == typeid(WebSocketDisconnectCode))
                codes << int(e->value().cast<WebSocketDisconnectCode>());
            if (e->value().type() == typeid(QStringList))
                names = e->value().cast<QStringList>();
        }
    }
};

// Builds an entry for the chosen list. The role is fixed to 2 because that list holds slaves.
st_LanDeviceStru chosen(const QString& ip, const QString& name)
{
    st_LanDeviceStru d;
    d.ip = ip;
    d.name = name;
    d.role = 2;
    return d;
}

// Reduces devices to their addresses in list order. Comparing the result with a string list
// therefore checks the order of ticking as well as the members.
QStringList ips(const QList<st_LanDeviceStru>& devices)
{
    QStringList out;
    for (const st_LanDeviceStru& d : devices)
        out << d.ip;
    return out;
}

QString cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    // A cell without an item gives a marker text instead of an empty string, so a case can tell an
    // unfilled row from a filled row with a blank name.
    return item ? item->text() : QStringLiteral("<none>");
}

// Clicks the check box drawn in a cell, as the operator does.
void clickCheck(QTableWidget* table, int row)
{
    QTableWidgetItem* item = table->item(row, 0);
    // A fatal assertion here leaves this helper alone; the calling case runs on with the failure
    // recorded.
    ASSERT_TRUE(item);
    // Must come before the rectangle is taken: visualItemRect is relative to the viewport, and a
    // click on a row scrolled out of view, such as row 19 of 20, would miss.
    table->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualItemRect(item);
    // Without this feature flag the style is not told that the item has a check box, and the
    // indicator's rectangle would not describe one.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // The table is passed as the widget so that the application style sheet's rules for it count
    // in the geometry. If the style gives no valid rectangle, the click falls back to the middle
    // of the cell.
    const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.isValid() ? box.center() : option.rect.center());
}

// Does not scroll, unlike clickCheck, so the cell must already be in view. The column matters:
// column 0 holds the check box, the others hold plain text.
void clickCell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    ASSERT_TRUE(item);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
}

// The link server opens the port it is given later, on every address.
quint16 freeTcpPort()
{
    return quint16(TestNet::quietTcpPort());
}

void saveShot(QWidget* widget, const char* name)
{
    // Widgets added to a shown layout appear on the next turn of the event
    // loop and labels widen with their texts: waited for, then taken.
    (void)QTest::qWaitFor(
        [widget] {
            // Labels hidden on purpose do not hold up the wait: isVisibleTo is false for them. A
            // label that is due to show counts as ready once it is really visible and at least as
            // wide as its size hint.
            for (QLabel* label : widget->findChildren<QLabel*>()) {
                if (label->isVisibleTo(widget) && (!label->isVisible() || label->width() < label->sizeHint().width()))
                    return false;
            }
            return true;
        },
        kWaitMs);
    // Taken even if the wait above ran out, so a slow layout still leaves a picture to look at. A
    // file that cannot be written fails the case.
    EXPECT_TRUE(widget->grab().save(UiTest::screenshotPath(name))) << name;
}

// The cases work on process-wide objects: the settings, the chosen list, the LAN link manager and
// the application style sheet. SetUp records what it will put back before a case changes it, and
// TearDown stops the traffic first and then restores.
class LanPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        setHostIpAddress(QStringLiteral("127.0.0.1"));
        // The page tests read the table alone: the master's table is not
        // seeded from the chosen list here.
        udpServices().chosenDevices = [] { return QList<st_LanDeviceStru>(); };
        udpServices().clearChosenDevices = [] {};
        udpServices().localMacAddress = [] { return QStringLiteral("02:00:00:00:00:01"); };
        // Replaced by a function that does nothing, so a failed bind cannot put a dialog in front
        // of an unattended run.
        udpServices().bindFailedWarning = [](const QString&, const QString&) {};
        // The program's look, as the program sets it.
        m_savedStyle = qApp->styleSheet();
        qApp->setStyleSheet(loadAppStyleSheet());
        // Read before a case stores its own devices. setCustomDevices also writes to the store
        // that load() reads, so without this the test devices would outlive the run.
        m_savedChosen = VCustomDeviceManager::instance()->customDevices();
        VConfiger* c = VConfiger::instance();
        for (const char* key : {"OstrevaneServerIp", "OstrevaneServerName", "OstrevanePassword", "LanLinkSecret"})
            m_savedSettings.insert(QLatin1String(key), c->getString(QLatin1String(key)));
        // Saved through the typed getters, so the variants put back in TearDown hold a bool and an
        // int, not their texts.
        m_savedSettings.insert(QStringLiteral("SlaveControlEnable"), c->getBool(QStringLiteral("SlaveControlEnable")));
        m_savedSettings.insert(QStringLiteral("PrePlanSysnMode"), c->getInt(QStringLiteral("PrePlanSysnMode")));
    }
    void TearDown() override
    {
        // The sender goes before the receiver, so the timer does not keep announcing to a port
        // whose manager is gone.
        m_announcer.reset();
        m_manager.reset();
        VCustomDeviceManager::instance()->setCustomDevices(m_savedChosen);
        VLanNetWorkManager* lan = VLanNetWorkManager::instance();
        lan->applyRole(0, QString());
        lan->disconnectAll();
        // The server may not exist, as in a case that did not host, hence the check.
        if (lan->server())
            lan->server()->stop();
        // Cases point the shared manager at a free port or at their own server's port; the next
        // case must not inherit that.
        lan->setLinkPort(6666);
        for (auto it = m_savedSettings.constBegin(); it != m_savedSettings.constEnd(); ++it)
            VConfiger::instance()->setValue(it.key(), it.value());
        qApp->setStyleSheet(m_savedStyle);
    }

    // Brings up discovery in the given role and returns once the manager holds as many devices as
    // were announced. With an empty list the wait ends at once, which the slave's strip case uses
    // to get a manager with nobody heard.
    void startDiscovery(int role, QList<Machine> machines)
    {
        setRole(role, true);
        m_manager = std::make_unique<VUDPManager>(testEndpoints());
        // The manager has to exist first, because the announcer sends to the group port of the
        // manager's own endpoints. The list is copied here, so its size can still be compared
        // below.
        m_announcer = std::make_unique<Announcer>(m_manager->endpoints().groupPort, machines);
        ASSERT_TRUE(waitFor([&] { return m_manager->getDevices().size() == machines.size(); }, kWaitMs))
            << m_manager->getDevices().size() << " of " << machines.size() << " machines heard";
    }

    // Runs a page in the frame as its opener does; the step works it and says how it ends.
    // after runs once the frame has closed, while the page still lives.
    int runFramed(QWidget* page, const QString& title, const std::function<int(VFrameDialog*)>& step,
                  const char* screenshot, const std::function<void()>& after = {})
    {
        // The frame offers just Ok and Cancel, so a step has to return one of these two codes for
        // a button to be found and the dialog to end.
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel);
        // Registered before exec, which blocks in its own event loop until the frame closes; the
        // step runs inside that loop.
        UiTest::whenShown([step, screenshot](QDialog* wrapper, VFrameDialog* running) {
            // The step runs first, the picture is taken next and the button clicked last, so the
            // screenshot shows the page as the step left it.
            const int end = step(running);
            if (screenshot)
                wrapper->grab().save(UiTest::screenshotPath(screenshot));
            if (QAbstractButton* b = UiTest::buttonWithCode(running, end))
                QTest::mouseClick(b, Qt::LeftButton);
        });
        // The page is handed over to the frame, which is a local here. A caller that needs a value
        // from the page after closing has to read it in the callback, not after this function
        // returns.
        const int code = frame.exec();
        if (after)
            after();
        return code;
    }

    Restore m_restore;
    // Initialised while the fixture is constructed, thus before SetUp replaces the service
    // functions, and destroyed after TearDown has run.
    KeepServices<VUdpServices> m_services{udpServices()};
    QList<st_LanDeviceStru> m_savedChosen;
    QMap<QString, QVariant> m_savedSettings;
    QString m_savedStyle;
    // Empty in the cases that do without discovery; those build the strip with a null manager.
    std::unique_ptr<VUDPManager> m_manager;
    std::unique_ptr<Announcer> m_announcer;
};

}  // namespace

// ---- the slave-management page ------------------------------------------------------

TEST_F(LanPages, TheSlavePageListsTheHeardSlavesAndOkStoresTheTicksAtOnce)
{
    // Three slaves and one backup. The wait counts four devices, while the page should list three.
    startDiscovery(0, {{"127.0.0.21", "wall-left", 2},
                       {"127.0.0.22", "wall-right", 2},
                       {"127.0.0.23", "ceiling", 2},
                       {"127.0.0.31", "spare", 1}});
    // One chosen slave is heard, one is not.
    VCustomDeviceManager::instance()->setCustomDevices(
        {chosen("10.9.9.9", "gone"), chosen("127.0.0.21", "wall-left")});
    // Subscribed after the list is seeded, so that the one message expected at the end is the one
    // Ok causes.
    BusRecorder announced(MsgId::ChosenDevicesChanged);

    auto* page = new VCustomDeviceWidget(m_manager.get());
    // Checks inside a step are EXPECT, not ASSERT: the step returns an int, and a fatal assertion
    // needs a function returning void.
    const int code = runFramed(
        page, QStringLiteral("从端管理"),
        [page](VFrameDialog*) {
            QTableWidget* table = page->table();
            // Three slaves are heard, yet the table has 14 rows; the rest are blank and carry no
            // address item, as row 3 shows.
            EXPECT_EQ(table->rowCount(), 14);
            EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "IP");
            EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "名称");
            EXPECT_EQ(cell(table, 0, 1), "127.0.0.21");
            EXPECT_EQ(cell(table, 1, 1), "127.0.0.22");
            EXPECT_EQ(cell(table, 2, 2), "ceiling");
            EXPECT_EQ(cell(table, 3, 1), "<none>") << "the backup is not a slave";
            EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Checked);
            EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Unchecked);
            EXPECT_EQ(ips(page->selection()), QStringList({"127.0.0.21"})) << "the unheard device left";
            EXPECT_EQ(page->selectAllBox()->text(), "全选  已选中1个");

            clickCheck(table, 1);
            EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Checked);
            EXPECT_EQ(ips(page->selection()), QStringList({"127.0.0.21", "127.0.0.22"}));
            EXPECT_EQ(page->selectAllBox()->text(), "全选  已选中2个");
            // A click on an address changes no tick.
            clickCell(table, 2, 1);
            EXPECT_EQ(page->selection().size(), 2);
            // Two of three slaves are ticked, so the select-all mark stays off.
            EXPECT_FALSE(page->selectAllBox()->isChecked());
            // Twice on one box: the same set, the device at the end.
            clickCheck(table, 0);
            // From 21, 22 the first click unticks 21 and leaves 22; the second appends 21 again,
            // giving 22, 21. The selection keeps the order of ticking, not the order of the rows.
            clickCheck(table, 0);
            EXPECT_EQ(ips(page->selection()), QStringList({"127.0.0.22", "127.0.0.21"}));
            // The list is not touched before Ok.
            EXPECT_EQ(VCustomDeviceManager::instance()->customDevices().size(), 2);
            // The stored list and the page's selection both have two entries at this point, so the
            // size alone proves nothing; the first address tells them apart.
            EXPECT_EQ(VCustomDeviceManager::instance()->customDevices().first().ip, "10.9.9.9");
            return int(VFrameDialog::Ok);
        },
        "lan_slave_management_page.png");
    ASSERT_EQ(code, VFrameDialog::Ok);
    EXPECT_EQ(ips(VCustomDeviceManager::instance()->customDevices()), QStringList({"127.0.0.22", "127.0.0.21"}));
    // Compares what load() returns, not the live object's list, so a change kept just in memory
    // would fail here.
    EXPECT_EQ(ips(VCustomDeviceManager::load()), QStringList({"127.0.0.22", "127.0.0.21"})) << "stored at once";
    // The message comes through the event loop, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return announced.count == 1; }, kWaitMs));
}

TEST_F(LanPages, CancelLeavesTheChosenListAsItWas)
{
    startDiscovery(0, {{"127.0.0.21", "wall-left", 2}});
    VCustomDeviceManager::instance()->setCustomDevices({chosen("10.9.9.9", "gone")});
    auto* page = new VCustomDeviceWidget(m_manager.get());
    const int code = runFramed(page, QStringLiteral("从端管理"),
                               [page](VFrameDialog*) {
                                   clickCheck(page->table(), 0);
                                   EXPECT_EQ(page->selection().size(), 1);
                                   return int(VFrameDialog::Cancel);
                               },
                               nullptr);
    EXPECT_EQ(code, VFrameDialog::Cancel);
    EXPECT_EQ(ips(VCustomDeviceManager::instance()->customDevices()), QStringList({"10.9.9.9"}));
    EXPECT_EQ(ips(VCustomDeviceManager::load()), QStringList({"10.9.9.9"}));
}

TEST_F(LanPages, SelectAllTheMarkAndATableThatGrowsButNeverShrinks)
{
    // Takes the place of the running clock, so devices age when the case moves tick.now and not
    // while it waits.
    ManualTick tick;
    QList<Machine> many;
    for (int i = 0; i < 20; ++i)
        many.append({QStringLiteral("127.0.1.%1").arg(i + 10), QStringLiteral("slave %1").arg(i), 2});
    setRole(0, true);
    m_manager = std::make_unique<VUDPManager>(testEndpoints());
    // Set before the first announcement; otherwise stamps from the real clock would mix with the
    // manual one and the ages computed later would be meaningless.
    m_manager->setTickSource(tick.source());
    {
        // No slave heard: checking the box selects nothing and falls back.
        VCustomDeviceWidget empty(m_manager.get());
        // With nothing to select, the mark would claim a full selection that does not exist, so
        // the page takes it off again by itself.
        empty.selectAllBox()->setChecked(true);
        EXPECT_EQ(empty.selectAllBox()->text(), "全选  已选中0个");
        EXPECT_FALSE(empty.selectAllBox()->isChecked());
    }
    m_announcer = std::make_unique<Announcer>(m_manager->endpoints().groupPort, many);
    ASSERT_TRUE(waitFor([&] { return m_manager->getDevices().size() == 20; }, kWaitMs));
    VCustomDeviceWidget page(m_manager.get());
    page.resize(448, 573);
    page.show();
    // This page runs without a frame, so the case shows it itself. The window must be exposed
    // before mouse clicks are sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTableWidget* table = page.table();
    // More slaves than the 14 rows seen with a short list, so the table grew to fit them.
    EXPECT_EQ(table->rowCount(), 20);
    EXPECT_EQ(table->rowHeight(19), 30);

    page.selectAllBox()->setChecked(true);
    EXPECT_EQ(page.selection().size(), 20);
    EXPECT_EQ(page.selectAllBox()->text(), "全选  已选中20个");
    page.selectAllBox()->setChecked(false);
    EXPECT_TRUE(page.selection().isEmpty());
    EXPECT_EQ(page.selectAllBox()->text(), "全选  已选中0个");
    // Ticked one by one, the mark comes on by itself.
    for (int row = 0; row < 20; ++row)
        clickCheck(table, row);
    EXPECT_TRUE(page.selectAllBox()->isChecked());
    EXPECT_EQ(page.selection().size(), 20);

    // Later only three are heard: the rest expire and leave the selection;
    // the rows stay, empty.
    // A backup announced last marks how far the table has read: once it is
    // heard after the first step every earlier announcement of the twenty is
    // stamped, and after the second only the three and the marker are recent.
    QList<Machine> three = many.mid(0, 3);
    // Role 1 keeps the marker out of the slave table, so it can serve as a signal without changing
    // the rows or counts checked below.
    three.append({"127.0.1.99", "marker", 1});
    m_announcer->setMachines(three);
    for (int step = 0; step < 2; ++step) {
        // Each step ages the earlier stamps by 5000, so the marker's wait can end only on an
        // announcement read after the step. After two steps the dropped seventeen are at least
        // 5000 old, while the three and the marker carry the current tick.
        tick.now += 5000;
        m_announcer->announce();
        ASSERT_TRUE(waitFor([&] { return m_manager->isDeviceOnline("127.0.1.99", 1); }, kWaitMs));
    }
    // The expiry check is called by hand, so the case does not depend on when the manager's timer
    // fires. Three slaves and the marker remain: 4.
    m_manager->onConnectStatusCheckTimeOut();
    ASSERT_EQ(m_manager->getDevices().size(), 4);
    // Makes the page read the devices anew. The rows stay at 20; rows 0 to 2 hold the addresses
    // ending in 10 to 12, and from row 3 on they are blank.
    page.getCustomDevices();
    EXPECT_EQ(table->rowCount(), 20);
    EXPECT_EQ(cell(table, 2, 1), "127.0.1.12");
    EXPECT_EQ(cell(table, 3, 1), "<none>");
    EXPECT_EQ(page.selection().size(), 3) << "the ticks of devices still heard stay";
    EXPECT_EQ(page.selectAllBox()->text(), "全选  已选中3个");
    // The mark compares ticks with devices heard, not with rows: three of three are ticked.
    EXPECT_TRUE(page.selectAllBox()->isChecked());
}

// ---- the find-devices dialog --------------------------------------------------------

TEST_F(LanPages, TheFindDevicesDialogListsAtMostFourteenBackupsAndGivesTheChosenAddress)
{
    QList<Machine> machines;
    // Sixteen backups, two more than the dialog has rows, and one slave that must not take up a
    // row. Discovery still waits for all 17.
    for (int i = 0; i < 16; ++i)
        machines.append({QStringLiteral("127.0.2.%1").arg(i + 10), QStringLiteral("backup-%1").arg(i), 1});
    machines.append({"127.0.2.90", "a slave", 2});
    startDiscovery(0, machines);

    auto* page = new VFindLanDevices(m_manager.get());
    // Starts with a text the page does not return, so a callback that did not run cannot pass for
    // an empty choice.
    QString chosenIp = QStringLiteral("unset");
    const int code = runFramed(
        page, QStringLiteral("发现设备"),
        [page](VFrameDialog*) {
            QTableWidget* table = page->table();
            EXPECT_EQ(table->rowCount(), 14);
            EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "设备名称");
            EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "IP地址");
            EXPECT_EQ(cell(table, 0, 2), "127.0.2.10");
            // The last row holds the fourteenth backup, so backup-14 and backup-15 are cut off.
            EXPECT_EQ(cell(table, 13, 1), "backup-13") << cell(table, 13, 1).toStdString();
            EXPECT_EQ(page->currentDeviceIp(), QString()) << "no row is current";
            // The click lands on the name, yet the result is an address: the page goes by the
            // current row. Row 2 gives 10 + 2, hence 127.0.2.12.
            clickCell(table, 2, 1);
            EXPECT_EQ(page->currentDeviceIp(), "127.0.2.12");
            return int(VFrameDialog::Ok);
        },
        "lan_find_devices_dialog.png", [&] { chosenIp = page->currentDeviceIp(); });
    ASSERT_EQ(code, VFrameDialog::Ok);
    EXPECT_EQ(chosenIp, "127.0.2.12");
}

// ---- the connection settings page ---------------------------------------------------

TEST_F(LanPages, TheSettingsPageKeepsABackupsRoleUnlessTheOperatorChangesIt)
{
    VConfiger* c = VConfiger::instance();
    // One of the blocks below applies the slave role, which makes the link host for real, so the
    // port must be one that is free.
    VLanNetWorkManager::instance()->setLinkPort(freeTcpPort());
    c->setValue("OstrevaneDeviceRole", 1);
    c->setValue("OstrevaneName", "hall-b");
    c->setValue("OstrevanePassword", "abc123");
    {
        // Each block builds a fresh page, so it starts from the settings the block before it left
        // behind.
        VIPadConnectSetting page;
        auto* mode = page.findChild<QComboBox*>("comboBox_mode");
        // The box offers just 主端 at index 0 and 从端 at index 1. A backup, role 1, has no entry of
        // its own and shows as index 0, so writing back the index on Ok would turn it into a
        // master.
        EXPECT_EQ(mode->currentIndex(), 0);
        // The page is not shown here, so isVisible would be false for every child; isVisibleTo
        // asks whether the frame would show together with the page.
        EXPECT_FALSE(page.findChild<QFrame*>("frame_sysnPrePlan")->isVisibleTo(&page));
        EXPECT_EQ(page.findChild<QTabWidget*>("tabWidget")->currentIndex(), 1);
        auto* password = page.findChild<QLineEdit*>("lineEdit_2");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password) << "the password is not shown in the clear";
        EXPECT_TRUE(page.onOk());
        EXPECT_EQ(c->getInt("OstrevaneDeviceRole"), 1) << "Ok without a change keeps the backup a backup";
        EXPECT_EQ(c->getString("OstrevanePassword"), "abc123");
    }
    {
        // Chosen away and back: still no change.
        VIPadConnectSetting page;
        auto* mode = page.findChild<QComboBox*>("comboBox_mode");
        mode->setCurrentIndex(1);
        // What counts is whether the final index differs from the one the page opened with, not
        // whether the box was touched.
        mode->setCurrentIndex(0);
        page.onOk();
        EXPECT_EQ(c->getInt("OstrevaneDeviceRole"), 1);
    }
    {
        // Chosen 从端: stored and applied at once (the LAN link hosts as a slave).
        BusRecorder applied(MsgId::SettingsApplied);
        VIPadConnectSetting page;
        page.findChild<QComboBox*>("comboBox_mode")->setCurrentIndex(1);
        page.onOk();
        // Index 1 of the box is stored as role 2; the index and the role number are not the same
        // thing.
        EXPECT_EQ(c->getInt("OstrevaneDeviceRole"), 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count == 1; }, kWaitMs));
        EXPECT_EQ(applied.names,
                  QStringList({"OstrevaneName", "OstrevanePassword", "OstrevaneDeviceRole", "PrePlanSysnMode"}));
        EXPECT_EQ(VLanNetWorkManager::instance()->role(), 2);
    }
    {
        VIPadConnectSetting page;
        auto* mode = page.findChild<QComboBox*>("comboBox_mode");
        auto* sync = page.findChild<QFrame*>("frame_sysnPrePlan");
        // The previous block stored role 2, so this page opens on 从端, and going back to index 0 is
        // now a real change. That is why 0 gets stored here, while the backup above kept its 1.
        EXPECT_EQ(mode->currentIndex(), 1);
        EXPECT_TRUE(sync->isVisibleTo(&page));
        mode->setCurrentIndex(0);
        EXPECT_FALSE(sync->isVisibleTo(&page));
        mode->setCurrentIndex(1);
        EXPECT_TRUE(sync->isVisibleTo(&page));
        page.findChild<QComboBox*>("comboBox_sysnPrePlan")->setCurrentIndex(1);
        mode->setCurrentIndex(0);
        page.onOk();
        EXPECT_EQ(c->getInt("OstrevaneDeviceRole"), 0) << "the operator chose 主端";
        // Stored although its frame was hidden again before Ok: the sync choice is saved whatever
        // the mode says.
        EXPECT_EQ(c->getInt("PrePlanSysnMode"), 1);
    }
    {
        // Empty fields leave their settings; the fields take what they may.
        VIPadConnectSetting page;
        auto* name = page.findChild<QLineEdit*>("lineEdit");
        auto* password = page.findChild<QLineEdit*>("lineEdit_2");
        EXPECT_EQ(name->text(), "hall-b");
        name->clear();
        password->clear();
        // Typed key by key on purpose: setText would bypass a validator. The hyphen and the
        // exclamation mark are refused, and ab-c!9 becomes abc9.
        QTest::keyClicks(password, "ab-c!9");
        EXPECT_EQ(password->text(), "abc9");
        // Emptied again so that Ok meets two blank fields; both settings must then keep their old
        // values.
        password->clear();
        page.onOk();
        EXPECT_EQ(c->getString("OstrevaneName"), "hall-b");
        EXPECT_EQ(c->getString("OstrevanePassword"), "abc123");
        // Of 25 typed characters the field keeps 20. This comes after Ok, so the long name does
        // not reach the settings.
        QTest::keyClicks(name, QString(25, QChar('x')));
        EXPECT_EQ(name->text().size(), 20);
    }
}

TEST_F(LanPages, ApplyLinksToTheBackupOfTheSettingsOrHostsAsBackup)
{
    VConfiger* c = VConfiger::instance();
    c->setValue("OstrevaneDeviceRole", 0);
    // A distinctive text, because the end of the step searches the page's fields and labels for a
    // part of it.
    c->setValue("LanLinkSecret", "s3cr3t-Link-42");
    VLanNetWorkManager* lan = VLanNetWorkManager::instance();
    lan->setLinkPort(freeTcpPort());
    lan->disconnectAll();
    // Starts from a stopped server, so that the later check that a refused Apply did not host says
    // something about Apply.
    if (lan->server())
        lan->server()->stop();

    // The error box of a bad address: seen, its texts read, closed.
    QStringList boxes;
    // Has to be called before the click that opens the box: that click does not return until the
    // box is closed, so the closing must already be queued and run in the box's own event loop.
    const auto closeBox = [&boxes] {
        QTimer::singleShot(0, [&boxes] {
            VTipDlg* box = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    QWidget* modal = QApplication::activeModalWidget();
                    // The settings page itself runs in a modal dialog, so a modal widget exists
                    // before the box does. The search for a VTipDlg inside it tells the two apart
                    // and keeps the wait going.
                    box = modal ? modal->findChild<VTipDlg*>() : nullptr;
                    return box != nullptr;
                },
                kWaitMs);
            // If no box turns up, nothing is recorded, and the size check after the click reports
            // it.
            if (!box)
                return;
            QStringList texts;
            for (QLabel* l : box->findChildren<QLabel*>())
                texts << l->text();
            boxes << texts.join('|');
            if (QAbstractButton* ok = UiTest::buttonWithCode(box, VFrameDialog::Ok))
                QTest::mouseClick(ok, Qt::LeftButton);
        });
    };

    auto* page = new VIPadConnectSetting;
    // A value the page is expected to overwrite, so the check at the end fails if getParam leaves
    // it alone.
    int flag = -1;
    const int code = runFramed(
        page, QStringLiteral("连接设置"),
        [&](VFrameDialog* frame) {
            auto* tabs = page->findChild<QTabWidget*>("tabWidget");
            tabs->setCurrentIndex(2);
            auto* apply = page->findChild<QPushButton*>("btnApply");
            auto* ipFrame = page->findChild<QFrame*>("frame_hideOfInfo");
            EXPECT_FALSE(ipFrame->isVisible());
            // 主端: the backup address comes from the settings, never from the page.
            c->setValue("OstrevaneServerIp", QString());
            closeBox();
            QTest::mouseClick(apply, Qt::LeftButton);
            EXPECT_EQ(boxes.size(), 1);
            EXPECT_TRUE(lan->clients().isEmpty());
            c->setValue("OstrevaneServerIp", "127.0.0.9");
            QTest::mouseClick(apply, Qt::LeftButton);
            // Shows that a client was created for the address, not that a link is up. The second
            // check makes sure it is this client the manager treats as its backup.
            EXPECT_NE(lan->clientByIp("127.0.0.9"), nullptr);
            EXPECT_EQ(lan->backupClient(), lan->clientByIp("127.0.0.9"));

            // 备端: the address field shows; an empty one is refused with the box.
            QTest::mouseClick(page->findChild<QRadioButton*>("customRadio"), Qt::LeftButton);
            EXPECT_TRUE(ipFrame->isVisible());
            saveShot(frame, "lan_connection_settings_backup_tab.png");
            closeBox();
            QTest::mouseClick(apply, Qt::LeftButton);
            EXPECT_EQ(boxes.size(), 2);
            // Both a missing server and a stopped one count as not hosting.
            EXPECT_TRUE(!lan->server() || !lan->server()->isListening());
            QTest::keyClicks(page->findChild<QLineEdit*>("lineEdit_ip"), "127.0.0.8");
            QTest::mouseClick(apply, Qt::LeftButton);
            EXPECT_TRUE(lan->server() && lan->server()->isListening());
            // The server must sit on the manager's port, because that is the port a master's
            // client is sent to.
            EXPECT_EQ(lan->server()->serverPort(), lan->linkPort());
            QTest::mouseClick(page->findChild<QRadioButton*>("mainRadio"), Qt::LeftButton);
            EXPECT_FALSE(ipFrame->isVisible());
            // The link secret is nowhere on the page.
            for (QLineEdit* edit : page->findChildren<QLineEdit*>())
                EXPECT_FALSE(edit->text().contains("s3cr3t")) << edit->objectName().toStdString();
            for (QLabel* label : page->findChildren<QLabel*>())
                EXPECT_FALSE(label->text().contains("s3cr3t")) << label->objectName().toStdString();
            tabs->setCurrentIndex(1);
            return int(VFrameDialog::Ok);
        },
        "lan_connection_settings_page.png", [&] { page->getParam(&flag); });
    EXPECT_EQ(code, VFrameDialog::Ok);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(boxes.size(), 2);
    for (const QString& box : boxes)
        EXPECT_TRUE(box.contains("备端IP地址输入错误")) << box.toStdString();
    // Both boxes share the general text; the prompt to enter a correct address is checked on the
    // second, which came from the page's own field.
    EXPECT_TRUE(boxes[1].contains("请输入正确的IP地址!")) << boxes[1].toStdString();
    // Hosting through Apply did not change the stored role, and Ok left the mode untouched, so the
    // master role from the start remains.
    EXPECT_EQ(c->getInt("OstrevaneDeviceRole"), 0);
}

// ---- the tablet notice --------------------------------------------------------------

TEST_F(LanPages, TheTabletNoticeShowsTheIdAsPlainTextAndSendsTheTabletAway)
{
    QFrame caption;
    caption.setStyleSheet("background:#2b2a2a;color:#dcdcdc;");
    caption.resize(420, 40);
    int doubleClicks = 0;
    // Stands in for a caption that reacts to double clicks. Qt passes a mouse event that a child
    // ignores on to its parent, so the counter shows whether the notice let one through.
    struct Parent : QWidget
    {
        int* count;
        void mouseDoubleClickEvent(QMouseEvent*) override { ++*count; }
    } parent;
    parent.count = &doubleClicks;
    // Both are locals. The child is declared after the caption and so destroyed first, which takes
    // it out of the caption's children before the caption would delete them.
    parent.setParent(&caption);
    parent.setGeometry(0, 0, 420, 40);
    auto* layout = new QHBoxLayout(&parent);
    layout->setContentsMargins(8, 0, 8, 0);
    auto* notice = new VIPadConnectWidget(&parent);
    layout->addWidget(notice);
    caption.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&caption));
    EXPECT_TRUE(notice->label()->text().contains("(id:0)"));

    // The label is read on the next line with no wait, so this relies on the message being handled
    // before the call returns. The id is made of markup characters, which must come out as
    // entities.
    VMsgEngine::instance()->postString(MsgId::TabletConnected, nullptr, "<img src=x><b>pad</b>&7", false);
    const QString text = notice->label()->text();
    EXPECT_TRUE(text.contains("(id:&lt;img src=x&gt;&lt;b&gt;pad&lt;/b&gt;&amp;7)")) << text.toStdString();
    EXPECT_FALSE(text.contains("<img")) << "no markup of the tablet's reaches the label";
    VMsgEngine::instance()->postString(MsgId::TabletConnected, nullptr, "iPad-3F", false);
    EXPECT_TRUE(notice->label()->text().contains("(id:iPad-3F)"));
    saveShot(&caption, "lan_tablet_notice.png");

    QTest::mouseDClick(notice, Qt::LeftButton);
    EXPECT_EQ(doubleClicks, 0) << "the double click stays with the notice";

    // A project load sends the connected tablet away, once: with none
    // connected there is nobody to send away.
    BusRecorder away(MsgId::TabletDisconnect);
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    // The first project close yields one message. It also makes the notice forget the tablet, so
    // the second close has nobody left to dismiss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return away.codes.size() == 1; }, kWaitMs));
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    // Delivers what is still queued before the count is checked; a second message would otherwise
    // arrive too late to be noticed.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(away.codes.size(), 1);
    // The operator's button.
    VMsgEngine::instance()->postString(MsgId::TabletConnected, nullptr, "iPad-3F", false);
    QTest::mouseClick(notice->disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return away.codes.size() == 2; }, kWaitMs));
    // The project close and the operator's button send the same disconnect code.
    EXPECT_EQ(away.codes, QList<int>({1, 1}));
}

// ---- the status strip ---------------------------------------------------------------

namespace {

// The strip in a footer like the main window's.
struct Footer
{
    // The manager may be null, for cases that look at the link alone. The strip is a child of the
    // bar and goes with it, so the pointer kept here must not be deleted.
    explicit Footer(VUDPManager* discovery)
    {
        bar.setStyleSheet(loadAppStyleSheet() + "QFrame#frame_3{background:#2B2A2A;}");
        bar.setObjectName("frame_3");
        bar.resize(1100, 28);
        auto* layout = new QHBoxLayout(&bar);
        layout->setContentsMargins(5, 0, 5, 0);
        auto* version = new QLabel("Ostrevane M7 2.2.0", &bar);
        layout->addWidget(version);
        layout->addStretch();
        strip = new VHostCustomStatusWidget(&bar, discovery);
        strip->setObjectName("widget_masterClientManage");
        strip->setFixedHeight(28);
        // The cases that need the manage buttons check them after a later redraw through
        // onTimeout.
        strip->hideManageItems();
        layout->addWidget(strip);
        bar.show();
        (void)QTest::qWaitForWindowExposed(&bar);
    }
    // Finds a part by object name and gives null if there is none, so a renamed widget in the
    // strip shows up here rather than at build time.
    QLabel* label(const char* name) const { return strip->findChild<QLabel*>(name); }
    QFrame* frame(const char* name) const { return strip->findChild<QFrame*>(name); }
    QFrame bar;
    VHostCustomStatusWidget* strip = nullptr;
};

}  // namespace

TEST_F(LanPages, TheStripOfAMasterShowsItsBackupLinkAndItsChosenSlaves)
{
    VConfiger* c = VConfiger::instance();
    c->setValue("OstrevaneName", "control-room");
    c->setValue("LanLinkSecret", "strip");
    // A backup on this machine, reached through the real link.
    VLanServer backup;
    // Port 0 lets the system pick a free one, so the manager's link port can be set only after the
    // start.
    ASSERT_TRUE(backup.start("127.0.0.1", 0));
    VLanNetWorkManager* lan = VLanNetWorkManager::instance();
    lan->setLinkPort(backup.serverPort());
    startDiscovery(0, {{"127.0.0.21", "wall-left", 2}});
    c->setValue("SlaveControlEnable", true);
    c->setValue("OstrevaneServerIp", "127.0.0.1");
    c->setValue("OstrevaneServerName", "backup-hall");
    // The first slave is announced and the second is not, which gives one online and one offline
    // icon from the same list.
    VCustomDeviceManager::instance()->setCustomDevices({chosen("127.0.0.21", "wall-left"), chosen("127.0.0.25", "x")});

    Footer footer(m_manager.get());
    EXPECT_TRUE(footer.label("label_masterInfo")->text().startsWith("本机名称:control-room ("));
    // From here the client tries to connect. The strip is drawn by hand right after, before the
    // wait below, to catch the state without a link.
    lan->applyRole(0, "127.0.0.1");
    // Not linked yet: red.
    footer.strip->onTimeout();
    QLabel* backupInfo = footer.label("label_backupInfo");
    EXPECT_EQ(backupInfo->text(), "备端:backup-hall(127.0.0.1) 未连接");
    EXPECT_EQ(backupInfo->styleSheet(), "color: red");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lan->backupClient() && lan->backupClient()->isReplicaValid(); }, kWaitMs));
    footer.strip->onTimeout();
    EXPECT_EQ(backupInfo->text(), "备端:backup-hall(127.0.0.1) 已连接");
    EXPECT_EQ(backupInfo->toolTip(), "与127.0.0.1的链接已建立");
    EXPECT_EQ(backupInfo->styleSheet(), "color: white");
    // The slave management and the connection settings are reached from here.
    EXPECT_TRUE(footer.strip->slaveButton()->isVisible());
    EXPECT_TRUE(footer.strip->settingButton()->isVisible());
    EXPECT_TRUE(footer.frame("frame_backup")->isVisible());
    EXPECT_FALSE(footer.frame("frame_custom")->isVisible());
    EXPECT_EQ(footer.label("label_masterInfo")->text(), "本机:control-room (127.0.0.1)");
    const QList<QLabel*>& icons = footer.strip->indicators();
    ASSERT_EQ(icons.size(), 2);
    EXPECT_TRUE(icons[0]->property("online").toBool());
    EXPECT_FALSE(icons[1]->property("online").toBool());
    // Each chosen slave's tip names it and says how its link stands.
    EXPECT_EQ(icons[0]->toolTip().section('\n', 0, 0), "名称:wall-left (127.0.0.21)");
    // The entry was stored with the name x, yet the tip shows no name: the strip does not fall
    // back on the stored name for a device it has not heard.
    EXPECT_EQ(icons[1]->toolTip().section('\n', 0, 0), "名称: (127.0.0.25)");
    EXPECT_TRUE(icons[1]->toolTip().section('\n', 1).contains("127.0.0.25")) << icons[1]->toolTip().toStdString();
    saveShot(&footer.bar, "lan_status_strip_master.png");

    // Without the slave control the backup part hides; without linkage no icon.
    c->setValue("SlaveControlEnable", false);
    c->setValue("PrePlanLinkAgeEnable", false);
    footer.strip->onTimeout();
    EXPECT_FALSE(footer.frame("frame_backup")->isVisible());
    EXPECT_TRUE(footer.strip->indicators().isEmpty());
    // A new name applied shows at once.
    c->setValue("OstrevaneName", "control-2");
    // No onTimeout follows: the strip has to answer the settings message itself.
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, QStringList{"OstrevaneName"}, false);
    EXPECT_EQ(footer.label("label_masterInfo")->text(), "本机:control-2 (127.0.0.1)");
}

// A backup that refuses the master (another link secret) is shown on the
// master's strip in red with the backup's own reason; the strip's buttons
// open the slave management (2405) and the connection settings (2404).
TEST_F(LanPages, TheStripOfAMasterSaysWhyItsBackupRefusedItAndItsButtonsOpenThePages)
{
    VConfiger* c = VConfiger::instance();
    c->setValue("LanLinkSecret", "the backup's secret");
    VLanServer backup;
    // Started while the first secret is set. The setting changes afterwards, so server and client
    // in this one process end up with different secrets; swapping these steps would let them
    // agree.
    ASSERT_TRUE(backup.start("127.0.0.1", 0));
    c->setValue("LanLinkSecret", "another secret");
    VLanNetWorkManager* lan = VLanNetWorkManager::instance();
    lan->setLinkPort(backup.serverPort());
    c->setValue("SlaveControlEnable", true);
    c->setValue("OstrevaneServerIp", "127.0.0.1");
    c->setValue("OstrevaneServerName", "backup-hall");
    Footer footer(nullptr);
    lan->applyRole(0, "127.0.0.1");
    // A refusal is a state of its own, apart from not being linked yet, and the strip needs it to
    // show the reason instead of 未连接.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lan->backupClient() && lan->backupClient()->refused(); }, kWaitMs));
    footer.strip->onTimeout();
    QLabel* backupInfo = footer.label("label_backupInfo");
    EXPECT_EQ(backupInfo->text(), "备端:backup-hall(127.0.0.1) 拒绝连接：连接密钥错误");
    EXPECT_EQ(backupInfo->styleSheet(), "color: red");
    EXPECT_EQ(backupInfo->toolTip(), "127.0.0.1拒绝了本机的连接：连接密钥错误");
    saveShot(&footer.bar, "lan_status_strip_refused.png");

    struct Asked : QObject
    {
        QList<int> ids;
        // The bus delivers a message as an event whose type is the message id, so the type alone
        // tells which page was asked for.
        void customEvent(QEvent* e) override { ids << int(e->type()); }
    } asked;
    for (int id : {int(MsgId::OpenSlaveManagement), int(MsgId::OpenConnectionSettings)})
        VMsgEngine::instance()->subscribe(&asked, id);
    // Runs even when an assertion leaves the case early. It is declared after the receiver, so the
    // subscription ends before the receiver is destroyed.
    auto unsubscribe = qScopeGuard([&] { VMsgEngine::instance()->unsubscribeAll(&asked); });
    for (QWidget* button : QList<QWidget*>{footer.strip->slaveButton(), footer.strip->settingButton()}) {
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.ids.size() == 2; }, kWaitMs));
    // The ids must come in the order of the clicks, which ties each button to its own page.
    EXPECT_EQ(asked.ids, (QList<int>{MsgId::OpenSlaveManagement, MsgId::OpenConnectionSettings}));
}

TEST_F(LanPages, AChosenSlaveIsOnlineForThreeSecondsAfterItWasHeard)
{
    ManualTick tick;
    setRole(0, true);
    m_manager = std::make_unique<VUDPManager>(testEndpoints());
    m_manager->setTickSource(tick.source());
    m_announcer = std::make_unique<Announcer>(m_manager->endpoints().groupPort, QList<Machine>{{"127.0.0.21", "w", 2}});
    ASSERT_TRUE(waitFor([&] { return m_manager->getDevices().size() == 1; }, kWaitMs));
    // The tick stands still: announcements still on their way stamp the same time.
    m_announcer.reset();
    VCustomDeviceManager::instance()->setCustomDevices({chosen("127.0.0.21", "w")});
    VHostCustomStatusWidget strip(nullptr, m_manager.get());
    // The age is counted from the stamp the manager stored: at heard + 3000 the slave is still
    // online, at heard + 3001 it is not, so the limit itself belongs to the online side.
    const quint32 heard = m_manager->getDevices().first().lastTick;
    tick.now = heard + 3000;
    strip.rebuildCustomIndicators();
    EXPECT_TRUE(strip.indicators().first()->property("online").toBool());
    tick.now = heard + 3001;
    strip.rebuildCustomIndicators();
    // The icon is fetched from the strip again after the rebuild instead of being kept from
    // before, since the rebuild may have replaced it.
    EXPECT_FALSE(strip.indicators().first()->property("online").toBool());
}

TEST_F(LanPages, TheStripOfABackupShowsItsMaster)
{
    VConfiger* c = VConfiger::instance();
    c->setValue("LanLinkSecret", "strip");
    c->setValue("OstrevaneName", "backup-hall");
    setRole(1);
    VLanNetWorkManager* lan = VLanNetWorkManager::instance();
    lan->setLinkPort(freeTcpPort());
    // The address stays empty because a backup waits for its master. Applying the role is enough
    // to start the server on the link port set above.
    lan->applyRole(1, QString());
    ASSERT_TRUE(lan->server() && lan->server()->isListening());
    Footer footer(nullptr);
    footer.strip->onTimeout();
    QLabel* info = footer.label("label_backupInfo");
    EXPECT_EQ(info->text(), "无主端连接");
    EXPECT_EQ(info->styleSheet(), "color: white");
    EXPECT_FALSE(footer.frame("frame_host")->isVisible());

    // A master links up (this process, named as the master would be).
    c->setValue("OstrevaneName", "control-room");
    VLanClient master;
    ASSERT_TRUE(master.start("127.0.0.1", lan->server()->serverPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lan->server()->isMasterConnected(); }, kWaitMs));
    // The strip redraws when the case says, not on its timer.
    footer.strip->findChild<QTimer*>()->stop();
    // This machine's own name back, and the strip drawn before a heartbeat
    // could carry it to the server as the master's.
    c->setValue("OstrevaneName", "backup-hall");
    footer.strip->onTimeout();
    // The setting already says backup-hall again, so control-room can come only from what the
    // server was told when the master linked up.
    EXPECT_EQ(info->text(), "主端:control-room(127.0.0.1)");
    EXPECT_EQ(info->styleSheet(), "color: white");
    EXPECT_TRUE(footer.frame("frame_backup")->isVisible());
    saveShot(&footer.bar, "lan_status_strip_backup.png");
    // Stopped by the case itself, so the client is down before TearDown stops the server it is
    // linked to.
    master.stop();
}

TEST_F(LanPages, TheStripOfASlaveShowsTheMastersItHears)
{
    VConfiger::instance()->setValue("OstrevaneName", "wall-left");
    startDiscovery(2, {});
    Footer footer(m_manager.get());
    footer.strip->onTimeout();
    EXPECT_TRUE(footer.frame("frame_custom")->isVisible());
    EXPECT_FALSE(footer.frame("frame_backup")->isVisible());
    QLabel* custom = footer.label("label_custom");
    EXPECT_EQ(custom->text(), "无主端");

    // Two masters tell this slave they drive it, through the real UDP receiver.
    const quint16 port = m_manager->endpoints().commandPort;
    ASSERT_TRUE(sendFrom("127.0.0.20", port, hostInfo("127.0.0.20")));
    ASSERT_TRUE(sendFrom("127.0.0.5", port, hostInfo("127.0.0.5")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer.strip->masters().size() == 2; }, kWaitMs));
    // The label names the master heard last, while the button's tip lists both in the order they
    // were heard.
    EXPECT_EQ(custom->text(), "主端: 127.0.0.5");
    auto* button = footer.strip->findChild<QPushButton*>("pushButton_custom");
    EXPECT_EQ(button->toolTip(), "主端IP:127.0.0.20, 主端连接状态:连接\n主端IP:127.0.0.5, 主端连接状态:连接");
    saveShot(&footer.bar, "lan_status_strip_slave.png");

    // Reports that are not a master's, a silent unknown master, and reports
    // while this machine is no slave change nothing.
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postString(MsgId::LanMasterSeen, nullptr, "no separator", false);
    // The text is an address and a state separated by a semicolon, where 0 reports a master fallen
    // silent. For an address not in the list there is nothing to remove, and it must not be added
    // either.
    bus->postString(MsgId::LanMasterSeen, nullptr, "10.1.1.1;0", false);
    EXPECT_EQ(footer.strip->masters().size(), 2);
    setRole(0);
    // The same message is sent twice: under role 0 it is ignored, and once the role is 2 again it
    // removes the master. The role is thus the only difference between the two results.
    bus->postString(MsgId::LanMasterSeen, nullptr, "127.0.0.20;0", false);
    EXPECT_EQ(footer.strip->masters().size(), 2);
    setRole(2, true);
    bus->postString(MsgId::LanMasterSeen, nullptr, "127.0.0.20;0", false);
    bus->postString(MsgId::LanMasterSeen, nullptr, "127.0.0.5;0", false);
    // Removing the last master brings back the text shown before one was heard.
    EXPECT_TRUE(footer.strip->masters().isEmpty());
    EXPECT_EQ(custom->text(), "无主端");
}
