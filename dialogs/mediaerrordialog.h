#pragma once
// The page that tells why one media item failed to open: its kind, the error
// text of its record and its path, with a button that copies the path to the
// clipboard. Run in the dialog frame by the media library's entries.

#include "ui/dialogcontentbase.h"

#include <QPointer>

class QLabel;
class QPushButton;
class VMediaItemBase;

class VMediaErrorDialog : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VMediaErrorDialog(QWidget* parent = nullptr);

    QLabel* typeLabel() const { return m_type; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* pathLabel() const { return m_path; }
    QPushButton* copyButton() const { return m_copy; }

public slots:
    // The record is the media item (VMediaItemBase*); null leaves the page empty.
    void setData(void* record) override;
    // Puts the item's path, as it is at the click, on the clipboard as plain text.
    void on_copy_clicked();

private:
    // Not owned; a peer's command may delete the item while the page is open.
    QPointer<VMediaItemBase> m_item;
    QLabel* m_type = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_copy = nullptr;
};
