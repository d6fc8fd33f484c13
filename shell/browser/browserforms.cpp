/*
 * Builds the browser's two prompt forms and runs a form modally in the dialog frame. A caller
 * makes the form, fills in its texts through setError or setInfo, hands it to runBrowserPrompt and
 * compares the returned button code; the password form's fields are read after that. The
 * constructors leave the icons and the variable texts empty, so the setter has to run before the
 * prompt, which measures the form's height from the text it then holds.
 */
#include "shell/browser/browserforms.h"

#include "ui/framedialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QPixmap styleIcon(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which).pixmap(32, 32);
}

// Makes a child label whose object name equals the given string. An empty alignment leaves
// QLabel's own default, left and vertically centred, in place.
QLabel* namedLabel(const char* name, QWidget* parent, Qt::Alignment alignment = {})
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    if (alignment)
        label->setAlignment(alignment);
    return label;
}
}  // namespace

CertificateErrorWidget::CertificateErrorWidget(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("CertificateErrorWidget"));
    resize(502, 107);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_iconLabel = namedLabel("m_iconLabel", this, Qt::AlignCenter);
    layout->addWidget(m_iconLabel);

    m_errorLabel = namedLabel("m_errorLabel", this, Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    // The description comes from the engine and names the site: never markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_errorLabel);

    m_infoLabel = namedLabel("m_infoLabel", this, Qt::AlignLeft | Qt::AlignVCenter);
    m_infoLabel->setWordWrap(true);
    // The Expanding policy gives the spare height to this text rather than to the icon and the
    // description.
    m_infoLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_infoLabel->setText(tr("如果您愿意，可以继续使用未经验证的证书。接受未经验证的证书意味着您可能无法连接到您尝试连接的主机。"
                            "\n\n您是否希望覆盖安全检查并继续？  "));
    layout->addWidget(m_infoLabel);
}

void CertificateErrorWidget::setError(const QString& description)
{
    m_iconLabel->setPixmap(styleIcon(QStyle::SP_MessageBoxWarning));
    m_errorLabel->setText(description);
}

PasswordWidget::PasswordWidget(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("PasswordWidget"));
    resize(342, 103);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_iconLabel = namedLabel("m_iconLabel", this, Qt::AlignCenter);
    layout->addWidget(m_iconLabel, 0, 0);

    m_infoLabel = namedLabel("m_infoLabel", this);
    m_infoLabel->setWordWrap(true);
    // Always rich text, so that escaped site texts show as typed.
    m_infoLabel->setTextFormat(Qt::RichText);
    m_infoLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_infoLabel, 0, 1);

    QLabel* userLabel = namedLabel("userLabel", this);
    userLabel->setText(tr("用户名："));
    layout->addWidget(userLabel, 1, 0);
    m_userNameLineEdit = new QLineEdit(this);
    m_userNameLineEdit->setObjectName(QStringLiteral("m_userNameLineEdit"));
    layout->addWidget(m_userNameLineEdit, 1, 1);

    QLabel* passwordLabel = namedLabel("passwordLabel", this);
    passwordLabel->setText(tr("密  码："));
    layout->addWidget(passwordLabel, 2, 0);
    m_passwordLineEdit = new QLineEdit(this);
    m_passwordLineEdit->setObjectName(QStringLiteral("m_passwordLineEdit"));
    // Masks the characters on screen only; text() still returns them as typed, which password()
    // relies on.
    m_passwordLineEdit->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_passwordLineEdit, 2, 1);
}

void PasswordWidget::setInfo(const QString& richText)
{
    m_iconLabel->setPixmap(styleIcon(QStyle::SP_MessageBoxQuestion));
    m_infoLabel->setText(richText);
}

QString PasswordWidget::userName() const
{
    return m_userNameLineEdit->text();
}

QString PasswordWidget::password() const
{
    return m_passwordLineEdit->text();
}

int runBrowserPrompt(const QString& title, QWidget* form, QWidget* view, int buttons, int defaultButton)
{
    const QMargins margins(20, 26, 20, 26);
    VFrameDialog frame(title, form, view, buttons, defaultButton, 0, false, margins);
    // The form keeps its width; in the frame's font a long site text may wrap
    // onto more lines than its height holds, so it grows to show them all.
    form->ensurePolished();
    // Word-wrapped labels make the layout's height depend on its width. The form must have a
    // layout, as both forms here do. At a width of 342 and a height of 103, a needed 140 enlarges
    // the form to 342 x 140, while a needed 90 leaves it alone.
    const int needed = form->layout()->totalHeightForWidth(form->width());
    if (needed > form->height()) {
        form->resize(form->width(), needed);
        frame.setContentMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
    }
    const int result = frame.exec();
    // A QWidget deletes its children when it is destroyed. Callers keep the form on the stack, so
    // a form still under the frame would be deleted here and once more at the end of the caller's
    // scope.
    form->setParent(nullptr);
    return result;
}
