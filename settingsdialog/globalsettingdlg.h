#pragma once
// The global settings dialog's content: a list of five pages on the left and
// the chosen page on the right. On Ok it collects the settings changed on all
// five pages into one change map (the serial-port page writes its own).

#include "ui/dialogcontentbase.h"

class QLabel;
class QListWidget;
class QStackedWidget;
class VBackupSetting;
class VGlobalConnectSetting;
class VGlobalSetComSet;
class VGlobalSetDecodeSet;
class VGlobalSetGeneralSetPage;

// One row of the page list: the translated title in a label.
class VGlobalSettingTitle : public QWidget
{
    Q_OBJECT

public:
    explicit VGlobalSettingTitle(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QSize sizeHint() const override { return {148, 30}; }

private:
    QLabel* m_label = nullptr;
};

class VGlobalSettingNewDlg : public VDialogContentBase
{
    Q_OBJECT

public:
    // The rows of the page list, each showing the stack page of the same index.
    enum Row { GeneralRow = 0, DecodeRow = 1, ConnectRow = 2, BackupRow = 3, ComRow = 4, RowCount = 5 };

    explicit VGlobalSettingNewDlg(QWidget* parent = nullptr);

    // Makes the row current, which switches the page shown.
    void setCurrentPage(int row);
    QSize sizeHint() const override { return {836, 528}; }

    // The record is the caller's change map (a QVariantMap*); null is ignored.
    void getParam(void* record) override;

    QListWidget* pageList() const { return m_list; }
    QStackedWidget* pageStack() const { return m_stack; }
    VGlobalSetGeneralSetPage* generalPage() const { return m_general; }
    VGlobalSetDecodeSet* decodePage() const { return m_decode; }
    VGlobalConnectSetting* connectPage() const { return m_connect; }
    VBackupSetting* backupPage() const { return m_backup; }
    VGlobalSetComSet* comPage() const { return m_com; }

public slots:
    void onSelectPageChanged();

private:
    QListWidget* m_list = nullptr;
    QStackedWidget* m_stack = nullptr;
    VGlobalSetGeneralSetPage* m_general = nullptr;
    VGlobalSetDecodeSet* m_decode = nullptr;
    VGlobalConnectSetting* m_connect = nullptr;
    VBackupSetting* m_backup = nullptr;
    VGlobalSetComSet* m_com = nullptr;
};
