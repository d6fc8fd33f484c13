/*
 * Builds the connection page, fills it from the settings store and, on Ok, enters what the
 * operator changed in a change map. The constructor creates the widgets, sets validators, connects
 * the slots and then loads the values in a fixed order, since some steps rely on signals being
 * connected and others on slots called by hand. The slots only show, hide or enable rows. Where a
 * stored value may have no entry in its list, the index shown at opening is remembered, and
 * saveSettings compares with it so that an untouched box does not overwrite the store.
 */
#include "settingsdialog/connectsettingpage.h"

#include "core/configer.h"
#include "core/lanrole.h"
#include "core/networkadapters.h"
#include "settingsdialog/settingspagelook.h"
#include "network/pages/landevicepages.h"
#include "network/udpmanager.h"
#include "serialcontrol/serialportnames.h"
#include "ui/framedialog.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Any text without white space, caret or Chinese characters, the empty text included.
const char kPasswordPattern[] = "^[^ \\f\\n\\r\\t\\v\\^\\x{4E00}-\\x{9FA5}]*$";

VConfiger* settings()
{
    return VConfiger::instance();
}

QFrame* rowFrame(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    // Constructing the layout with the frame as parent installs it there, which is what lets rowOf
    // find it again.
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return frame;
}

QHBoxLayout* rowOf(QFrame* frame)
{
    // The cast holds only for frames made by rowFrame. m_masterFrame and m_processorFrame carry a
    // vertical layout and must not be passed here.
    return static_cast<QHBoxLayout*>(frame->layout());
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(90);
    return label;
}

QComboBox* comboBox(const char* name, QWidget* parent, int width = 200)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedWidth(width);
    return box;
}

QLineEdit* lineEdit(const char* name, QWidget* parent, int width = 200)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setFixedWidth(width);
    return field;
}

// A change enters the map when the control's value differs from the store's.
void enterIfChanged(QVariantMap& changes, const QString& key, bool value)
{
    // The type of the value argument picks the overload, and a bare string literal would convert
    // to bool and land here, so text has to be passed as a QString.
    if (value != settings()->getBool(key))
        changes.insert(key, value);
}

void enterIfChanged(QVariantMap& changes, const QString& key, int value)
{
    if (value != settings()->getInt(key))
        changes.insert(key, value);
}

void enterIfChanged(QVariantMap& changes, const QString& key, const QString& value)
{
    if (value != settings()->getString(key))
        changes.insert(key, value);
}

}  // namespace

VGlobalConnectSetting::VGlobalConnectSetting(QWidget* parent, VUDPManager* discovery)
    : QWidget(parent), m_discovery(discovery)
{
    setObjectName(QStringLiteral("VGlobalConnectSetting"));
    // Creates the widgets the rest of the constructor works on, so it has to run first.
    buildForm();

    // 1. The work mode offers the three roles; a master's rows (the backup
    // with its finder, the preplan linkage with the slave management, the
    // tablet's control) show with the master. The processor link is shown:
    // processor mode opens the link it describes.
    m_mode->clear();
    // Each entry carries its role value as item data. Loading and saving go through that data, so
    // the order of the entries may change without touching stored settings.
    m_mode->addItem(tr("主端"), int(OstrevaneRole_Master));
    m_mode->addItem(tr("备端"), int(OstrevaneRole_Backup));
    m_mode->addItem(tr("从端"), int(OstrevaneRole_Slave));

    // 2. What the fields take.
    m_backupIp->setValidator(new QRegularExpressionValidator(QRegularExpression(ipv4AddressPattern()), m_backupIp));
    m_processorIp->setValidator(
        new QRegularExpressionValidator(QRegularExpression(processorAddressPattern()), m_processorIp));
    // The validators hold back typing, but setText bypasses them: a stored text that breaks the
    // pattern is still shown. That is why saveSettings asks hasAcceptableInput again.
    m_password->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kPasswordPattern)), m_password));
    m_secret->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kPasswordPattern)), m_secret));
    // Set before the name is filled in, so the limit holds for the stored text as well as for
    // typing.
    m_name->setMaxLength(20);

    // 3. Identity.
    m_name->setText(settings()->getString(QStringLiteral("OstrevaneName")));
    m_password->setText(settings()->getString(QStringLiteral("OstrevanePassword")));
    m_secret->setText(settings()->getString(QStringLiteral("LanLinkSecret")));
    connect(m_showSecret, &QAbstractButton::toggled, this, &VGlobalConnectSetting::showSecret);

    // 4. The reactions; from here on, ticking a box while filling runs its slot.
    connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, &VGlobalConnectSetting::currentIndexChanged);
    connect(m_find, &QPushButton::clicked, this, &VGlobalConnectSetting::onFindClicked);
    connect(m_slaves, &QPushButton::clicked, this, &VGlobalConnectSetting::onFindCustomDevice);
    connect(m_backupBox, &QAbstractButton::toggled, this, &VGlobalConnectSetting::onSlaveChange);
    connect(m_cloudBox, &QAbstractButton::toggled, this, &VGlobalConnectSetting::onCloudChange);
    connect(m_linkageBox, &QAbstractButton::toggled, this, &VGlobalConnectSetting::onPrePlanChange);

    // 5. Role and sync mode.
    const int role = settings()->getInt(QStringLiteral("OstrevaneDeviceRole"));
    // For a stored role the list lacks, findData gives -1 and the box stays on entry 0, where the
    // first addItem put it.
    const int modeIndex = m_mode->findData(role);
    if (modeIndex >= 0)
        m_mode->setCurrentIndex(modeIndex);
    // Taken after the selection above, as the reference for saveSettings. With an unlisted role
    // this is 0, and leaving the box on entry 0 writes no role.
    m_shownMode = m_mode->currentIndex();
    // The stored number is the entry's index itself: 0 for by number, 1 for by name.
    m_sync->setCurrentIndex(settings()->getInt(QStringLiteral("PrePlanSysnMode")));

    // 6. The rows follow the stored role, not the entry shown.
    applyRole(role);

    // 7, 8. The master's options.
    const bool slave = settings()->getBool(QStringLiteral("SlaveControlEnable"));
    const bool linkage = settings()->getBool(QStringLiteral("PrePlanLinkAgeEnable"));
    // The slots are called by hand because setChecked(false) on a box that is already unticked
    // emits no toggled signal. Without these calls a stored "off" would leave the address field,
    // the find button and the slave button enabled.
    onSlaveChange(slave);
    onPrePlanChange(linkage);
    m_backupBox->setChecked(slave);
    m_linkageBox->setChecked(linkage);
    m_cloudBox->setChecked(settings()->getBool(QStringLiteral("CouldControlEnable")));
    m_quvBox->setChecked(settings()->getBool(QStringLiteral("enableQuvMode")));

    // 9. The backup's address.
    m_backupIp->setText(settings()->getString(QStringLiteral("OstrevaneServerIp")));

    // 10, 11. The processor link's mode rule, then the stored mode.
    connect(m_linkGroup, qOverload<QAbstractButton*, bool>(&QButtonGroup::buttonToggled), this,
            [this](QAbstractButton*, bool) { applyLinkMode(); });
    // Any value other than 0 selects the COM link; saveSettings writes back 1 for COM and 0 for
    // network.
    if (settings()->getInt(QStringLiteral("N2ConnectModeWithR6")) != 0)
        m_comLink->setChecked(true);
    else
        m_networkLink->setChecked(true);
    // Needed for a stored network link: buildForm has already checked that radio button, so
    // checking it again emits nothing and the COM row would stay enabled.
    applyLinkMode();

    // 12. Processor address and baud rate (an index outside the list chooses none).
    m_processorIp->setText(settings()->getString(QStringLiteral("R6OfIpAddressSplitPort")));
    // The setting holds a position in the list, not a rate: 3 means 9600 and 7 means 115200. With
    // 8 or -1 nothing is selected, and saveSettings then leaves the stored value alone.
    const int baud = settings()->getInt(QStringLiteral("N2BaudRateWithR6"));
    m_baud->setCurrentIndex(baud >= 0 && baud < m_baud->count() ? baud : -1);

    // 13. Adapters by name; the stored one chosen, else the first.
    m_adapter->clear();
    // QMap iterates in key order, which sorts the entries by adapter name. The MAC address goes
    // along as item data and is what gets stored.
    const QMap<QString, QString> adapters = collectAdapterMacAddresses();
    for (auto it = adapters.cbegin(); it != adapters.cend(); ++it)
        m_adapter->addItem(it.key(), it.value());
    // Letter case counts: an address stored in another case is not found, and the first adapter
    // stays selected. With no adapters at all the index is -1.
    const int adapterIndex = m_adapter->findData(settings()->getString(QStringLiteral("N2AdapterMacAddressWithR6")),
                                                 Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (adapterIndex >= 0)
        m_adapter->setCurrentIndex(adapterIndex);
    m_shownAdapter = m_adapter->currentIndex();

    // 14. Serial ports after "无"; the stored one chosen, else "无".
    m_com->clear();
    m_com->addItem(tr("无"));
    m_com->addItems(listSerialPortNames());
    // Compared as text, so a stored bare "ttyS1" does not select "/dev/ttyS1" and the box falls
    // back to entry 0.
    const int comIndex = m_com->findText(settings()->getString(QStringLiteral("N2COMNameWithR6")),
                                         Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_com->setCurrentIndex(comIndex >= 0 ? comIndex : 0);
    // With a stored "/dev/ttyUSB0" that is unplugged, the box shows entry 0 and this becomes 0. An
    // Ok without touching the box then sees no difference and the stored port survives.
    m_shownCom = m_com->currentIndex();
}

VGlobalConnectSetting::~VGlobalConnectSetting() = default;

// Creates and lays out the widgets but reads no setting and connects no signal, so nothing reacts
// during construction. Values and reactions come afterwards, in the constructor.
void VGlobalConnectSetting::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);

    QGroupBox* identity = SettingsPageLook::groupBox(tr("连接设置"), this);
    identity->setObjectName(QStringLiteral("groupBox_connect"));
    auto* identityRows = new QVBoxLayout(identity);
    identityRows->setContentsMargins(20, 12, 20, 12);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(rowLabel(tr("设备名称"), identity));
    m_name = lineEdit("lineEdit_name", identity);
    nameRow->addWidget(m_name);
    nameRow->addStretch();
    identityRows->addLayout(nameRow);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(rowLabel(tr("连接密码"), identity));
    m_password = lineEdit("lineEdit_password", identity);
    // A secret: not shown while it rests in the field.
    m_password->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(m_password);
    passwordRow->addStretch();
    identityRows->addLayout(passwordRow);
    // The secret every machine of the master/backup group shares: masked
    // unless the operator asks to see it.
    auto* secretRow = new QHBoxLayout;
    secretRow->addWidget(rowLabel(tr("连接密钥"), identity));
    m_secret = lineEdit("lineEdit_secret", identity);
    m_secret->setEchoMode(QLineEdit::Password);
    secretRow->addWidget(m_secret);
    m_showSecret = new QPushButton(tr("显示"), identity);
    m_showSecret->setObjectName(QStringLiteral("pushButton_showSecret"));
    // Checkable, so that its toggled signal carries the wanted state straight to showSecret.
    m_showSecret->setCheckable(true);
    secretRow->addWidget(m_showSecret);
    // A hint beside the field, not a placeholder in it: under the program's
    // style sheet a placeholder is drawn in the colour of typed text, so an
    // empty field would look as if it held a secret.
    auto* secretHint = new QLabel(tr("主端与备端相同"), identity);
    secretHint->setObjectName(QStringLiteral("label_secretHint"));
    secretHint->setStyleSheet(QStringLiteral("color:rgb(150, 154, 166);"));
    secretRow->addSpacing(8);
    secretRow->addWidget(secretHint);
    secretRow->addStretch();
    identityRows->addLayout(secretRow);
    outer->addWidget(identity);

    QGroupBox* work = SettingsPageLook::groupBox(tr("工作模式"), this);
    work->setObjectName(QStringLiteral("groupBox_work"));
    auto* workRows = new QVBoxLayout(work);
    workRows->setContentsMargins(20, 12, 20, 12);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(rowLabel(tr("工作模式："), work));
    m_mode = comboBox("comboBox_mode", work);
    modeRow->addWidget(m_mode);
    modeRow->addStretch();
    workRows->addLayout(modeRow);

    // Rows that change with the role or link mode sit in a frame of their own: a widget can be
    // hidden or disabled together with its children, which a bare layout cannot.
    m_syncFrame = rowFrame("frame_sysnPrePlan", work);
    rowOf(m_syncFrame)->addWidget(rowLabel(tr("预案执行:"), m_syncFrame));
    m_sync = comboBox("comboBox_sysnPrePlan", m_syncFrame);
    // The index of these entries is what the settings store, so their order must stay and new
    // entries belong at the end.
    m_sync->addItems({tr("按序号同步"), tr("按名称同步")});
    rowOf(m_syncFrame)->addWidget(m_sync);
    rowOf(m_syncFrame)->addStretch();
    workRows->addWidget(m_syncFrame);

    // Groups the backup, linkage and cloud rows, so that applyRole shows or hides them with one
    // call.
    m_masterFrame = new QFrame(work);
    m_masterFrame->setObjectName(QStringLiteral("frame_masterSetting"));
    auto* masterRows = new QVBoxLayout(m_masterFrame);
    masterRows->setContentsMargins(0, 0, 0, 0);
    m_standFrame = rowFrame("frame_Stand", m_masterFrame);
    m_backupBox = SettingsPageLook::checkBox(tr("备端，ip："), m_standFrame);
    m_backupBox->setObjectName(QStringLiteral("checkBox_slave"));
    rowOf(m_standFrame)->addWidget(m_backupBox);
    m_backupIp = lineEdit("lineEdit_ip", m_standFrame, 160);
    rowOf(m_standFrame)->addWidget(m_backupIp);
    m_find = new QPushButton(tr("发现"), m_standFrame);
    m_find->setObjectName(QStringLiteral("pushButton_find"));
    rowOf(m_standFrame)->addWidget(m_find);
    rowOf(m_standFrame)->addStretch();
    masterRows->addWidget(m_standFrame);
    m_linkageFrame = rowFrame("frame_PrePlanLink", m_masterFrame);
    m_linkageBox = SettingsPageLook::checkBox(tr("预案联动"), m_linkageFrame);
    m_linkageBox->setObjectName(QStringLiteral("checkBox_prePlanLink"));
    rowOf(m_linkageFrame)->addWidget(m_linkageBox);
    m_slaves = new QPushButton(tr("从端管理"), m_linkageFrame);
    m_slaves->setObjectName(QStringLiteral("pushButton_slaves"));
    rowOf(m_linkageFrame)->addWidget(m_slaves);
    rowOf(m_linkageFrame)->addStretch();
    masterRows->addWidget(m_linkageFrame);
    QFrame* cloud = rowFrame("frame_CloudCtrl", m_masterFrame);
    m_cloudBox = SettingsPageLook::checkBox(tr("允许Ostrevane云控APP控制"), cloud);
    m_cloudBox->setObjectName(QStringLiteral("checkBox_cloud"));
    rowOf(cloud)->addWidget(m_cloudBox);
    rowOf(cloud)->addStretch();
    masterRows->addWidget(cloud);
    workRows->addWidget(m_masterFrame);
    outer->addWidget(work);

    QGroupBox* processor = SettingsPageLook::groupBox(tr("拼接器"), this);
    processor->setObjectName(QStringLiteral("groupBox_processor"));
    auto* processorRows = new QVBoxLayout(processor);
    processorRows->setContentsMargins(20, 12, 20, 12);
    auto* quvRow = new QHBoxLayout;
    quvRow->addWidget(rowLabel(tr("Quv信号："), processor));
    m_quvBox = SettingsPageLook::checkBox(tr("默认开启Quv"), processor);
    m_quvBox->setObjectName(QStringLiteral("checkBox_quv"));
    quvRow->addWidget(m_quvBox);
    quvRow->addStretch();
    processorRows->addLayout(quvRow);

    m_processorFrame = new QFrame(processor);
    m_processorFrame->setObjectName(QStringLiteral("frame_R6ConnectFrame"));
    auto* linkRows = new QVBoxLayout(m_processorFrame);
    linkRows->setContentsMargins(0, 0, 0, 0);
    auto* modeLine = new QHBoxLayout;
    modeLine->addWidget(rowLabel(tr("连接方式:"), m_processorFrame));
    m_networkLink = new QRadioButton(tr("网络连接"), m_processorFrame);
    m_networkLink->setObjectName(QStringLiteral("radioButton_network"));
    // One radio button is checked from the start; the exclusive group then keeps exactly one
    // checked.
    m_networkLink->setChecked(true);
    m_comLink = new QRadioButton(tr("COM连接"), m_processorFrame);
    m_comLink->setObjectName(QStringLiteral("radioButton_com"));
    // The group supplies one signal for both radio buttons, so the constructor connects the link
    // rule once.
    m_linkGroup = new QButtonGroup(this);
    m_linkGroup->setExclusive(true);
    m_linkGroup->addButton(m_networkLink);
    m_linkGroup->addButton(m_comLink);
    modeLine->addWidget(m_networkLink);
    modeLine->addWidget(m_comLink);
    modeLine->addStretch();
    linkRows->addLayout(modeLine);
    m_adapterFrame = rowFrame("frame_R6Adapter", m_processorFrame);
    rowOf(m_adapterFrame)->addWidget(rowLabel(tr("适配器："), m_adapterFrame));
    m_adapter = comboBox("comboBox_adapter", m_adapterFrame, 260);
    rowOf(m_adapterFrame)->addWidget(m_adapter);
    rowOf(m_adapterFrame)->addStretch();
    linkRows->addWidget(m_adapterFrame);
    m_processorIpFrame = rowFrame("frame_R6IP", m_processorFrame);
    rowOf(m_processorIpFrame)->addWidget(rowLabel(tr("IP地址："), m_processorIpFrame));
    m_processorIp = lineEdit("lineEdit_R6Ip", m_processorIpFrame, 260);
    m_processorIp->setPlaceholderText(tr("格式: R6的IP地址：端口"));
    rowOf(m_processorIpFrame)->addWidget(m_processorIp);
    rowOf(m_processorIpFrame)->addStretch();
    linkRows->addWidget(m_processorIpFrame);
    m_comFrame = rowFrame("frame_R6Com", m_processorFrame);
    rowOf(m_comFrame)->addWidget(rowLabel(tr("COM："), m_comFrame));
    m_com = comboBox("comboBox_com", m_comFrame, 160);
    rowOf(m_comFrame)->addWidget(m_com);
    rowOf(m_comFrame)->addWidget(new QLabel(tr("波特率："), m_comFrame));
    m_baud = comboBox("comboBox_baud", m_comFrame, 100);
    // The index in this list is the stored baud setting. Inserting or reordering rates would give
    // existing settings another meaning.
    m_baud->addItems({QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                      QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                      QStringLiteral("115200")});
    rowOf(m_comFrame)->addWidget(m_baud);
    rowOf(m_comFrame)->addStretch();
    linkRows->addWidget(m_comFrame);
    processorRows->addWidget(m_processorFrame);
    outer->addWidget(processor);
    outer->addStretch();
}

void VGlobalConnectSetting::showSecret(bool shown)
{
    // The echo mode changes only what is drawn; text() returns the secret itself either way, so
    // saving does not depend on this button.
    m_secret->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    m_showSecret->setText(shown ? tr("隐藏") : tr("显示"));
}

void VGlobalConnectSetting::applyRole(int role)
{
    switch (role) {
    case OstrevaneRole_Master:
        m_syncFrame->hide();
        m_masterFrame->show();
        break;
    case OstrevaneRole_Backup:
        m_syncFrame->hide();
        m_masterFrame->hide();
        break;
    case OstrevaneRole_Slave:
        m_syncFrame->show();
        m_masterFrame->hide();
        break;
    // An unknown role changes nothing. When the constructor passes one, the visibility is still
    // what the earlier steps left behind.
    default:
        break;
    }
}

void VGlobalConnectSetting::applyLinkMode()
{
    // The COM row follows the network button and the other two rows follow the COM button. With
    // network checked, the COM row goes off and adapter and address go on. One switch toggles both
    // buttons, so this can run twice, which does no harm because it only reads the current state.
    m_comFrame->setEnabled(!m_networkLink->isChecked());
    const bool network = !m_comLink->isChecked();
    m_adapterFrame->setEnabled(network);
    m_processorIpFrame->setEnabled(network);
}

void VGlobalConnectSetting::currentIndexChanged(int index)
{
    // A box without a selection reports -1. Its item data would read as 0 and be taken for a role.
    if (index >= 0)
        applyRole(m_mode->itemData(index).toInt());
}

void VGlobalConnectSetting::onSlaveChange(bool on)
{
    // The enabled state counts beyond the look: saveSettings skips the address while this field is
    // disabled. Hiding the master's rows does not disable them, so an address edited before a
    // change of role is still entered.
    m_backupIp->setEnabled(on);
    m_find->setEnabled(on);
}

void VGlobalConnectSetting::onPrePlanChange(bool on)
{
    m_slaves->setEnabled(on);
}

// No control depends on this box; its state is read in saveSettings.
void VGlobalConnectSetting::onCloudChange(bool) {}

void VGlobalConnectSetting::onFindClicked()
{
    auto* finder = new VFindLanDevices(m_discovery);
    VFrameDialog frame(tr("发现设备"), finder, VFrameDialog::Ok | VFrameDialog::Cancel, this, false);
    if (frame.exec() != VFrameDialog::Ok)
        return;
    // Read while the dialog object is still in scope, since the finder is its content. The address
    // only goes into the field; it is stored through saveSettings like a typed one.
    const QString ip = finder->currentDeviceIp();
    if (!ip.isEmpty())
        m_backupIp->setText(ip);
}

void VGlobalConnectSetting::onFindCustomDevice()
{
    // The page stores the chosen devices and announces them itself on Ok.
    VFrameDialog frame(tr("从端管理"), new VCustomDeviceWidget(m_discovery), VFrameDialog::Ok | VFrameDialog::Cancel,
                       nullptr, false);
    frame.exec();
}

// Only adds entries to the map and writes nothing to the store. Entries the caller already has
// stay, unless a changed setting uses the same key. Comparison is with the store as it is at this
// moment, not as it was when the page opened, apart from the three boxes with a remembered index.
void VGlobalConnectSetting::saveSettings(QVariantMap& changes)
{
    // An emptied name or password keeps the stored one.
    if (!m_name->text().isEmpty())
        enterIfChanged(changes, QStringLiteral("OstrevaneName"), m_name->text());
    // An empty text matches the pattern, so hasAcceptableInput alone would let an emptied field
    // through; the first test is what keeps the stored password.
    if (!m_password->text().isEmpty() && m_password->hasAcceptableInput())
        enterIfChanged(changes, QStringLiteral("OstrevanePassword"), m_password->text());
    // The link secret likewise: it stays on this machine (no peer is sent it).
    if (!m_secret->text().isEmpty() && m_secret->hasAcceptableInput())
        enterIfChanged(changes, QStringLiteral("LanLinkSecret"), m_secret->text());

    // The backup's address: only a whole address is stored, and only then is
    // the name that discovery knows for it stored too.
    if (m_backupIp->isEnabled() && m_backupIp->hasAcceptableInput() &&
        m_backupIp->text() != settings()->getString(QStringLiteral("OstrevaneServerIp"))) {
        const QString address = m_backupIp->text();
        changes.insert(QStringLiteral("OstrevaneServerIp"), address);
        // Looked up only when the address changes. An address discovery has no name for gets the
        // "unknown" text, so the name of the previous device does not stay beside the new address.
        QString name = lanDiscovery(m_discovery)->deviceNameByIp(address);
        if (name.isEmpty())
            name = tr("未知名称");
        enterIfChanged(changes, QStringLiteral("OstrevaneServerName"), name);
    }

    // A role the box does not offer shows as its first entry: the stored role
    // is kept unless the operator picks another entry than the one shown.
    if (m_mode->currentIndex() >= 0 && m_mode->currentIndex() != m_shownMode)
        enterIfChanged(changes, QStringLiteral("OstrevaneDeviceRole"), m_mode->currentData().toInt());

    // These are compared whatever role is selected. Controls in hidden rows still hold their
    // loaded state and normally add nothing, but a box ticked before switching the role is entered
    // too.
    enterIfChanged(changes, QStringLiteral("SlaveControlEnable"), m_backupBox->isChecked());
    enterIfChanged(changes, QStringLiteral("CouldControlEnable"), m_cloudBox->isChecked());
    enterIfChanged(changes, QStringLiteral("PrePlanLinkAgeEnable"), m_linkageBox->isChecked());
    enterIfChanged(changes, QStringLiteral("PrePlanSysnMode"), m_sync->currentIndex());
    enterIfChanged(changes, QStringLiteral("enableQuvMode"), m_quvBox->isChecked());
    // Reduced to 1 or 0, the same two cases the constructor tells apart.
    enterIfChanged(changes, QStringLiteral("N2ConnectModeWithR6"), m_comLink->isChecked() ? 1 : 0);

    // The adapter and the port as chosen at opening stand for the stored
    // ones (which may be absent now): written only when the operator chose
    // another.
    const QString adapter = m_adapter->currentData().toString();
    if (m_adapter->currentIndex() != m_shownAdapter && !adapter.isEmpty())
        enterIfChanged(changes, QStringLiteral("N2AdapterMacAddressWithR6"), adapter);
    // An emptied or unfinished address is passed over without a message, and the stored one stays.
    if (!m_processorIp->text().isEmpty() && m_processorIp->hasAcceptableInput())
        enterIfChanged(changes, QStringLiteral("R6OfIpAddressSplitPort"), m_processorIp->text());
    // Indexes are compared, not texts: choosing another port and then returning to the entry first
    // shown writes nothing.
    if (m_com->currentIndex() != m_shownCom && !m_com->currentText().isEmpty())
        enterIfChanged(changes, QStringLiteral("N2COMNameWithR6"), m_com->currentText());
    // -1 means the stored index was outside the list and no rate has been chosen since, so the
    // stored value is kept.
    if (m_baud->currentIndex() >= 0)
        enterIfChanged(changes, QStringLiteral("N2BaudRateWithR6"), m_baud->currentIndex());
}
