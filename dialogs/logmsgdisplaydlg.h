#pragma once
// The operation-log viewer: a table of the operation log's in-memory records
// (time, text, level, module), narrowed by a level and a module filter; "清除"
// removes from the log the records the filters show. The page mirrors the log
// live: a row is added on every "record added" message (2301) and removed on
// every "record removed" message (2302), so the log's own trimming trims the
// table too. It also turns the engine's text messages (2303) into records of
// the engine module; a warning or error the engine repeats (a source retried
// every second) is one run of the log's repeated faults. A row whose record
// the filters exclude stays, hidden.

#include "core/logmsgmanage.h"
#include "ui/dialogcontentbase.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QSet>

class QComboBox;
class QPushButton;
class QTableWidget;
class VRepeatedFaults;

Q_DECLARE_METATYPE(VLogMsgInfoPtr)

class VLogMsgDisPlayDlg : public VDialogContentBase
{
    Q_OBJECT
public:
    // The page shows the program's log; a test hands in a log of its own.
    explicit VLogMsgDisPlayDlg(QWidget* parent = nullptr, VLogMsgManage* log = nullptr);
    ~VLogMsgDisPlayDlg() override;

    // The column-0 item of each row carries its record under this role.
    static constexpr int kRecordRole = Qt::UserRole;
    // The text every engine message carries between its level and its text.
    static const QString& engineSeparator();

    QTableWidget* table() const { return m_table; }
    QComboBox* levelFilter() const { return m_levelFilter; }
    QComboBox* moduleFilter() const { return m_moduleFilter; }
    QPushButton* clearButton() const { return m_clearButton; }
    // The record of a row (null for a row without one).
    VLogMsgInfoPtr recordAt(int row) const;
    // Whether a record passes both filters (null never does).
    bool passes(const VLogMsgInfoPtr& record) const;
    // The test of passes, for the log's own queries.
    VLogMsgFilter currentFilter() const;

public slots:
    void onLevelComboBoxChanaged(int index);
    void onOptComboBoxChanaged(int index);
    void onDeleteLog();

protected:
    void customEvent(QEvent* event) override;

private:
    void addMsgInfoItem(const VLogMsgInfoPtr& record);
    void removeMsgInfoItem(const VLogMsgInfoPtr& record);
    void updateItemShow();
    void loadMsgInfoItems();
    void logEngineMessage(const QString& message);

    VLogMsgManage* m_log = nullptr;
    // The engine's repeated warnings and errors (a child of the page).
    VRepeatedFaults* m_engineFaults = nullptr;
    int m_levelMask = -1;
    int m_moduleMask = -1;
    // Since the most recent row addition (started at construction).
    QElapsedTimer m_sinceAddition;
    // The records that have a row: a record announced again while the table
    // is filled gets no second row.
    QSet<const _VLogMsgInfo_Stru*> m_shown;
    QTableWidget* m_table = nullptr;
    QComboBox* m_levelFilter = nullptr;
    QComboBox* m_moduleFilter = nullptr;
    QPushButton* m_clearButton = nullptr;
};
