#pragma once
// A line edit for whole numbers that puts back the last good value when an
// edit by the user leaves its range. Text set by the program is not checked.

#include <QLineEdit>

class VDigitLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit VDigitLineEdit(QWidget* parent = nullptr);

    // The range used after edits; the input validator keeps its own.
    void setRange(int minimum, int maximum);

public slots:
    void onTextChanaged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    qint64 m_maximum = 100000;
    qint64 m_minimum = -100000;
    qint64 m_lastValue = 0;
};
