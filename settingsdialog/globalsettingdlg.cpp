/*
 * Puts the settings pages behind a list of titles and gathers their changes into one map. The list
 * row doubles as the index in the page stack, so a selection in the list, by mouse or through
 * setCurrentPage, reaches the stack in onSelectPageChanged. All pages are built together with the
 * dialog and live as long as it does, so edits on one page survive switching to another. getParam
 * then asks every page in turn, whether or not it was opened.
 */
#include "settingsdialog/globalsettingdlg.h"

#include "settingsdialog/backupsettingpage.h"
#include "settingsdialog/comsettingpage.h"
#include "settingsdialog/connectsettingpage.h"
#include "settingsdialog/decodesettingpage.h"
#include "settingsdialog/generalsettingpage.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {

// The last rule keeps the selected row in the same colours while the window is not active.
const char kListStyle[] =
    "QListWidget{border:none;outline:none;background:transparent;}"
    "QListWidget::item{height:30px;}"
    "QListWidget::item:hover{background-color:#2D4462;}"
    "QListWidget::item:selected{background-color:#223D5D;}"
    "QListWidget::item:selected:!active{background-color:#223D5D;color:white;}";

}  // namespace

VGlobalSettingTitle::VGlobalSettingTitle(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setIndent(14);
    column->addWidget(m_label);
}

void VGlobalSettingTitle::setTitle(const QString& title)
{
    m_label->setText(title);
}

QString VGlobalSettingTitle::title() const
{
    return m_label->text();
}

VGlobalSettingNewDlg::VGlobalSettingNewDlg(QWidget* parent) : VDialogContentBase(parent)
{
    resize(sizeHint());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("frameLeft"));
    left->setFixedWidth(160);
    // The selector names the frame, so the border is not inherited by the list and labels inside
    // it.
    left->setStyleSheet(QStringLiteral("QFrame#frameLeft{border:1px solid #666666;}"));
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(1, 1, 1, 1);
    m_list = new QListWidget(left);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setAutoScroll(true);
    m_list->setAutoScrollMargin(16);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setStyleSheet(QString::fromLatin1(kListStyle));
    leftColumn->addWidget(m_list);
    row->addWidget(left);

    m_stack = new QStackedWidget(this);
    row->addWidget(m_stack, 1);

    // The titles must stand in the order of the row constants, since the list position of a title
    // decides which page of the stack it opens.
    const QString titles[RowCount] = {tr("常规设置"), tr("编/解码"), tr("连接设置"), tr("自动备份"), tr("COM设置")};
    for (const QString& text : titles) {
        auto* item = new QListWidgetItem(m_list);
        auto* title = new VGlobalSettingTitle(m_list);
        title->setTitle(text);
        // Transparent, so that the hover and selection colours drawn by the list stay visible
        // behind the title.
        title->setStyleSheet(QStringLiteral("background-color:transparent;border-color:transparent;"));
        item->setSizeHint(title->sizeHint());
        m_list->setItemWidget(item, title);
    }

    // The pages are inserted in ascending row order. An insertion beyond the end of the stack
    // would simply append, and a page could then end up at an index other than its row.
    m_general = new VGlobalSetGeneralSetPage(m_stack);
    m_stack->insertWidget(GeneralRow, m_general);
    m_decode = new VGlobalSetDecodeSet(m_stack);
    m_stack->insertWidget(DecodeRow, m_decode);
    m_connect = new VGlobalConnectSetting(m_stack);
    m_stack->insertWidget(ConnectRow, m_connect);
    m_backup = new VBackupSetting(m_stack);
    m_stack->insertWidget(BackupRow, m_backup);
    m_com = new VGlobalSetComSet(m_stack);
    m_stack->insertWidget(ComRow, m_com);

    m_stack->setCurrentIndex(GeneralRow);
    m_list->setCurrentRow(GeneralRow);
    // Connected only now, so the first selection runs no slot.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &VGlobalSettingNewDlg::onSelectPageChanged);
}

// Rows outside the list are ignored. A valid row goes through the list, whose selection signal
// then switches the stack, so the two stay in step.
void VGlobalSettingNewDlg::setCurrentPage(int row)
{
    if (row < 0 || row >= RowCount)
        return;
    m_list->setCurrentRow(row);
}

void VGlobalSettingNewDlg::onSelectPageChanged()
{
    const int row = m_list->currentRow();
    // Selecting again keeps exactly one row selected in the extended mode.
    m_list->setCurrentRow(row);
    m_stack->setCurrentIndex(row);
    // Runs on every page change, not only when the COM page is entered or left.
    m_com->clearConflicts();
}

// The record must point to a QVariantMap, as the cast cannot check it. With null nothing is
// collected, and the COM page is not asked to save either. That page takes no map, unlike the
// other four, which add their entries to the caller's.
void VGlobalSettingNewDlg::getParam(void* record)
{
    auto* changes = static_cast<QVariantMap*>(record);
    if (!changes)
        return;
    m_general->saveSettings(*changes);
    m_decode->saveSettings(*changes);
    m_backup->getParam(changes);
    m_connect->saveSettings(*changes);
    m_com->saveSettings();
}
