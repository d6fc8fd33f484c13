#pragma once
// Display topology and the display switch, over the X RandR extension. The
// "xrandr" tool is run with an argument list, never through a shell. Without
// an X display every call reports failure.

#include <QString>
#include <QStringList>

namespace OstPlatform {

enum DisplayTopology : int {
    TopologyUnknown = 0,  // the query failed
    TopologySingle = 1,   // one active display
    TopologyClone = 2,    // every active display shows the same area
    TopologyExtend = 4,   // the active displays show different areas
};

// One output as the RandR query lists it.
struct DisplayOutput
{
    QString name;
    bool connected = false;
    bool primary = false;
    bool active = false;  // has a mode and a place on the screen
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Parses the text of "xrandr --query".
QVector<DisplayOutput> parseRandrOutputs(const QString& queryText);

// The topology of outputs as parsed; TopologyUnknown when none is active.
int topologyOf(const QVector<DisplayOutput>& outputs);

// The topology of the current X display; TopologyUnknown when it cannot be told.
int displayTopology();

// The RandR arguments that put the connected outputs into a mode: "/clone",
// "/extend", "/internal" (first output only) or "/external" (all but the
// first). Empty for any other mode or when nothing is connected.
QStringList displaySwitchArguments(const QString& mode, const QVector<DisplayOutput>& outputs);

// Switches the current X display into the mode; false when the mode is not
// known or the switch could not be run.
bool switchDisplays(const QString& mode);

}  // namespace OstPlatform
