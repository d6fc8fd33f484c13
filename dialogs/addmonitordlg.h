#pragma once
// A plain modal dialog that asks for a display's name and size (and shows a
// colour row that is not part of the result). Ok is refused while the name or
// either size box is empty.

#include <QDialog>

class QLineEdit;
class QPushButton;

class VAddMonitorDlg : public QDialog
{
    Q_OBJECT

public:
    explicit VAddMonitorDlg(QWidget* parent = nullptr);

    // After an accepted run: the name as typed, and the sizes as decimal integers (0 when not a number).
    QString monitorName() const;
    int monitorWidth() const;
    int monitorHeight() const;

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* widthEdit() const { return m_width; }
    QLineEdit* heightEdit() const { return m_height; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void onBtnClickedOK();
    void onBtnClickedCancel();

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
