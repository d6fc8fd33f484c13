#pragma once

// The contents of the browser page's prompts: the certificate-error form and
// the user-name and password form, each run in the program's dialog frame
// with fixed size and the page's view as parent (runBrowserPrompt).
#include "ui/dialogcontentbase.h"

class QLabel;
class QLineEdit;

class CertificateErrorWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit CertificateErrorWidget(QWidget* parent = nullptr);

    // The style's warning icon, 32 x 32, and the engine's description (plain text).
    void setError(const QString& description);

    QLabel* iconLabel() const { return m_iconLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* infoLabel() const { return m_infoLabel; }

private:
    QLabel* m_iconLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
};

class PasswordWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit PasswordWidget(QWidget* parent = nullptr);

    // The style's question icon, 32 x 32, and the info text. The text is rich
    // text: the caller escapes whatever came from the site.
    void setInfo(const QString& richText);

    QString userName() const;
    QString password() const;
    QLabel* iconLabel() const { return m_iconLabel; }
    QLabel* infoLabel() const { return m_infoLabel; }
    QLineEdit* userNameLineEdit() const { return m_userNameLineEdit; }
    QLineEdit* passwordLineEdit() const { return m_passwordLineEdit; }

private:
    QLabel* m_iconLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QLineEdit* m_userNameLineEdit = nullptr;
    QLineEdit* m_passwordLineEdit = nullptr;
};

// Runs the form modally in a fixed-size dialog frame (no maximise button,
// content margins 20, 26, 20, 26) parented to the view and returns the code
// of the button that closed it. The form is taken out of the frame before the
// frame ends, so the caller, which owns it, reads its fields afterwards.
int runBrowserPrompt(const QString& title, QWidget* form, QWidget* view, int buttons, int defaultButton);
