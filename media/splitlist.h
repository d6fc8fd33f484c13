#pragma once
// The text of a split source's children, kept in the "value" attribute of its
// "split" node: entries separated by ";", each x, y, width, height (pixels of
// the 1920 x 1080 reference frame), resource id and name, separated by ",".
// A name's "%", "," and ";" are written as "%25", "%2C" and "%3B" so that they
// cannot cut the list; names of files written before that read as they were.

#include <QList>
#include <QString>

struct VSplitEntry
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString resourceId;
    QString name;
};

// One entry, with its closing ";".
QString splitEntryText(const VSplitEntry& entry);
// The entries of a "value" text; an entry of five or fewer fields is dropped.
// A number that does not read gives 0.
QList<VSplitEntry> parseSplitList(const QString& value);
