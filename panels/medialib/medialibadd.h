#pragma once
// The add operations of the media library panel and its picture-optimisation
// bar, over the place an addition goes to. Each operation asks the operator,
// checks the answer and issues one command; the panel learns of what was
// added through the media manager's bus messages.

#include <QString>

class QWidget;
class VMediaGroup;

// Where an addition goes: the dialogs' parent, the group the current view
// shows and the group new media go into (null when the current node is no
// group).
struct VMediaAddTarget
{
    QWidget* parent = nullptr;
    VMediaGroup* shown = nullptr;
    VMediaGroup* group = nullptr;
};

namespace MediaAdd {

// The open-files dialog's filters: supported, video, audio, picture and all
// files; and the one office filter.
QString localFilesFilter();
QString officeFilesFilter();

// Why the library does not take a file chosen or typed into its file dialog;
// empty for a file of a kind it takes.
QString refusedFileReason(const QString& path);

// Each returns what the panel's operation of the same name returns. Files the
// library does not take are named to the operator with the reason.
bool addFiles(const VMediaAddTarget& target, const QString& filter);
bool addSubtitle(const VMediaAddTarget& target);
bool addScreenCapture(const VMediaAddTarget& target);
bool addCaptureDevice(const VMediaAddTarget& target);
bool addNetworkStream(const VMediaAddTarget& target);
bool addNdiSource(const VMediaAddTarget& target);
bool addPlaylist(QWidget* parent);
bool addWebPage(const VMediaAddTarget& target);

// "标签" followed by the first number from navigatorEntries up to 99 that no
// top-level group is named with; empty when there is none.
QString freeTagName(int navigatorEntries);
// Adds a tag group under the free name; the group, or null.
VMediaGroup* addTagGroup(int navigatorEntries);

// The automatic-optimisation toggle was clicked into the checked state given;
// returns the state the toggle is to show afterwards.
bool autoOptimizeToggled(QWidget* parent, bool checked);
// Optimises every picture of the library to the size the operator chooses.
void optimizeAll(QWidget* parent);
void cancelOptimize();

}  // namespace MediaAdd
