/*
 * Checks each edit by the user against the range and restores the last accepted number when it
 * falls outside.
 */
#include "ui/uilib/digitlineedit.h"

#include <QIntValidator>

VDigitLineEdit::VDigitLineEdit(QWidget* parent) : QLineEdit(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VDigitLineEdit"));
    resize(443, 47);
    setValidator(new QIntValidator(-100000, 100000, this));
    connect(this, &QLineEdit::textEdited, this, &VDigitLineEdit::onTextChanaged);
}

void VDigitLineEdit::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void VDigitLineEdit::onTextChanaged(const QString& text)
{
    const qint64 value = static_cast<qint32>(text.toLongLong(nullptr, 10));
    // With a range of 0 to 100, editing 50 into 500 puts 50 back. setText does not emit
    // textEdited, so this slot is not entered again.
    if (value > m_maximum || value < m_minimum)
        setText(QString::number(m_lastValue));
    else
        m_lastValue = value;
}

void VDigitLineEdit::showEvent(QShowEvent* event)
{
    m_lastValue = text().toLongLong(nullptr, 10);
    QLineEdit::showEvent(event);
}
