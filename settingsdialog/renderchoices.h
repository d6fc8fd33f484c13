#pragma once
// What the general and decoding pages of the settings dialog ask the engine:
// the graphics adapters it can render on (and the one it runs on) and the
// multisample levels its renderer offers.

#include <QPoint>
#include <QString>
#include <QStringList>

struct VAdapterChoices
{
    // One entry per adapter index, so entry index and adapter index agree.
    QStringList names;
    // The adapter the engine renders on (0 when the engine does not say).
    int current = 0;
};

// The engine's adapters (one for each screen, the main screen first), each as
// the screen it stands for (screenEntryText) and its description followed by
// its screen's display mode; an adapter whose description cannot be read is
// named by its number.
VAdapterChoices engineAdapterChoices();

// Which screen an adapter entry stands for, so that two screens of one
// graphics card and mode can be told apart: "屏幕2 HDMI-2（1920,0）：", the main
// screen marked "主屏". Number counts from 1.
QString screenEntryText(int number, const QString& name, const QPoint& position, bool primary);

// One adapter's list entry: "<description>(<width>x<height>@<rate>FPS)". A
// mode whose rate the display server does not know leaves "@<rate>FPS" out,
// and an adapter without a screen the whole mode.
QString adapterEntryText(const QString& description, int width, int height, int refreshRate);

// The engine's highest multisample level; 1 when the engine cannot tell.
int engineAntiAliasMax();

// The levels 1, 2, 4, ... up to the maximum, as decimal text; none for a
// maximum below 1.
QStringList antiAliasLevels(int maximum);
