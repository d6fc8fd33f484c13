/*
 * Edits a length of time held as one number of milliseconds, with the text as a view of it. Typed
 * text passes validate on its way in, and onTextEdited takes it as the value once it reads as a
 * length inside the range. Values from code, limits and steps go through setValue, which clamps
 * them and lets showValue rewrite the text. parse and format are the two directions of the same
 * notation and follow the milliseconds setting. Both ways in emit valueChanged only when the
 * number differs.
 */
#include "ui/durationedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace {

// Milliseconds in an hour, a minute, a second and a millisecond; the index is also the section
// number that sectionAtCursor returns.
constexpr qint64 kUnits[4] = {3600000, 60000, 1000, 1};

// The four (three without milliseconds) parts of a whole length.
const QRegularExpression& wholePattern(bool withMilliseconds)
{
    static const QRegularExpression full(QStringLiteral("^(\\d{1,4}):(\\d{1,2}):(\\d{1,2}):(\\d{1,3})$"));
    // The empty fourth group gives both patterns four captures, so parse reads the milliseconds as
    // 0 here.
    static const QRegularExpression seconds(QStringLiteral("^(\\d{1,4}):(\\d{1,2}):(\\d{1,2})()$"));
    return withMilliseconds ? full : seconds;
}

// A text on its way to a length: the parts typed so far, from the hours on.
const QRegularExpression& typingPattern(bool withMilliseconds)
{
    // Each part may be empty and is allowed only after its colon, so an empty text, "12:" and
    // "12:3" all match.
    static const QRegularExpression full(
        QStringLiteral("^(\\d{0,4})(?::(\\d{0,2})(?::(\\d{0,2})(?::(\\d{0,3}))?)?)?$"));
    static const QRegularExpression seconds(QStringLiteral("^(\\d{0,4})(?::(\\d{0,2})(?::(\\d{0,2}))?)?$"));
    return withMilliseconds ? full : seconds;
}

}  // namespace

VDurationEdit::VDurationEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // textEdited reports the operator's edits and not setText, so showValue never leads back into
    // onTextEdited.
    connect(lineEdit(), &QLineEdit::textEdited, this, &VDurationEdit::onTextEdited);
    // Connected first, so that every later receiver of editingFinished reads
    // the text in its settled form.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { showValue(true); });
    showValue(true);
}

QString VDurationEdit::format(qint64 ms, bool withMilliseconds)
{
    ms = std::max<qint64>(ms, 0);
    // Only the hours are left without a modulo: 90061001 ms gives 25 hours, then 1 minute, 1
    // second and 1 millisecond, "25:01:01:001".
    const qint64 hours = ms / kUnits[0];
    const int minutes = int(ms / kUnits[1] % 60);
    const int seconds = int(ms / kUnits[2] % 60);
    const int millis = int(ms % 1000);
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(hours, 2, 10, QLatin1Char('0'))
                             .arg(minutes, 2, 10, QLatin1Char('0'))
                             .arg(seconds, 2, 10, QLatin1Char('0'));
    return withMilliseconds ? text + QStringLiteral(":%1").arg(millis, 3, 10, QLatin1Char('0')) : text;
}

bool VDurationEdit::parse(const QString& text, qint64& ms, bool withMilliseconds)
{
    const QRegularExpressionMatch m = wholePattern(withMilliseconds).match(text);
    if (!m.hasMatch())
        return false;
    qint64 parts[4] = {};
    for (int i = 0; i < 4; ++i)
        parts[i] = m.captured(i + 1).toLongLong();
    // The pattern lets two digits run to 99, so 60 to 99 are refused here; ms is untouched on
    // failure. Parts count as plain numbers: "1:2:3:5" ends in 5 ms, not 500, and gives 3723005.
    if (parts[1] > 59 || parts[2] > 59)
        return false;
    ms = parts[0] * kUnits[0] + parts[1] * kUnits[1] + parts[2] * kUnits[2] + parts[3];
    return true;
}

void VDurationEdit::setValue(qint64 ms)
{
    // std::clamp needs the minimum not to exceed the maximum, which setMinimum and setMaximum keep
    // true.
    ms = std::clamp(ms, m_minimum, m_maximum);
    const bool changed = ms != m_value;
    m_value = ms;
    showValue(false);
    if (changed)
        emit valueChanged(m_value);
}

void VDurationEdit::setShowMilliseconds(bool on)
{
    if (on == m_showMilliseconds)
        return;
    m_showMilliseconds = on;
    // sizeHint depends on whether the milliseconds are shown, so the layout has to ask for it
    // again.
    updateGeometry();
    showValue(true);
}

void VDurationEdit::setMinimum(qint64 ms)
{
    m_minimum = std::clamp<qint64>(ms, 0, kLongest);
    // A minimum above the maximum pulls the maximum along: a range of 0 to 1000 given a minimum of
    // 5000 becomes 5000 to 5000, and setValue then moves the value into it.
    m_maximum = std::max(m_maximum, m_minimum);
    setValue(m_value);
}

void VDurationEdit::setMaximum(qint64 ms)
{
    m_maximum = std::clamp<qint64>(ms, 0, kLongest);
    // The mirror of setMinimum: a lower maximum pulls the minimum down with it.
    m_minimum = std::min(m_minimum, m_maximum);
    setValue(m_value);
}

QValidator::State VDurationEdit::validate(QString& input, int&) const
{
    const QRegularExpressionMatch m = typingPattern(m_showMilliseconds).match(input);
    if (!m.hasMatch())
        return QValidator::Invalid;
    // Minutes and seconds are judged once they have two digits, so "12:7" may stand but "12:75" is
    // refused.
    for (int i = 2; i <= 3; ++i)
        if (m.captured(i).size() == 2 && m.captured(i).toInt() > 59)
            return QValidator::Invalid;
    qint64 ms = 0;
    // Out of range is Intermediate rather than Invalid, because further typing may still bring the
    // length into the range.
    if (!parse(input, ms, m_showMilliseconds) || ms < m_minimum || ms > m_maximum)
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void VDurationEdit::fixup(QString& input) const
{
    qint64 ms = 0;
    // A readable length goes to the nearer limit; a text that gives none falls back to the last
    // value taken.
    input = format(parse(input, ms, m_showMilliseconds) ? std::clamp(ms, m_minimum, m_maximum) : m_value,
                   m_showMilliseconds);
}

void VDurationEdit::onTextEdited(const QString& text)
{
    qint64 ms = 0;
    // Unfinished texts arrive here too, so the checks of validate are repeated; the text itself is
    // not rewritten under the cursor.
    if (!parse(text, ms, m_showMilliseconds) || ms < m_minimum || ms > m_maximum || ms == m_value)
        return;
    m_value = ms;
    emit valueChanged(m_value);
}

void VDurationEdit::showValue(bool settle)
{
    // A text being typed that already reads as the value stays as it is, so
    // that a refresh from the model does not move the operator's cursor.
    qint64 shown = -1;
    if (!settle && parse(lineEdit()->text(), shown, m_showMilliseconds) && shown == m_value)
        return;
    const QString text = format(m_value, m_showMilliseconds);
    // With milliseconds hidden, 1500 ms shows as "00:00:01", which parses to 1000 and misses the
    // return above; this comparison then spares a setText that would move the cursor.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

int VDurationEdit::sectionAtCursor() const
{
    const QString text = lineEdit()->text();
    const int cursor = std::clamp(lineEdit()->cursorPosition(), 0, int(text.size()));
    // The colons left of the cursor number the part: one colon before it means minutes.
    return std::min(m_showMilliseconds ? 3 : 2, int(text.leftRef(cursor).count(QLatin1Char(':'))));
}

void VDurationEdit::selectSection(int section)
{
    const QString text = lineEdit()->text();
    int start = 0;
    // Needs a text with all its colons: indexOf gives -1 for a missing one, and the search would
    // begin again at the first part.
    for (int i = 0; i < section; ++i)
        start = text.indexOf(QLatin1Char(':'), start) + 1;
    int end = text.indexOf(QLatin1Char(':'), start);
    if (end < 0)
        end = text.size();
    lineEdit()->setSelection(start, end - start);
}

void VDurationEdit::stepBy(int steps)
{
    // A half-typed text counts from the last length it gave.
    const int section = sectionAtCursor();
    const qint64 unit = kUnits[section];
    // Whole units left before the limit, so a big step keeps the smaller parts: from 0:10:00 with
    // a maximum of 2:30:00, five hours up stop at 2:10:00. The next step has no whole hour left
    // and goes to the maximum itself.
    const qint64 room = steps > 0 ? (m_maximum - m_value) / unit : (m_value - m_minimum) / unit;
    const qint64 moved = std::min<qint64>(std::abs(steps), room);
    qint64 target = m_value + (steps > 0 ? moved : -moved) * unit;
    if (moved == 0)
        target = steps > 0 ? m_maximum : m_minimum;
    setValue(target);
    // Puts the text into its full form, which selectSection relies on; the section was read
    // earlier because rewriting moves the cursor.
    showValue(true);
    selectSection(section);
}

QAbstractSpinBox::StepEnabled VDurationEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    // A direction stays open even with less than one unit left, since stepBy then goes to the
    // limit.
    if (m_value < m_maximum)
        enabled |= StepUpEnabled;
    if (m_value > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

void VDurationEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // The selection that Enter or a step left behind goes with the focus.
    lineEdit()->deselect();
}

QSize VDurationEdit::sizeHint() const
{
    // The style's font must be in place before the text is measured.
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    const int width = fm.horizontalAdvance(format(99 * kUnits[0], m_showMilliseconds)) + 4;
    const QSize text(width, lineEdit()->sizeHint().height());
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, this).expandedTo(QApplication::globalStrut());
}

QSize VDurationEdit::minimumSizeHint() const
{
    return sizeHint();
}
