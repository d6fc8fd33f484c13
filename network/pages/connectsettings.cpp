/*
 * Builds the connection settings page and the caption bar's tablet notice. The page's constructor
 * lays out the widgets, fills them from the settings and connects the slots that show or hide the
 * role-dependent frames. From then on there are two separate ways out: Apply acts on the LAN link
 * at once and stores nothing, while Ok stores the fields and announces the names it wrote. The
 * notice follows the tablet through engine messages that arrive as custom events, and both its
 * button and a closing project end the connection by posting one message.
 */
#include "network/pages/connectsettings.h"

#include "core/any.h"
#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/websocketcodes.h"
#include "network/hostaddress.h"
#include "network/lannetworkmanager.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char kTabStyle[] =
    "QTabBar::tab{color:#969AA6;background:rgb(49,52,63);min-width:12ex;padding:3px;margin-right:2px;}"
    "QTabBar::tab:selected,QTabBar::tab:hover{background:rgb(62,69,88);}"
    "QTabWidget::pane{border:1px solid rgb(42,46,58);}";

VConfiger* settings()
{
    return VConfiger::instance();
}

// A fixed width lines up the fields beside the labels; with minimumOnly the label may still grow
// when its text needs more room.
QLabel* fixedLabel(const QString& text, int width, QWidget* parent, bool minimumOnly = false)
{
    auto* label = new QLabel(text, parent);
    if (minimumOnly)
        label->setMinimumWidth(width);
    else
        label->setFixedWidth(width);
    return label;
}

// A row of widgets placed at a fixed position in a tab.
QWidget* placedRow(QWidget* tab, const QRect& geometry, std::initializer_list<QWidget*> widgets, int spacing = 6)
{
    auto* row = new QWidget(tab);
    row->setGeometry(geometry);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Widgets may come in without a parent: the row takes them over here and belongs to the tab
    // itself, so they are deleted along with the tab.
    for (QWidget* w : widgets) {
        w->setParent(row);
        layout->addWidget(w);
    }
    return row;
}

}  // namespace

// ---- the connection settings page ---------------------------------------------------

VIPadConnectSetting::VIPadConnectSetting(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VIPadConnectSetting"));
    resize(523, 208);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(fixedLabel(tr("设备名称："), 100, this, true));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("lineEdit"));
    nameRow->addWidget(m_name);
    nameRow->addItem(new QSpacerItem(88, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addLayout(nameRow);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setStyleSheet(QString::fromLatin1(kTabStyle));

    // Made without a parent, because addTab hands the page to the tab widget.
    auto* cloud = new QWidget;
    auto* passwordLabel = fixedLabel(tr("连接密码："), 100, nullptr, true);
    passwordLabel->setObjectName(QStringLiteral("label_2"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("lineEdit_2"));
    // The password is a secret: it is not shown while it rests in the field.
    m_password->setEchoMode(QLineEdit::Password);
    placedRow(cloud, QRect(20, 40, 261, 22), {passwordLabel, m_password});
    m_tabs->addTab(cloud, tr("云控"));

    auto* masterSlave = new QWidget;
    auto* modeLabel = fixedLabel(tr("主从模式："), 100, nullptr);
    modeLabel->setObjectName(QStringLiteral("label_5"));
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("comboBox_mode"));
    m_mode->setFixedWidth(150);
    // The order of the entries is relied on elsewhere: index 0 is the master and index 1 the
    // slave, and both the mode slot and onOk compare with 1.
    m_mode->addItems({tr("主端"), tr("从端")});
    placedRow(masterSlave, QRect(20, 30, 252, 22), {modeLabel, m_mode});
    m_syncFrame = new QFrame(masterSlave);
    m_syncFrame->setObjectName(QStringLiteral("frame_sysnPrePlan"));
    m_syncFrame->setGeometry(20, 60, 251, 31);
    auto* syncLayout = new QHBoxLayout(m_syncFrame);
    syncLayout->setContentsMargins(0, 0, 0, 0);
    auto* syncLabel = fixedLabel(tr("预案同步："), 100, m_syncFrame);
    syncLabel->setObjectName(QStringLiteral("label_6"));
    syncLayout->addWidget(syncLabel);
    m_syncMode = new QComboBox(m_syncFrame);
    m_syncMode->setObjectName(QStringLiteral("comboBox_sysnPrePlan"));
    m_syncMode->setFixedWidth(150);
    // The index goes to PrePlanSysnMode as it is, so reordering these entries would change the
    // meaning of values already stored: 0 is by number, 1 by name.
    m_syncMode->addItems({tr("按序号同步"), tr("按名称同步")});
    syncLayout->addWidget(m_syncMode);
    m_tabs->addTab(masterSlave, tr("主从"));

    auto* mainBackup = new QWidget;
    m_mainRadio = new QRadioButton(tr("主端"), mainBackup);
    m_mainRadio->setObjectName(QStringLiteral("mainRadio"));
    m_mainRadio->setGeometry(20, 20, 91, 21);
    m_mainRadio->setChecked(true);
    m_customRadio = new QRadioButton(tr("备端"), mainBackup);
    m_customRadio->setObjectName(QStringLiteral("customRadio"));
    m_customRadio->setGeometry(120, 20, 71, 21);
    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    m_buttonGroup->setExclusive(true);
    m_buttonGroup->addButton(m_mainRadio);
    m_buttonGroup->addButton(m_customRadio);
    m_apply = new QPushButton(tr("应用"), mainBackup);
    m_apply->setObjectName(QStringLiteral("btnApply"));
    m_apply->setGeometry(210, 20, 75, 23);
    m_ipFrame = new QFrame(mainBackup);
    m_ipFrame->setObjectName(QStringLiteral("frame_hideOfInfo"));
    m_ipFrame->setGeometry(20, 50, 151, 41);
    auto* ipLayout = new QHBoxLayout(m_ipFrame);
    ipLayout->setContentsMargins(0, 0, 0, 0);
    m_ip = new QLineEdit(m_ipFrame);
    m_ip->setObjectName(QStringLiteral("lineEdit_ip"));
    ipLayout->addWidget(m_ip);
    m_tabs->addTab(mainBackup, tr("主备"));
    // Opens on the master/slave tab, so param() gives 1 until the operator changes tabs.
    m_tabs->setCurrentIndex(1);
    // Tall enough for the tabs' rows at their places (the lowest ends 91 down).
    m_tabs->setMinimumHeight(125);
    layout->addWidget(m_tabs);

    auto* ipRow = new QHBoxLayout;
    auto* hostLabel = fixedLabel(tr("本机IP："), 80, this, true);
    hostLabel->setObjectName(QStringLiteral("label_3"));
    ipRow->addWidget(hostLabel);
    m_hostIp = new QLabel(this);
    m_hostIp->setObjectName(QStringLiteral("label_4"));
    ipRow->addWidget(m_hostIp);
    ipRow->addStretch();
    layout->addLayout(ipRow);

    // The values of the settings.
    m_name->setMaxLength(20);
    // The length limit is already set, so a longer stored name is cut as it is shown: one of 25
    // characters appears as its first 20, and Ok then stores those 20.
    m_name->setText(settings()->getString(QStringLiteral("OstrevaneName")));
    m_password->setText(settings()->getString(QStringLiteral("OstrevanePassword")));
    // The validator holds back what is typed, not what setText put in before it, so a stored
    // password with other characters still stands in the field.
    m_password->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]+$")), m_password));
    // Connected before the stored mode is selected. Selecting index 1 therefore runs the slot
    // already, while index 0 is current since the entries were added and signals nothing.
    connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VIPadConnectSetting::onComboBoxModeIndexChanged);
    const int role = settings()->getInt(QStringLiteral("OstrevaneDeviceRole"));
    // The box has two entries for more than two roles: the ones isHostRole accepts share index 0,
    // the rest fall to index 1. The index is kept so that onOk can tell a choice of the operator
    // from this mapping.
    m_initialMode = isHostRole(role) ? 0 : 1;
    m_mode->setCurrentIndex(m_initialMode);
    // Set from the role itself, because the slot does not run when the index stays 0 and the frame
    // would then remain visible for a master.
    m_syncFrame->setVisible(role == OstrevaneRole_Slave);
    m_syncMode->setCurrentIndex(settings()->getInt(QStringLiteral("PrePlanSysnMode")));
    m_hostIp->setText(getHostIpAddress());
    // A validator lets half-typed addresses stand while the operator is typing, so onApplyButton
    // parses the text again before it goes on.
    m_ip->setValidator(new QRegularExpressionValidator(QRegularExpression(ipv4AddressPattern()), m_ip));
    m_ip->setPlaceholderText(tr("请输入备机IP地址..."));
    // Matches the master button checked above. The slot cannot do this, as buttonClicked comes
    // from clicks and not from setChecked.
    m_ipFrame->hide();
    connect(m_buttonGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
            &VIPadConnectSetting::onMainAndBackupRadioBtnClk);
    connect(m_apply, &QPushButton::clicked, this, &VIPadConnectSetting::onApplyButton);
}

void VIPadConnectSetting::onComboBoxModeIndexChanged(int index)
{
    // Index 1 is the slave, the one mode for which the preplan sync choice is shown.
    m_syncFrame->setVisible(index == 1);
}

void VIPadConnectSetting::onMainAndBackupRadioBtnClk(QAbstractButton* button)
{
    // The address field goes with the backup choice, so a click on the master button hides it; the
    // text in it is kept.
    m_ipFrame->setVisible(button != m_mainRadio);
}

void VIPadConnectSetting::onApplyButton()
{
    // The error box goes over the dialog window that holds this page.
    VLanNetWorkManager* manager = VLanNetWorkManager::instance();
    // The two buttons take different paths: the master connects out to an address, the backup
    // opens a server and waits.
    if (m_mainRadio->isChecked()) {
        // The master links to the backup its settings name.
        const QString backup = settings()->getString(QStringLiteral("OstrevaneServerIp"));
        // An empty or malformed address has no known protocol and an IPv6 one such as ::1 has
        // another, so this one test refuses all three before any connection is tried.
        if (QHostAddress(backup).protocol() != QAbstractSocket::IPv4Protocol) {
            VTipDlg::critical(window(), tr("备端IP地址输入错误"), tr("设置中没有有效的备端IP地址!"), VFrameDialog::Ok,
                              VFrameDialog::NoButton);
            return;
        }
        manager->connectClient(backup, 1);
        return;
    }
    QHostAddress typed;
    // Text that does not parse, an empty field included, ends here with the error box, and a link
    // already running is left as it was.
    if (!typed.setAddress(m_ip->text())) {
        VTipDlg::critical(window(), tr("备端IP地址输入错误"), tr("请输入正确的IP地址!"), VFrameDialog::Ok,
                          VFrameDialog::NoButton);
        return;
    }
    manager->startServer(manager->linkPort());
}

bool VIPadConnectSetting::onOk()
{
    QStringList written;
    // Storing and noting the name go together, so the announcement lists exactly the settings
    // written. With a name typed, the password empty and the mode untouched, the list is
    // OstrevaneName and PrePlanSysnMode.
    const auto write = [&written](const QString& name, const QVariant& value) {
        settings()->setValue(name, value);
        written << name;
    };
    // An empty field means no change: clearing the name or the password here leaves the stored
    // value standing.
    if (!m_name->text().isEmpty())
        write(QStringLiteral("OstrevaneName"), m_name->text());
    if (!m_password->text().isEmpty())
        write(QStringLiteral("OstrevanePassword"), m_password->text());
    // A backup shows as "主端" here (the box has no backup entry): its role is
    // kept unless the operator picks another entry than the one shown.
    if (m_mode->currentIndex() != m_initialMode)
        write(QStringLiteral("OstrevaneDeviceRole"),
              int(m_mode->currentIndex() == 1 ? OstrevaneRole_Slave : OstrevaneRole_Master));
    // Written on every Ok, changed or not, so the announced list is never empty.
    write(QStringLiteral("PrePlanSysnMode"), m_syncMode->currentIndex());
    // Announced as applied settings, so that the LAN link, the discovery and
    // the status strip take a new role or name now rather than at the next start.
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, written, true);
    // Nothing entered on the page is refused at this point, so Ok succeeds in every case.
    return true;
}

int VIPadConnectSetting::param() const
{
    // Follows the order of the addTab calls: 0 is cloud control, 1 master/slave, 2 master/backup.
    return m_tabs->currentIndex();
}

void VIPadConnectSetting::getParam(void* record)
{
    // The cast is unchecked, so the record has to be an int; a null one is left alone.
    if (record)
        *static_cast<int*>(record) = param();
}

// ---- the connected-device notice ----------------------------------------------------

VIPadConnectWidget::VIPadConnectWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VIPadConnectWidget"));
    resize(304, 40);
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* row = new QHBoxLayout(frame);
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(frame);
    m_label->setObjectName(QStringLiteral("label"));
    // Fixed to rich text, since noticeText gives markup and escapes the id: as plain text the tags
    // and escapes would show literally.
    m_label->setTextFormat(Qt::RichText);
    // The id 0 only fills the label until the first tablet connects.
    m_label->setText(noticeText(QStringLiteral("0")));
    row->addWidget(m_label);
    m_button = new VUILIB::VToolButton(frame);
    m_button->setObjectName(QStringLiteral("pushButton"));
    m_button->setMinimumSize(72, 20);
    m_button->setText(tr("断开连接"));
    m_button->setTextImage(QImage(QStringLiteral(":/header/Resources/header/btn_selectlock_dis_nor_hot_pre.png")), {},
                           {});
    row->addWidget(m_button);
    outer->addWidget(frame);
    connect(m_button, &QPushButton::clicked, this, &VIPadConnectWidget::onDisconnect);
    // The widget also subscribes to the disconnect message it posts itself, which is how its own
    // flag gets cleared after a click.
    for (int id : {int(MsgId::TabletConnected), int(MsgId::ProjectCloseStarted), int(MsgId::TabletDisconnect),
                   int(MsgId::TabletLost)})
        VMsgEngine::instance()->subscribe(this, id);
}

VIPadConnectWidget::~VIPadConnectWidget()
{
    // The engine knows this object by pointer, so the subscriptions have to end before the object
    // does.
    VMsgEngine::instance()->unsubscribeAll(this);
}

QString VIPadConnectWidget::noticeText(const QString& id)
{
    // The id comes from the tablet: it is escaped so that it shows as the
    // text it is and never as markup.
    return tr("<p>远程设备<font color=#8befdb>(id:%1)</font>接入</p>").arg(id.toHtmlEscaped());
}

void VIPadConnectWidget::customEvent(QEvent* event)
{
    // An engine message arrives with its id as the event type, so the ids subscribed in the
    // constructor are the cases here.
    switch (int(event->type())) {
    case MsgId::TabletConnected:
        // A further connection message simply replaces the id in the label: the widget keeps one
        // flag and no count of tablets.
        m_tabletConnected = true;
        m_label->setText(noticeText(QString::fromStdString(VMsgEngine::textOf(MsgId::TabletConnected, event))));
        break;
    case MsgId::TabletDisconnect:
    case MsgId::TabletLost:
        // Either ending clears the flag, so a project closed later posts no disconnect. The label
        // keeps the last id until the next connection.
        m_tabletConnected = false;
        break;
    case MsgId::ProjectCloseStarted:
        // A project load sends a connected tablet away; with none connected
        // there is nobody to tell.
        if (m_tabletConnected)
            onDisconnect();
        break;
    default:
        QWidget::customEvent(event);
        break;
    }
}

// Leaves m_tabletConnected as it is: the flag falls when the disconnect message comes round to
// customEvent. The button does not look at the flag, so a click posts the message even when no
// tablet is noted.
void VIPadConnectWidget::onDisconnect()
{
    VMsgEngine::instance()->postAny(MsgId::TabletDisconnect, WebSocketDisconnectCode::Disconnected, true);
}

void VIPadConnectWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Kept here: a double click in the caption area would toggle the window's maximised state.
    event->accept();
}
