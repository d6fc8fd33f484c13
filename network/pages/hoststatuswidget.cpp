/*
 * Lays out a fixed-height footer row of frames and decides which of them to show from the
 * configured role. Two redraw paths do the work: refreshRoleInfo rewrites the role frames and this
 * machine's label, and rebuildCustomIndicators deletes and recreates the device icons. Both run on
 * the repeating timer and on bus messages. The masters heard are kept in a map that changes only
 * through onMasterInfo, so that part is not redrawn by the timer. The two tool buttons just post
 * bus messages and open nothing themselves.
 */
#include "network/pages/hoststatuswidget.h"

#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/timergrid.h"
#include "network/customdevicemanager.h"
#include "network/hostaddress.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"
#include "network/udpmanager.h"
#include "ui/formathelpers.h"
#include "ui/uilib/toolbutton.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

namespace {

const char kFooter[] = ":/footer/Resources/footer/";
const char kNoMasterIcon[] = "icon_linjie_error.png";

// The prefix already ends in a slash, so "icon_cong_nor.png" becomes
// ":/footer/Resources/footer/icon_cong_nor.png".
QString footerImage(const char* name)
{
    return QString::fromLatin1(kFooter) + QString::fromLatin1(name);
}

// Returns the frame and hands its layout back through the last parameter, which must not be null.
// The layout belongs to the frame, so the caller can reuse one pointer for frame after frame.
QFrame* rowFrame(const char* name, QWidget* parent, int spacing, int rightMargin, QHBoxLayout** layout)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    *layout = new QHBoxLayout(frame);
    (*layout)->setSpacing(spacing);
    (*layout)->setContentsMargins(0, 0, rightMargin, 0);
    return frame;
}

// The icon is as large as the button and the border is removed, so the image fills the whole click
// area.
QPushButton* iconButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(19, 18);
    button->setIconSize(QSize(19, 18));
    button->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    return button;
}

// customEvent redraws on SettingsApplied only when one of these names is in the message.
// refreshRoleInfo also reads SlaveControlEnable, which is not listed and so shows at the next
// timer tick.
const QStringList kRoleSettings = {QStringLiteral("OstrevaneDeviceRole"), QStringLiteral("OstrevaneServerIp"),
                                   QStringLiteral("OstrevanePassword"), QStringLiteral("OstrevaneName"),
                                   QStringLiteral("OstrevaneServerName")};

}  // namespace

// A link's state in the strip: linked, refused with the host's reason, or not
// reached (with what went wrong, when something did).
QString VHostCustomStatusWidget::linkStateText(const VLanClient* client)
{
    // A null client gives the same text here as a client still trying; linkStateTip tells the two
    // apart.
    if (!client)
        return tr("未连接");
    // A valid replica is tested before a refusal, so a reason is shown only while the link is
    // down.
    if (client->isReplicaValid())
        return tr("已连接");
    if (client->refused())
        return tr("拒绝连接：%1").arg(client->failureReason());
    return tr("未连接");
}

QString VHostCustomStatusWidget::linkStateTip(const VLanClient* client, const QString& ip)
{
    if (!client)
        return tr("没有与%1的链接（备端开关关闭或没有连接密钥）").arg(ip);
    if (client->isReplicaValid())
        return tr("与%1的链接已建立").arg(ip);
    if (client->refused())
        return tr("%1拒绝了本机的连接：%2").arg(ip, client->failureReason());
    const QString reason = client->failureReason();
    // An empty reason is read as an attempt still under way. The two-argument arg() fills both
    // places in one pass, so a "%1" inside the reason text would stay as it is.
    return reason.isEmpty() ? tr("正在连接%1").arg(ip) : tr("无法连接%1：%2").arg(ip, reason);
}

namespace {

// The refresh runs every few seconds: a style sheet set again re-polishes the
// label even when it is the same, so only a changed one is set.
void setColour(QLabel* label, const QString& style)
{
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

}  // namespace

// Builds the row from left to right, and subscribes and starts the timer only after the widgets
// exist, because every handler uses them without a null test. The role is not applied here: that
// waits for the first tick, a message or a direct call of refreshRoleInfo.
VHostCustomStatusWidget::VHostCustomStatusWidget(QWidget* parent, VUDPManager* discovery)
    : QWidget(parent), m_discovery(discovery)
{
    setObjectName(QStringLiteral("VHostCustomStatusWidget"));
    resize(838, 28);
    // Equal minimum and maximum fix the height, while the width stays free for the parent's
    // layout.
    setMinimumHeight(28);
    setMaximumHeight(28);
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout_5"));
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* layout = nullptr;
    m_frameBackup = rowFrame("frame_backup", this, 0, 0, &layout);
    m_hostBackup = iconButton("pushButton_hostBackup", m_frameBackup);
    layout->addWidget(m_hostBackup);
    m_backupInfo = new QLabel(QStringLiteral("TextLabel"), m_frameBackup);
    m_backupInfo->setObjectName(QStringLiteral("label_backupInfo"));
    layout->addWidget(m_backupInfo);
    row->addWidget(m_frameBackup);

    m_frameHost = rowFrame("frame_host", this, 16, 16, &layout);
    m_host = new VUILIB::VToolButton(m_frameHost);
    m_host->setObjectName(QStringLiteral("pushButton_host"));
    m_host->setFixedSize(24, 18);
    layout->addWidget(m_host);
    // A nested layout owns no widgets: the icons put into it are children of frame_host, so hiding
    // that frame hides them too.
    m_customList = new QHBoxLayout;
    m_customList->setObjectName(QStringLiteral("horizontalLayout_customList"));
    m_customList->setSpacing(12);
    layout->addLayout(m_customList);
    row->addWidget(m_frameHost);

    m_frameCustom = rowFrame("frame_custom", this, 10, 16, &layout);
    m_custom = new QLabel(tr("无主端"), m_frameCustom);
    m_custom->setObjectName(QStringLiteral("label_custom"));
    layout->addWidget(m_custom);
    m_customButton = iconButton("pushButton_custom", m_frameCustom);
    layout->addWidget(m_customButton);
    row->addWidget(m_frameCustom);

    m_frameSetting = rowFrame("frame_setting", this, 0, 30, &layout);
    m_setting = new VUILIB::VToolButton(m_frameSetting);
    m_setting->setObjectName(QStringLiteral("pushButton_setting"));
    m_setting->setFixedSize(17, 16);
    layout->addWidget(m_setting);
    row->addWidget(m_frameSetting);

    m_masterInfo = new QLabel(QStringLiteral("本机:(127.0.0.1)"), this);
    m_masterInfo->setObjectName(QStringLiteral("label_masterInfo"));
    m_masterInfo->setAlignment(Qt::AlignCenter);
    row->addWidget(m_masterInfo);

    VMsgEngine* bus = VMsgEngine::instance();
    // The message ids double as event types: customEvent compares them with event->type(). A new
    // id needs both an entry here and a case there.
    for (int id : {int(MsgId::LanMasterSeen), int(MsgId::ChosenDevicesChanged), int(MsgId::LanRoleApplied),
                   int(MsgId::SettingsApplied)})
        bus->subscribe(this, id);
    initTexts();
    m_timer = new QTimer(this);
    // On the grid of the program's other repeating timers.
    VTimerGrid::attach(m_timer);
    connect(m_timer, &QTimer::timeout, this, &VHostCustomStatusWidget::onTimeout);
    VTimerGrid::start(m_timer, kRefreshMs);
}

VHostCustomStatusWidget::~VHostCustomStatusWidget()
{
    // The bus knows this object by its address, so the subscriptions must go before the address
    // becomes stale.
    VMsgEngine::instance()->unsubscribeAll(this);
}

VUDPManager* VHostCustomStatusWidget::discovery() const
{
    // The QPointer turns null when the given manager is destroyed, and the lookup then falls back
    // to the program's own. The caller allows for a null result.
    return m_discovery ? m_discovery.data() : VUDPManager::existing();
}

QString VHostCustomStatusWidget::hostName() const
{
    return VConfiger::instance()->getString(QStringLiteral("OstrevaneName"));
}

void VHostCustomStatusWidget::initTexts()
{
    // This text stands until refreshRoleInfo first runs, which writes the name without the limit
    // of 20.
    m_masterInfo->setText(tr("本机名称:%1 (%2)").arg(elideChars(hostName(), 20), getHostIpAddress()));
    m_host->setImage(footerImage("btn_zhuduan_dis_nor_hot_press.png"));
    m_host->setToolTip(tr("从端管理"));
    m_setting->setToolTip(tr("连接设置"));
    m_setting->setImage(footerImage("btn_set_dis_nor_hot_press.png"));
    m_customButton->setToolTip(tr("无主端连接"));
    m_customButton->setIcon(QIcon(footerImage(kNoMasterIcon)));
    // The constructor makes the one call of initTexts. Another call would connect the buttons
    // again, and one click would then post its message twice.
    connect(m_host, &QPushButton::clicked, this, &VHostCustomStatusWidget::onCustomManagePushButtonClicked);
    connect(m_setting, &QPushButton::clicked, this, &VHostCustomStatusWidget::onSettingConnectClicked);
}

void VHostCustomStatusWidget::hideManageItems()
{
    // The link frames follow the role; the buttons of the slave management
    // and the connection settings stay, so the operator reaches both here.
    m_frameBackup->hide();
    m_frameCustom->hide();
}

void VHostCustomStatusWidget::onTimeout()
{
    // The tick asks for the link and online states anew, so a change in them shows within about
    // two seconds even if no message reports it.
    rebuildCustomIndicators();
    refreshRoleInfo();
}

void VHostCustomStatusWidget::onCustomManagePushButtonClicked()
{
    VMsgEngine::instance()->postMessage(MsgId::OpenSlaveManagement, true);
}

void VHostCustomStatusWidget::onSettingConnectClicked()
{
    VMsgEngine::instance()->postMessage(MsgId::OpenConnectionSettings, true);
}

// Reads the settings anew at each call and keeps no copy of the role, so it can be called at any
// time and repeated freely.
void VHostCustomStatusWidget::refreshRoleInfo()
{
    VConfiger* settings = VConfiger::instance();
    const int role = settings->getInt(QStringLiteral("OstrevaneDeviceRole"));
    const bool slaveControl = settings->getBool(QStringLiteral("SlaveControlEnable"));
    VLanNetWorkManager* manager = VLanNetWorkManager::instance();
    const QString white = QStringLiteral("color: white");
    const QString red = QStringLiteral("color: red");
    switch (role) {
    case OstrevaneRole_Master: {
        m_frameHost->show();
        m_frameCustom->hide();
        m_frameBackup->setVisible(slaveControl);
        const QString name = settings->getString(QStringLiteral("OstrevaneServerName"));
        const QString ip = settings->getString(QStringLiteral("OstrevaneServerIp"));
        // No address means no backup is configured. That is not a failure, so the text is white,
        // and the tooltip of an earlier backup is cleared.
        if (ip.isEmpty()) {
            setColour(m_backupInfo, white);
            m_backupInfo->setText(tr("无备端"));
            m_backupInfo->setToolTip(QString());
        } else {
            const VLanClient* client = manager->clientByIp(ip);
            // A missing client, a refusal and an attempt under way all count as not linked and
            // turn the label red; the appended state text tells a refusal from the other two.
            const bool linked = client && client->isReplicaValid();
            m_backupInfo->setText(tr("备端:%1(%2)").arg(name, ip) + QLatin1Char(' ') + linkStateText(client));
            m_backupInfo->setToolTip(linkStateTip(client, ip));
            setColour(m_backupInfo, linked ? white : red);
        }
        break;
    }
    case OstrevaneRole_Backup:
        m_frameCustom->hide();
        m_frameHost->hide();
        m_frameBackup->show();
        // Without a server object the label keeps whatever it showed before.
        if (const VLanServer* server = manager->server()) {
            const QString masterIp = server->masterIp();
            // No master yet is a normal state and stays white; red is kept for a master whose
            // address is known but whose connection is down.
            if (masterIp.isEmpty()) {
                setColour(m_backupInfo, white);
                m_backupInfo->setText(tr("无主端连接"));
            } else {
                m_backupInfo->setText(tr("主端:%1(%2)").arg(server->masterName(), masterIp));
                setColour(m_backupInfo, server->isMasterConnected() ? white : red);
            }
        }
        break;
    case OstrevaneRole_Slave:
        m_frameHost->hide();
        m_frameBackup->hide();
        // Only the frame is switched here, since its text and icon are kept up to date by
        // onMasterInfo.
        m_frameCustom->show();
        break;
    // An unknown role leaves the frames as they were, but this machine's name and address below
    // are still refreshed.
    default:
        break;
    }
    m_masterInfo->setText(tr("本机:%1 (%2)").arg(hostName(), getHostIpAddress()));
}

void VHostCustomStatusWidget::rebuildCustomIndicators()
{
    // Deleting a label also takes it out of its layout, so the loop below clears only what is left
    // over. Pointers obtained from indicators() are valid only until the next rebuild.
    qDeleteAll(m_indicators);
    m_indicators.clear();
    while (QLayoutItem* item = m_customList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Tested after the clearing, so that switching the linkage off removes the icons already
    // shown.
    if (!VConfiger::instance()->getBool(QStringLiteral("PrePlanLinkAgeEnable")))
        return;
    const VUDPManager* udp = discovery();
    for (const st_LanDeviceStru& device : VCustomDeviceManager::instance()->customDevices()) {
        auto* label = new QLabel(m_frameHost);
        label->setFixedSize(21, 16);
        // Without a discovery manager each device counts as offline and its name in the tooltip is
        // empty.
        const bool online = udp && udp->isDeviceOnline(device.ip, OstrevaneRole_Slave);
        label->setPixmap(QPixmap(footerImage(online ? "icon_cong_nor.png" : "icon_cong_error.png")));
        // Lets the state be read from the label itself without comparing pixmaps.
        label->setProperty("online", online);
        const QString name = udp ? udp->deviceNameByIp(device.ip) : QString();
        label->setToolTip(tr("名称:%1 (%2)").arg(name, device.ip) + QLatin1Char('\n') +
                          linkStateTip(VLanNetWorkManager::instance()->clientByIp(device.ip), device.ip));
        m_indicators << label;
        m_customList->addWidget(label);
        // A child added to a parent already on screen starts hidden. If frame_host is hidden, this
        // only marks the label to appear along with it.
        label->show();
    }
}

void VHostCustomStatusWidget::onMasterInfo(const QString& ip, bool status)
{
    // Only masters being heard are kept, so the presence of the key is the state and each stored
    // value is true.
    if (status)
        m_masters.insert(ip, true);
    else
        m_masters.remove(ip);
    if (m_masters.isEmpty()) {
        m_customButton->setToolTip(tr("无主端连接"));
        m_customButton->setIcon(QIcon(footerImage(kNoMasterIcon)));
        m_custom->setText(tr("无主端"));
        return;
    }
    QStringList lines;
    for (auto it = m_masters.constBegin(); it != m_masters.constEnd(); ++it)
        lines << tr("主端IP:%1, 主端连接状态:%2").arg(it.key(), tr("连接"));
    m_customButton->setToolTip(lines.join(QLatin1Char('\n')));
    m_customButton->setIcon(QIcon(footerImage("icon_linjie_nor.png")));
    // The map is sorted by address as text, so this is the last in string order and not the latest
    // heard: of two addresses differing only in a final 9 and 10, the one ending in 9 is shown.
    // The early return above guarantees the entry lastKey() needs.
    m_custom->setText(tr("主端: ") + m_masters.lastKey());
}

void VHostCustomStatusWidget::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::SettingsApplied:
        if (namesAnySetting(event, kRoleSettings))
            refreshRoleInfo();
        break;
    case MsgId::LanMasterSeen: {
        // In another role the report is dropped and the map stays as it was.
        if (VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole")) != OstrevaneRole_Slave)
            return;
        // "<address>;<status>" from the UDP receiver; anything else is not a master's report.
        const QStringList fields =
            QString::fromStdString(VMsgEngine::textOf(MsgId::LanMasterSeen, event)).split(QLatin1Char(';'));
        // For an address A, "A;1" adds the master and "A;0" removes it, while "A" alone has one
        // field and is dropped. A status that is not a number converts to 0 and so also removes.
        if (fields.size() < 2 || fields.at(0).isEmpty())
            return;
        onMasterInfo(fields.at(0), fields.at(1).toInt() != 0);
        break;
    }
    case MsgId::ChosenDevicesChanged:
        rebuildCustomIndicators();
        break;
    case MsgId::LanRoleApplied:
        refreshRoleInfo();
        rebuildCustomIndicators();
        break;
    default:
        break;
    }
}

// The header only forward-declares VToolButton, and converting its pointer to QWidget* needs the
// full class, so this method and settingButton are defined here.
QWidget* VHostCustomStatusWidget::slaveButton() const
{
    return m_host;
}

QWidget* VHostCustomStatusWidget::settingButton() const
{
    return m_setting;
}
