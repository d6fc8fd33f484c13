/*
 * Builds two small forms and turns their fields into a NameDialogResult. The project page starts
 * with a name made from the current time and a folder remembered from the last pick or, failing
 * that, the desktop. Its onOk refuses blank fields, and getParam then joins folder, name and
 * extension into one path. The two run independently: getParam does no checking, so a caller that
 * skips onOk gets whatever the fields hold. The program page has just a name field and hands it on
 * trimmed.
 */
#include "dialogs/namedialogs.h"

#include "core/configer.h"
#include "ui/tipdlg.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString kProjectSuffix = QStringLiteral(".orv");
const QString kRegistryFolder = QStringLiteral("ProjectPath");
// The characters a file name may not hold.
const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
// One limit for the validator and for the maximum length of both name fields, so the pattern and
// the fields cannot drift apart.
constexpr int kNameLength = 32;

QLineEdit* whiteEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setStyleSheet(QStringLiteral("color:white;"));
    return edit;
}

}  // namespace

// The pattern matches exactly 32 permitted characters. "abc" is therefore a partial match and may
// stay, "a/b" can never match and is refused. A name shorter than 32 never counts as acceptable,
// so hasAcceptableInput stays false for it and QLineEdit sends no returnPressed or editingFinished
// on Enter; code using this validator must not wait for them.
QValidator* newFileNameValidator(QObject* parent)
{
    // Shorter input stands as intermediate, so the pattern refuses only the
    // forbidden characters and what would pass the length while typing.
    const QRegularExpression pattern(
        QStringLiteral("^[^%1]{%2}$").arg(QRegularExpression::escape(kForbidden)).arg(kNameLength));
    return new QRegularExpressionValidator(pattern, parent);
}

// ---- the new-project page ----------------------------------------------------------------

VProjectNameDialog::VProjectNameDialog()
{
    setObjectName(QStringLiteral("VProjectNameDialog"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(15);
    column->setContentsMargins(0, 0, 0, 0);

    auto* first = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("工程名称:"), this);
    nameLabel->setObjectName(QStringLiteral("label_ProjectName"));
    m_name = whiteEdit("lineEdit_ProjectName", this);
    m_name->setFixedWidth(200);
    m_name->setMaxLength(kNameLength);
    first->addWidget(nameLabel);
    first->addWidget(m_name);
    first->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    auto* folderLabel = new QLabel(tr("存储路径:"), this);
    folderLabel->setObjectName(QStringLiteral("label_ProjectPath"));
    m_folder = whiteEdit("lineEdit_ProjectPath", this);
    m_folder->setFixedWidth(200);
    m_choose = new QPushButton(tr("选择路径"), this);
    m_choose->setObjectName(QStringLiteral("pushButton_SelectPath"));
    // Wide enough for its text in the program's font, padding included.
    m_choose->setFixedWidth(qMax(60, m_choose->fontMetrics().horizontalAdvance(m_choose->text()) + 28));
    // Enter in a field confirms the dialog; it must not open the chooser.
    m_choose->setAutoDefault(false);
    second->addWidget(folderLabel);
    second->addWidget(m_folder);
    second->addWidget(m_choose);
    second->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(second);
    resize(334, 101);

    const QDateTime now = QDateTime::currentDateTime();
    // The time is written with hyphens because a colon is among the forbidden characters. The
    // untranslated text has 3 + 10 + 1 + 8 = 22 characters, within the limit of 32.
    m_name->setText(tr("工程-") + now.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-')
                    + now.toString(QStringLiteral("hh-mm-ss")));
    // setValidator takes no ownership; making the field the parent frees the validator together
    // with it.
    m_name->setValidator(newFileNameValidator(m_name));
    m_name->setToolTip(tr("文件名称不能包含特殊字符") + kForbidden);

    QString folder = readRegistryValue(kRegistryFolder, QVariant()).toString();
    // An invalid QVariant converts to a null string, which selects the desktop. An empty string
    // that is not null would be kept as the folder.
    if (folder.isNull())
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    m_currentFolder = QDir::toNativeSeparators(folder);
    m_folder->setText(m_currentFolder);
    // With the cursor at the start, a path too long for the field shows its beginning instead of
    // its end.
    m_folder->setCursorPosition(0);

    connect(m_choose, &QPushButton::clicked, this, &VProjectNameDialog::openPath);
}

// " demo " gives "demo.orv". The substitute name matters to callers that ask without onOk, which
// refuses a blank name.
QString VProjectNameDialog::fileName() const
{
    QString name = m_name->text().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Vprogram");
    return (name + kProjectSuffix).trimmed();
}

void VProjectNameDialog::openPath()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr(" 请选择文件夹"), m_currentFolder,
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled chooser returns an empty string; field, start folder and stored value then stay
    // as they were.
    if (chosen.isEmpty())
        return;
    m_currentFolder = QDir::toNativeSeparators(chosen);
    m_folder->setText(m_currentFolder);
    m_folder->setCursorPosition(0);
    // Only a picked folder is stored, in the form the chooser returned it; the constructor
    // converts the separators when it reads the value back. A folder typed into the field is not
    // remembered and does not move the chooser's start.
    writeRegistryValue(kRegistryFolder, chosen);
}

// The record must point to a NameDialogResult. On Windows the folder "D:\work" and the name "demo"
// give "D:\work\demo.orv", while "D:\" gives "D:\demo.orv".
void VProjectNameDialog::getParam(void* record)
{
    if (!record)
        return;
    auto* out = static_cast<NameDialogResult*>(record);
    out->folder = m_folder->text();
    out->name = fileName();
    // A folder that already ends in a separator gets no second one.
    const QString separator = QDir::separator();
    out->filePath = out->folder.endsWith(separator) ? out->folder + out->name
                                                    : out->folder + separator + out->name;
}

// The name is checked before the folder, so two blank fields bring one warning, about the name.
// Text of spaces alone counts as blank.
bool VProjectNameDialog::onOk()
{
    const QString title = tr("新建工程");
    if (m_name->text().trimmed().isEmpty()) {
        VTipDlg::warning(this, title, tr("工程名不能为空."), VFrameDialog::Ok);
        m_name->setFocus();
        return false;
    }
    if (m_folder->text().trimmed().isEmpty()) {
        VTipDlg::warning(this, title, tr("工程路径不能为空."), VFrameDialog::Ok);
        m_folder->setFocus();
        return false;
    }
    return true;
}

// ---- the program-name page ---------------------------------------------------------------

VProgramNameDialog::VProgramNameDialog()
{
    setObjectName(QStringLiteral("VProgramNameDialog"));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(6);
    row->setContentsMargins(11, 11, 11, 11);
    auto* label = new QLabel(tr("节目名称："), this);
    label->setObjectName(QStringLiteral("label"));
    m_name = whiteEdit("lineEdit", this);
    // The length is the only limit on typing here; this field has no validator.
    m_name->setMaxLength(kNameLength);
    m_name->setText(tr("节目"));
    row->addWidget(label);
    row->addWidget(m_name);
    resize(267, 53);
}

void VProgramNameDialog::getParam(void* record)
{
    if (!record)
        return;
    // Only the name is written; folder and filePath keep what the caller's record held.
    static_cast<NameDialogResult*>(record)->name = m_name->text().trimmed();
}
