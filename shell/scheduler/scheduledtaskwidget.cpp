/*
 * Shows the scheduled tasks in a table and passes the operator's edits on to the manager. The
 * window fills its model once from the manager's list; after that each add, edit or delete is
 * applied to the model and then to the manager by the same row number. Nothing reads the manager's
 * list back, so an operation done on one side alone would make later row numbers point at
 * different tasks. The check box is merely relayed as a signal, and whoever opens the window must
 * connect it.
 */
#include "shell/scheduler/scheduledtaskwidget.h"

#include "core/configer.h"
#include "shell/scheduler/addtaskitemwidget.h"
#include "shell/scheduler/scheduledmanager.h"
#include "ui/framedialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

// ---- the table model -------------------------------------------------------------

VTaskItemModel::VTaskItemModel(QObject* parent) : QAbstractTableModel(parent) {}

int VTaskItemModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_tasks.size();
}

int VTaskItemModel::columnCount(const QModelIndex& parent) const
{
    // Must agree with the cases in data() and with the header array, which is indexed up to this
    // count.
    return parent.isValid() ? 0 : 6;
}

QVariant VTaskItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tasks.size())
        return {};
    // Answered before the column is looked at, so every cell of a valid row is centred.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const st_ScheduledTaskStru& task = m_tasks.at(index.row());
    switch (index.column()) {
    case 0:
        // The number comes from the row and is not stored, so the tasks below a deleted one are
        // renumbered by themselves.
        return QString::number(index.row() + 1);
    case 1:
        return task.contentText;
    case 2:
        return task.nameText;
    case 3:
        return task.timeText;
    case 4:
        // The stored start date can be filled even when the limit is off, so the flag and not the
        // text decides what is shown.
        return task.bHaveDateLimite ? task.startDateText : tr("无日期限制");
    case 5:
        return task.bHaveWeekLimite ? task.weekText : tr("无星期限制");
    default:
        return {};
    }
}

QVariant VTaskItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header gets no text from here; the first column carries the row numbers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const headers[] = {"序号", "指定内容", "节目名称", "执行时间", "有效日期", "有效星期"};
    if (section < 0 || section >= 6)
        return {};
    return tr(headers[section]);
}

void VTaskItemModel::appendTask(const st_ScheduledTaskStru& task)
{
    // A reset makes the view drop its current index and selection, so after any change the
    // operator has to pick a row again before Edit or Delete acts.
    beginResetModel();
    m_tasks.append(task);
    endResetModel();
}

void VTaskItemModel::replaceTask(int row, const st_ScheduledTaskStru& task)
{
    // Tested before the reset begins, so an ignored row leaves the view's selection alone.
    if (row < 0 || row >= m_tasks.size())
        return;
    beginResetModel();
    m_tasks[row] = task;
    endResetModel();
}

void VTaskItemModel::removeTask(int row)
{
    if (row < 0 || row >= m_tasks.size())
        return;
    beginResetModel();
    m_tasks.removeAt(row);
    endResetModel();
}

void VTaskItemModel::clear()
{
    beginResetModel();
    m_tasks.clear();
    endResetModel();
}

// ---- the window ------------------------------------------------------------------

namespace {

// The table in the program's dark look: light text on the dark base, rows
// alternating, the selection in the accent colour.
const char* const kTableStyle =
    "QTableView { color: rgb(238, 238, 238); gridline-color: rgb(58, 59, 64); background-color: rgb(35, 36, 40);"
    " alternate-background-color: rgb(42, 43, 48); selection-color: white;"
    " selection-background-color: rgb(38, 135, 254); border: 1px solid rgb(58, 59, 64); border-radius: 0px; padding: 0px; }"
    "QHeaderView::section { color: rgb(221, 221, 221); font: bold 10pt; background-color: rgb(51, 52, 58);"
    " border: 1px solid rgb(35, 36, 40); border-left-color: transparent; border-top-color: transparent;"
    " border-radius: 0px; min-height: 29px; }";

// Runs the task editor in its frame, filled from settings when given. False
// when the operator cancelled (also by the frame's close button); otherwise
// out holds what the editor shows.
bool runTaskEditor(QWidget* parent, const st_TaskSettingStru* settings, st_TaskSettingStru& out)
{
    auto* editor = new VAddTaskItemWidget;
    VFrameDialog frame(VScheduledTaskWidget::tr("定时指令"), editor, VFrameDialog::Ok | VFrameDialog::Cancel, parent);
    // The cast only satisfies the parameter type. The editor must not write through this pointer,
    // because onModify passes the settings of a const record.
    if (settings)
        frame.setContentData(const_cast<st_TaskSettingStru*>(settings));
    // Any result other than Cancel counts as acceptance.
    if (frame.exec() == VFrameDialog::Cancel)
        return false;
    // Reset first, so a field the editor leaves unset holds its default and not the caller's old
    // value.
    out = st_TaskSettingStru();
    // Read while the frame still exists; it is a local and goes when this function returns.
    frame.getContentData(&out);
    return true;
}

}  // namespace

VScheduledTaskWidget::VScheduledTaskWidget(VScheduledManager* manager, QWidget* parent)
    : VDialogContentBase(parent), m_manager(manager ? manager : VScheduledManager::instance())
{
    // Must come first: the model needs the table view as its parent, and the connections below
    // need the buttons.
    buildLayout();
    m_model = new VTaskItemModel(m_tableView);
    m_tableView->setModel(m_model);

    connect(m_edit, &QPushButton::clicked, this, &VScheduledTaskWidget::onModify);
    connect(m_add, &QPushButton::clicked, this, &VScheduledTaskWidget::onAdd);
    connect(m_delete, &QPushButton::clicked, this, &VScheduledTaskWidget::onDelete);
    connect(m_deleteAll, &QPushButton::clicked, this, &VScheduledTaskWidget::onDeleteAll);
    connect(m_exit, &QPushButton::clicked, this, &VScheduledTaskWidget::onClose);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &VScheduledTaskWidget::onStart);

    // The box is already connected, so ticking it emits onClickStart, but no caller can have
    // connected to that signal during construction. The saved value therefore changes just what
    // the box shows.
    if (readRegistryValue(QStringLiteral("autoStart"), 0).toInt() != 0)
        m_checkBox->setChecked(true);

    m_model->clear();
    // tasks() returns the list by value, so the rows shown are a snapshot; a preplan renamed while
    // the window is open keeps its old name here.
    for (const st_ScheduledTaskStru& task : m_manager->tasks())
        m_model->appendTask(task);
    m_tableView->setCurrentIndex(QModelIndex());
    // The window opens with the focus on the check box: a table that takes the
    // focus first would make its first row current.
    m_checkBox->setFocus();
}

void VScheduledTaskWidget::buildLayout()
{
    resize(653, 475);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);

    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setFrameShadow(QFrame::Plain);
    // One whole row at a time, which suits the handlers: they act on the current index alone.
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setTextElideMode(Qt::ElideMiddle);
    m_tableView->setStyleSheet(QLatin1String(kTableStyle));
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_tableView);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_checkBox = new QCheckBox(tr("启动定时指令表"), this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    row->addWidget(m_checkBox);
    // The expanding spacer keeps the check box at the left and pushes the buttons to the right.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Each call appends to the row, so the order of the calls below is the order on screen.
    auto button = [this, row](const char* name, const char* text) {
        auto* b = new QPushButton(tr(text), this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    m_edit = button("pushButton_Edit", "编辑");
    m_add = button("pushButton_Add", "添加");
    m_delete = button("pushButton_Delete", "删除");
    m_deleteAll = button("pushButton_DeleteAll", "删除所有");
    m_exit = button("pushButton_Exit", "退出");
    layout->addLayout(row);
}

void VScheduledTaskWidget::onStart(int state)
{
    emit onClickStart(state);
}

void VScheduledTaskWidget::onAdd()
{
    st_TaskSettingStru settings;
    // Cancelling returns before either list is touched.
    if (!runTaskEditor(this, nullptr, settings))
        return;
    st_ScheduledTaskStru task;
    task.setSetting(settings);
    m_model->appendTask(task);
    // Both lists append at the end, which keeps the row numbers equal. The manager may also start
    // its checking thread here.
    m_manager->addTask(task);
}

void VScheduledTaskWidget::onModify()
{
    const QModelIndex current = m_tableView->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    // A copy, so the editor's input stays valid while its modal loop runs.
    const st_ScheduledTaskStru old = m_model->task(row);
    st_TaskSettingStru settings;
    if (!runTaskEditor(this, &old.settings, settings))
        return;
    // Built afresh so that every text is derived from the new settings; nothing of the old record
    // is carried over.
    st_ScheduledTaskStru task;
    task.setSetting(settings);
    m_model->replaceTask(row, task);
    m_manager->modifyTask(task, row);
}

void VScheduledTaskWidget::onDelete()
{
    const QModelIndex current = m_tableView->currentIndex();
    if (!current.isValid())
        return;
    // Kept as a plain number because removing the task resets the model, after which the index is
    // no longer valid, and the manager still needs the position.
    const int row = current.row();
    m_model->removeTask(row);
    m_manager->removeTask(row);
}

void VScheduledTaskWidget::onDeleteAll()
{
    // Row 0 is removed as many times as there were rows: with three tasks i runs 3, 2, 1. An empty
    // table skips the loop.
    for (int i = m_model->rowCount(); i > 0; --i)
        m_model->removeTask(0);
    m_manager->clearTasks();
}

void VScheduledTaskWidget::onClose()
{
    // There is nothing to save or undo at this point, since each edit has already reached the
    // manager.
    done(1);
}
