#pragma once
// The automatic-backup page of the global settings dialog: whether the open
// project is backed up, every how many minutes, and into which folder. It
// reads the settings once when built and reports them in the dialog's change
// map on Ok; the settings command moves the existing backups when the folder
// changes. "打开" shows the folder in the desktop's file manager at once.

#include "ui/dialogcontentbase.h"

#include <QString>

class QLineEdit;
class VLineEdit;
namespace VUILIB {
class VToolButton;
}

class VBackupSetting : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VBackupSetting(QWidget* parent = nullptr);

    // The content hook of the dialog's Ok: record is the change map (QVariantMap*).
    void getParam(void* record) override;

    // The interval field, the path field and both buttons follow the check box.
    void updateEnabled();

    VUILIB::VToolButton* enableBox() const { return m_enable; }
    VLineEdit* intervalField() const { return m_interval; }
    QLineEdit* pathField() const { return m_path; }
    VUILIB::VToolButton* chooseButton() const { return m_choose; }
    VUILIB::VToolButton* openButton() const { return m_open; }

    // Where a chosen folder can take the backups: empty when it can, else why not.
    static QString folderProblem(const QString& folder);

private:
    void onIntervalEdited(const QString& text);
    void onChoosePath();
    void onOpenFolder();
    void setButtonsBlocked(bool blocked);

    VUILIB::VToolButton* m_enable = nullptr;
    VLineEdit* m_interval = nullptr;
    QLineEdit* m_path = nullptr;
    VUILIB::VToolButton* m_choose = nullptr;
    VUILIB::VToolButton* m_open = nullptr;
};
