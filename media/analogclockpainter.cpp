/*
 * Paints an analog clock face with its hands, a fixed text and a line or block of date text, and
 * supplies the weekday names and colour conversions used for it. paintAnalogClock first maps the
 * largest centred square of the viewport to 800 x 800 units with the origin in the middle. The
 * dial, text and hand painters rely on that mapping, so they work at any output size. Later
 * drawing covers earlier drawing: background, dial, texts, hands, then the hub.
 */
#include "media/analogclockpainter.h"

#include "core/lunardate.h"

#include <QCoreApplication>
#include <QDate>
#include <QPainter>
#include <QPolygon>
#include <QTime>

namespace {

// Monday comes first, matching QDate::dayOfWeek() minus one. The trailing space is part of the
// translation key, so changing it here loses the translation.
const char* const kWeekdays[] = {"星期一 ", "星期二 ", "星期三 ", "星期四 ", "星期五 ", "星期六 ", "星期日 "};

}  // namespace

VWeek::VWeek()
{
    for (const char* name : kWeekdays)
        names << QCoreApplication::translate("VWeek", name);
}

// Takes Qt's numbering, 1 for Monday to 7 for Sunday; other values, such as the 0 of an invalid
// date, give an empty string. The names in VWeek keep their trailing space, while this one is
// trimmed.
QString weekdayName(int dayOfWeek)
{
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return QString();
    return QCoreApplication::translate("VWeek", kWeekdays[dayOfWeek - 1]).trimmed();
}

// An invalid record is painted as opaque black.
QColor clockColor(const VColorRecord& c)
{
    if (!c.isValid())
        return QColor(0, 0, 0);
    return QColor(c.red, c.green, c.blue, c.alpha);
}

VColorRecord clockColorRecord(const QColor& c)
{
    if (!c.isValid())
        return VColorRecord::invalid();
    return VColorRecord{c.alpha(), c.red(), c.green(), c.blue(), true};
}

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SimulateClock", text);
}

// Draws a thin kite pointing to twelve o'clock, then turned clockwise by angle degrees. The tip
// lies length units from the centre and the tail behind units on the other side; save and restore
// keep the rotation from reaching the next hand.
void paintHand(QPainter& painter, const QColor& color, qreal angle, int behind, int length)
{
    painter.save();
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    painter.setPen(QPen(QBrush(color), 1));
    painter.rotate(angle);
    const QPoint hand[4] = {QPoint(12, 20), QPoint(0, behind), QPoint(-12, 20), QPoint(0, -length)};
    painter.drawConvexPolygon(hand, 4);
    painter.restore();
}

}  // namespace

void paintAnalogClock(QPainter& painter, const st_SimulateClockMediaStru::_SimulateClockInfo& info)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect viewport = painter.viewport();
    const int side = qMin(viewport.width(), viewport.height());
    // A 1000 x 600 viewport gives a 600 square starting at x = 200.
    const QRect square((viewport.width() - side) / 2, (viewport.height() - side) / 2, side, side);
    painter.fillRect(square, clockColor(info.backColor));
    // Kept for the hub's outline, which is drawn with the caller's pen.
    const QPen entryPen = painter.pen();
    painter.setViewport(square);
    painter.setWindow(0, 0, 800, 800);
    painter.translate(400, 400);
    paintClockDial(painter, info);
    paintClockText(painter, info);

    QTime now = QTime::currentTime();
    // The hour hand creeps with the minutes: 3:30 gives 30 * 3.5 = 105 degrees. Afternoon hours
    // need no reduction, since 15:00 gives 450 degrees, the same direction as 90.
    paintHand(painter, clockColor(info.hourHandColor), 30.0 * (now.hour() + now.minute() / 60.0), 52, 160);
    now = QTime::currentTime();
    paintHand(painter, clockColor(info.minuteHandColor), 6.0 * (now.minute() + now.second() / 60.0), 64, 280);
    now = QTime::currentTime();
    paintHand(painter, clockColor(info.secondHandColor), 6.0 * now.second(), 72, 360);

    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.setPen(entryPen);
    painter.drawEllipse(QPoint(0, 0), 12, 12);
}

void paintClockDial(QPainter& painter, const st_SimulateClockMediaStru::_SimulateClockInfo& info)
{
    // Runs from 1 to 60 rather than from 0, so the top mark is labelled 60 / 5 = 12.
    for (int i = 1; i <= 60; ++i) {
        const qreal angle = 6.0 * i;
        painter.save();
        painter.rotate(angle);
        if (i % 5 == 0) {
            painter.setPen(QPen(QBrush(clockColor(info.minutePointColor)), 4, Qt::SolidLine, Qt::SquareCap,
                                Qt::BevelJoin));
            painter.drawLine(0, -392, 0, -328);
            // Moves to the number's place and undoes the rotation so the digits stand upright. For
            // i = 15 the axes turn 90 degrees, move out 288 units and turn back, leaving an
            // upright 3 on the right.
            painter.translate(0, -288);
            painter.rotate(-angle);
            painter.setFont(QFont(tr("微软雅黑"), 48));
            painter.setPen(clockColor(info.fontColor));
            painter.drawText(QRect(-1000, -1000, 2000, 2000), Qt::AlignCenter, QString::number(i / 5));
        } else {
            painter.setPen(QPen(QBrush(clockColor(info.secondPointColor)), 4, Qt::SolidLine, Qt::SquareCap,
                                Qt::BevelJoin));
            painter.drawLine(0, -392, 0, -352);
        }
        painter.restore();
    }
}

// Bits of state choose the parts: 1 the date, 2 the weekday, 4 the lunar date. Bit 8 keeps each
// part on its own line; without it the line breaks become tabs, so state 3 puts date and weekday
// side by side.
QString clockDateText(const st_SimulateClockMediaStru::_SimulateClockInfo& info, const QDate& date)
{
    QString text;
    if (info.state & 1)
        text += date.toString(QStringLiteral("M") + tr("/") + QStringLiteral("d") + tr(""));
    const VWeek week;
    if (info.state & 2) {
        // An invalid date gives -1 here and adds an empty name.
        const int index = date.dayOfWeek() - 1;
        text += QLatin1Char('\n') + (index >= 0 && index < week.names.size() ? week.names.at(index) : QString());
    }
    if (info.state & 4)
        text += QLatin1Char('\n') + VLunarDateConverter::yearText(date.year()) +
                VLunarDateConverter::lunarDateText(date.year(), date.month(), date.day());
    if (!(info.state & 8))
        text.replace(QLatin1Char('\n'), QLatin1Char('\t'));
    return text;
}

void paintClockText(QPainter& painter, const st_SimulateClockMediaStru::_SimulateClockInfo& info)
{
    painter.save();
    QRect r(-240, -240, 480, 240);
    painter.setFont(info.font);
    painter.setPen(clockColor(info.fontColor));
    // Widened by 1000 on both sides and downwards, so long text is not squeezed, yet it stays
    // centred and starts at y = -240.
    painter.drawText(r.adjusted(-1000, 0, 1000, 1000), Qt::AlignHCenter | Qt::AlignTop, info.fixedText);
    r.translate(0, 240);
    const QString text = clockDateText(info, QDate::currentDate());
    // Here the bottom edge is fixed at y = 240, so extra lines grow upwards. TextExpandTabs is
    // needed for the tabs that clockDateText puts between parts.
    painter.drawText(r.adjusted(-1000, -1000, 1000, 0), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextExpandTabs,
                     text);
    painter.restore();
}
