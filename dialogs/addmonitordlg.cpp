/*
 * Lays out a small dialog for a display's name and size, prefilled with "Monitor" and 1920 by
 * 1080, and ends its run with 1 for Ok or 0 for Cancel. The result is not stored separately: the
 * accessors read the edit boxes when called, so the dialog object must still exist when the caller
 * asks.
 */
#include "dialogs/addmonitordlg.h"

#include "ui/tipdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The parent owns the label, so callers may ignore the returned pointer.
QLabel* label(const QString& text, const char* name, const QRect& at, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(at);
    return l;
}

// Sets no position: the caller gives a geometry, or a layout places the box as in the size row.
QLineEdit* edit(const QString& text, const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLineEdit* centredEdit(const QString& text, const char* name, QWidget* parent)
{
    QLineEdit* e = edit(text, name, parent);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

QPushButton* button(const QString& text, const char* name, const QRect& at, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(at);
    return b;
}

// "1920" gives 1920, while "12a", an empty text or a number too large for int gives 0. A minus
// sign is accepted, so "-5" gives -5.
int decimal(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

VAddMonitorDlg::VAddMonitorDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("uiAddMonitorDlg"));
    setWindowTitle(QString());
    resize(330, 165);

    label(tr("名称"), "label", QRect(9, 17, 24, 20), this);
    m_name = edit(QStringLiteral("Monitor"), "lineEdit_name", this);
    m_name->setGeometry(39, 17, 133, 20);

    label(tr("尺寸"), "label_2", QRect(9, 55, 24, 20), this);
    // The size boxes sit in a widget of their own, whose layout shares 286 pixels between them and
    // the asterisk; the other controls have fixed positions.
    auto* sizeRow = new QWidget(this);
    sizeRow->setGeometry(39, 55, 286, 22);
    auto* row = new QHBoxLayout(sizeRow);
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    m_width = centredEdit(QStringLiteral("1920"), "lineEdit_width", sizeRow);
    row->addWidget(m_width);
    auto* times = new QLabel(QStringLiteral("*"), sizeRow);
    times->setObjectName(QStringLiteral("label_3"));
    row->addWidget(times);
    m_height = centredEdit(QStringLiteral("1080"), "lineEdit_height", sizeRow);
    row->addWidget(m_height);

    // Shown and editable, but not part of the result.
    label(tr("颜色"), "label_4", QRect(10, 90, 24, 20), this);
    const char* colourNames[] = {"lineEdit_red", "lineEdit_green", "lineEdit_blue"};
    for (int i = 0; i < 3; ++i) {
        // The boxes start at x = 40, 130 and 220 and are 80 wide, which leaves gaps of 10. No
        // member keeps them, so they can be reached through their object names.
        QLineEdit* colour = centredEdit(QStringLiteral("255"), colourNames[i], this);
        colour->setMinimumWidth(80);
        colour->setGeometry(40 + 90 * i, 90, 80, 20);
    }

    m_ok = button(tr("确定"), "btn_ok", QRect(70, 130, 75, 23), this);
    m_cancel = button(tr("取消"), "btn_cancel", QRect(180, 130, 75, 23), this);
    connect(m_ok, &QPushButton::clicked, this, &VAddMonitorDlg::onBtnClickedOK);
    connect(m_cancel, &QPushButton::clicked, this, &VAddMonitorDlg::onBtnClickedCancel);
}

QString VAddMonitorDlg::monitorName() const
{
    return m_name->text();
}

int VAddMonitorDlg::monitorWidth() const
{
    return decimal(m_width);
}

int VAddMonitorDlg::monitorHeight() const
{
    return decimal(m_height);
}

void VAddMonitorDlg::onBtnClickedOK()
{
    // Only emptiness is refused: a name of blanks and letters in the sizes pass.
    if (m_name->text().isEmpty() || m_width->text().isEmpty() || m_height->text().isEmpty()) {
        VTipDlg::information(this, tr("信息错误"), tr("请输入正确的显示器信息"), VFrameDialog::Ok, VFrameDialog::Ok);
        // Returning without done() keeps the dialog open with the typed text in place.
        return;
    }
    // 1 is the value of QDialog::Accepted, so exec() returns it and accepted() is emitted.
    done(1);
}

void VAddMonitorDlg::onBtnClickedCancel()
{
    // 0 is QDialog::Rejected, the same result as closing the dialog with Escape.
    done(0);
}
