#pragma once
// The scheduled-task window: a table of every task with buttons to edit, add,
// delete and delete all, and the check box that switches the automatic
// checks on and off. Every change goes to the scheduler at once; the table
// model keeps its own copy of the list, in step with the scheduler's by
// position.

#include "shell/scheduler/scheduledtask.h"
#include "ui/dialogcontentbase.h"

#include <QAbstractTableModel>
#include <QList>

class QCheckBox;
class QPushButton;
class QTableView;
class VScheduledManager;

class VTaskItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit VTaskItemModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Each changes the copy and resets the model; rows outside it are ignored.
    void appendTask(const st_ScheduledTaskStru& task);
    void replaceTask(int row, const st_ScheduledTaskStru& task);
    void removeTask(int row);
    void clear();
    st_ScheduledTaskStru task(int row) const { return m_tasks.value(row); }

private:
    QList<st_ScheduledTaskStru> m_tasks;
};

class VScheduledTaskWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    // Shows and edits the tasks of manager (the program's one when null).
    explicit VScheduledTaskWidget(VScheduledManager* manager = nullptr, QWidget* parent = nullptr);

    QTableView* tableView() const { return m_tableView; }
    VTaskItemModel* model() const { return m_model; }
    QCheckBox* checkBox() const { return m_checkBox; }

signals:
    void onClickStart(int state);

public slots:
    void onStart(int state);
    void onAdd();
    void onModify();
    void onDelete();
    void onDeleteAll();
    void onClose();

private:
    void buildLayout();

    VScheduledManager* m_manager;
    QTableView* m_tableView = nullptr;
    VTaskItemModel* m_model = nullptr;
    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_exit = nullptr;
};
