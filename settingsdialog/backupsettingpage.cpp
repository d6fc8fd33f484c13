/*
 * Builds the backup page, fills it once from the settings store and reports what differs on Ok.
 * The constructor loads the three values before connecting any signal; after that the check box
 * drives which controls are enabled, and focus in the interval field silences the buttons. A newly
 * chosen folder passes folderProblem before it reaches the path field. Nothing is written to the
 * store here: getParam compares the controls with it and enters the differences in the caller's
 * map, the interval in every case.
 */
#include "settingsdialog/backupsettingpage.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "settingsdialog/settingspagelook.h"
#include "platform/filemanager.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Each key serves both to read the store and to name the entry in the change map, so both uses
// must keep the same spelling.
const QString kAutoBackup = QStringLiteral("AutoBackup");
const QString kInterval = QStringLiteral("AutoBackupInterval");
const QString kPath = QStringLiteral("AutoBackupPath");
constexpr int kDefaultInterval = 5;
const char kButtonImage[] = ":/dialog/Resources/dialog/btn_dlianjie_dis_nor_hot_pre.png";

VUILIB::VToolButton* textButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setFixedSize(80, 24);
    button->setTextImage(QImage(QString::fromLatin1(kButtonImage)), {}, {});
    return button;
}

// A message holding a folder name, for the message box's label, which would
// take a name that looks like markup for markup.
QString asLabelText(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace

VBackupSetting::VBackupSetting(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VBackupSetting"));
    resize(715, 158);
    QGroupBox* group = SettingsPageLook::pageGroup(tr("自动备份"), this);
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(20, 14, 20, 14);
    rows->setSpacing(12);

    m_enable = SettingsPageLook::checkBox(tr("启动自动备份"), group);
    m_enable->setObjectName(QStringLiteral("checkBox"));
    auto* enableRow = new QHBoxLayout;
    enableRow->addWidget(m_enable);
    enableRow->addStretch();
    rows->addLayout(enableRow);

    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(tr("备份间隔"), group));
    m_interval = new VLineEdit(group);
    m_interval->setObjectName(QStringLiteral("lineEdit_3"));
    m_interval->setFixedWidth(88);
    m_interval->setAlignment(Qt::AlignCenter);
    // The validator limits typing only; a stored value set with setText is shown even outside 0 to
    // 99. It belongs to the field and goes with it.
    m_interval->setValidator(new QIntValidator(0, 99, m_interval));
    intervalRow->addWidget(m_interval);
    intervalRow->addWidget(new QLabel(tr("分钟"), group));
    intervalRow->addStretch();
    rows->addLayout(intervalRow);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(tr("备份路径"), group));
    m_path = new QLineEdit(group);
    m_path->setObjectName(QStringLiteral("lineEdit_2"));
    m_path->setFixedWidth(360);
    m_path->setReadOnly(true);
    pathRow->addWidget(m_path);
    m_choose = textButton(tr("选择路径"), "btn_view", group);
    pathRow->addWidget(m_choose);
    m_open = textButton(tr("打开"), "btn_open", group);
    pathRow->addWidget(m_open);
    pathRow->addStretch();
    rows->addLayout(pathRow);

    VConfiger* settings = VConfiger::instance();
    m_enable->setChecked(settings->getBool(kAutoBackup));
    m_interval->setText(settings->getString(kInterval));
    m_path->setText(settings->getString(kPath));
    // A path wider than the field shows its beginning, not its end.
    m_path->setCursorPosition(0);
    // Called by hand because the toggled signal is not connected yet: without it a page opened
    // with backup off would leave the controls enabled.
    updateEnabled();

    connect(m_enable, &QAbstractButton::toggled, this, &VBackupSetting::updateEnabled);
    // textEdited reports only the user's edits, so the clear() inside the slot does not call the
    // slot again.
    connect(m_interval, &QLineEdit::textEdited, this, &VBackupSetting::onIntervalEdited);
    // While the interval is being typed the buttons stay silent, so that a
    // click on them cannot interrupt the edit with a folder dialog.
    connect(m_interval, &VLineEdit::focusIn, this, [this] { setButtonsBlocked(true); });
    connect(m_interval, &VLineEdit::focusOut, this, [this] { setButtonsBlocked(false); });
    connect(m_choose, &QAbstractButton::clicked, this, &VBackupSetting::onChoosePath);
    connect(m_open, &QAbstractButton::clicked, this, &VBackupSetting::onOpenFolder);
}

void VBackupSetting::updateEnabled()
{
    const bool on = m_enable->isChecked();
    m_interval->setEnabled(on);
    m_path->setEnabled(on);
    m_choose->setEnabled(on);
    m_open->setEnabled(on);
}

void VBackupSetting::setButtonsBlocked(bool blocked)
{
    // The buttons keep their look and still take clicks, but emit no signal at all until
    // unblocked, so every block needs its matching release on focusOut.
    m_choose->blockSignals(blocked);
    m_open->blockSignals(blocked);
}

void VBackupSetting::onIntervalEdited(const QString& text)
{
    // toInt gives 0 for empty or unreadable text, so a first "0" vanishes at once: typing 0 and
    // then 5 leaves "5". A pasted "05" counts as 5 and stays.
    if (text.toInt() <= 0)
        m_interval->clear();
}

QString VBackupSetting::folderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    // The checks run from general to particular, so the first failure names the real cause: a path
    // to a plain file passes this one and fails the next. A link whose target is gone counts as
    // not existing.
    if (folder.isEmpty() || !info.exists())
        return tr("文件夹不存在");
    if (!info.isDir())
        return tr("所选路径不是文件夹");
    if (!folderTakesFiles(folder))
        return tr("文件夹不可写入");
    return QString();
}

void VBackupSetting::onChoosePath()
{
    const QString start = VConfiger::instance()->getString(QStringLiteral("LastOpenDir"));
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("选择文件夹"), start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty string; the path shown stays.
    if (chosen.isEmpty())
        return;
    // The backups are moved there on Ok: a folder that cannot take them is
    // refused now, while the operator can still choose another.
    const QString problem = folderProblem(chosen);
    if (!problem.isEmpty()) {
        // Both values go into one arg() call, which replaces the markers in a single pass: a
        // folder named "a%2" keeps its name, where chained calls would put the problem text into
        // it.
        VTipDlg::warning(window(), tr("选择文件夹"), asLabelText(tr("%1：%2").arg(chosen, problem)),
                         VFrameDialog::Ok);
        return;
    }
    // Only the field changes here; the new path reaches the change map in getParam.
    m_path->setText(chosen);
    m_path->setCursorPosition(0);
}

void VBackupSetting::onOpenFolder()
{
    // Opens the folder shown, which may be a choice not yet confirmed with Ok.
    const QString folder = m_path->text();
    if (OstPlatform::openFolder(folder))
        return;
    qWarning().noquote() << "VBackupSetting: the backup folder" << folder << "could not be opened";
    VTipDlg::warning(window(), tr("打开"), asLabelText(tr("无法打开文件夹 %1").arg(folder)), VFrameDialog::Ok);
}

void VBackupSetting::getParam(void* record)
{
    if (!record)
        return;
    // The cast is unchecked: the caller must pass a QVariantMap and nothing else behind the void
    // pointer.
    auto& changes = *static_cast<QVariantMap*>(record);
    VConfiger* settings = VConfiger::instance();
    const bool on = m_enable->isChecked();
    if (on != settings->getBool(kAutoBackup))
        changes.insert(kAutoBackup, on);
    // The interval is always entered: every Ok restarts the backup countdown.
    // An empty field (or 0, from a stored 0) gives the default: a backup
    // every 0 minutes would never stop.
    const int typed = m_interval->text().toInt();
    // "12" enters 12; an empty field reads as 0 and enters 5.
    changes.insert(kInterval, typed > 0 ? typed : kDefaultInterval);
    const QString path = m_path->text();
    // Plain text comparison, made whether or not backup is switched on, so a path chosen before
    // the box was unticked is still reported.
    if (path != settings->getString(kPath))
        changes.insert(kPath, path);
}
