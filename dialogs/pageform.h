#pragma once
// Small pieces the dialog pages build their forms from: object names on new
// widgets, the two-line rich-text tooltips, and the colour question of the
// text-style pages.

#include "ui/uilib/colordialogs.h"

#include <QString>

namespace PageForm {

// The widget with its object name set, for chaining at construction.
template <class T>
T* named(T* widget, const char* objectName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

// A tooltip of a bold heading over a line of text.
inline QString tip(const QString& heading, const QString& line)
{
    return QStringLiteral("<html><head/><body><p><span style=\" font-weight:600;\">%1</span></p><p>%2</p></body></html>")
        .arg(heading, line);
}

// The widget library's colour dialog, started at the colour and run modally;
// true, with the colour replaced, when it was accepted with a valid colour.
inline bool chooseColour(QColor& colour)
{
    VUILIB::VSubColorDialog dialog(nullptr);
    dialog.setCurrentColor(colour);
    if (dialog.exec() != 1)
        return false;
    const QColor chosen = dialog.currentColor();
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

}  // namespace PageForm
