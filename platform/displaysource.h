#pragma once
// Where the program learns which displays the computer has: the X RandR
// monitors (with the outputs' EDID property) and the kernel's DRM connector
// files for an EDID the display server does not publish. Tests replace the
// display list with monitors of their own and point the connector lookup at a
// folder of their own.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace OstPlatform {

// The most EDID bytes ever considered: the base block and one extension.
constexpr int kMaxEdidBytes = 256;

// The kernel's connector folder.
inline constexpr const char* kDefaultDrmRoot = "/sys/class/drm";

// One display as the display server lists it.
struct SourceDisplay
{
    QString outputName;  // e.g. "HDMI-1"; the monitor's own name when it has no output
    QRect monitorRect;   // the area on the virtual desktop
    QRect workRect;      // the area without desktop panels; the monitor rect when the desktop gives none
    bool primary = false;
    QByteArray edid;     // the output's EDID property, at most kMaxEdidBytes; empty when not published
    QString model;       // the EDID identifier the display must carry when the source knows it; else empty
};

using DisplayListSource = std::function<QVector<SourceDisplay>()>;

// Replaces the display list for the whole process (an empty function restores
// the display server's list).
void setDisplayListSource(DisplayListSource source);

// The displays in the display server's order: the replacement list when one is
// set, else the RandR monitors of the current X display. Nothing when neither
// is available (no X display, or a server without RandR 1.5).
std::optional<QVector<SourceDisplay>> listSourceDisplays();

// The RandR monitors of the current X display, or nothing without them. One
// of them is always primary: the first, when the server names none.
std::optional<QVector<SourceDisplay>> randrDisplays();

// The comparison key of a connector or output name: the connector type
// upper-cased without dashes, with the kernel's and the drivers' spellings of
// one type made equal (HDMI-A/HDMI-B -> HDMI, DVI-I/DVI-D/DVI-A -> DVI,
// DisplayPort -> DP), then ":" and the index as written ("HDMI-1" and
// "card0-HDMI-A-1" both give "HDMI:1"; "DP-1-2" gives "DP:1-2"). A leading
// "cardN-" is dropped. Empty for a name that is not a type followed by an
// index, and for a card's own folder ("card0").
QString connectorKey(const QString& name);

// The EDID of the connected connector whose key matches the output name, read
// from "<card>-<connector>/edid" under drmRoot (at most kMaxEdidBytes; a
// longer file is cut). Connectors are tried in name order; the first connected
// match decides. Empty when there is none or its file is empty.
QByteArray readConnectorEdid(const QString& outputName, const QString& drmRoot = kDefaultDrmRoot);

}  // namespace OstPlatform
