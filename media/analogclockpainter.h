#pragma once
// The analogue clock face: numerals, tick marks, the caption and date lines,
// and the three hands at the local time, drawn from a clock settings record
// into whatever a painter paints on.

#include "media/simulateclockinfo.h"

#include <QColor>
#include <QObject>
#include <QStringList>

class QPainter;

// The seven weekday names, Monday first, each followed by one blank.
class VWeek : public QObject
{
    Q_OBJECT
public:
    VWeek();
    QStringList names;
};

// The weekday's name (1 Monday .. 7 Sunday) in the program's language, as the
// clocks show it whatever the system's locale; empty for another number.
QString weekdayName(int dayOfWeek);

// The record's colours as the toolkit's colours, and back.
QColor clockColor(const VColorRecord& color);
VColorRecord clockColorRecord(const QColor& color);

// Draws one frame of the face into the painter's viewport (the largest
// centred square) at the current local time. Leaves the painter's viewport,
// window and transform changed.
void paintAnalogClock(QPainter& painter, const st_SimulateClockMediaStru::_SimulateClockInfo& info);
// The two steps of paintAnalogClock, in its 800 x 800 window centred on the origin.
void paintClockDial(QPainter& painter, const st_SimulateClockMediaStru::_SimulateClockInfo& info);
void paintClockText(QPainter& painter, const st_SimulateClockMediaStru::_SimulateClockInfo& info);
// The text of the lower block for a date, as paintClockText draws it.
QString clockDateText(const st_SimulateClockMediaStru::_SimulateClockInfo& info, const QDate& date);
