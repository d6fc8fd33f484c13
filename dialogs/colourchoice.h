#pragma once
// The colour question of the text-style pages: the widget library's colour
// dialog, started at a colour and run modally.

#include "ui/uilib/colordialogs.h"

// True, with the colour replaced, when the dialog was accepted with a valid colour.
inline bool chooseLibraryColour(QColor& colour)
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
