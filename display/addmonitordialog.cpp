/*
 * Collects the name, graphics output and pixel size of a new display port and writes them into the
 * caller's record. The constructor builds the widgets and then fills the output list; setData
 * stores the editor and takes its port names; getParam reads the fields back. Row 0 of the list
 * means no output and row n stands for display n - 1, a mapping shared by filling the list,
 * following the selection and getParam. Names are checked when editing ends, with help from two
 * functions that the editor's code plugs into editorServices().
 */
#include "display/addmonitordialog.h"

#include "core/hookledger.h"
#include "display/desktopdetector.h"
#include "display/monitorinfo.h"
#include "display/monitormanager.h"
#include "ui/tipdlg.h"
#include "ui/uilib/orderlist.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxNameLength = 15;
constexpr int kRowHeight = 30;
constexpr int kLeftLabelWidth = 60;

// Says once per missing step that the editor does not provide it.
void noteUnset(const char* what)
{
    // The set lives as long as the program and is keyed by the text, so a missing function is
    // logged once however many pages are opened.
    static QSet<QByteArray> noted;
    if (noted.contains(what))
        return;
    noted.insert(what);
    qWarning() << "VAddMonitorDialog: the display mapping editor does not provide" << what;
}

int fieldValue(const QLineEdit* edit)
{
    // Text that is not a whole decimal number, an empty field for example, counts as 0.
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    return ok ? value : 0;
}

// Six significant digits without trailing zeros: 1920.0 becomes "1920".
QString sizeText(float value) { return QString::number(double(value), 'g', 6); }

}  // namespace

VAddMonitorEditorServices& VAddMonitorDialog::editorServices()
{
    // One table for all pages, made on first use and returned by reference so that the editor's
    // code can fill it in.
    static VAddMonitorEditorServices services;
    return services;
}

VAddMonitorDialog::VAddMonitorDialog(const QString& name, int maxWidth, int maxHeight) : VDialogContentBase(nullptr)
{
    // buildPage has to come first: filling the list selects a row, and the slot connected to that
    // writes into the size fields.
    buildPage(name, maxWidth, maxHeight);
    fillOutputList();
}

void VAddMonitorDialog::buildPage(const QString& name, int maxWidth, int maxHeight)
{
    m_nameLabel = new QLabel(tr("名称："), this);
    m_widthLabel = new QLabel(tr("W"), this);
    m_heightLabel = new QLabel(tr("H"), this);
    m_outputLabel = new QLabel(tr("显卡输出："), this);
    m_sizeLabel = new QLabel(tr("显示尺寸："), this);
    m_nameEdit = new QLineEdit(this);
    m_heightEdit = new QLineEdit(this);
    m_widthEdit = new QLineEdit(this);

    setStyleSheet(QStringLiteral("QLineEdit { background: #181B26; }"));

    // A line edit does not own its validator, so each validator is made a child of its field and
    // is deleted with it.
    m_widthEdit->setValidator(new VUILIB::VIntValidator(0, maxWidth, m_widthEdit));
    m_heightEdit->setValidator(new VUILIB::VIntValidator(0, maxHeight, m_heightEdit));

    m_outputList = new QListWidget(this);
    m_outputList->setStyleSheet(QStringLiteral(
        "QListWidget{border:1px solid #3E4453; border-radius: 3px; outline:0px; }"
        "QListWidget::item:hover{ background:#162332; color: white; }"
        "QListWidget::item:selected{ background:#13324F; color: white; }"
        "QListWidget::item:selected:!active{ background:#13324F; color: white; }"));
    connect(m_outputList, &QListWidget::currentRowChanged, this, &VAddMonitorDialog::onCurrentRowChanged);

    // The context ends the connection together with the page.
    connect(VDesktopDetector::instance(), &VDesktopDetector::screenCountChanged, this,
            &VAddMonitorDialog::fillOutputList);
    connect(m_nameEdit, &QLineEdit::editingFinished, this, &VAddMonitorDialog::onNameEditFinished);

    // The limit is set before the text, so a name passed in with 20 characters is cut to its first
    // 15.
    m_nameEdit->setMaxLength(kMaxNameLength);
    m_nameEdit->setText(name);
    m_nameEdit->setStyleSheet(QStringLiteral("padding-left: 6px;"));
    m_nameEdit->setToolTip(tr("显示口设备名称最多为15个字符"));

    m_widthEdit->setText(QString::number(std::min(maxWidth, 1920)));
    m_heightEdit->setText(QString::number(std::min(maxHeight, 1080)));
    m_widthEdit->setAlignment(Qt::AlignCenter);
    m_heightEdit->setAlignment(Qt::AlignCenter);
    m_widthEdit->setToolTip(tr("最大宽度为：%1").arg(maxWidth));
    m_heightEdit->setToolTip(tr("最大高度为：%1").arg(maxHeight));

    auto row = [](QBoxLayout* layout) {
        layout->setSpacing(20);
        layout->setContentsMargins(0, 0, 0, 0);
        return layout;
    };
    for (QLabel* label : {m_nameLabel, m_outputLabel, m_sizeLabel})
        label->setFixedWidth(kLeftLabelWidth);

    QBoxLayout* nameRow = row(new QHBoxLayout);
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(m_nameEdit);

    QBoxLayout* outputColumn = row(new QVBoxLayout);
    outputColumn->addWidget(m_outputLabel);
    // The stretch below the label keeps it level with the top of the list.
    outputColumn->addStretch();
    QBoxLayout* outputRow = row(new QHBoxLayout);
    outputRow->addLayout(outputColumn);
    outputRow->addWidget(m_outputList);

    QBoxLayout* sizeRow = row(new QHBoxLayout);
    sizeRow->addWidget(m_sizeLabel);
    sizeRow->addWidget(m_widthLabel);
    sizeRow->addWidget(m_widthEdit);
    sizeRow->addWidget(m_heightLabel);
    sizeRow->addWidget(m_heightEdit);

    QBoxLayout* outer = row(new QVBoxLayout(this));
    outer->addLayout(nameRow);
    outer->addLayout(outputRow);
    outer->addLayout(sizeRow);

    resize(450, 205);
}

void VAddMonitorDialog::setData(void* record)
{
    m_editor = static_cast<VMonitorEditWidget*>(record);
    if (const auto& names = editorServices().getAllDeviceNameList) {
        // This is a snapshot: onNameEditFinished compares against the names as they were at this
        // call.
        m_names = names(m_editor);
        return;
    }
    noteUnset("its display-port names");
    m_names.clear();
}

void VAddMonitorDialog::getParam(void* record)
{
    auto* info = static_cast<st_MonitorInfoStru*>(record);
    if (!info)
        return;
    info->name = m_nameEdit->text();
    info->height = float(fieldValue(m_heightEdit));
    info->width = float(fieldValue(m_widthEdit));
    // Row 0, no output, becomes -1, the value fillOutputList reads as unbound; row 1, the first
    // display, becomes 0.
    info->iBindPort = m_outputList->currentRow() - 1;
}

void VAddMonitorDialog::fillOutputList()
{
    // Clearing reports row -1 to onCurrentRowChanged, which ignores it.
    m_outputList->clear();
    const VMonitorItemList& displays = VMonitorManager::instance()->getRealMonitorList();

    auto* none = new QListWidgetItem(tr("无"));
    none->setSizeHint(QSize(m_outputList->width(), kRowHeight));
    m_outputList->addItem(none);
    // A refill after a change of the display count also passes here, so the selection returns to
    // no output and the slot sets the size to 1920 by 1080.
    m_outputList->setCurrentRow(0);

    for (int i = 0; i < displays.size(); ++i) {
        const st_MonitorInfoStru& info = displays.at(i)->getInfo();
        QStringList parts;
        // Numbers shown to the user start at 1. A bound first display of 1920 by 1080 reads
        // "1,1920*1080-已绑定,主屏,不推荐".
        parts << QString::number(i + 1);
        QString size = sizeText(info.width) + QLatin1Char('*') + sizeText(info.height);
        if (info.iBindPort != -1)
            size += QStringLiteral("-已绑定");
        parts << size;
        if (i == 0)
            parts << tr("主屏,不推荐");
        auto* item = new QListWidgetItem(parts.join(QLatin1Char(',')));
        item->setSizeHint(QSize(m_outputList->width(), kRowHeight));
        m_outputList->addItem(item);
    }
}

void VAddMonitorDialog::onCurrentRowChanged(int row)
{
    if (row == 0) {
        m_widthEdit->setText(QStringLiteral("1920"));
        m_heightEdit->setText(QStringLiteral("1080"));
        return;
    }
    if (row < 1)
        return;
    const VMonitorItemList& displays = VMonitorManager::instance()->getRealMonitorList();
    // Rows are made from an earlier state of the display list, so the index is checked against the
    // present one; row 3 needs at least three displays.
    if (row - 1 >= displays.size())
        return;
    const st_MonitorInfoStru& info = displays.at(row - 1)->getInfo();
    m_widthEdit->setText(sizeText(info.width));
    m_heightEdit->setText(sizeText(info.height));
}

QString VAddMonitorDialog::uniqueNameFromEditor() const
{
    // Without the function the field's own text comes back, so the name stays as it was typed.
    if (const auto& unique = editorServices().getUniqueMonitorName)
        return unique(m_editor);
    noteUnset("its next unique display-port name");
    return m_nameEdit->text();
}

void VAddMonitorDialog::onNameEditFinished()
{
    // The warning box takes the focus from the field, which finishes its
    // editing once more; that second round must not warn again.
    if (m_checkingName)
        return;
    const QString text = m_nameEdit->text();
    QString title;
    QString message;
    // The comparison is exact and case-sensitive: "Out1" and "out1" count as different names.
    if (text.isEmpty()) {
        title = tr("显示口名称为空");
        message = tr("显示口名称为空,系统已分配默认名称");
    } else if (m_names.contains(text)) {
        title = tr("显示口名称重名");
        message = tr("显示口名称重名,系统已分配默认名称");
    } else {
        return;
    }
    m_checkingName = true;
    VTipDlg::warning(this, title, message, VFrameDialog::Ok);
    m_nameEdit->setText(uniqueNameFromEditor());
    m_checkingName = false;
}


// The hooks above, in the hook ledger.
namespace {

// decltype(auto) keeps the reference that editorServices() returns; with plain auto the ledger
// would be given a copy of the table instead of the one the page uses.
const VHookGroup kDisplayAddMonitorEditorHooks(
    "display.addMonitorEditor",
    []() -> decltype(auto) { return VAddMonitorDialog::editorServices(); },
    OST_HOOK(VAddMonitorEditorServices, getAllDeviceNameList),
    OST_HOOK(VAddMonitorEditorServices, getUniqueMonitorName));

}  // namespace
