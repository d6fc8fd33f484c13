#pragma once
// Small pieces the dialog pages build their forms from: object names on new
// widgets, the two-line rich-text tooltips, the colour question of the
// text-style pages, and finding the edited library item again.

#include "media/mediamanager.h"
#include "ui/uilib/colordialogs.h"

#include <QString>
#include <QTextCharFormat>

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

// A picture strip of the text-style buttons: the part names the button
// ("jiacu" bold, "zuoduiqi" left and so on), checked picks the selected look.
inline QString styleStrip(const char* part, bool checked)
{
    return QStringLiteral(":/subtitledialog/Resources/subtitledialog/btn_%1wenzi%2_dis_nor_hot_pre.png")
        .arg(checked ? QStringLiteral("sel") : QString(), QLatin1String(part));
}

// The colour question for a brush of a text format (its foreground or
// background): on acceptance the format takes a solid brush of the colour and
// the swatch shows it; true then.
inline bool chooseBrushColour(QTextCharFormat& format, QTextFormat::Property brush, VUILIB::VColorSelectBtn* swatch)
{
    QColor colour = format.brushProperty(brush).color();
    if (!chooseColour(colour))
        return false;
    format.setProperty(brush, QBrush(colour));
    swatch->setColor(colour);
    return true;
}

// The library item of the resource id when it still is one of that kind: an
// item may be removed (by the operator or a LAN peer) while its page is open
// or while a page waits.
template <class Kind>
Kind* liveItem(const QString& resourceId)
{
    return resourceId.isEmpty() ? nullptr : dynamic_cast<Kind*>(VMediaManager::instance()->getMediaItem(resourceId));
}

}  // namespace PageForm
