#pragma once
// An editor of a length of time in milliseconds, shown as "HH:mm:ss:zzz"
// (or "HH:mm:ss" with the milliseconds hidden) where the hours are not cut at
// a day: 25 hours read "25:00:00:000" and come back as 90000000 ms. The
// arrows, the arrow keys and the wheel step the part under the cursor (hours,
// minutes, seconds or milliseconds); typed text counts as soon as it reads as
// a length within the range. With the milliseconds hidden, a value keeps its
// milliseconds until the operator types or steps it.

#include <QAbstractSpinBox>

class VDurationEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    // 9999:59:59:999, the longest length the hours' four digits show (over a year).
    static constexpr qint64 kLongest = 9999LL * 3600000 + 59 * 60000 + 59 * 1000 + 999;

    explicit VDurationEdit(QWidget* parent = nullptr);

    qint64 value() const { return m_value; }
    // Clamped to the range; the text follows at once.
    void setValue(qint64 ms);
    qint64 minimum() const { return m_minimum; }
    qint64 maximum() const { return m_maximum; }
    void setMinimum(qint64 ms);
    void setMaximum(qint64 ms);

    void setShowMilliseconds(bool on);

    // "HH:mm:ss:zzz" of a length ("HH:mm:ss" without milliseconds), at least
    // two digits of hours.
    static QString format(qint64 ms, bool withMilliseconds = true);
    // The length a text gives; false when it is not four (three without
    // milliseconds) ':'-separated parts of digits with minutes and seconds
    // below 60, at most four digits of hours and at most three of milliseconds.
    static bool parse(const QString& text, qint64& ms, bool withMilliseconds = true);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(qint64 ms);

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The part of the text under the cursor: 0 hours .. 3 milliseconds.
    int sectionAtCursor() const;
    void selectSection(int section);
    void onTextEdited(const QString& text);
    // settle: also a text that reads as the value takes its standard form.
    void showValue(bool settle);

    qint64 m_value = 0;
    qint64 m_minimum = 0;
    qint64 m_maximum = kLongest;
    bool m_showMilliseconds = true;
};
